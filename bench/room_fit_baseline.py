#!/usr/bin/env python3
"""The baseline of the room fit benchmark: the same least squares as
BM_RoomFitLeastSquares on the same problem, from the same start: the target
at the level band's power mean (500 Hz - 2 kHz, each row weighted by its
span), the band from the loudspeaker's low corner (ours, from the dump: the
corner is set up before the least squares, untimed on this side) to 20 kHz
on 24 points an octave, the node's shelves and notches
(first-order and second-order lattice allpass sections at 48 kHz),
frequencies on a log scale, gains -15..0 dB, Q on a log scale with its
floor 2 pi F / 24000.

The cost is ours: the residual is the error after the filters against the
target after them (the cuts lower the level band, and the target with it),
a dip held at the target; the cost sums its squares, 20 times the square of
what stands more than 1.5 dB above, and 2 per dB of cut.

Two solvers run it. nlopt's BOBYQA with our cost, parameter order, initial
steps, tolerances (a thousandth of the log, a hundredth of a dB, relative
cost 1e-6) and evaluation cap, run again from the same four starts about
its end and the cheapest kept, is the same work as ours, only the residuals
are numpy's: its time is the one to set against ours, and its evaluations
match ours where both sides compute the same cost. scipy's least_squares
(trust-region reflective, Jacobian by differences) is a different algorithm
on the residuals alone (it takes no weights of peaks or cuts), stopped as
loosely as ours (ftol 1e-6, xtol 1e-3): its error is the check that ours
ends near a true minimum; its time is printed as it is, for no ratio.

Reads the dump BM_RoomFitLeastSquares wrote (QEL_ROOM_FIT_DUMP: the start,
our figures with our band, the response); prints each solver's median time in microseconds, the RMS error it reached
and its evaluations.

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
LEVEL_BAND = (500.0, 2000.0)
STANDING_PEAK_DB, STANDING_PEAK_WEIGHT = 1.5, 20.0
CUT_WEIGHT = 2.0
# After the first run, ours runs again from starts about its end (every cut
# deeper or shallower, every notch narrower or broader) and keeps the cheapest.
POLISH_STARTS = [(1.3, 1 / 1.3), (0.75, 1.3), (1.3, 1.3), (0.75, 1 / 1.3)]


def read_dump(path):
    words = open(path).read().split()
    values = dict(zip(words[2:68:2], words[3:69:2]))
    i = words.index("rms_after")
    ours = dict(zip(words[i:i + 10:2], (float(w) for w in words[i + 1:i + 10:2])))
    rows = np.array(words[i + 10:], dtype=float).reshape(-1, 2)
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
    return rows[:, 0], rows[:, 1], sections, ours


def level_weights(hz):
    """A level-band row's share of the level: half the span to its neighbours."""
    w = np.zeros(hz.size)
    for i in range(hz.size):
        if LEVEL_BAND[0] <= hz[i] <= LEVEL_BAND[1]:
            below, above = hz[max(i - 1, 0)], hz[min(i + 1, hz.size - 1)]
            w[i] = max(above - below, 1e-9) / 2
    return w


