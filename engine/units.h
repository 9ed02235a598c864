#pragma once
// Physical constants and unit conversions the engine's parts share.

#include <cstdint>

constexpr float kSpeedOfSound = 344.0f;  // metres per second
constexpr double kMetresPerInch = 0.0254;
constexpr double kInchesPerMetre = 1.0 / kMetresPerInch;
// A subwoofer crossover that was never set counts as this.
constexpr int32_t kDefaultCrossoverHz = 85;
