# Sourced by the bench/*_compare.sh scripts after they set compare_name,
# compare_modules (the baseline's Python imports) and compare_package (the
# Debian package that brings them): gives root, bench (the script's first
# argument, or the build's qel_bench) and python, skips successfully where
# the modules are missing, and fails where the benchmark program is; then
# run_medians and compare_on_dump below.
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/bench/qel_bench}
python=/usr/bin/python3

if ! [ -x "$python" ] || ! "$python" -c "import $compare_modules" 2>/dev/null; then
  echo "$compare_name: skipped, $compare_package is not installed"
  exit 0
fi
if ! [ -x "$bench" ]; then
  echo "$compare_name: no benchmark program at $bench (build it first, or name it)" >&2
  exit 1
fi

# The benchmarks whose names match $1, five runs each, their medians as
# Google Benchmark's JSON into $2 (bench/compare_results.py reads them).
run_medians() {
  "$bench" --benchmark_filter="$1" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$2"
}

# The comparisons fed by a dump: the benchmarks matching $1 write their input
# to the temporary file the environment variable $2 names, the baseline
# script $3 (in bench/) reads it; then the Python on this function's stdin
# gets our medians' JSON as argv[1] and the baseline's words as argv[2], with
# compare_results importable.
compare_on_dump() {
  ours=$(mktemp)
  dump=$(mktemp)
  theirs=$(mktemp)
  trap 'rm -f "$ours" "$dump" "$theirs"' EXIT
  export "$2=$dump"
  run_medians "$1" "$ours" </dev/null
  "$python" "$root/bench/$3" "$dump" >"$theirs" </dev/null
  PYTHONPATH="$root/bench${PYTHONPATH:+:$PYTHONPATH}" "$python" - "$ours" "$theirs"
}
