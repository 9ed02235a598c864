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

// 10^(x / 20) as exp(x ln 10 / 20): exp is several times quicker than pow.
constexpr double kDbToLn = 0.05 * 2.302585092994045684;

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// glibc's vector maths library (libmvec) has exp for 2, 4 and 8 doubles at
// once, within 4 ulp; GCC calls it from a simd loop once exp is declared so.
extern "C" __attribute__((simd("notinbranch"))) double exp(double) noexcept;

// One copy per instruction set, chosen at load: the widest exp the processor runs.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
void Amplitudes(const float* db, double* amplitude, int32_t count) {
#pragma omp simd
  for (int32_t i = 0; i < count; ++i) amplitude[i] = exp(db[i] * kDbToLn);
}
#else
void Amplitudes(const float* db, double* amplitude, int32_t count) {
  for (int32_t i = 0; i < count; ++i) amplitude[i] = std::exp(db[i] * kDbToLn);
}
#endif

// The sum of values[from, to), in four chains the processor adds side by side.
double SumOf(const double* values, int32_t from, int32_t to) {
  double a = 0, b = 0, c = 0, d = 0;
  int32_t i = from;
  for (; i + 4 <= to; i += 4) a += values[i], b += values[i + 1], c += values[i + 2], d += values[i + 3];
  for (; i < to; ++i) a += values[i];
  return (a + b) + (c + d);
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
  std::vector<double> amplitude(used);
  Amplitudes(level.data(), amplitude.data(), used);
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
  std::vector<int32_t> lower(n), upper(n);
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    centre[i] = std::pow(2.0, low + i * step);
    lower[i] = nearest(start, centre[i] * down);
    upper[i] = nearest(start, centre[i] * up);
    start = lower[i];
  }
  // The bands overlap: each point is added once, into the run between two
  // neighbouring band edges, and a band adds up its own few runs. A running
  // sum over all points would lose quiet bands after loud ones.
  std::vector<int32_t> edges(lower);
  edges.insert(edges.end(), upper.begin(), upper.end());
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<double> runs(edges.size());
  for (size_t j = 0; j + 1 < edges.size(); ++j) runs[j] = SumOf(amplitude.data(), edges[j], edges[j + 1]);
  for (int32_t i = 0; i < n; ++i) {
    double sum = 0;
    const auto first = std::lower_bound(edges.begin(), edges.end(), lower[i]) - edges.begin();
    for (auto j = first; edges[j] < upper[i]; ++j) sum += runs[j];
    const double mean = sum != 0 ? sum / (upper[i] - lower[i]) : (amplitude[lower[i]] + amplitude[upper[i]]) / 2;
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
