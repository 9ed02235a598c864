#!/bin/sh
# The equaliser response benchmarks against two numpy/scipy baselines on the
# same filters and bins (see eq_response_baseline.py): scipy.signal.sosfreqz,
# and the same impulse through the same sections (sosfilt), rfft and
# magnitude. Prints each time and the ratios ours / baseline; both sides are
# the median of five runs.
#
#   bench/eq_response_compare.sh [path to qel_bench]   (default: build/bench/qel_bench)
#
# Skips, successfully, where Debian's python3-scipy is not installed.
set -eu

compare_name=eq_response_compare compare_modules='numpy, scipy.signal' compare_package=python3-scipy
. "$(dirname "$0")/compare_setup.sh"

ours=$(mktemp)
theirs=$(mktemp)
trap 'rm -f "$ours" "$theirs"' EXIT

run_medians 'BM_(Loudspeaker|Subwoofer|Real)Response' "$ours"
"$python" "$root/bench/eq_response_baseline.py" >"$theirs"

"$python" - "$root/bench" "$ours" "$theirs" <<'EOF'
import sys

sys.path.insert(0, sys.argv.pop(1))
from compare_results import medians_us

ours = medians_us(sys.argv[1])
theirs = {}
for line in open(sys.argv[2]):
    name, bins, freqz, impulse = line.split()
    theirs[(name, int(bins))] = (float(freqz), float(impulse))

# Our benchmark, the baseline case with the same filters and bins.
pairs = [
    ("BM_LoudspeakerResponse", ("loudspeaker", 16384)),
    ("BM_SubwooferResponse", ("subwoofer", 4095)),
    ("BM_RealResponse/4", ("loudspeaker", 16384)),
    ("BM_RealResponse/1", ("subwoofer", 16384)),
]
print("times: the median of 5 runs on both sides")
print(f"{'benchmark':24} {'bins':>6} {'ours us':>9} {'sosfreqz us':>12} {'ratio':>7} {'impulse us':>11} {'ratio':>7}")
for ours_name, case in pairs:
    mine, (freqz, impulse) = ours[ours_name], theirs[case]
    print(f"{ours_name:24} {case[1]:6d} {mine:9.1f} {freqz:12.1f} {mine / freqz:7.3f} {impulse:11.1f} {mine / impulse:7.3f}")
EOF
