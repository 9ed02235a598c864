// Fractional-octave smoothing: band layout, averaging in amplitude, the
// edge search against the plain scan, and data that gives no bands.

#include "calibration/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

constexpr float kThird = 1.0f / 3.0f;

struct Curve {
  std::vector<float> freq, level;
};

// count points from `first` Hz in steps of `step` Hz at `db`.
Curve Linear(int count, double first, double step, float db) {
  Curve c;
  for (int i = 0; i < count; ++i) {
    c.freq.push_back(static_cast<float>(first + i * step));
    c.level.push_back(db);
  }
  return c;
}

int32_t Smooth(Curve& c, int32_t count) {
  int32_t points = 4;
  SmoothFractionalOctave(c.freq, c.level, kThird, points, count);
  return points;
}

TEST(Smoothing, FlatStaysFlat) {
  Curve c = Linear(32768, 0.0, 24000.0 / 32768, 3.0f);
  const int32_t n = Smooth(c, 32768);
  ASSERT_GT(n, 100);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(c.level[i], 3.0f, 1e-4) << i;
}

TEST(Smoothing, BandsStartAboveNineHertzTwelvePerOctave) {
  // 5 Hz to 20 kHz in 1 Hz steps.
  Curve c = Linear(19996, 5.0, 1.0, 0.0f);
  const double fmin = 10.0, fmax = c.freq[19994];
  const int32_t n = Smooth(c, 19996);
  EXPECT_EQ(n, static_cast<int32_t>(std::log10(fmax / fmin) * 12 / std::log10(2.0) + 1));
  EXPECT_FLOAT_EQ(c.freq[0], 10.0f);
  EXPECT_NEAR(c.freq[n - 1], fmax, 1e-2);
  for (int i = 1; i < n; ++i) EXPECT_NEAR(std::log2(c.freq[i] / c.freq[i - 1]), 1.0 / 12, 2e-3) << i;
}

TEST(Smoothing, ASpikeAveragesOverItsBand) {
  Curve c = Linear(4000, 1.0, 1.0, 0.0f);
  const int spike = 999;  // 1000 Hz
  c.level[spike] = 20.0f;
  Curve before = c;
  const int32_t n = Smooth(c, 4000);
  // The band around 1 kHz holds the spike's amplitude 10 among ones.
  int band = 0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(c.freq[i] - 1000.0f) < std::fabs(c.freq[band] - 1000.0f)) band = i;
  const double lowEdge = c.freq[band] * std::pow(2.0, -1.0 / 6), highEdge = c.freq[band] * std::pow(2.0, 1.0 / 6);
  const int lower = NearestPointLinear(before.freq, 0, 4000, lowEdge);
  const int upper = NearestPointLinear(before.freq, 0, 4000, highEdge);
  ASSERT_TRUE(lower <= spike && spike < upper);
  const double mean = (upper - lower - 1 + 10.0) / (upper - lower);
  EXPECT_NEAR(c.level[band], 20 * std::log10(mean), 1e-4);
  EXPECT_GT(c.level[band], 0.2f);
  // Far from the spike the bands stay at 0 dB.
  EXPECT_NEAR(c.level[0], 0.0f, 1e-4);
  EXPECT_NEAR(c.level[n - 1], 0.0f, 1e-4);
}

TEST(Smoothing, DataGivingNoBandsIsLeftAlone) {
  struct Case {
    const char* what;
    std::vector<float> freq;
  } cases[] = {
      {"nothing above 9 Hz", {1, 2, 5, 9}},
      {"one point above 9 Hz", {5, 8, 100}},
      {"top not above the bottom", {20, 20, 20}},
      {"falling", {1000, 500, 100, 50}},
      {"too close for two bands", {1000, 1001, 1002}},
      {"empty", {}},
  };
  for (const Case& k : cases) {
    Curve c{k.freq, std::vector<float>(k.freq.size(), -3.0f)};
    const Curve before = c;
    EXPECT_EQ(Smooth(c, static_cast<int32_t>(c.freq.size())), 4) << k.what;
    EXPECT_EQ(c.freq, before.freq) << k.what;
    EXPECT_EQ(c.level, before.level) << k.what;
  }
}

TEST(Smoothing, OneToFourPointsStayInBounds) {
  // Arrays exactly as long as the data: the bands kept are the ones that fit.
  for (int count = 1; count <= 4; ++count) {
    Curve c;
    for (int i = 0; i < count; ++i) {
      c.freq.push_back(static_cast<float>(10 * std::pow(10.0, i)));
      c.level.push_back(static_cast<float>(i));
    }
    const int32_t n = Smooth(c, count);
    // Below three points nothing is smoothed: the factor comes back as it went in.
    if (count < 3) {
      EXPECT_EQ(n, 4) << count;
    } else {
      EXPECT_TRUE(n >= 2 && n <= count) << count << " gave " << n;
    }
    for (int i = 0; i < count; ++i) EXPECT_TRUE(std::isfinite(c.level[i])) << count << " " << i;
  }
}

