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
