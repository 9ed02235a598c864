#!/usr/bin/env python3
"""The baseline of the room fit benchmark: the same least squares in
scipy.optimize.least_squares (bounded, trust-region reflective) on the same
problem, from the same start, as BM_RoomFitLeastSquares: the target at the
mean level of 500 Hz - 2 kHz, the band from the loudspeaker's low corner
(10 dB below the target) to 20 kHz on 24 points an octave, dips held at the
target, the node's shelves and notches (first-order and second-order
lattice allpass sections at 48 kHz), frequencies on a log scale, gains
-15..0 dB, Q on a log scale with its floor 2 pi F / 24000. Reads the dump
BM_RoomFitLeastSquares wrote (QEL_ROOM_FIT_DUMP); prints the median time in
microseconds and the RMS error it reached.

    room_fit_baseline.py <dump>
"""
import math
import sys
import timeit

import numpy as np
from scipy.optimize import least_squares

RATE = 48000.0
NOTCH_LIMITS = [(20, 18000), (20, 1000), (20, 18000), (20, 1000)]


def read_dump(path):
    words = open(path).read().split()
    values = dict(zip(words[2:68:2], words[3:69:2]))
    i = words.index("rms_after")
    ours_rms = float(words[i + 1])
    rows = np.array(words[i + 2:], dtype=float).reshape(-1, 2)
    sections = []
    for k in (1, 2):
        if float(values[f"LFShelfGain{k}"]) < 0:
            sections.append(("lf", float(values[f"LFShelfFreq{k}"]), float(values[f"LFShelfGain{k}"]), 0.0, (20, 6000)))
        if float(values[f"HFShelfGain{k}"]) < 0:
            sections.append(("hf", float(values[f"HFShelfFreq{k}"]), float(values[f"HFShelfGain{k}"]), 0.0, (100, 15000)))
    for k in range(1, 5):
        if float(values[f"NotchGain{k}"]) < 0:
            sections.append(("notch", float(values[f"NotchFreq{k}"]), float(values[f"NotchGain{k}"]),
                             float(values[f"NotchQ{k}"]), NOTCH_LIMITS[k - 1]))
    return rows[:, 0], rows[:, 1], sections, ours_rms


def problem(hz, db):
    level = db[(hz >= 500) & (hz <= 2000)]
    target = level.mean()
    low = max(20.0, hz[0])
    for f, d in zip(hz[::-1], db[::-1]):
        if f > 500 or f < 10:
            continue
        if d < target - 10:
            break
        low = f
    octaves = math.log2(20000.0 / low)
    points = max(2, math.ceil(octaves * 24) + 1)
    grid = low * 2.0 ** (octaves * np.arange(points) / (points - 1))
    grid = grid[(grid >= hz[0]) & (grid <= hz[-1])]
    error = np.interp(grid, hz, db) - target
    return grid, np.maximum(error, 0.0), error


def response_db(kind, f, gain, q, v):
    k = 10.0 ** (gain / 20.0)
    if kind == "notch":
        omega = 2 * math.pi * f / RATE
        q = max(q, 0.5, 2 * math.pi * f / (RATE / 2))
        t = math.tan(omega / q / 2)
        w = (1 - t) / (1 + t)
        c = -math.cos(omega)
        a1 = (c + v) / (1 + c * v)
        ap = (w + v * a1) / (1 + w * v * a1)
        h = 0.5 * (1 + ap) + 0.5 * k * (1 - ap)
    else:
        t = math.tan(math.pi * f / RATE)
        a = (t - 1) / (t + 1)
        ap = (a + v) / (1 + a * v)
        low, high = (k, 1.0) if kind == "lf" else (1.0, k)
        h = 0.5 * low * (1 + ap) + 0.5 * high * (1 - ap)
    return 20 * np.log10(np.abs(h))


def fit(grid, held, sections):
    v = np.exp(-2j * np.pi * grid / RATE)
    x0, lo, hi = [], [], []
    for kind, f, g, q, (fmin, fmax) in sections:
        x0 += [math.log(f), g]
        lo += [math.log(max(fmin, f / 2)), -15.0]
        hi += [math.log(min(fmax, f * 2)), 0.0]
        if kind == "notch":
            x0.append(math.log(q))
            lo.append(math.log(0.5))
            hi.append(math.log(13.0))
    x0 = np.clip(np.array(x0), lo, hi)

    def residuals(x):
        total = held.copy()
        j = 0
        for kind, *_ in sections:
            f, g = math.exp(x[j]), x[j + 1]
            q = math.exp(x[j + 2]) if kind == "notch" else 0.0
            j += 3 if kind == "notch" else 2
            total += response_db(kind, f, g, q, v)
        return total

    return least_squares(residuals, x0, bounds=(lo, hi), method="trf", xtol=1e-6, ftol=1e-8)


def main():
    hz, db, sections, ours_rms = read_dump(sys.argv[1])
    grid, held, error = problem(hz, db)
    result = fit(grid, held, sections)
    rms = math.sqrt(np.mean((error + (result.fun - held)) ** 2))
    runs = timeit.repeat(lambda: fit(grid, held, sections), number=1, repeat=5)
    print(f"least_squares_us {sorted(runs)[2] * 1e6:.1f} rms_after_db {rms:.4f} ours_rms_after_db {ours_rms:.4f} "
          f"evaluations {result.nfev}")


if __name__ == "__main__":
    main()
