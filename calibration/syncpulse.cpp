#include "calibration/syncpulse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <new>

#include "engine/atomic_file.h"
#include "platform/wav_file.h"

namespace {

// Frames blanked before the analyses: the start of a recording carries the
// sound card's switch-on click.
constexpr int64_t kPulseBlankFrames = 1000;
constexpr int64_t kLevelBlankFrames = 500;
// Past the pulse's end, the measurement signal is looked for this much later.
constexpr int64_t kSignalGapFrames = 2000;

int64_t FramesIn(double seconds, int32_t rate) { return static_cast<int64_t>(seconds * rate); }

// A late pulse is looked for this long past the frame it was asked at, its
// channel chosen over this long.
constexpr double kLatePulseSearchSeconds = 0.25;
constexpr double kLatePulseChannelSeconds = 0.2;

// The end of a search that covers `seconds` from the start, or `late` past
// the frame the pulse was asked at when that is later.
int64_t SearchEnd(const WavAnalyzer& analyzer, double seconds, double late) {
  const int64_t end = FramesIn(seconds, analyzer.sampleRate);
  if (analyzer.pulseAskedFrame < 0) return end;
  return std::max(end, analyzer.pulseAskedFrame + FramesIn(late, analyzer.sampleRate));
}

int16_t Saturate(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  return static_cast<int16_t>(value);  // truncates toward zero
}

// Recordings are analysed one after another. The buffers of the last one
// are kept for the next: the page faults of fresh ones cost more than the
// analysis itself.
struct SpareBuffers {
  std::vector<int16_t> samples;
  std::vector<float> channel;
  std::string text;
};

SpareBuffers& Spare() {
  thread_local SpareBuffers spare;
  return spare;
}

void FreeBuffers(WavAnalyzer& analyzer) {
  if (analyzer.samples.capacity() > Spare().samples.capacity()) Spare().samples.swap(analyzer.samples);
  if (analyzer.channel.capacity() > Spare().channel.capacity()) Spare().channel.swap(analyzer.channel);
  analyzer.samples = {};
  analyzer.channel = {};
}

void TakeSpareBuffers(WavAnalyzer& analyzer) {
  if (analyzer.samples.capacity() < Spare().samples.capacity()) analyzer.samples.swap(Spare().samples);
  if (analyzer.channel.capacity() < Spare().channel.capacity()) analyzer.channel.swap(Spare().channel);
}

// The largest magnitude from `from` on, in four chains the processor runs
// side by side (one chain waits on each comparison); the same maximum.
float PeakMagnitude(std::span<const float> s, int64_t from) {
  float a = 0, b = 0, c = 0, d = 0;
  const auto n = static_cast<int64_t>(s.size());
  int64_t i = std::max<int64_t>(from, 0);
  for (; i + 4 <= n; i += 4) {
    a = std::max(a, std::fabs(s[i]));
    b = std::max(b, std::fabs(s[i + 1]));
    c = std::max(c, std::fabs(s[i + 2]));
    d = std::max(d, std::fabs(s[i + 3]));
  }
  for (; i < n; ++i) a = std::max(a, std::fabs(s[i]));
  return std::max(std::max(a, b), std::max(c, d));
}

std::string LevelFilePath(const std::string& path, int32_t kind) {
  if (kind == 1) return (std::filesystem::path(path) / "sub_rms.wav").string();
  if (kind == 2) return (std::filesystem::path(path) / "two_rms.wav").string();
  return path;
}

}  // namespace

void InitWavAnalyzer(WavAnalyzer& analyzer, double lowerBound, double upperBound, float gain) {
  analyzer = WavAnalyzer{};
  analyzer.lowerBound = lowerBound;
  analyzer.upperBound = upperBound;
  analyzer.gain = gain;
}

int64_t PulseSearchEnd(const WavAnalyzer& analyzer) { return SearchEnd(analyzer, 0.45, kLatePulseSearchSeconds); }

bool ReadWavFile(WavAnalyzer& analyzer, const std::string& path, std::string* error) {
  TakeSpareBuffers(analyzer);
  StereoWavInfo info;
  if (!ReadStereoWav16(path, info, analyzer.samples, error)) return false;
  analyzer.sampleRate = info.sampleRate;
  analyzer.frames = info.frames;
  return true;
}

