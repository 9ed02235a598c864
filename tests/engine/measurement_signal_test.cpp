/*
 * Checks the periodic pink measurement signal. The description file shipped with the sources must
 * parse to the default signal. One generated period must have an RMS of 1 and the promised
 * magnitude in each FFT bin. Parse failures must report the file name, the line number and the
 * reason.
 */
#include "engine/measurement_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/eq_response.h"

namespace {

TEST(MeasurementSignalTest, TheShippedDescriptionIsTheSignalTheNodesPlay) {
  // QEL_SOURCE_DIR gives the source tree root, so the test reads the data file from the source
  // tree itself.
  const MeasurementSignalFileResult shipped = LoadMeasurementSignal(
      std::string(QEL_SOURCE_DIR) + "/data/DSP Frequency Response Measurement/" + kMeasurementSignalFileName);
  ASSERT_TRUE(shipped.ok) << shipped.error;
  // Comparing against a default-constructed signal ties the shipped file to the defaults in code,
  // so changing one without the other fails here.
  EXPECT_EQ(shipped.signal, MeasurementSignal{});
}

// The property the tools rely on: any period-long stretch of the repeated
// signal has the promised magnitude in every bin, the period an RMS of 1.
TEST(MeasurementSignalTest, EveryBinCarriesItsPromisedMagnitude) {
  MeasurementSignal s;
  s.period = 4096;
  s.lowHz = 100;
  s.highHz = 10000;
  const std::vector<double> period = MeasurementSignalPeriod(s);
  double power = 0;
  for (double x : period) power += x * x;
  // The RMS is the square root of the mean squared sample over exactly one period.
  EXPECT_NEAR(std::sqrt(power / s.period), 1.0, 1e-9);

  const int32_t n = s.period;
  std::vector<double> data(2 * n);
  // Real samples fill the even slots of the interleaved complex buffer and the imaginary parts
  // stay zero. Starting at offset 1234 rotates the period, which changes only the bin phases, so
  // the magnitudes must still match.
  for (int32_t i = 0; i < n; ++i) data[2 * i] = period[(i + 1234) % n];  // any stretch
  // ComplexFft works in place on the interleaved buffer and reports failure by returning false,
  // hence the ASSERT.
  ASSERT_TRUE(ComplexFft(data, n, -1));
  for (int32_t k = 0; k < n; ++k) {
    const double magnitude = std::abs(std::complex<double>(data[2 * k], data[2 * k + 1]));
    ASSERT_NEAR(magnitude, MeasurementSignalBinMagnitude(s, k), 1e-6 * n) << "bin " << k;
  }
  const double hz = MeasurementSignalBinHz(s, 100);
  EXPECT_EQ(MeasurementSignalBinMagnitude(s, 2), 0.0);  // below the band
  // Pink: 3 dB less per octave.
  const int64_t low = 100, high = 200;
  EXPECT_NEAR(20 * std::log10(MeasurementSignalBinMagnitude(s, high) / MeasurementSignalBinMagnitude(s, low)), -3.0,
              1e-9) << hz;
  // A second call must give identical samples, so the period depends only on the description.
  EXPECT_EQ(MeasurementSignalPeriod(s), period);
}

TEST(MeasurementSignalTest, ABadLineIsNamedByFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"period 1000\n", "s.txt:1: expected: period"},
      {"# ok\nrate 4000\n", "s.txt:2: expected: rate"},
      {"band 500 100\n", "s.txt:1: expected: band"},
      {"slope 1,5\n", "s.txt:1: expected: slope"},
      {"signal sweep\n", "s.txt:1: expected: signal periodic-pink"},
      {"level 3\n", "s.txt:1: unknown word \"level\""},
      {"signal periodic-pink\nrate 8000\nband 5000 6000\n", "s.txt:0: the band lies above half the rate"},
      {"", "s.txt:0: no \"signal periodic-pink\" line"},
      {"# only a comment\nrate 48000\n", "s.txt:0: no \"signal periodic-pink\" line"},
      {"lev\x1b[2Jel 3\n", "s.txt:1: unknown word \"lev\\x1B[2Jel\""},
  };
  for (const Case& c : cases) {
    const MeasurementSignalFileResult r = ParseMeasurementSignal(c.text, "s.txt");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
  }
  // A path that cannot be opened also fails, through LoadMeasurementSignal rather than the parser.
  EXPECT_FALSE(LoadMeasurementSignal("/nonexistent/signal.txt").ok);
}

}  // namespace
