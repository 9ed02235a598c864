#!/bin/sh
# The smoothing benchmark against its numpy baseline (smoothing_baseline.py:
# the same algorithm, vectorised, on the same spectrum): checks the bands
# agree within 1e-4 dB and prints both times and the ratio ours / numpy.
#
#   bench/smoothing_compare.sh [path to qel_bench]   (default: build/bench/qel_bench)
#
# Skips, successfully, where Debian's python3-numpy is not installed.
set -eu

compare_name=smoothing_compare compare_modules='numpy' compare_package=python3-numpy
. "$(dirname "$0")/compare_setup.sh"

ours=$(mktemp)
bands=$(mktemp)
theirs=$(mktemp)
trap 'rm -f "$ours" "$bands" "$theirs"' EXIT

QEL_SMOOTHING_DUMP=$bands "$bench" --benchmark_filter='BM_SmoothThirdOctave' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$ours"
"$python" "$root/bench/smoothing_baseline.py" "$bands" >"$theirs"

"$python" - "$ours" "$theirs" <<'PY'
import json
import sys

scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
mine = None
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        mine = b["real_time"] * scale[b["time_unit"]]
values = {}
for line in open(sys.argv[2]):
    words = line.split()
    values.update(zip(words[0::2], words[1::2]))
numpy_us = float(values["smoothing_us"])
difference = float(values.get("max_db_difference", "inf"))
print("times: the median of 5 runs (ours), of 7 (numpy)")
print(f"{'benchmark':22} {'ours us':>9} {'numpy us':>9} {'ratio':>7} {'max dB diff':>12}")
print(f"{'BM_SmoothThirdOctave':22} {mine:9.1f} {numpy_us:9.1f} {mine / numpy_us:7.3f} {difference:12.3g}")
if not difference <= 1e-4:
    print("smoothing_compare: the bands differ from the baseline by more than 1e-4 dB", file=sys.stderr)
    sys.exit(1)
PY
