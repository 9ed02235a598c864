#!/bin/sh
# The response benchmark against its scipy baseline (response_baseline.py:
# scipy.signal.welch with the same segment, window and overlap, the same
# power average, corrections and smoothings in numpy, on the same samples):
# checks the smoothed levels agree within 1e-6 dB and prints both times and
# the ratio ours / scipy.
#
#   bench/response_compare.sh [path to qel_bench]   (default: build/bench/qel_bench)
#
# Skips, successfully, where Debian's python3-scipy is not installed.
set -eu

compare_name=response_compare compare_modules='numpy, scipy.signal' compare_package=python3-scipy
. "$(dirname "$0")/compare_setup.sh"

compare_on_dump 'BM_MeasureOneRecording' QEL_RESPONSE_DUMP response_baseline.py <<'PY'
import sys

from compare_results import ours_and_baseline

mine, values = ours_and_baseline("BM_MeasureOneRecording")
scipy_us = float(values["measure_us"])
difference = float(values.get("max_db_difference", "inf"))
print(f"{'benchmark':24} {'ours us':>9} {'scipy us':>9} {'ratio':>7} {'max dB diff':>12}")
print(f"{'BM_MeasureOneRecording':24} {mine:9.1f} {scipy_us:9.1f} {mine / scipy_us:7.3f} {difference:12.3g}")
if not difference <= 1e-6:
    print("response_compare: the levels differ from the baseline by more than 1e-6 dB", file=sys.stderr)
    sys.exit(1)
PY
