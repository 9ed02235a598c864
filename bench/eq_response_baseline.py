#!/usr/bin/python3
"""Times scipy.signal.sosfreqz on the filters of bench/eq_response_bench.cpp
at the bins the editors draw: a three-way loudspeaker with all ten filters
(16384 bins) and a subwoofer with four notches and seven roll-off sections
(4095 bins for its editor, 16384 for ComputeRealResponse at 32768 points).

Prints one line per case: name, bins, microseconds per call (the best of
several runs). Needs Debian's python3-numpy and python3-scipy.
"""

import os
import sys
import timeit

import numpy as np
from scipy import signal

# The filters are built as the reference fixture builds them (and no bytecode
# is left beside it).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "engine", "fixtures"))
import make_eq_reference as model  # noqa: E402


def section(b, a):
    b = [float(v) for v in b] + [0.0] * (3 - len(b))
    a = [float(v) for v in a] + [0.0] * (3 - len(a))
    return b + a


def three_way_sos():
    shelves = [(6000, -1.5, True), (15000, 2.0, True), (20, -15.0, False), (80, -2.5, False)]
    notches = [(18000, -6.0, model.q_floor(18000)), (20, -10.0, 13.0), (3000, -5.0, 2.5), (150, -8.0, 4.0),
               (500, -3.0, 0.7), (1000, -12.0, 8.0)]
    sos = [section(*model.shelf_ba(f, g, high)) for f, g, high in shelves]
    sos += [section(*model.notch_ba(f, g, q, False)) for f, g, q in notches]
    return np.array(sos)


def subwoofer_sos():
    notches = [(25, -6.0, 5.0), (40, -10.0, 12.0), (60, -3.5, 2.0), (120, -15.0, 20.0)]
    sos = [section(*model.notch_ba(f, g, q, True)) for f, g, q in notches]
    sos += [section(*model.roll_off_ba(False))] * model.MAX_ROLL_OFF_SECTIONS
    return np.array(sos)


def best_microseconds(sos, bins):
    timer = timeit.Timer(lambda: signal.sosfreqz(sos, worN=bins))
    calls, _ = timer.autorange()
    return min(timer.repeat(repeat=5, number=calls)) / calls * 1e6


def main():
    cases = [("loudspeaker", three_way_sos(), 16384), ("subwoofer", subwoofer_sos(), 4095),
             ("subwoofer", subwoofer_sos(), 16384)]
    for name, sos, bins in cases:
        assert np.all(np.isfinite(np.abs(signal.sosfreqz(sos, worN=bins)[1]))), name
        print(f"{name} {bins} {best_microseconds(sos, bins):.1f}")


if __name__ == "__main__":
    main()