void PrepareWavChannel(WavAnalyzer& analyzer) {
  std::vector<int16_t>& s = analyzer.samples;
  const int64_t frames = analyzer.frames;
  // Which channel carries the pulse, judged before the blanking and the gain.
  int32_t largest[2] = {0, 0};
  const int64_t searchEnd = std::min(SearchEnd(analyzer, 0.4, kLatePulseChannelSeconds), frames);
  for (int64_t i = kPulseBlankFrames; i < searchEnd; ++i) {
    largest[0] = std::max<int32_t>(largest[0], s[2 * i]);
    largest[1] = std::max<int32_t>(largest[1], s[2 * i + 1]);
  }
  const double peak0 = largest[0] / 32767.0;
  const double peak1 = largest[1] / 32767.0;

  std::fill(s.begin(), s.begin() + 2 * std::min(kPulseBlankFrames, frames), int16_t{0});
  if (analyzer.gain > 1.0f)
    for (int16_t& sample : s) sample = Saturate(std::trunc(static_cast<float>(sample) * analyzer.gain));

  const int chosen = peak0 > peak1 ? 0 : 1;
  analyzer.channel.resize(static_cast<size_t>(frames));
  // The float quotient sample / 32767, taken as a product in double: the same
  // float for every one of the 65536 samples, at a fraction of a division's cost.
  constexpr double kPerFullScale = 1.0 / 32767.0;
  for (int64_t i = 0; i < frames; ++i) analyzer.channel[i] = static_cast<float>(s[2 * i + chosen] * kPerFullScale);
  bool clipped = false;
  for (int64_t i = std::max<int64_t>(PulseSearchEnd(analyzer), 0); i < frames && !clipped; ++i)
    clipped = s[2 * i + chosen] >= 32767 || s[2 * i + chosen] <= -32767;
  analyzer.signalClipped = clipped;
}

void DetectSyncPulse(const WavAnalyzer& analyzer, double& signalLevel, double& pulseLevel, int32_t& pulseWidth,
                     int32_t& status, SyncPulseSpan* span) {
  const std::vector<float>& s = analyzer.channel;
  const auto n = static_cast<int64_t>(s.size());
  const int32_t rate = analyzer.sampleRate;
  const auto maxWidth = static_cast<int64_t>(std::floor(0.004 * rate));
  const auto minWidth = static_cast<int64_t>(std::floor(0.0005 * rate));

  // The first frame with the largest magnitude; none above the first frame's
  // means there is no pulse at all.
  int64_t position = -1;
  float level = n > 0 ? std::fabs(s[0]) : 0.0f;
  const int64_t searchEnd = std::min(PulseSearchEnd(analyzer), n);
  for (int64_t i = kPulseBlankFrames; i < searchEnd; ++i) {
    if (std::fabs(s[i]) > level) {
      level = std::fabs(s[i]);
      position = i;
    }
  }
  if (position < 0) {
    pulseLevel = 0.0;
    signalLevel = 0.0;
    status = kPulseTooLow;
    return;
  }
  pulseLevel = level;
  signalLevel = std::fabs(s[std::min(position + FramesIn(0.2, rate), n - 1)]);

  // Exactly the lower bound counts as too high, as it always has.
  if (!(pulseLevel > analyzer.lowerBound && pulseLevel < analyzer.upperBound)) {
    status = pulseLevel < analyzer.lowerBound ? kPulseTooLow : kPulseTooHigh;
    return;
  }

  const int sign = s[position] > 0 ? 1 : -1;
  const double threshold = 0.3 * sign * s[position];
  int64_t k = position;
  while (k >= 0 && sign * s[k] > threshold) --k;
  int64_t m = position;
  while (m < n && sign * s[m] > threshold) ++m;
  if (k < 0 || m >= n) {  // the pulse runs into an end of the recording
    status = kPulseWidthOut;
    return;
  }
  pulseWidth = static_cast<int32_t>(m - k);
  if (pulseWidth < minWidth || pulseWidth > maxWidth) {
    status = kPulseWidthOut;
    return;
  }

  signalLevel = std::max<double>(signalLevel, PeakMagnitude(s, m + kSignalGapFrames));
  status = kPulseAccepted;
  if (span) *span = {k + 1, m};
}

