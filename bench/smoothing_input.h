#pragma once
// The spectrum the smoothing benchmark and its numpy baseline both smooth:
// 32768 points on the measured-response grid (k x 24000 / 32768 Hz), a
// level that wanders slowly with a fast ripple on top. The baseline
// (smoothing_baseline.py) computes the same formula.

#include <cmath>
#include <vector>

inline constexpr int kSmoothingPoints = 32768;

inline void SmoothingInput(std::vector<float>& freq, std::vector<float>& level) {
  freq.resize(kSmoothingPoints);
  level.resize(kSmoothingPoints);
  for (int k = 0; k < kSmoothingPoints; ++k) {
    freq[k] = static_cast<float>(k * 24000.0 / kSmoothingPoints);
    level[k] = static_cast<float>(6.0 * std::sin(k * 0.001) + 2.0 * std::sin(k * 0.37));
  }
}
