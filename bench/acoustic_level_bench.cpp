// The level page's slider run over its whole range: 300 SensitivityChange
// steps on the calibrating loudspeaker against the simulator with no
// latency, set against what their HID reports take on the wire (one report
// per millisecond each way). Each step stores the level and sends one level
// parameter; the page's own share must stay a small part of the wire time.

#include <benchmark/benchmark.h>

#include <QSlider>
#include <chrono>
#include <memory>

#include "bench/shell_bench_support.h"
#include "editors/acoustic_level_page.h"
#include "editors/slider_marks.h"
#include "shell/control_handlers.h"

namespace {

constexpr double kMsPerReport = 1.0;
constexpr int kSteps = 300;

void BM_LevelSliderSteps(benchmark::State& state) {
  BenchFolder home;
  BenchNetwork net(2, 1, true);
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  ScanNetwork();
  auto page = std::make_unique<TFormAcuLevel>(*main);
  // The second loudspeaker calibrates against the first.
  int calibrating = 0;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (EngineState().NodeKey[a] != 0) calibrating = a;
  }
  SetSelectedNode(calibrating);
  QSlider& slider = *page->TrackBar_Sensitivity;
  const auto run = [&] {
    for (int step = 0; step < kSteps; ++step) {
      SetPositionDetached(slider, -step);
      page->SensitivityChange();
    }
  };

  net.counting.written = net.counting.read = 0;
  run();
  const double reports = static_cast<double>(net.Reports());

  double engineMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    run();
    engineMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  engineMs /= static_cast<double>(state.iterations());
  SetPhysicalShare(state, reports, engineMs, kMsPerReport);
  state.counters["steps"] = kSteps;
  state.counters["target_pct"] = 2;
  page.reset();
  main.reset();
}
BENCHMARK(BM_LevelSliderSteps)->Unit(benchmark::kMillisecond);

}  // namespace
