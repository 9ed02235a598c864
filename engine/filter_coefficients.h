#pragma once
// Filter coefficient sets as the nodes hold them, from frequency, gain and Q:
// the data bytes of a shelf (class 6), notch (class 7) and subwoofer notch
// (class 5) parameter. Words are 24 bits, high byte first; coefficients are
// fixed point (full scale 8388607, negatives in two's complement). A set that
// would hold a non-finite coefficient is nullopt.

#include <array>
#include <cstdint>
#include <optional>

#include "engine/units.h"

constexpr SampleRate kNodeSampleRate{48000};
constexpr SampleRate kSubwooferFilterRate{6000};  // 48000 / 8
// A rate word a node can run a shelf or notch at.
constexpr bool IsValidRateWord(int32_t rate) { return rate >= 1000 && rate <= 200000; }

// The coefficients before they become words, at any frequency: the shelf's
// allpass k with its B = sqrt(1 - k^2); the notch's centre C = -cos w0 and
// bandwidth w with S1, S2; G is half the linear gain. nullopt where the
// words would be refused.
struct ShelfValues {
  double k, b, g;
};
struct NotchValues {
  double c, w, s1, s2, g;
};
std::optional<ShelfValues> ShelfCoefficientValues(Hz frequency, double gainDb, int32_t rate);
std::optional<NotchValues> NotchCoefficientValues(Hz frequency, double gainDb, double q, int32_t rate);
// The subwoofer's notch at kSubwooferFilterRate (S1, S2 as the node derives them).
std::optional<NotchValues> SubwooferNotchCoefficientValues(Hz frequency, double gainDb, double q);

// The sets below take the frequency in whole hertz (WholeHz), as the records
// and the nodes' words hold it.
// First-order allpass shelf: A, rate word, G, B.
std::optional<std::array<uint8_t, 12>> ShelfCoefficients(Hz frequency, double gainDb, int32_t rate);
// Second-order allpass band: K1, rate word, G (0 unless withGain), W, S1, S2.
std::optional<std::array<uint8_t, 18>> NotchCoefficients(Hz frequency, double gainDb, double q, int32_t rate,
                                                        bool withGain);
// The subwoofer's notch at its fixed filter rate: K1, 6000, G, W.
std::optional<std::array<uint8_t, 12>> SubwooferNotchCoefficients(Hz frequency, double gainDb, double q);