def problem(hz, db, low):
    """The grid from our band's low corner to 20 kHz, the error against the level-band level, the grid's weights."""
    w = level_weights(hz)
    target = 10 * math.log10(np.sum(w * 10.0 ** (db / 10)) / np.sum(w))
    octaves = math.log2(20000.0 / low)
    points = max(2, math.ceil(octaves * 24) + 1)
    grid = low * 2.0 ** (octaves * np.arange(points) / (points - 1))
    grid = grid[(grid >= hz[0]) & (grid <= hz[-1])]
    return grid, np.interp(grid, hz, db) - target, level_weights(grid)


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
    """The bounded parameters from the start; the filters, the residuals and our cost at a point."""

    def __init__(self, grid, error, weights, sections):
        self.error, self.weights, self.sections = error, weights, sections
        self.power = weights * 10.0 ** (error / 10)
        self.v = np.exp(-2j * np.pi * grid / RATE)
        x0, lo, hi, step, tol, gains = [], [], [], [], [], []
        for kind, f, g, q, (fmin, fmax) in sections:
            f = min(max(f, fmin), fmax)
            gains.append(len(x0) + 1)
            x0 += [math.log(f), max(g, -15.0)]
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
        self.gains = np.array(gains)
        self.x0 = np.clip(np.array(x0), self.lo, self.hi)

    def filter_db(self, x):
        total = np.zeros(self.v.size)
        j = 0
        for kind, *_ in self.sections:
            f, g = math.exp(x[j]), x[j + 1]
            q = math.exp(x[j + 2]) if kind == "notch" else 0.0
            j += 3 if kind == "notch" else 2
            total += response_db(kind, f, g, q, self.v)
        return total

    def shift(self, filter_db):
        """How far the filters lower the level band, dB: the target moves with it."""
        return 10 * math.log10(np.sum(self.power * 10.0 ** (filter_db / 10)) / np.sum(self.power))

    def residuals(self, x):
        """The error after the filters against the target after them, a dip held at the target."""
        filter_db = self.filter_db(x)
        return np.maximum(self.error - self.shift(filter_db), 0.0) + filter_db

    def cost(self, x):
        """Ours: the squares, a standing peak's excess 20 times more, 2 per dB of cut."""
        r = self.residuals(x)
        standing = np.maximum(r - STANDING_PEAK_DB, 0.0)
        return float(r @ r + STANDING_PEAK_WEIGHT * (standing @ standing) + CUT_WEIGHT * np.sum(np.abs(x[self.gains])))

    def rms_after(self, x):
        filter_db = self.filter_db(x)
        after = self.error + filter_db - self.shift(filter_db)
        return math.sqrt(np.mean(after ** 2))


def fit_bobyqa(p):
    """Ours: our cost by BOBYQA, again from the polish's starts, the cheapest kept; (that point, evaluations)."""
    evaluations = [0]

    def cost(x, _grad):
        evaluations[0] += 1
        return p.cost(x)

    def run(x0):
        opt = nlopt.opt(nlopt.LN_BOBYQA, p.x0.size)
        opt.set_lower_bounds(p.lo)
        opt.set_upper_bounds(p.hi)
        opt.set_min_objective(cost)
        opt.set_initial_step(p.step)
        opt.set_xtol_abs(p.tol)
        opt.set_ftol_rel(1e-6)
        opt.set_maxeval(3000)
        return opt.optimize(np.clip(x0, p.lo, p.hi))

    end = run(p.x0)
    best, best_cost = end, p.cost(end)
    for gain_scale, q_scale in POLISH_STARTS:
        x = end.copy()
        j = 0
        for kind, *_ in p.sections:
            x[j + 1] = max(x[j + 1] * gain_scale, -15.0)
            if kind == "notch":
                x[j + 2] = math.log(min(max(math.exp(x[j + 2]) * q_scale, 0.5), 13.0))
            j += 3 if kind == "notch" else 2
        x = run(x)
        if p.cost(x) < best_cost:
            best, best_cost = x, p.cost(x)
    return best, evaluations[0]


def fit_trf(p):
    """scipy's, on the residuals alone (no peak or cut weights); its evaluations count the Jacobian's differences too."""
    evaluations = [0]

    def residuals(x):
        evaluations[0] += 1
        return p.residuals(x)

    result = least_squares(residuals, p.x0, bounds=(p.lo, p.hi), method="trf", xtol=1e-3, ftol=1e-6)
    return result.x, evaluations[0]


def main():
    hz, db, sections, ours = read_dump(sys.argv[1])
    grid, error, weights = problem(hz, db, ours["band_low"])
    p = Problem(grid, error, weights, sections)
    words = [f"ours_rms_after_db {ours['rms_after']:.4f}"]
    for name, solver in (("bobyqa", fit_bobyqa), ("trf", fit_trf)):
        x, evaluations = solver(p)
        runs = timeit.repeat(lambda: solver(p), number=1, repeat=5)
        words.append(f"{name}_us {sorted(runs)[2] * 1e6:.1f} {name}_rms_after_db {p.rms_after(x):.4f} "
                     f"{name}_evaluations {evaluations}")
    print(" ".join(words))


if __name__ == "__main__":
    main()
