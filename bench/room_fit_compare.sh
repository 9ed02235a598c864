#!/bin/sh
# The room fit's least squares against the same work in Python
# (room_fit_baseline.py): nlopt's BOBYQA on our cost (the target moving with
# the cuts, standing peaks and cuts weighted) with our parameters, steps,
# tolerances and cap on the same problem from the same start, the cost in
# numpy; prints both times and the ratio ours / theirs, each side's RMS error
# and evaluations, and fails when the evaluations differ by more than a
# tenth (then the two sides no longer compute one cost).
# scipy.optimize.least_squares (a different algorithm on the residuals
# alone, stopped as loosely) is printed apart, with no ratio: its error is
# the check; this fails when ours ends more than 0.05 dB worse than it.
#
#   bench/room_fit_compare.sh [path to qel_bench]   (default: build/bench/qel_bench)
#
# Skips, successfully, where Debian's python3-scipy or python3-nlopt is not installed.
set -eu

compare_name=room_fit_compare compare_modules='scipy.optimize, nlopt' compare_package='python3-scipy or python3-nlopt'
. "$(dirname "$0")/compare_setup.sh"

compare_on_dump 'BM_RoomFitLeastSquares' QEL_ROOM_FIT_DUMP room_fit_baseline.py <<'PY'
import json
import sys

from compare_results import ours_and_baseline

mine, values = ours_and_baseline("BM_RoomFitLeastSquares")
ours_evaluations = next(b["evaluations"] for b in json.load(open(sys.argv[1]))["benchmarks"]
                        if b.get("aggregate_name") == "median")
ours_rms = float(values["ours_rms_after_db"])
bobyqa_us, trf_us = float(values["bobyqa_us"]), float(values["trf_us"])
bobyqa_rms, trf_rms = float(values["bobyqa_rms_after_db"]), float(values["trf_rms_after_db"])
print("times: the median of 5 runs each side")
print(f"{'least squares':38} {'us':>9} {'ratio':>7} {'RMS dB':>7} {'evaluations':>11}")
print(f"{'ours (C++, BOBYQA, our cost)':38} {mine:9.1f} {'':>7} {ours_rms:7.4f} {ours_evaluations:11.0f}")
print(f"{'same work (numpy, BOBYQA, our cost)':38} {bobyqa_us:9.1f} {mine / bobyqa_us:7.3f} {bobyqa_rms:7.4f} "
      f"{float(values['bobyqa_evaluations']):11.0f}")
print(f"{'other (scipy, TRF, residuals)':38} {trf_us:9.1f} {'-':>7} {trf_rms:7.4f} "
      f"{float(values['trf_evaluations']):11.0f}")
print("ratio: ours / the same work (one cost, BOBYQA from the same five starts); scipy's TRF takes other steps (a Jacobian by "
      "differences) on the residuals alone, so its time is no like for like")
theirs_evaluations = float(values["bobyqa_evaluations"])
if abs(theirs_evaluations - ours_evaluations) > 0.1 * ours_evaluations:
    print("room_fit_compare: the same work took other evaluations: the costs differ", file=sys.stderr)
    sys.exit(1)
if ours_rms > trf_rms + 0.05:
    print("room_fit_compare: our least squares ends more than 0.05 dB worse than scipy's", file=sys.stderr)
    sys.exit(1)
PY
