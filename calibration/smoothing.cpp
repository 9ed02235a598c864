#include "calibration/smoothing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kNoPointNearer = 50000.0;
constexpr float kLowestFrequency = 9.0f;

double Distance(float f, double edge) { return std::fabs(static_cast<double>(f) - edge); }

bool Ascending(std::span<const float> freq, int32_t count) {
  for (int32_t i = 1; i < count; ++i)
    if (!(freq[i - 1] <= freq[i])) return false;
  return true;
}

}  // namespace

int32_t NearestPointLinear(std::span<const float> freq, int32_t start, int32_t count, double edge) {
  int32_t best = start;
  double bestDistance = kNoPointNearer;
  for (int32_t i = start; i < count; ++i) {
    const double d = Distance(freq[i], edge);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

int32_t NearestPointSorted(std::span<const float> freq, int32_t start, int32_t count, double edge) {
  if (start >= count) return start;
  // The distance falls to the edge and rises after it: the nearest is the
  // first point at or above the edge, or the first of the run just below it.
  const float* first = freq.data() + start;
  const float* last = freq.data() + count;
  const float* above = std::lower_bound(first, last, edge, [](float f, double e) { return f < e; });
  int32_t best = start;
  double bestDistance = kNoPointNearer;
  if (above != first) {
    const float below = *(above - 1);
    const float* run = std::lower_bound(first, above, below);
    const double d = Distance(below, edge);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int32_t>(run - freq.data());
    }
  }
  if (above != last && Distance(*above, edge) < bestDistance) best = static_cast<int32_t>(above - freq.data());
  return best;
}

void SmoothFractionalOctave(std::span<float> freq, std::span<float> level, float fraction, int32_t& points,
                            int32_t count) {
  count = std::min<int32_t>(count, static_cast<int32_t>(std::min(freq.size(), level.size())));
  int32_t from = 0;
  while (from < count && !(freq[from] > kLowestFrequency)) ++from;
  const int32_t used = count - from;
  if (used < 2) return;
  const double fmin = freq[from];
  const double fmax = freq[from + used - 2];
  if (!(fmax > fmin) || !std::isfinite(fmax) || !(fraction > 0)) return;
  const double bandsPerOctave = points / static_cast<double>(fraction);
  const double bands = std::trunc(std::log10(fmax / fmin) * bandsPerOctave / std::log10(2.0) + 1.0);
  // One band leaves no step between centres; a band count past any sane
  // range (frequencies far out) is no smoothing either.
  if (!(bands >= 2) || bands > 1e6) return;
  const int32_t n = static_cast<int32_t>(bands);
  // Few points may give more bands than the arrays hold: the first ones are kept.
  const int32_t kept = static_cast<int32_t>(std::min<size_t>(n, std::min(freq.size(), level.size())));

  // The used points moved to the front, their levels as amplitudes.
  std::move(freq.begin() + from, freq.begin() + count, freq.begin());
  std::move(level.begin() + from, level.begin() + count, level.begin());
  std::vector<double> amplitude(used);
  for (int32_t i = 0; i < used; ++i) amplitude[i] = std::pow(10.0, level[i] * 0.05);
  const std::span<const float> f(freq.data(), used);
  const bool ascending = Ascending(f, used);
  auto nearest = [&](int32_t start, double edge) {
    return ascending ? NearestPointSorted(f, start, used, edge) : NearestPointLinear(f, start, used, edge);
  };

  const double low = std::log2(fmin), step = (std::log2(fmax) - low) / (n - 1);
  const double down = std::pow(2.0, -fraction / 2.0), up = std::pow(2.0, fraction / 2.0);
  std::vector<double> centre(n), value(n);
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    centre[i] = std::pow(2.0, low + i * step);
    const int32_t lower = nearest(start, centre[i] * down);
    const int32_t upper = nearest(start, centre[i] * up);
    start = lower;
    double sum = 0;
    for (int32_t k = lower; k < upper; ++k) sum += amplitude[k];
    const double mean = sum != 0 ? sum / (upper - lower) : (amplitude[lower] + amplitude[upper]) / 2;
    value[i] = 20.0 * std::log10(std::fabs(mean));
  }
  // The points past the bands keep their amplitudes, as the view's arrays did.
  for (int32_t i = kept; i < used; ++i) level[i] = static_cast<float>(amplitude[i]);
  for (int32_t i = 0; i < kept; ++i) {
    freq[i] = static_cast<float>(centre[i]);
    level[i] = static_cast<float>(value[i]);
  }
  points = kept;
}
