// How far a node's measurement signal stands above the room's noise in its recording.

#include "calibration/signal_to_noise.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Past the pulse's detected end before the noise is measured.
constexpr double kPastPulseSeconds = 0.001;
// Fractions of pulseToSignalS, counted from the pulse's first frame.
constexpr double kNoiseFromFraction = 0.5, kNoiseToFraction = 0.9;
constexpr double kSteadySeconds = 1.0;

double MeanPower(std::span<const float> s, int64_t first, int64_t end) {
  if (end <= first) return 0.0;
  double sum = 0;
  for (int64_t i = first; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
  return sum / static_cast<double>(end - first);
}

}  // namespace

NoiseSpan NoiseBeforeSignal(const SyncPulseSpan& pulse, int64_t frames, int32_t rate, double pulseToSignalS) {
  // Example: rate 48000, pulse 1000..1200, 0.05 s. Past the pulse is 1248, and the noise runs from
  // 1000+1200=2200 to 1000+2160=3160. Both ends are kept at least 1248 and at most frames.
  const int64_t pastPulse = std::min(frames, pulse.end + static_cast<int64_t>(kPastPulseSeconds * rate));
  const auto intoFixedTime = [&](double fraction) {
    return pulse.first + static_cast<int64_t>(pulseToSignalS * rate * fraction);
  };
  NoiseSpan span;
  span.first = std::clamp(intoFixedTime(kNoiseFromFraction), pastPulse, frames);
  span.end = std::clamp(intoFixedTime(kNoiseToFraction), span.first, frames);
  return span;
}

std::optional<double> SignalToNoiseDb(std::span<const float> channel, const SyncPulseSpan& pulse, int32_t rate,
                                      double pulseToSignalS) {
  const auto frames = static_cast<int64_t>(channel.size());
  if (rate <= 0 || pulse.first < 0) return std::nullopt;
  const NoiseSpan noise = NoiseBeforeSignal(pulse, frames, rate, pulseToSignalS);
  // The steady stretch starts no earlier than the noise's end, so the two never overlap.
  const int64_t steadyFirst = std::max(noise.end, frames - static_cast<int64_t>(kSteadySeconds * rate));
  if (noise.end <= noise.first || frames <= steadyFirst) return std::nullopt;
  const double noisePower = MeanPower(channel, noise.first, noise.end);
  const double signalPower = MeanPower(channel, steadyFirst, frames) - noisePower;
  // Also refuses a NaN power.
  if (!(noisePower > 0)) return std::nullopt;
  // A signal no stronger than the noise stands at least 60 dB under it.
  return 10 * std::log10(std::max(signalPower / noisePower, 1e-6));
}

std::optional<double> RecordingSignalToNoiseDb(const std::string& path, int64_t pulseAskedFrame,
                                               double pulseToSignalS) {
  WavAnalyzer analyzer;
  // Any pulse that stands out: its level was judged when the recording was made.
  InitWavAnalyzer(analyzer, 0.01, 1.01, 1.0f);
  analyzer.pulseAskedFrame = pulseAskedFrame;
  try {
    // An unreadable file, or one too large to allocate, gives nothing rather than an exception.
    if (!ReadWavFile(analyzer, path)) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  PrepareWavChannel(analyzer);
  double signal = 0, pulse = 0;
  int32_t width = 0, status = kWavNotRead;
  SyncPulseSpan span;
  DetectSyncPulse(analyzer, signal, pulse, width, status, &span);
  // Only an accepted pulse has a span to measure from; anything else gives nothing.
  if (status != kPulseAccepted) return std::nullopt;
  return SignalToNoiseDb(analyzer.channel, span, analyzer.sampleRate, pulseToSignalS);
}
