// One pass of the search for the interface's sound card against the 500 ms
// the search waits between passes: the pass must stay a small part of it
// (target: at most 0.2). It enumerates the machine's capture devices through
// PortAudio, so it is skipped where there is none.

#include <benchmark/benchmark.h>

#include "calibration/capture_api.h"
#include "calibration/card_search.h"

namespace {

constexpr double kWaitSeconds = 0.5;

void BM_CardSearchPass(benchmark::State& state) {
  CaptureApi& capture = Capture();
  if (capture.CountCaptureDevices() <= 0) {
    state.SkipWithError("skipped: no capture device on this machine");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(FindInterfaceCard(capture));
  // Elapsed seconds per pass over the wait: the pass's share of one search step.
  state.counters["of_wait"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWaitSeconds,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CardSearchPass)->Unit(benchmark::kMillisecond);

}  // namespace
