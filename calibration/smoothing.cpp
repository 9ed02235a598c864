#include "calibration/smoothing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kNoPointNearer = 50000.0;
constexpr float kLowestFrequency = 9.0f;

double Distance(float f, double edge) { return std::fabs(static_cast<double>(f) - edge); }

// How many points from the first on ascend.
int32_t AscendingRun(std::span<const float> freq, int32_t count) {
  int32_t end = count > 0 ? 1 : 0;
  while (end < count && freq[end - 1] <= freq[end]) ++end;
  return end;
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

  // The used points moved to the front.
  std::move(freq.begin() + from, freq.begin() + count, freq.begin());
  std::move(level.begin() + from, level.begin() + count, level.begin());
  // exp is several times quicker than pow for the same 10^(x / 20).
  constexpr double kDbToLn = 0.05 * 2.302585092994045684;
  std::vector<double> amplitude(used);
  for (int32_t i = 0; i < used; ++i) amplitude[i] = std::exp(level[i] * kDbToLn);
  const std::span<const float> f(freq.data(), used);
  // The ascending points are searched by halving; a tail that does not ascend
  // (the view's unfilled last point, 0 Hz) is scanned after them.
  const int32_t sortedEnd = AscendingRun(f, used);
  auto nearest = [&](int32_t start, double edge) {
    if (start >= sortedEnd) return NearestPointLinear(f, start, used, edge);
    int32_t best = NearestPointSorted(f, start, sortedEnd, edge);
    double bestDistance = std::min(Distance(f[best], edge), kNoPointNearer);
    for (int32_t i = sortedEnd; i < used; ++i) {
      const double d = Distance(f[i], edge);
      if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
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
    // Summed band by band: a running sum would lose quiet bands after loud ones.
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
