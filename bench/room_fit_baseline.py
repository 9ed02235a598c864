#!/usr/bin/env python3
"""The baseline of the room fit benchmark: the same least squares as
BM_RoomFitLeastSquares on the same problem, from the same start: the target at the
mean level of 500 Hz - 2 kHz, the band from the loudspeaker's low corner
(10 dB below the target) to 20 kHz on 24 points an octave, dips held at the
target, the node's shelves and notches (first-order and second-order
lattice allpass sections at 48 kHz), frequencies on a log scale, gains
-15..0 dB, Q on a log scale with its floor 2 pi F / 24000.

Two solvers run it. nlopt's BOBYQA with our parameter order, initial steps,
tolerances (a thousandth of the log, a hundredth of a dB, relative cost
1e-6) and evaluation cap is the same work as ours, only the residuals are
numpy's: its time is the one to set against ours. scipy's least_squares
(trust-region reflective, Jacobian by differences) is a different algorithm,
here stopped as loosely as ours (ftol 1e-6, xtol 1e-3): its error is the
check that ours ends near a true minimum; its time is printed as it is, for
no ratio.

Reads the dump BM_RoomFitLeastSquares wrote (QEL_ROOM_FIT_DUMP); prints each
solver's median time in microseconds, the RMS error it reached and its
evaluations.

    room_fit_baseline.py <dump>
"""
import math
import sys
import timeit

import nlopt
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
    # Our order of the parameters: high shelves, low shelves, notches.
    for k in (1, 2):
        if float(values[f"HFShelfGain{k}"]) < 0:
            sections.append(("hf", float(values[f"HFShelfFreq{k}"]), float(values[f"HFShelfGain{k}"]), 0.0, (100, 15000)))
    for k in (1, 2):
        if float(values[f"LFShelfGain{k}"]) < 0:
            sections.append(("lf", float(values[f"LFShelfFreq{k}"]), float(values[f"LFShelfGain{k}"]), 0.0, (20, 6000)))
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


class Problem:
    """The bounded parameters from the start and the residuals at a point."""

    def __init__(self, grid, held, sections):
        self.held, self.sections = held, sections
        self.v = np.exp(-2j * np.pi * grid / RATE)
        x0, lo, hi, step, tol = [], [], [], [], []
        for kind, f, g, q, (fmin, fmax) in sections:
            x0 += [math.log(f), g]
            lo += [math.log(max(fmin, f / 2)), -15.0]
            hi += [math.log(min(fmax, f * 2)), 0.0]
            step += [0.1, 1.0]
            tol += [1e-3, 1e-2]
            if kind == "notch":
                x0.append(math.log(q))
                lo.append(math.log(0.5))
                hi.append(math.log(13.0))
                step.append(0.2)
                tol.append(1e-3)
        self.lo, self.hi, self.step, self.tol = np.array(lo), np.array(hi), np.array(step), np.array(tol)
        self.x0 = np.clip(np.array(x0), self.lo, self.hi)

    def residuals(self, x):
        total = self.held.copy()
        j = 0
        for kind, *_ in self.sections:
            f, g = math.exp(x[j]), x[j + 1]
            q = math.exp(x[j + 2]) if kind == "notch" else 0.0
            j += 3 if kind == "notch" else 2
            total += response_db(kind, f, g, q, self.v)
        return total


def fit_bobyqa(p):
    """Ours: the summed squares by BOBYQA; (residuals at the end, evaluations)."""
    evaluations = [0]

    def cost(x, _grad):
        evaluations[0] += 1
        r = p.residuals(x)
        return float(r @ r)

    opt = nlopt.opt(nlopt.LN_BOBYQA, p.x0.size)
    opt.set_lower_bounds(p.lo)
    opt.set_upper_bounds(p.hi)
    opt.set_min_objective(cost)
    opt.set_initial_step(p.step)
    opt.set_xtol_abs(p.tol)
    opt.set_ftol_rel(1e-6)
    opt.set_maxeval(3000)
    x = opt.optimize(p.x0)
    return p.residuals(x), evaluations[0]


def fit_trf(p):
    """scipy's; its evaluations count the Jacobian's differences too."""
    evaluations = [0]

    def residuals(x):
        evaluations[0] += 1
        return p.residuals(x)

    result = least_squares(residuals, p.x0, bounds=(p.lo, p.hi), method="trf", xtol=1e-3, ftol=1e-6)
    return result.fun, evaluations[0]


def main():
    hz, db, sections, ours_rms = read_dump(sys.argv[1])
    grid, held, error = problem(hz, db)
    p = Problem(grid, held, sections)
    words = [f"ours_rms_after_db {ours_rms:.4f}"]
    for name, solver in (("bobyqa", fit_bobyqa), ("trf", fit_trf)):
        residuals, evaluations = solver(p)
        rms = math.sqrt(np.mean((error + (residuals - held)) ** 2))
        runs = timeit.repeat(lambda: solver(p), number=1, repeat=5)
        words.append(f"{name}_us {sorted(runs)[2] * 1e6:.1f} {name}_rms_after_db {rms:.4f} "
                     f"{name}_evaluations {evaluations}")
    print(" ".join(words))


if __name__ == "__main__":
    main()
