#pragma once
// A short reflection (a desk, a console) in a measured response: the direct
// sound plus one copy `delaySeconds` later at `gain` rings as a comb in the
// magnitude, peaks and nulls evenly spaced in Hz. No cut undoes it (its nulls
// are the reflection cancelling the direct sound, and they move with the
// listener's head); the fit leaves its ripple alone and cuts what rises above
// it. Found in the power cepstrum: the comb's log power is a cosine in
// frequency, 2g cos(2 pi f tau) to first order, so its projection on that
// cosine over the measured bins gives g at tau. Plain C++.

#include <span>
#include <vector>

#include "tools/node_response.h"

struct Reflection {
  double delaySeconds = 0;
  double gain = 0;  // 0: none found
};

// How late a reflection is looked for: 5 cm to 2 m of extra path (a desk, a
// console, a near wall). A later one combs so densely that the smoothing
// takes it off.
inline constexpr double kReflectionEarliestSeconds = 0.15e-3, kReflectionLatestSeconds = 6e-3;

// The strongest reflection within those times in the bins from 200 Hz to
// 16 kHz; gain 0 when weaker than 0.1, which ripples the response by less
// than 1 dB either way.
Reflection FindReflection(const PowerSpectrum& spectrum);

// The comb's power on the spectrum's bins, smoothed as SmoothedDb does, dB at hz.
std::vector<double> ReflectionSmoothedDb(const Reflection& reflection, const PowerSpectrum& bins,
                                         std::span<const double> hz, double fraction);
