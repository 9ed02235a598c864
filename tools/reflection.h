#pragma once
// A short reflection (a desk, a console) in a measured response: the direct
// sound plus one copy `delaySeconds` later at `gain` rings as a comb in the
// magnitude, peaks and nulls evenly spaced in Hz. Above its first null no cut
// undoes it (its nulls are the reflection cancelling the direct sound, and
// they move with the listener's head); the fit leaves that ripple alone and
// cuts what rises above it. Below, the reflection adds in phase over a broad
// band (an inverted one cancels): a lobe that a head's movement hardly turns,
// the bass a listener hears against the mids, which the node's filters
// correct as any other response. Found in the power cepstrum: the comb's log
// power is a cosine in frequency, 2g cos(2 pi f tau) to first order, so its
// projection on that cosine over the measured bins gives g at tau. Plain C++.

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

// Below this its lobe and first null are the modes' region: a reflection whose
// first null lies there is ordinary response, fitted and judged as it stands.
inline constexpr double kModalRegionTopHz = 200;

// Where the lobe ends and the ripple starts, Hz: a reflection's first null,
// 1/(2 tau); an inverted one's cancellation ends at the quarter turn,
// 1/(4 tau), where its ripple starts rising to its first peak. 0 for no
// reflection and for one whose first null (an inverted one's first peak) lies
// in the modal region: no ripple is taken off.
double LobeTopHz(const Reflection& reflection);

// The ripple to take off a smoothed response, dB at hz: above the lobe's top
// the comb's power about its mean power over the level band (so that the
// curve keeps the level the node is matched at, and the lobe stands against
// it as a listener hears the bass against the mids), smoothed as SmoothedDb
// does; 0 at and below the lobe's top, and everywhere when LobeTopHz is 0.
std::vector<double> RippleSmoothedDb(const Reflection& reflection, const PowerSpectrum& bins,
                                     std::span<const double> hz, double fraction, const LevelBand& levelBand);