TEST(Smoothing, SortedSearchFindsThePlainScansIndexes) {
  std::mt19937 random(18);
  std::uniform_real_distribution<float> step(0.0f, 3.0f);
  std::vector<float> freq(3000);
  float f = 1.0f;
  for (float& x : freq) {
    // Runs of equal frequencies too: the first of them wins.
    if (random() % 5 != 0) f += step(random);
    x = f;
  }
  const int32_t count = static_cast<int32_t>(freq.size());
  std::uniform_real_distribution<double> edge(-100.0, f + 100.0);
  for (int i = 0; i < 5000; ++i) {
    const double e = i < 3000 ? freq[i] + (i % 3 - 1) * 0.5 * step(random) : edge(random);
    const int32_t start = static_cast<int32_t>(random() % count);
    ASSERT_EQ(NearestPointSorted(freq, start, count, e), NearestPointLinear(freq, start, count, e))
        << "edge " << e << " from " << start;
  }
  // Exactly between two points: the lower one, being first.
  const std::vector<float> two = {100.0f, 200.0f};
  EXPECT_EQ(NearestPointSorted(two, 0, 2, 150.0), 0);
  EXPECT_EQ(NearestPointLinear(two, 0, 2, 150.0), 0);
  // Nothing nearer than 50000 Hz: the start.
  EXPECT_EQ(NearestPointSorted(two, 1, 2, 1e6), 1);
  EXPECT_EQ(NearestPointLinear(two, 1, 2, 1e6), 1);
}

// The smoothing done the plain way: every edge by the full scan, 10^(x/20) by pow.
std::vector<std::pair<double, double>> PlainBands(const Curve& c, int32_t count) {
  int32_t from = 0;
  while (from < count && !(c.freq[from] > 9.0f)) ++from;
  const std::vector<float> f(c.freq.begin() + from, c.freq.begin() + count);
  const auto used = static_cast<int32_t>(f.size());
  std::vector<double> a;
  for (int32_t i = from; i < count; ++i) a.push_back(std::pow(10.0, c.level[i] * 0.05));
  const double fmin = f[0], fmax = f[used - 2];
  const auto n = static_cast<int32_t>(std::trunc(std::log10(fmax / fmin) * (4 / static_cast<double>(kThird)) / std::log10(2.0) + 1));
  const double low = std::log2(fmin), step = (std::log2(fmax) - low) / (n - 1);
  std::vector<std::pair<double, double>> bands;
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double centre = std::pow(2.0, low + i * step);
    const int32_t lower = NearestPointLinear(f, start, used, centre * std::pow(2.0, -kThird / 2.0));
    const int32_t upper = NearestPointLinear(f, start, used, centre * std::pow(2.0, kThird / 2.0));
    start = lower;
    double sum = 0;
    for (int32_t k = lower; k < upper; ++k) sum += a[k];
    bands.emplace_back(centre, 20 * std::log10(std::fabs(sum != 0 ? sum / (upper - lower) : (a[lower] + a[upper]) / 2)));
  }
  return bands;
}

// The view hands over its points with an unfilled 0 Hz one at the end; points
// that do not ascend may follow the ascending ones and still be the nearest.
TEST(Smoothing, PointsAfterTheAscendingOnesCountAsThePlainScanCountsThem) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> db(-20.0f, 20.0f);
  const std::vector<std::vector<float>> tails = {{0.0f}, {0.0f, 1234.5f, 80.25f, 0.0f}, {15000.0f, 40.0f}};
  for (const std::vector<float>& tail : tails) {
    SCOPED_TRACE(tail.size());
    Curve c = Linear(4000, 5.0, 5.3, 0.0f);
    for (float f : tail) c.freq.push_back(f), c.level.push_back(0.0f);
    for (float& l : c.level) l = db(random);
    const auto count = static_cast<int32_t>(c.freq.size());
    const std::vector<std::pair<double, double>> expected = PlainBands(c, count);
    ASSERT_EQ(Smooth(c, count), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_FLOAT_EQ(c.freq[i], static_cast<float>(expected[i].first)) << i;
      ASSERT_NEAR(c.level[i], expected[i].second, 1e-4) << i;
    }
  }
}

}  // namespace
