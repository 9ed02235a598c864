/*
 * Turns a small text description into a MeasurementSignal and synthesises the signal from it.
 * ParseMeasurementSignal reads the text line by line: it drops '#' comments, splits each line into
 * words and hands them to TakeLine, which checks ranges and writes the fields. It stops at the
 * first bad line and reports "file:line: reason". LoadMeasurementSignal reads the file and feeds
 * the same parser. The bin functions and MeasurementSignalPeriod share Shape and a per-thread
 * cached Scale, so a period's DFT magnitudes match MeasurementSignalBinMagnitude bin for bin.
 */
#include "engine/measurement_signal.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <sstream>

#include "engine/atomic_file.h"
#include "engine/eq_response.h"
#include "engine/number_text.h"
#include "engine/printable_text.h"

namespace {

// The size cap handed to ReadRegularFile; a larger file is reported through its reason and never
// parsed.
constexpr size_t kMaxFileBytes = 64 * 1024;

// The value only counts if from_chars consumed every character, so "48000x" and "" fail. For
// integers from_chars takes no leading '+', and for the unsigned seed no '-'.
template <typename T>
bool ParseWhole(const std::string& text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// One line's words; the reason it is wrong, or "".
std::string TakeLine(const std::vector<std::string>& w, MeasurementSignal& s) {
  // Each key writes straight into s, so a repeated key leaves the last value. A bad value may
  // already sit in the field when a reason is returned, but the parser stops there and leaves ok
  // false.
  const std::string& key = w[0];
  const size_t n = w.size();
  if (key == "signal") {
    if (n != 2 || w[1] != "periodic-pink") return "expected: signal periodic-pink";
  } else if (key == "rate") {
    if (n != 2 || !ParseWhole(w[1], s.rate) || s.rate < 8000 || s.rate > 192000)
      return "expected: rate <samples per second, 8000 to 192000>";
  } else if (key == "period") {
    // n & (n - 1) clears the lowest set bit, so it is 0 only for a power of two: 32768 passes,
    // 30000 fails.
    if (n != 2 || !ParseWhole(w[1], s.period) || s.period < 1024 || s.period > (1 << 20) ||
        (s.period & (s.period - 1)) != 0)
      return "expected: period <samples, a power of two from 1024 to 1048576>";
  } else if (key == "band") {
    // Only the band's own order is checked here. The check against the rate waits until the whole
    // file is read, because a rate line may follow the band line.
    if (n != 3 || !ParseFiniteNumberIn(w[1], 1.0, 1e6, s.lowHz) || !ParseFiniteNumberIn(w[2], 1.0, 1e6, s.highHz) || s.lowHz >= s.highHz)
      return "expected: band <from Hz> <to Hz>, from below to";
  } else if (key == "slope") {
    if (n != 2 || !ParseFiniteNumberIn(w[1], -12.0, 12.0, s.slopeDbPerOctave)) return "expected: slope <dB per octave, -12 to 12>";
  } else if (key == "seed") {
    if (n != 2 || !ParseWhole(w[1], s.seed)) return "expected: seed <unsigned integer>";
  } else if (key == "soft-start") {
    if (n != 3 || !ParseFiniteNumberIn(w[1], 0.0, 10.0, s.softStartSeconds) || !ParseFiniteNumberIn(w[2], 0.0, 1.0, s.softStartGain))
      return "expected: soft-start <seconds, 0 to 10> <gain, 0 to 1>";
  } else {
    return "unknown word " + QuotedWord(key) + " (signal, rate, period, band, slope, seed or soft-start)";
  }
  return "";
}

// The bins' shape before scaling: (f / 1 kHz) to the slope's power inside the band.
double Shape(const MeasurementSignal& s, int64_t bin) {
  // Bins above half the period mirror the lower half, so bin period - k gets bin k's shape. Bin 0
  // (DC) and bin period/2 (half the rate) always carry nothing.
  if (bin > s.period / 2) bin = s.period - bin;
  if (bin <= 0 || bin >= s.period / 2) return 0.0;
  const double hz = MeasurementSignalBinHz(s, bin);
  if (hz < s.lowHz || hz > s.highHz) return 0.0;
  // The exponent turns dB per octave into an amplitude power of frequency. With slope -3 it is -3
  // / 6.02 ≈ -0.498, so a 2 kHz bin gets 2^-0.498 ≈ 0.708 of the 1 kHz bin, that is -3 dB.
  return std::pow(hz / 1000.0, s.slopeDbPerOctave / (20.0 * std::log10(2.0)));
}

// The scale that gives one period an RMS of 1 (Parseval over both halves).
// It takes a pass over every bin, so the last signal's scale is kept: callers
// ask for the bins one by one.
double Scale(const MeasurementSignal& s) {
  // Cached per thread and keyed on the whole description through the defaulted ==. Any changed
  // field recomputes, and threads need no lock.
  thread_local std::optional<std::pair<MeasurementSignal, double>> last;
  if (last && last->first == s) return last->second;
  double sum = 0;
  for (int64_t k = 1; k < s.period / 2; ++k) sum += Shape(s, k) * Shape(s, k);
  // Parseval: the sum of |X_k|² over all bins equals n² for RMS 1. Both halves hold `sum`, so
  // 2·scale²·sum = n². A band that catches no bin gives sum 0 and a scale of 0, so the signal is
  // silence.
  const double scale = sum > 0 ? s.period / std::sqrt(2.0 * sum) : 0.0;
  last.emplace(s, scale);
  return scale;
}

// splitmix64, so that every platform draws the same phases.
uint64_t NextRandom(uint64_t& state) {
  // Integer-only mixing: the same seed gives the same sequence of values, and so the same phases,
  // on every run.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

MeasurementSignalFileResult ParseMeasurementSignal(const std::string& text, const std::string& fileName) {
  MeasurementSignalFileResult result;
  std::istringstream lines(text);
  std::string line;
  bool named = false;
  for (int lineNumber = 1; std::getline(lines, line); ++lineNumber) {
    // Everything from the first '#' on is dropped, so a line may carry a trailing comment.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (std::string reason = TakeLine(w, result.signal); !reason.empty()) {
      result.error = fileName + ":" + std::to_string(lineNumber) + ": " + reason;
      return result;
    }
    named = named || w[0] == "signal";
  }
  // An empty or cut file must not pass for the default signal.
  if (!named) {
    result.error = fileName + ":0: no \"signal periodic-pink\" line: not a measurement signal's description";
    return result;
  }
  // Example: "band 30000 40000" at rate 48000 fails, since 30000 >= 24000. A highHz above half the
  // rate is accepted, because Shape gives those bins 0.
  if (result.signal.lowHz >= result.signal.rate / 2.0) {
    result.error = fileName + ":0: the band lies above half the rate";
    return result;
  }
  result.ok = true;
  return result;
}

MeasurementSignalFileResult LoadMeasurementSignal(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!ReadRegularFile(path, kMaxFileBytes, bytes, &reason)) {
    MeasurementSignalFileResult result;
    result.error = path + ":0: " + reason;
    return result;
  }
  // The bytes become the text unchanged; the path stands in as the file name in error messages.
  return ParseMeasurementSignal(std::string(bytes.begin(), bytes.end()), path);
}

double MeasurementSignalBinHz(const MeasurementSignal& signal, int64_t bin) {
  // Example: rate 48000, period 32768 gives about 1.465 Hz per bin, so bin 1024 is 1500 Hz.
  return static_cast<double>(bin) * signal.rate / signal.period;
}

double MeasurementSignalBinMagnitude(const MeasurementSignal& signal, int64_t bin) {
  // Indices from period/2 up to period - 1 are valid and give the mirrored magnitude of the lower
  // half.
  if (bin < 0 || bin >= signal.period) return 0.0;
  return Scale(signal) * Shape(signal, bin);
}

std::vector<double> MeasurementSignalPeriod(const MeasurementSignal& signal) {
  const int64_t n = signal.period;
  const double scale = Scale(signal);
  // Interleaved complex spectrum: data[2k] is bin k's real part, data[2k + 1] its imaginary part.
  // Bins 0 and n/2 stay 0.
  std::vector<double> data(static_cast<size_t>(2 * n), 0.0);
  uint64_t state = signal.seed;
  for (int64_t k = 1; k < n / 2; ++k) {
    // A phase for every bin, so that the band does not shift the others' phases.
    const double phase = static_cast<double>(NextRandom(state) >> 11) * (2.0 * M_PI / 9007199254740992.0);
    const double magnitude = scale * Shape(signal, k);
    data[2 * k] = magnitude * std::cos(phase);
    data[2 * k + 1] = magnitude * std::sin(phase);
    // Bin n - k is set to the complex conjugate of bin k, so the transformed period is real up to
    // rounding.
    data[2 * (n - k)] = data[2 * k];
    data[2 * (n - k) + 1] = -data[2 * k + 1];
  }
  ComplexFft(data, static_cast<int32_t>(n), +1);
  std::vector<double> period(static_cast<size_t>(n));
  // Only the real parts are kept, divided by n, to give the samples.
  for (int64_t i = 0; i < n; ++i) period[static_cast<size_t>(i)] = data[2 * i] / static_cast<double>(n);
  return period;
}
