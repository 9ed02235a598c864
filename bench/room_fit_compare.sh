#!/bin/sh
# The room fit's least squares against scipy.optimize.least_squares on the
# same problem from the same start (room_fit_baseline.py): prints both times,
# the ratio ours / scipy and the RMS error each reached; fails when ours
# ends more than 0.05 dB worse.
#
#   bench/room_fit_compare.sh [path to qel_bench]   (default: build/bench/qel_bench)
#
# Skips, successfully, where Debian's python3-scipy is not installed.
set -eu

compare_name=room_fit_compare compare_modules='scipy.optimize' compare_package=python3-scipy
. "$(dirname "$0")/compare_setup.sh"

compare_on_dump 'BM_RoomFitLeastSquares' QEL_ROOM_FIT_DUMP room_fit_baseline.py <<'PY'
import sys

from compare_results import ours_and_baseline

mine, values = ours_and_baseline("BM_RoomFitLeastSquares")
scipy_us = float(values["least_squares_us"])
theirs_rms, ours_rms = float(values["rms_after_db"]), float(values["ours_rms_after_db"])
print(f"{'benchmark':24} {'ours us':>9} {'scipy us':>9} {'ratio':>7} {'ours dB':>8} {'scipy dB':>9}")
print(f"{'BM_RoomFitLeastSquares':24} {mine:9.1f} {scipy_us:9.1f} {mine / scipy_us:7.3f} {ours_rms:8.4f} {theirs_rms:9.4f}")
if ours_rms > theirs_rms + 0.05:
    print("room_fit_compare: our least squares ends more than 0.05 dB worse than scipy's", file=sys.stderr)
    sys.exit(1)
PY
