// Third-octave smoothing of a 32768-point spectrum on the measured-response
// grid, as the response view smooths a .gra file. Target: under 1 ms and no
// slower than the same algorithm in vectorised numpy (smoothing_compare.sh
// runs both). With QEL_SMOOTHING_DUMP set to a path, the bands are written
// there once, for the baseline to check its values against.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/smoothing_input.h"
#include "calibration/smoothing.h"

namespace {

void DumpBands() {
  const char* path = std::getenv("QEL_SMOOTHING_DUMP");
  if (!path) return;
  std::vector<float> freq, level;
  SmoothingInput(freq, level);
  int32_t points = 4;
  SmoothFractionalOctave(freq, level, 1.0f / 3.0f, points, kSmoothingPoints);
  if (FILE* out = std::fopen(path, "w")) {
    for (int i = 0; i < points; ++i) std::fprintf(out, "%.9g %.9g\n", freq[i], level[i]);
    std::fclose(out);
  }
}

void BM_SmoothThirdOctave(benchmark::State& state) {
  DumpBands();
  std::vector<float> freq, level, inputFreq, inputLevel;
  SmoothingInput(inputFreq, inputLevel);
  for (auto _ : state) {
    state.PauseTiming();
    freq = inputFreq;
    level = inputLevel;
    state.ResumeTiming();
    int32_t points = 4;
    SmoothFractionalOctave(freq, level, 1.0f / 3.0f, points, kSmoothingPoints);
    benchmark::DoNotOptimize(level.data());
  }
}
BENCHMARK(BM_SmoothThirdOctave)->Unit(benchmark::kMicrosecond);

}  // namespace
