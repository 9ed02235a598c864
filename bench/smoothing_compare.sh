#!/bin/sh
# The smoothing benchmark against its numpy baseline (smoothing_baseline.py:
# the same work, vectorised, on the same spectrum, its arrays made once as
# ours are): checks the bands agree within 1e-4 dB and prints both times,
# the ratio ours / numpy and the one step the two do differently.
#
#   bench/smoothing_compare.sh [path to qel_bench]   (default: build/bench/qel_bench)
#
# Skips, successfully, where Debian's python3-numpy is not installed.
set -eu

compare_name=smoothing_compare compare_modules='numpy' compare_package=python3-numpy
. "$(dirname "$0")/compare_setup.sh"

compare_on_dump 'BM_SmoothThirdOctave' QEL_SMOOTHING_DUMP smoothing_baseline.py <<'PY'
import sys

from compare_results import ours_and_baseline

mine, values = ours_and_baseline("BM_SmoothThirdOctave")
numpy_us = float(values["smoothing_us"])
difference = float(values.get("max_db_difference", "inf"))
print("times: the median of 5 runs (ours), of 7 (numpy)")
print(f"{'benchmark':22} {'ours us':>9} {'numpy us':>9} {'ratio':>7} {'max dB diff':>12}")
print(f"{'BM_SmoothThirdOctave':22} {mine:9.1f} {numpy_us:9.1f} {mine / numpy_us:7.3f} {difference:12.3g}")
print("differs: numpy takes the bands from one running sum over all points; ours adds each point once into the run "
      "between two band edges and each band its own few runs (exact for a quiet band after loud ones)")
if not difference <= 1e-4:
    print("smoothing_compare: the bands differ from the baseline by more than 1e-4 dB", file=sys.stderr)
    sys.exit(1)
PY
