// One equaliser response computation as the editors and the response view
// ask for it, with every filter of the working copy active. Targets: the
// loudspeaker editor's curve under 1 ms, the subwoofer editor's under
// 0.5 ms, ComputeRealResponse at 32768 points under 2 ms.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/three_way_record.h"
#include "engine/eq_response.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"

namespace {

// Four notches and the deepest roll-off, seven sections.
void SubwooferAllActive() {
  SelectBenchNode(kKindSubwoofer);
  SubwooferEditBuffer& s = EngineState().editSubwoofer;
  const int32_t freq[4] = {25, 40, 60, 120};
  const float gain[4] = {-6.0f, -10.0f, -3.5f, -15.0f};
  const float q[4] = {5.0f, 12.0f, 2.0f, 20.0f};
  for (int i = 0; i < 4; ++i) s.notchFreq[i] = freq[i], s.notchGain[i] = gain[i], s.notchQ[i] = q[i];
  s.rollOff = -14;
}

void BM_LoudspeakerResponse(benchmark::State& state) {
  ThreeWayAllActive();
  std::vector<double> out(16384);
  for (auto _ : state) {
    if (!ComputeLoudspeakerResponse(out)) state.SkipWithError("no response");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LoudspeakerResponse)->Unit(benchmark::kMicrosecond);

void BM_SubwooferResponse(benchmark::State& state) {
  SubwooferAllActive();
  std::vector<double> out(kSubwooferResponseBins);
  for (auto _ : state) {
    if (!ComputeSubwooferResponse(out)) state.SkipWithError("no response");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SubwooferResponse)->Unit(benchmark::kMicrosecond);

// state.range(0): the node kind bit.
void BM_RealResponse(benchmark::State& state) {
  if (state.range(0) == kKindSubwoofer) {
    SubwooferAllActive();
    state.SetLabel("subwoofer");
  } else {
    ThreeWayAllActive();
    state.SetLabel("three-way");
  }
  std::vector<float> out(16384);
  for (auto _ : state) {
    if (!ComputeRealResponse(out, 32768)) state.SkipWithError("no response");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RealResponse)->Arg(kKindThreeWay)->Arg(kKindSubwoofer)->Unit(benchmark::kMicrosecond);

}  // namespace
