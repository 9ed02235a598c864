#pragma once
// Recordings of the measurement signal made up for the tools' tests: the
// interface's sin^2 sync pulse, then the signal as a node plays it (soft
// start, periods repeated) through known responses (peaks and dips of
// given frequency, gain and Q, a reflection), optionally through an input
// high-pass, with the room's noise, and the exact responses to compare the
// tools' files with.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/measurement_signal.h"
#include "platform/wav_file.h"

namespace measurement_recording {

inline constexpr int32_t kRate = 48000;
inline constexpr int64_t kPulsePeak = 5000;
inline constexpr int64_t kPulseFrames = 96;  // the interface's sin^2 pulse

// A peak (gain > 0) or dip of the usual peaking-filter form.
struct Mode {
  double hz = 100;
  double gainDb = 6;
  double q = 4;
};

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 with the state.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
  std::complex<double> At(double hz) const {
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / kRate);
    return (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1);
  }
};

inline Biquad PeakingFilter(const Mode& m) {
  const double a = std::pow(10.0, m.gainDb / 40.0);
  const double w = 2 * std::numbers::pi * m.hz / kRate;
  const double alpha = std::sin(w) / (2 * m.q);
  const double a0 = 1 + alpha / a;
  return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0, -2 * std::cos(w) / a0,
          (1 - alpha / a) / a0};
}

// A high-pass of order 1 or 2 (Butterworth) at cornerHz.
inline std::vector<Biquad> HighPass(double cornerHz, int order) {
  const double w = 2 * std::numbers::pi * cornerHz / kRate;
  if (order == 1) {
    const double k = std::tan(w / 2);
    return {{1 / (1 + k), -1 / (1 + k), 0, (k - 1) / (k + 1), 0}};
  }
  const double alpha = std::sin(w) / std::sqrt(2.0);
  const double a0 = 1 + alpha;
  const double c = std::cos(w);
  return {{(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0}};
}

// What the node's sound passes through on its way to the recording.
struct Path {
  double amplitude = 0.05;  // of the signal's RMS, full scale 1
  std::vector<Mode> modes;
  double reflectionDelayS = 0;  // 0: none
  double reflectionGain = 0;
  double arrivalS = 0.05;  // from the pulse's peak to the signal's first sample
  double noiseRms = 0;     // the room's noise in channel 0 (white, seeded), full scale 1

  std::vector<Biquad> Filters() const {
    std::vector<Biquad> filters;
    for (const Mode& m : modes) filters.push_back(PeakingFilter(m));
    return filters;
  }
  int64_t ReflectionFrames() const { return std::llround(reflectionDelayS * kRate); }
  // |H| in dB at hz, the amplitude left out.
  double ResponseDb(double hz) const {
    std::complex<double> h = 1.0;
    for (const Biquad& f : Filters()) h *= f.At(hz);
    if (reflectionGain != 0)
      h *= 1.0 + reflectionGain * std::polar(1.0, -2 * std::numbers::pi * hz * ReflectionFrames() / kRate);
    return 20 * std::log10(std::abs(h));
  }
};

inline MeasurementSignal DefaultSignal() { return MeasurementSignal{}; }

// Channel 0: the pulse of `pulsePeak` (full scale 1) and the node's signal
// along `path`; the recording passes the input high-pass when given.
// Channel 1 carries a faint noise.
inline std::vector<int16_t> RecordingSamples(const Path& path, double seconds = 3.0, double pulsePeak = 0.5,
                                             const std::vector<Biquad>& input = {}) {
  const MeasurementSignal signal = DefaultSignal();
  const std::vector<double> period = MeasurementSignalPeriod(signal);
  const auto frames = static_cast<int64_t>(seconds * kRate);
  std::vector<double> mono(static_cast<size_t>(frames), 0.0);
  for (int64_t k = 0; k <= kPulseFrames; ++k) {
    const int64_t at = kPulsePeak - kPulseFrames / 2 + k;
    const double shape = std::sin(std::numbers::pi * static_cast<double>(k) / kPulseFrames);
    mono[at] += pulsePeak * shape * shape;
  }
  if (path.amplitude > 0) {
    const int64_t onset = kPulsePeak + std::llround(path.arrivalS * kRate);
    const auto soft = std::llround(signal.softStartSeconds * kRate);
    std::vector<double> played(static_cast<size_t>(frames - onset), 0.0);
    for (int64_t i = 0; i < static_cast<int64_t>(played.size()); ++i)
      played[i] = (i < soft ? signal.softStartGain : 1.0) * path.amplitude * period[i % signal.period];
    std::vector<Biquad> filters = path.Filters();
    for (double& x : played)
      for (Biquad& f : filters) x = f.Run(x);
    const int64_t d = path.ReflectionFrames();
    for (int64_t i = 0; i < static_cast<int64_t>(played.size()); ++i) {
      double y = played[i];
      if (path.reflectionGain != 0 && i >= d) y += path.reflectionGain * played[i - d];
      mono[onset + i] += y;
    }
  }
  std::vector<Biquad> in = input;
  for (double& x : mono)
    for (Biquad& f : in) x = f.Run(x);
  if (path.noiseRms > 0) {
    // Gaussian (Box-Muller) from a fixed seed: equal paths give equal recordings.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto uniform = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    for (double& x : mono)
      x += path.noiseRms * std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
  }
  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2, 0);
  uint32_t seed = 7;
  for (int64_t i = 0; i < frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    samples[2 * i] = static_cast<int16_t>(std::lround(std::clamp(mono[i], -1.0, 1.0) * 32767.0));
    samples[2 * i + 1] = static_cast<int16_t>((seed >> 28) - 8);
  }
  return samples;
}

inline bool SaveRecording(const std::filesystem::path& file, const std::vector<int16_t>& samples) {
  return WriteStereoWav16Atomically(file.string(), kRate, samples);
}

// The third-octave mean power of the response over the signal's bins around hz, dB.
inline double SmoothedResponseDb(const Path& path, double hz, double fraction) {
  const MeasurementSignal signal = DefaultSignal();
  const double bin = static_cast<double>(signal.rate) / signal.period;
  const double half = std::exp2(1.0 / (2 * fraction));
  double sum = 0;
  int count = 0;
  for (int64_t k = static_cast<int64_t>(std::ceil(hz / half / bin)); k * bin <= hz * half; ++k) {
    sum += std::pow(10.0, path.ResponseDb(k * bin) / 10);
    ++count;
  }
  if (count == 0) return path.ResponseDb(hz);
  return 10 * std::log10(sum / count);
}

}  // namespace measurement_recording
