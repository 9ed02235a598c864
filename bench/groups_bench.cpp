// The groups page's tree build (every node toggled once per channel it
// plays) and one channel click, against the simulator with no latency, set
// against what their HID reports take on the wire: one report per
// millisecond each way. The frames are counted against one toggle per node
// and channel: 2 frames a loudspeaker.

#include <benchmark/benchmark.h>

#include <QTreeWidget>
#include <chrono>

#include "bench/shell_bench_support.h"
#include "editors/wizard_groups.h"

namespace {

constexpr double kMsPerReport = 1.0;
constexpr double kFramesPerLoudspeakerToggle = 2.0;

// The loudspeakers below every channel of the tree: the toggles one build makes.
int Toggles(const TFormWizardGroups& page) {
  int toggles = 0;
  QTreeWidgetItem* root = page.RootNode();
  for (int c = 0; root && c < root->childCount(); ++c) toggles += root->child(c)->childCount();
  return toggles;
}

void BM_GroupsPage(benchmark::State& state, bool click) {
  const int channels = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  BenchFolder home;
  BenchNetwork net(count, 1, true);
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  ScanNetwork();
  SetWizardFlowActive(false);
  SetCurrentGroup(1);
  auto page = std::make_unique<TFormWizardGroups>(*main);
  page->BuildGroupTree(false);
  QTreeWidgetItem* channel = page->RootNode()->child(0);
  const int toggles = click ? channel->childCount() : Toggles(*page);

  // One counted run for the frames.
  net.counting.written = net.counting.read = 0;
  if (click) {
    page->GroupSelect(channel);
  } else {
    page->BuildGroupTree(false);
  }
  const double written = static_cast<double>(net.counting.written);
  const double reports = static_cast<double>(net.Reports());

  double engineMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (click) {
      page->GroupSelect(channel);
    } else {
      page->BuildGroupTree(false);
      channel = page->RootNode()->child(0);
    }
    engineMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  engineMs /= static_cast<double>(state.iterations());
  SetPhysicalShare(state, reports, engineMs, kMsPerReport);
  state.counters["channels"] = channels;
  state.counters["nodes"] = count;
  state.counters["frames"] = written;
  state.counters["frames_expected"] = toggles * kFramesPerLoudspeakerToggle;
  state.counters["hardware_ms"] = written * 2.0;  // a frame out and its answer back, one ms each
  page.reset();
  main.reset();
}

void BM_GroupsTreeBuild(benchmark::State& state) { BM_GroupsPage(state, false); }
void BM_GroupsChannelClick(benchmark::State& state) { BM_GroupsPage(state, true); }

// The network's loudspeakers spread over at most 16 analog channels.
BENCHMARK(BM_GroupsTreeBuild)->Args({16, 40})->Args({16, 123})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupsChannelClick)->Args({16, 40})->Args({16, 123})->Unit(benchmark::kMicrosecond);

}  // namespace
