// Scanning against the simulator with no latency:
// the CPU the engine and simulator spend, set against what the same frames
// cost on the hardware (about 2 ms a frame: one report out, one back).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/node_params.h"
#include "engine/state.h"
#include "sim/sim_hid.h"
#include "sim/sim_network.h"

namespace {

constexpr double kHardwareMsPerFrame = 2.0;

// Frames one node costs when a scan brings it to an existing record:
//   three-way, new generation ("Hapsu"):
//     identify, control mode 1                                   2
//     identify again (the record is refreshed)                   1
//     delay limit read, test signal mode, level, delay, axis,
//     distance, placement, extra gain, input mode                9
//     HF shelves 1 and 2, LF shelves 1 and 2                     4
//     six notches, gain 0 then the gain                         12
//     0x3B for the new generation                                1   = 29
//   two-way ("Mirel"): as above without the extra gain, four
//     notches and no 0x3B                                            = 23
//   subwoofer ("Tovra"):
//     identify, control mode 1, 0x15 0x31                        3
//     the presence poll: one ping per node on the network        N
//     identify again, delay limit read, LFE mode, crossover,
//     delay and phase (2), distance, level, flag, roll-off      10
//     four notches                                               4
//     four input routings and the node mode                      5
//     0x18                                                       1   = 23 + N
constexpr int kExpectedThreeWay = 29;
constexpr int kExpectedTwoWay = 23;
constexpr int kExpectedSubwooferBase = 23;

struct SimulatedNetwork {
  VirtualClock clock;
  SimNetwork network{clock};
  SimHidBus bus{network, clock};

  SimulatedNetwork(int count, SimNodeKind kind, const char* model) {
    SetEngineClock(&clock);
    SetLinkTransport(&bus);
    ResetEngineState();
    OpenNetworkInterface();
    for (int i = 0; i < count; ++i) {
      const uint8_t address = static_cast<uint8_t>(kFirstNodeAddress + i);
      const uint32_t key = 100000u + static_cast<uint32_t>(i);
      network.PlaceNode(address, SimNodeSpec{kind, model, key});
      EngineState().NodeKey[address] = static_cast<int32_t>(key);
    }
    EngineState().NodeCount = static_cast<uint8_t>(count + 1);
    // A start-up scan makes the records; later scans bring the nodes to them.
    EngineState().startupScan = 1;
    ScanNetwork();
    EndStartupScan();
    network.ClearFrames();
  }
  ~SimulatedNetwork() {
    SetLinkTransport(nullptr);
    SetEngineClock(nullptr);
  }
  // Frames sent to the nodes themselves (not broadcasts), per node.
  double FramesPerNode(int count) const {
    int frames = 0;
    for (const SimFrame& f : network.Frames()) frames += f.address >= kFirstNodeAddress && f.address <= kLastNodeAddress;
    return static_cast<double>(frames) / count;
  }
};

void BM_ScanNetworkThreeWay(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  SimulatedNetwork net(count, SimNodeKind::ThreeWay, "Hapsu");
  ScanNetwork();  // one logged pass counts the frames
  const double frames = net.FramesPerNode(count);
  net.network.SetLogging(false);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) ScanNetwork();
  const double cpuMsPerNode = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                              static_cast<double>(state.iterations()) / count;
  const double hardwareMsPerNode = frames * kHardwareMsPerFrame;
  state.counters["cpu_us_per_node"] = cpuMsPerNode * 1000.0;
  state.counters["frames_per_node"] = frames;
  state.counters["expected_frames"] = kExpectedThreeWay;
  state.counters["cpu_pct_of_hardware"] = 100.0 * cpuMsPerNode / hardwareMsPerNode;
  state.counters["scan_ms_on_hardware"] = count * frames * kHardwareMsPerFrame;
}
BENCHMARK(BM_ScanNetworkThreeWay)->Arg(1)->Arg(10)->Arg(123)->Unit(benchmark::kMicrosecond);

// Frames each kind costs, measured from the frame log against the count above.
void BM_FramesPerNodeByKind(benchmark::State& state) {
  struct Kind {
    SimNodeKind kind;
    const char* model;
    int expected;
  };
  const int count = 2;
  const Kind kinds[] = {{SimNodeKind::TwoWay, "Mirel", kExpectedTwoWay},
                        {SimNodeKind::ThreeWay, "Hapsu", kExpectedThreeWay},
                        {SimNodeKind::Subwoofer, "Tovra", kExpectedSubwooferBase + count}};
  const Kind& k = kinds[state.range(0)];
  SimulatedNetwork net(count, k.kind, k.model);
  double frames = 0;
  for (auto _ : state) {
    net.network.ClearFrames();
    ScanNetwork();
    frames = net.FramesPerNode(count);
  }
  state.SetLabel(k.model);
  state.counters["frames_per_node"] = frames;
  state.counters["expected_frames"] = k.expected;
  state.counters["scan_ms_on_hardware"] = count * frames * kHardwareMsPerFrame;
}
BENCHMARK(BM_FramesPerNodeByKind)->DenseRange(0, 2)->Iterations(3);

}  // namespace
