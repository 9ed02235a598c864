// The acoustic wizard's subwoofer pages: the frames one subwoofer shown on
// the crossover and on the phase page sends against the count its steps
// give, and the engine's time against the wire's; the summary of a full
// demo setup.

#include <benchmark/benchmark.h>

#include <QTreeWidget>
#include <chrono>
#include <memory>

#include "bench/shell_bench_support.h"
#include "editors/acoustic_crossover_page.h"
#include "editors/acoustic_phase_page.h"
#include "editors/acoustic_summary_page.h"
#include "engine/acoustic_wizard.h"
#include "engine/id_tone.h"

namespace {

constexpr double kMsPerReport = 1.0;

// One two-way loudspeaker and one subwoofer (no LFE input) online.
struct SubwooferBench {
  BenchFolder home;
  BenchNetwork net{2, 1, true, BenchNodes{SimNodeKind::TwoWay, 65, 1}};
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);

  SubwooferBench() {
    ScanNetwork();
    net.network.SetLogging(true);
  }
  SubwooferRecord& Sub() { return EngineState().subwoofers.at(0); }
};

// The frames of one show, the reports and the handler's time, per iteration.
template <class Show>
void MeasureShow(benchmark::State& state, SubwooferBench& bench, double expectedFrames, Show show) {
  double engineMs = 0, reports = 0, frames = 0;
  for (auto _ : state) {
    StopPlayingIdTone();
    SelectFirstOrLastNode(1);
    bench.net.network.ClearFrames();
    const uint64_t before = bench.net.Reports();
    const auto start = std::chrono::steady_clock::now();
    show();
    engineMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    reports += static_cast<double>(bench.net.Reports() - before);
    frames += static_cast<double>(bench.net.network.Frames().size());
  }
  const double n = static_cast<double>(state.iterations());
  SetPhysicalShare(state, reports / n, engineMs / n, kMsPerReport);
  state.counters["frames"] = frames / n;
  state.counters["frames_expected"] = expectedFrames;
  state.counters["target_pct"] = 2;
}

// The crossover page's Next onto the subwoofer. From its steps:
//   the walk: every node back to normal mode (one broadcast)      1
//   crossover list (its handler runs even unchanged): the crossover write,
//     and the delay it moves, delay and phase writes              3
//   LFE corner list: the LFE low-pass write, only with an LFE input  0
//   gain list with the redirect box: the LFE mode command         1
//   identification tone: routing, 0x18, node mode, master level,
//     test signal                                                 5
// = 10 frames.
void BM_CrossoverShowsOneSubwoofer(benchmark::State& state) {
  SubwooferBench bench;
  TFormAcuXO page(*bench.main);
  MeasureShow(state, bench, 10, [&] { page.Next(); });
}
BENCHMARK(BM_CrossoverShowsOneSubwoofer)->Unit(benchmark::kMicrosecond);

// The phase page's Next onto the subwoofer, whose phase and level differ
// from the sliders' (sliders run their handlers only on change). From its steps:
//   channel list to "none" on the node before it (no subwoofer)   0
//   the walk: every node back to normal mode                      1
//   phase slider: delay and phase writes                          2
//   level slider: the level write                                 1
//   identification tone                                           5
// = 9 frames.
void BM_PhaseShowsOneSubwoofer(benchmark::State& state) {
  SubwooferBench bench;
  TFormAcuPhase page(*bench.main);
  bool odd = false;
  MeasureShow(state, bench, 9, [&] {
    odd = !odd;
    bench.Sub().phaseDeg = odd ? 45 : 90;
    bench.Sub().level = odd ? -3.0f : -5.0f;
    page.Next();
  });
}
BENCHMARK(BM_PhaseShowsOneSubwoofer)->Unit(benchmark::kMicrosecond);

// The summary of 123 loudspeakers in demo mode: the page made and filled. No baseline; target 50 ms.
void BM_SummaryOf123Nodes(benchmark::State& state) {
  BenchFolder home;
  BenchNetwork net{123, 1, true};
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  ScanNetwork();
  SetOffline(true);  // demo mode: the records stay, nothing is sent
  double ms = 0, rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto page = std::make_unique<TFormAcuResult>(*main);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rows = page->ListViewResult->topLevelItemCount();
  }
  state.counters["rows"] = rows;
  state.counters["summary_ms"] = ms / static_cast<double>(state.iterations());
  state.counters["target_ms"] = 50;
}
BENCHMARK(BM_SummaryOf123Nodes)->Unit(benchmark::kMillisecond);

}  // namespace