int32_t AnalyzeSyncPulseFile(WavAnalyzer& analyzer, const std::string& path, double& signalLevel,
                             double& pulseLevel, int32_t& pulseWidth, GainWriteBack writeBack) {
  int32_t status = kWavNotRead;
  try {
    if (!ReadWavFile(analyzer, path)) return kWavNotRead;
    PrepareWavChannel(analyzer);
    if (writeBack == GainWriteBack::On && analyzer.gain > 1.0f &&
        !WriteStereoWav16Atomically(path, analyzer.sampleRate, analyzer.samples)) {
      FreeBuffers(analyzer);
      return kWavNotRead;
    }
    DetectSyncPulse(analyzer, signalLevel, pulseLevel, pulseWidth, status);
  } catch (const std::bad_alloc&) {
    status = kWavNotRead;
  }
  FreeBuffers(analyzer);
  return status;
}

void LowPassSamples(std::span<float> samples) {
  // Transposed direct form II in single precision, the terms in this order.
  const float b0 = 0.00024135f;
  const float b1 = 0.00048271f;
  const float b2 = 0.00024135f;
  const float a1 = -1.9573319f;
  const float a2 = 0.9583036f;
  float s1 = 0.0f;
  float s2 = 0.0f;
  for (float& x : samples) {
    const float in = x;
    const float y = b0 * in + s1;
    s1 = s2 - a1 * y + b1 * in;
    s2 = b2 * in - a2 * y;
    x = y;
  }
}

bool WriteLevelDebugText(const std::string& path, std::span<const float> values) {
  std::string& text = Spare().text;
  // The shortest exact form of a float takes at most 15 characters.
  text.resize(values.size() * 16);
  char* out = text.data();
  char* const end = text.data() + text.size();
  for (const float v : values) {
    out = std::to_chars(out, end, v).ptr;
    *out++ = '\t';
  }
  text.resize(static_cast<size_t>(out - text.data()));
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

int32_t MeasureWavLevel(WavAnalyzer& analyzer, const std::string& path, int32_t kind, float& rmsDbfs,
                        float& peakDbfs) {
  try {
    if (!ReadWavFile(analyzer, LevelFilePath(path, kind))) return kLevelNotRead;
    std::vector<int16_t>& s = analyzer.samples;
    const int64_t frames = analyzer.frames;
    std::fill(s.begin(), s.begin() + 2 * std::min(kLevelBlankFrames, frames), int16_t{0});

    int64_t sum[2] = {0, 0};
    for (int64_t i = 0; i < frames; ++i) {
      sum[0] += std::abs(static_cast<int32_t>(s[2 * i]));
      sum[1] += std::abs(static_cast<int32_t>(s[2 * i + 1]));
    }
    const int64_t mean0 = frames > 0 ? sum[0] / frames : 0;
    const int64_t mean1 = frames > 0 ? sum[1] / frames : 0;
    const int chosen = mean0 > mean1 ? 0 : 1;

    std::vector<float>& x = analyzer.channel;
    x.resize(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) x[i] = static_cast<float>(s[2 * i + chosen]) / 32767.5f;
    if (analyzer.gain > 1.0f)
      for (float& v : x) v *= analyzer.gain;

    // Left for whoever looks into a measurement; failing to write them does
    // not fail the measurement.
    WriteLevelDebugText("apu.txt", x);
    if (kind != 0) LowPassSamples(x);
    WriteLevelDebugText("apu_2.txt", x);

    double sumSquares = 0.0;
    float peak = -100.0f;
    for (const float v : x) {
      sumSquares += static_cast<double>(v) * v;
      peak = std::max(peak, std::fabs(v));
    }
    FreeBuffers(analyzer);
    const double rms = frames > 0 ? std::sqrt(sumSquares / static_cast<double>(frames)) : 0.0;
    if (!(rms > 0.0 && peak > 0.0f)) return kLevelNoSignal;
    rmsDbfs = static_cast<float>(20.0 * std::log10(std::min(rms, 1.0)));
    peakDbfs = static_cast<float>(20.0 * std::log10(std::min<double>(peak, 1.0)));
    return kLevelMeasured;
  } catch (const std::bad_alloc&) {
    FreeBuffers(analyzer);
    return kLevelOutOfMemory;
  }
}
