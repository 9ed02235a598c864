// The recording analyses on a 10-s 48 kHz stereo recording: the pulse
// analysis (gain 1, no write-back), the level measurement (kinds 0 and 4,
// with the share of its ~10 MB of debug text) and open-and-validate. Each
// reports the median of its runs; wav_analysis_compare.sh sets the pulse
// analysis and the open against the same methods in numpy on the same
// recording (medians too), both sides on buffers kept from run to run, as
// the analysis keeps its own from one recording to the next. The level measurement has no such baseline: its
// debug text, written value by value, would time Python's loop.
//
// Targets: each compared analysis no slower than numpy (ratio <= 1).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "bench/wall_time.h"
#include "calibration/syncpulse.h"
#include "platform/wav_file.h"

namespace {

using Clock = WallClock;

// The recording: a sync pulse, then a 1 kHz tone in the left channel, pink-ish
// seeded noise in the right, 10 s at 48 kHz.
class Recording {
 public:
  Recording() {
    folder_ = std::filesystem::temp_directory_path() / ("qel_wav_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    const int64_t frames = 10 * 48000;
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    uint32_t seed = 12345;
    for (int64_t i = 0; i < frames; ++i) {
      int16_t left = 0;
      if (i >= 5000 && i < 5048) left = 26214;
      if (i >= 20000) left = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 1000.0 * i / 48000));
      seed = seed * 1664525u + 1013904223u;
      samples[2 * i] = left;
      samples[2 * i + 1] = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) / 8 - 4096);
    }
    path_ = (folder_ / "bench.wav").string();
    WriteStereoWav16Atomically(path_, 48000, samples);
  }
  ~Recording() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::string& Path() const { return path_; }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

const Recording& TheRecording() {
  static Recording recording;
  return recording;
}

// The median of the runs, for wav_analysis_compare.sh to set against the
// same methods in numpy (wav_analysis_baseline.py, also a median).
void Report(benchmark::State& state, const std::vector<double>& runs) {
  state.counters["ours_median_ms"] = Median(runs);
}

void BM_AnalyzeSyncPulseFile(benchmark::State& state) {
  const std::string& path = TheRecording().Path();
  std::vector<double> runs;
  int32_t status = -1;
  for (auto _ : state) {
    const auto start = Clock::now();
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
    double signal = 0, pulse = 0;
    int32_t width = 0;
    status = AnalyzeSyncPulseFile(analyzer, path, signal, pulse, width, GainWriteBack::Off);
    benchmark::DoNotOptimize(signal);
    runs.push_back(MsSince(start));
  }
  if (status != kPulseAccepted) state.SkipWithError("the recording's pulse was not accepted");
  Report(state, runs);
}
BENCHMARK(BM_AnalyzeSyncPulseFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeasureWavLevel(benchmark::State& state) {
  const std::string& path = TheRecording().Path();
  const auto kind = static_cast<int32_t>(state.range(0));
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(TheRecording().Folder());
  std::vector<double> runs;
  int32_t result = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.7, 0.9, 1.0f);
    float rms = 0, peak = 0;
    result = MeasureWavLevel(analyzer, path, kind, rms, peak);
    benchmark::DoNotOptimize(rms);
    runs.push_back(MsSince(start));
  }
  // The debug text's share: the same two writes of the channel measured
  // (the louder left one, blanked start aside), alone.
  StereoWavInfo info;
  std::vector<int16_t> samples;
  ReadStereoWav16(path, info, samples);
  std::vector<float> channel(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < channel.size(); ++i) channel[i] = static_cast<float>(samples[2 * i]) / 32767.5f;
  std::vector<double> text;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    WriteLevelDebugText("apu.txt", channel);
    WriteLevelDebugText("apu_2.txt", channel);
    text.push_back(MsSince(start));
  }
  std::filesystem::current_path(old);
  if (result != kLevelMeasured) state.SkipWithError("the recording was not measured");
  Report(state, runs);
  state.counters["debug_text_ms"] = Median(text);
  state.counters["debug_text_pct"] = 100.0 * Median(text) / Median(runs);
}
BENCHMARK(BM_MeasureWavLevel)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenAndValidateWav(benchmark::State& state) {
  const std::string& path = TheRecording().Path();
  std::vector<double> runs;
  bool valid = false;
  for (auto _ : state) {
    const auto start = Clock::now();
    StereoWavInfo info;
    valid = ProbeStereoWav16(path, info);
    benchmark::DoNotOptimize(info);
    runs.push_back(MsSince(start));
  }
  if (!valid) state.SkipWithError("the recording did not validate");
  Report(state, runs);
}
BENCHMARK(BM_OpenAndValidateWav)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
