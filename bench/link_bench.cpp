// Link throughput against what the USB side allows: one HID report takes 1 ms
// on the bus, so the interface moves at most 1000 reports per second each way.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bench/counting_transport.h"
#include "engine/clock.h"
#include "engine/link.h"
#include "engine/state.h"
#include "sim/sim_hid.h"
#include "sim/sim_network.h"

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr double kBusReportNs = 1e6;      // one report per millisecond
constexpr double kBusReportsPerSecond = 1000;

// Takes every report and drops it: the frame work alone is measured.
class DiscardTransport final : public HidTransport {
 public:
  explicit DiscardTransport(int length) : length_(length) {}
  bool Open(std::span<const HidDeviceId>) override { return open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  int InputReportLength() const override { return length_; }
  int OutputReportLength() const override { return length_; }
  bool WriteReport(const uint8_t*, size_t, uint32_t) override { return true; }
  int ReadReport(uint8_t*, size_t, uint32_t) override { return 0; }
  void Flush() override {}

 private:
  int length_;
  bool open_ = false;
};

// The worst frame: a 20-byte payload of 0x7E, every byte escaped.
void BM_WorstCaseFrame(benchmark::State& state) {
  DiscardTransport transport(static_cast<int>(state.range(0)));
  SetLinkTransport(&transport);
  ResetEngineState();
  OpenInterfaceHid();
  LinkState& link = EngineState().link;
  const auto sendWorstFrame = [&link] {
    link.txFrame[0] = 0x05;
    link.txFrame[1] = kCmdParameterAccess;
    std::memset(link.txFrame + 2, 0x7E, kMaxFramePayload);
    link.frameLength = kMaxFramePayload + 5;
    SendFrame();
  };
  // Allocations are counted over frames alone, away from the framework's own.
  constexpr int kCountedFrames = 10000;
  const uint64_t allocationsBefore = allocations.load();
  for (int i = 0; i < kCountedFrames; ++i) sendWorstFrame();
  const double allocationsPerFrame =
      static_cast<double>(allocations.load() - allocationsBefore) / kCountedFrames;

  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    sendWorstFrame();
    benchmark::DoNotOptimize(link.txFrame);
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.counters["ns_per_frame"] = ns;
  state.counters["headroom_vs_1ms_report"] = kBusReportNs / ns;
  state.counters["allocs_per_frame"] = allocationsPerFrame;
  SetLinkTransport(nullptr);
}
BENCHMARK(BM_WorstCaseFrame)->Arg(8)->Arg(65);

// A class-7 parameter write (20-byte payload) and its acknowledgement, against
// the simulator with no latency.
void BM_Class7WriteTransaction(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  VirtualClock clock;
  SimNetwork network(clock);
  network.SetLogging(false);
  SimHidBus bus(network, clock, {SimHidDevice{{0x0925, 0x1234}, length, length, true}});
  CountingTransport counting(bus);
  SetEngineClock(&clock);
  SetLinkTransport(&counting);
  ResetEngineState();
  OpenNetworkInterface();
  network.PlaceNode(5, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 1001});
  uint8_t bytes[19];
  for (int i = 0; i < 19; ++i) bytes[i] = static_cast<uint8_t>(0x11 * i);
  counting.written = counting.read = 0;
  bool ok = true;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    SendParameterAccess(5, 0x07, bytes);
    ok = ReceiveReply() && ok;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) state.SkipWithError("a transaction failed");
  const double transactions = static_cast<double>(state.iterations()) / seconds;
  const double outPerSecond = static_cast<double>(counting.written) / seconds;
  const double inPerSecond = static_cast<double>(counting.read) / seconds;
  state.counters["transactions_per_s"] = transactions;
  state.counters["reports_out_per_s"] = outPerSecond;
  state.counters["reports_in_per_s"] = inPerSecond;
  state.counters["out_vs_bus_x"] = outPerSecond / kBusReportsPerSecond;
  state.counters["in_vs_bus_x"] = inPerSecond / kBusReportsPerSecond;
  SetLinkTransport(nullptr);
  SetEngineClock(nullptr);
}
BENCHMARK(BM_Class7WriteTransaction)->Arg(8)->Arg(65);

}  // namespace

BENCHMARK_MAIN();
