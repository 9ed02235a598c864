"""What the bench/*_compare.sh scripts read: our medians from Google
Benchmark's JSON (run_medians in compare_setup.sh) and a baseline's
"key value" words."""
import json
import sys

_SCALE = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def medians_us(path):
    """Each benchmark's median real time in microseconds, by its run name."""
    return {b["run_name"]: b["real_time"] * _SCALE[b["time_unit"]]
            for b in json.load(open(path))["benchmarks"] if b.get("aggregate_name") == "median"}


def key_values(path):
    """The words of a baseline's output taken pairwise as key and value."""
    words = open(path).read().split()
    return dict(zip(words[0::2], words[1::2]))


def ours_and_baseline(benchmark):
    """Our median of `benchmark` in microseconds and the baseline's words,
    from the two files compare_on_dump (compare_setup.sh) passes."""
    return medians_us(sys.argv[1])[benchmark], key_values(sys.argv[2])
