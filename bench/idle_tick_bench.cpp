// The engine work of one idle race-timer tick (the interface's ping,
// discovery, the presence poll, the counts, the link counters and the master
// level) against the simulator with no latency, set against what the same
// HID reports take on the wire: one report per millisecond each way. The
// read that ends discovery in silence (40 ms) is reported apart.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_counters.h"
#include "bench/counting_transport.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "sim/sim_hid.h"
#include "sim/sim_network.h"

namespace {

constexpr double kMsPerReport = 1.0;
constexpr double kDiscoverySilenceMs = 40.0;

void IdleTick() {
  QueryInterfaceVersion();
  PollNewNodes();
  int32_t lost = 0;
  ForgetVanishedNodes(lost);
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  uint32_t frames = 0, errors = 0;
  GetLinkCounters(frames, errors);
  SetMasterVolume(LevelStep(-40));
  benchmark::DoNotOptimize(twoWay + threeWay + subwoofers + frames + errors);
}

void BM_IdleTick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  VirtualClock clock;
  SimNetwork network(clock);
  SimHidBus bus(network, clock);
  CountingTransport counting(bus);
  SetEngineClock(&clock);
  SetLinkTransport(&counting);
  ResetEngineState();
  for (int i = 0; i < count; ++i) {
    network.PlaceNode(0, SimNodeSpec{i % 3 == 0 ? SimNodeKind::Subwoofer : SimNodeKind::ThreeWay,
                                     i % 3 == 0 ? "Tovra" : "Hapsu", 100000u + static_cast<uint32_t>(i)});
  }
  EngineState().startupScan = 1;
  QueryInterfaceVersion();  // opens
  QueryInterfaceVersion();  // asks the kind once
  PollNewNodes();           // addresses and scans every node
  EndStartupScan();

  // One logged tick for the counts.
  network.ClearFrames();
  counting.written = counting.read = 0;
  const uint64_t before = clock.NowMs();
  IdleTick();
  const double silenceMs = static_cast<double>(clock.NowMs() - before);
  const double frames = static_cast<double>(network.Frames().size());
  const double reports = static_cast<double>(counting.written + counting.read);
  network.SetLogging(false);

  double engineMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    IdleTick();
    engineMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  engineMs /= static_cast<double>(state.iterations());
  const double physicalMs = SetPhysicalShare(state, reports, engineMs, kMsPerReport);
  state.counters["nodes"] = count;
  state.counters["frames"] = frames;
  state.counters["expected_frames"] = count + 3;
  state.counters["silence_ms"] = kDiscoverySilenceMs;
  state.counters["virtual_wait_ms"] = silenceMs;
  state.counters["physical_plus_silence_ms"] = physicalMs + kDiscoverySilenceMs;

  SetLinkTransport(nullptr);
  SetEngineClock(nullptr);
}
BENCHMARK(BM_IdleTick)->Arg(1)->Arg(10)->Arg(123)->Unit(benchmark::kMicrosecond);

}  // namespace
