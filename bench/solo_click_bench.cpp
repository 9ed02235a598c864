// A Solo click on the main window's first channel strip (SoloChannel for
// every strip, then every node's input enables and mode) against the
// simulator with no latency, set against what its HID reports take on the
// wire: one report per millisecond each way.

#include <benchmark/benchmark.h>

#include <QPushButton>
#include <chrono>

#include "bench/shell_bench_support.h"
#include "shell/channel_strips.h"
#include "tests/shell/main_window_access.h"

namespace {

constexpr double kMsPerReport = 1.0;

void BM_SoloClick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchFolder home;
  BenchNetwork net(count, 1, true);
  // The window resets the session state; a scan ties the addresses to the records again.
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  ScanNetwork();
  SetActiveGroupIndex(1);
  main->RebuildGroupTree();
  main->TreeView_MainExpanded(ActiveGroupNode(*main));
  QPushButton* solo = main->Strips().SoloButton(0);

  // One counted click for the reports.
  solo->setChecked(true);
  net.counting.written = net.counting.read = 0;
  main->Solo();
  const double reports = static_cast<double>(net.Reports());

  double engineMs = 0;
  for (auto _ : state) {
    solo->setChecked(!solo->isChecked());
    const auto start = std::chrono::steady_clock::now();
    main->Solo();
    engineMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  engineMs /= static_cast<double>(state.iterations());
  SetPhysicalShare(state, reports, engineMs, kMsPerReport);
  state.counters["nodes"] = count;
  state.counters["strips"] = main->Strips().Listed();
  main.reset();
}
BENCHMARK(BM_SoloClick)->Arg(1)->Arg(10)->Arg(123)->Unit(benchmark::kMicrosecond);

}  // namespace
