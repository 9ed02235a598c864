#!/usr/bin/env python3
"""The baseline of the response benchmark: the same measurement of one
recording in numpy and scipy, on the samples our benchmark wrote
(QEL_RESPONSE_DUMP): scipy.signal.welch with the same segment (one period of
the signal), window (rectangular) and overlap (none), averaged the same way
(the mean power of the segments); the power divided by the signal's known
power per bin; the two tables taken off (linear in dB over log frequency,
held beyond the ends); then the same third- and twelfth-octave smoothings
(the mean power of the bins within f x 2^(+-1/(2 fraction)), the nearest bin
when none falls inside). Prints the median time in microseconds and the
largest difference from our smoothings in dB.

    response_baseline.py DUMP
"""
import sys
import timeit

import numpy as np
from scipy.signal import welch


def load(path):
    values = {}
    for line in open(path):
        words = line.split()
        values[words[0]] = np.array([float(w) for w in words[1:]])
    return values


def main():
    d = load(sys.argv[1])
    period = int(d["period"][0])
    rate = float(d["rate"][0])
    x = d["samples"]
    magnitude = d["magnitude"]
    band = np.nonzero(magnitude > 0)[0]
    first, last = band[0], band[-1]
    power_scale = period * period / 2.0 / magnitude[first:last + 1] ** 2
    mic = d["microphone"].reshape(-1, 2)
    card = d["soundcard"].reshape(-1, 2)
    hz = d["hz"]
    bin_hz = rate / period

    def table_db(table, f):
        return np.interp(np.log(f), np.log(table[:, 0]), table[:, 1])

    def smooth(prefix, fraction):
        half = 2.0 ** (1.0 / (2.0 * fraction))
        top = prefix.size - 2
        lo = np.clip(np.ceil(hz / half / bin_hz).astype(np.int64) - first, 0, top)
        hi = np.clip(np.floor(hz * half / bin_hz).astype(np.int64) - first, 0, top)
        nearest = np.clip(np.rint(hz / bin_hz).astype(np.int64) - first, 0, top)
        empty = hi < lo
        lo = np.where(empty, nearest, lo)
        hi = np.where(empty, nearest, hi)
        mean = (prefix[hi + 1] - prefix[lo]) / (hi - lo + 1)
        return 10.0 * np.log10(np.maximum(mean, 1e-30))

    def measure():
        f, pxx = welch(x, fs=rate, window="boxcar", nperseg=period, noverlap=0, detrend=False,
                       scaling="spectrum", return_onesided=True, average="mean")
        power = pxx[first:last + 1] * power_scale
        fb = f[first:last + 1]
        power = power * 10.0 ** (-(table_db(mic, fb) + table_db(card, fb)) / 10.0)
        prefix = np.concatenate(([0.0], np.cumsum(power)))
        return smooth(prefix, 3.0), smooth(prefix, 12.0)

    third, fine = measure()
    difference = max(np.max(np.abs(third - d["third"])), np.max(np.abs(fine - d["fine"])))
    runs = timeit.repeat(measure, number=1, repeat=21)
    print(f"measure_us {np.median(runs) * 1e6:.1f}")
    print(f"max_db_difference {difference:.3g}")


if __name__ == "__main__":
    main()
