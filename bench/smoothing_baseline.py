#!/usr/bin/env python3
"""The baseline of the smoothing benchmark: the same third-octave smoothing
(bands 12 per octave from the first point above 9 Hz to the second-to-last
point, each band the mean amplitude between the points nearest its edges,
the first of equally near ones) in vectorised numpy, on the same 32768-point
spectrum as bench/smoothing_input.h. Prints the median time in microseconds;
given the bands our benchmark wrote (QEL_SMOOTHING_DUMP), also the largest
difference in dB.

The work is ours: the amplitudes by exp, as ours takes them, into arrays
made once, as ours reuses its heap (a fresh 256 kB array on every call
would cost numpy page faults that ours does not pay). One step differs:
numpy takes each band's sum from a running sum over all points, where ours
adds each point once into the run between two neighbouring band edges and
each band its own few runs (one pass too), which keeps quiet bands after
loud ones exact.

    smoothing_baseline.py [our bands file]
"""
import sys
import timeit

import numpy as np

POINTS = 32768
FRACTION = np.float32(1.0 / 3.0)
FACTOR = 4  # bands per octave = FACTOR / FRACTION
DB_TO_LN = 0.05 * 2.302585092994045684  # 10^(x / 20) = exp(x * DB_TO_LN)


def spectrum():
    k = np.arange(POINTS, dtype=np.float64)
    freq = (k * 24000.0 / POINTS).astype(np.float32)
    level = (6.0 * np.sin(k * 0.001) + 2.0 * np.sin(k * 0.37)).astype(np.float32)
    return freq, level


def nearest(freq, edges):
    """Index of the point nearest each edge in ascending freq, first of ties."""
    above = np.searchsorted(freq, edges, side="left")
    below = np.maximum(above - 1, 0)
    run = np.searchsorted(freq, freq[below], side="left")
    top = np.minimum(above, freq.size - 1)
    d_below = np.where(above > 0, np.abs(freq[below] - edges), np.inf)
    d_above = np.where(above < freq.size, np.abs(freq[top] - edges), np.inf)
    return np.where(d_below <= d_above, run, top)


class Workspace:
    """The per-point arrays, made once and reused by every call."""

    def __init__(self):
        self.f = np.empty(POINTS)
        self.amplitude = np.empty(POINTS)
        self.sums = np.empty(POINTS + 1)


def smooth(freq, level, work):
    first = int(np.argmax(freq > 9.0))
    used = freq.size - first
    f = work.f[:used]
    np.copyto(f, freq[first:])
    amplitude = work.amplitude[:used]
    np.multiply(level[first:], DB_TO_LN, out=amplitude, dtype=np.float64)
    np.exp(amplitude, out=amplitude)
    fmin, fmax = f[0], f[-2]
    bands = int(np.trunc(np.log10(fmax / fmin) * (FACTOR / np.float64(FRACTION)) / np.log10(2.0) + 1.0))
    low = np.log2(fmin)
    centre = 2.0 ** (low + np.arange(bands) * ((np.log2(fmax) - low) / (bands - 1)))
    half = np.float64(FRACTION) / 2.0
    lower = nearest(f, centre * 2.0 ** -half)
    upper = nearest(f, centre * 2.0 ** half)
    sums = work.sums[:used + 1]
    sums[0] = 0.0
    np.cumsum(amplitude, out=sums[1:])
    total = sums[upper] - sums[lower]
    count = upper - lower
    mean = np.where(total != 0, total / np.maximum(count, 1), (amplitude[lower] + amplitude[upper]) / 2.0)
    return centre, 20.0 * np.log10(np.abs(mean))


def main():
    freq, level = spectrum()
    work = Workspace()
    centre, db = smooth(freq, level, work)
    timer = timeit.Timer(lambda: smooth(freq, level, work))
    runs = [t / 20 for t in timer.repeat(repeat=7, number=20)]
    print("smoothing_us %.1f" % (sorted(runs)[len(runs) // 2] * 1e6))
    if len(sys.argv) > 1:
        ours = np.loadtxt(sys.argv[1], ndmin=2)
        if ours.shape[0] != centre.size:
            print("bands %d ours %d" % (centre.size, ours.shape[0]))
            sys.exit(1)
        print("bands %d max_db_difference %.3g max_hz_difference %.3g"
              % (centre.size, np.max(np.abs(ours[:, 1] - db)), np.max(np.abs(ours[:, 0] - centre))))


if __name__ == "__main__":
    main()
