// Feeds arbitrary recordings to the WAV reader and both analyses through a
// real file; the first byte picks the digital gain. A file not read leaves
// every output as it was; one read gives levels in range, never a crash.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "calibration/syncpulse.h"
#include "platform/wav_file.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr double kUntouched = -12.5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const float gain = 1.0f + static_cast<float>(data[0] % 8) * 0.25f;
  const std::string path = FuzzFolder() / "recording.wav";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  StereoWavInfo info;
  const bool valid = ProbeStereoWav16(path, info);
  if (valid && (info.sampleRate <= 0 || info.frames < 0)) __builtin_trap();

  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.6, 0.95, gain);
  double signal = kUntouched, pulse = kUntouched;
  int32_t width = -1;
  const int32_t status = AnalyzeSyncPulseFile(analyzer, path, signal, pulse, width, GainWriteBack::Off);
  if (status == kWavNotRead) {
    if (signal != kUntouched || pulse != kUntouched || width != -1) __builtin_trap();
  } else if (status != kPulseAccepted && status != kPulseTooHigh && status != kPulseTooLow &&
             status != kPulseWidthOut) {
    __builtin_trap();
  } else if (!(pulse >= 0 && pulse <= 1.0001 && signal >= 0 && signal <= 1.0001)) {
    __builtin_trap();
  }

  // The level measurement leaves its debug text in the current folder; the
  // fuzzer's corpus paths are relative to the one it started in.
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || chdir(FuzzFolder().Path().c_str()) != 0) __builtin_trap();
  float rms = -12.5f, peak = -12.5f;
  const int32_t level = MeasureWavLevel(analyzer, path, data[0] & 0x80 ? 4 : 0, rms, peak);
  if (fchdir(here) != 0) __builtin_trap();
  close(here);
  if (level == kLevelMeasured) {
    if (!(rms <= 0 && peak <= 0 && std::isfinite(rms) && std::isfinite(peak))) __builtin_trap();
  } else if (level != kLevelNoSignal && level != kLevelNotRead && level != kLevelOutOfMemory) {
    __builtin_trap();
  } else if (rms != -12.5f || peak != -12.5f) {
    __builtin_trap();
  }
  return 0;
}
