#!/bin/sh
# The WAV analysis benchmarks against the same methods in numpy
# (wav_analysis_baseline.py) on the same recording: prints both medians and
# the ratio ours / numpy per analysis.
#
#   bench/wav_analysis_compare.sh [path to qel_bench]   (default: build/bench/qel_bench)
#
# Skips, successfully, where Debian's python3-numpy is not installed.
set -eu

compare_name=wav_analysis_compare compare_modules='numpy' compare_package=python3-numpy
. "$(dirname "$0")/compare_setup.sh"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

"$bench" --benchmark_filter='BM_(AnalyzeSyncPulseFile|OpenAndValidateWav)' \
  --benchmark_format=json >"$folder/ours.json"
"$python" "$root/bench/wav_analysis_baseline.py" "$folder" >"$folder/theirs.txt"

"$python" - "$folder/ours.json" "$folder/theirs.txt" <<'PY'
import json
import sys

ours = {b["run_name"].removesuffix("/real_time"): b["ours_median_ms"] for b in json.load(open(sys.argv[1]))["benchmarks"]}
theirs = dict(line.split() for line in open(sys.argv[2]))
pairs = [("BM_AnalyzeSyncPulseFile", "pulse_ms"), ("BM_OpenAndValidateWav", "open_ms")]
print("times: the median of the runs on both sides, in ms")
print(f"{'benchmark':26} {'ours ms':>9} {'numpy ms':>9} {'ratio':>7}")
for name, key in pairs:
    mine, numpy_ms = ours[name], float(theirs[key])
    print(f"{name:26} {mine:9.3f} {numpy_ms:9.3f} {mine / numpy_ms:7.3f}")
PY
