#!/usr/bin/python3
"""Times two numpy/scipy baselines on the filters of bench/eq_response_bench.cpp
at the bins the editors draw: a three-way loudspeaker with all ten filters
(16384 bins) and a subwoofer with four notches and seven roll-off sections
(4095 bins for its editor, 16384 for ComputeRealResponse at 32768 points).

  sosfreqz  scipy.signal.sosfreqz: the exact response, by another method.
  impulse   the engine's own work: a unit impulse of 2 x bins points through
            the same sections over the same spans (scipy.signal.sosfilt),
            numpy.fft.rfft, magnitude.

Prints one line per case: name, bins, then the microseconds per call of
sosfreqz and of impulse (the median of five runs, as our side). Needs Debian's
python3-numpy and python3-scipy.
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


# Each case is a list of (sections, span): the sections run in order over the
# first span(points) points, as the engine's model runs them.
def three_way():
    shelves = [(6000, -1.5, True), (15000, 2.0, True), (20, -15.0, False), (80, -2.5, False)]
    notches = [(18000, -6.0, model.q_floor(18000)), (20, -10.0, 13.0), (3000, -5.0, 2.5), (150, -8.0, 4.0),
               (500, -3.0, 0.7), (1000, -12.0, 8.0)]
    return [(np.array([section(*model.shelf_ba(f, g, high)) for f, g, high in shelves]),
             lambda n: min(n, model.SHELF_SPAN)),
            (np.array([section(*model.notch_ba(f, g, q, False)) for f, g, q in notches]),
             lambda n: min(n, model.NOTCH_SPAN))]


def subwoofer():
    notches = [(25, -6.0, 5.0), (40, -10.0, 12.0), (60, -3.5, 2.0), (120, -15.0, 20.0)]
    return [(np.array([section(*model.notch_ba(f, g, q, True)) for f, g, q in notches]),
             lambda n: min(n, model.NOTCH_SPAN)),
            (np.array([section(*model.roll_off_ba(False))] * model.MAX_ROLL_OFF_SECTIONS), lambda n: n - 1)]


def impulse_magnitudes(groups, points):
    x = np.zeros(points)
    x[0] = 1.0
    for sos, span in groups:
        end = span(points)
        x[:end] = signal.sosfilt(sos, x[:end])
    return np.abs(np.fft.rfft(x))[: points // 2]


def reference_case(name, points):
    """The case as make_eq_reference.response() takes it."""
    if name == "subwoofer":
        return {"kind": model.KIND_SUBWOOFER, "points": points, "variant": 0, "rollOff": -14,
                "notchFreq": [25, 40, 60, 120], "notchGain": [-6.0, -10.0, -3.5, -15.0], "notchQ": [5.0, 12.0, 2.0, 20.0]}
    return {"kind": model.KIND_THREE_WAY, "points": points, "hfShelfFreq": [6000, 15000], "hfShelfGain": [-1.5, 2.0],
            "lfShelfFreq": [20, 80], "lfShelfGain": [-15.0, -2.5], "notchFreq": [18000, 20, 3000, 150, 500, 1000],
            "notchGain": [-6.0, -10.0, -5.0, -8.0, -3.0, -12.0],
            "notchQ": [model.q_floor(18000), 13.0, 2.5, 4.0, 0.7, 8.0]}


def median_microseconds(call):
    """The median of five runs: the statistic our side reports too."""
    timer = timeit.Timer(call)
    calls, _ = timer.autorange()
    runs = sorted(timer.repeat(repeat=5, number=calls))
    return runs[len(runs) // 2] / calls * 1e6


def main():
    cases = [("loudspeaker", three_way(), 16384), ("subwoofer", subwoofer(), 4095), ("subwoofer", subwoofer(), 16384)]
    for name, groups, bins in cases:
        sos = np.concatenate([g for g, _ in groups])
        points = 2 * bins if bins % 2 == 0 else 2 * (bins + 1)  # the subwoofer editor: bins 0..4094 of 8192 points
        assert np.all(np.isfinite(np.abs(signal.sosfreqz(sos, worN=bins)[1]))), name
        # The impulse baseline must compute what the engine computes: the
        # reference model's magnitudes, within double rounding.
        ours = impulse_magnitudes(groups, points)
        reference = model.response(reference_case(name, points))
        assert np.allclose(ours, reference, rtol=1e-6, atol=1e-9), (name, np.max(np.abs(ours - reference)))
        freqz = median_microseconds(lambda: signal.sosfreqz(sos, worN=bins))
        impulse = median_microseconds(lambda: impulse_magnitudes(groups, points))
        print(f"{name} {bins} {freqz:.1f} {impulse:.1f}")


if __name__ == "__main__":
    main()
