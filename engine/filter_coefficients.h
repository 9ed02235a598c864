#pragma once
// Filter coefficient sets as the nodes hold them, from frequency, gain and Q:
// the data bytes of a shelf (class 6), notch (class 7) and subwoofer notch
// (class 5) parameter. Words are 24 bits, high byte first; coefficients are
// fixed point (full scale 8388607, negatives in two's complement). A set that
// would hold a non-finite coefficient is nullopt.

#include <array>
#include <cstdint>
#include <optional>

constexpr int32_t kNodeSampleRate = 48000;
constexpr int32_t kSubwooferFilterRate = 6000;  // 48000 / 8
// A rate word a node can run a shelf or notch at.
constexpr bool IsValidRateWord(int32_t rate) { return rate >= 1000 && rate <= 200000; }

// First-order allpass shelf: A, rate word, G, B.
std::optional<std::array<uint8_t, 12>> ShelfCoefficients(int32_t frequencyHz, double gainDb, int32_t rate);
// Second-order allpass band: K1, rate word, G (0 unless withGain), W, S1, S2.
std::optional<std::array<uint8_t, 18>> NotchCoefficients(int32_t frequencyHz, double gainDb, double q, int32_t rate,
                                                        bool withGain);
// The subwoofer's notch at its fixed filter rate: K1, 6000, G, W.
std::optional<std::array<uint8_t, 12>> SubwooferNotchCoefficients(int32_t frequencyHz, double gainDb, double q);
