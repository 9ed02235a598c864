// Opening a setup from the main window. Over the simulator (no latency) a
// 123-record setup is loaded and the network scanned, set against what its
// HID reports take on the wire (one report per millisecond each way). In
// demo mode nothing is sent: the whole open (load, addresses, a tree of 32
// groups with the strips, the texts) is timed on its own.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/shell_bench_support.h"
#include "engine/groups.h"

namespace {

constexpr double kMsPerReport = 1.0;

void BM_OpenSetupOnline(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchFolder home;
  BenchNetwork net(count, 1, true);
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  const std::string path = GetSetupFilesFolder() + "bench.qel";
  if (!SaveSetupFile(path)) state.SkipWithError("the setup could not be written");

  net.counting.written = net.counting.read = 0;
  main->OpenSetupFileByName(path);
  const double reports = static_cast<double>(net.Reports());

  double engineMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    main->OpenSetupFileByName(path);
    engineMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  engineMs /= static_cast<double>(state.iterations());
  SetPhysicalShare(state, reports, engineMs, kMsPerReport);
  state.counters["records"] = count;
  main.reset();
}
BENCHMARK(BM_OpenSetupOnline)->Arg(123)->Unit(benchmark::kMillisecond);

void BM_OpenSetupDemo(benchmark::State& state) {
  BenchFolder home;
  BenchNetwork net(123, 32, true);
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  const std::string path = GetSetupFilesFolder() + "bench.qel";
  if (!SaveSetupFile(path)) state.SkipWithError("the setup could not be written");
  EndStartupScan();
  SetOffline(true);
  main->OpenSetupFileByName(path);

  double openMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    main->OpenSetupFileByName(path);
    openMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["records"] = 123;
  state.counters["groups"] = GetGroupCount();
  state.counters["strips"] = main->Strips().Listed();
  state.counters["open_ms"] = openMs / static_cast<double>(state.iterations());
  state.counters["target_ms"] = 50;
  main.reset();
}
BENCHMARK(BM_OpenSetupDemo)->Unit(benchmark::kMillisecond);

}  // namespace
