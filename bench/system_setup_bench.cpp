// The System Setup editor's loudspeaker list rebuilt over 2, 30 and 123
// simulated nodes (a third of them subwoofers) with no latency: its frames
// against the count the rebuild must send, and the engine and window time
// against what its HID reports take on the wire, one per millisecond each way.

#include <benchmark/benchmark.h>

#include <QTreeWidget>
#include <chrono>
#include <memory>

#include "bench/shell_bench_support.h"
#include "editors/system_setup.h"

namespace {

constexpr double kMsPerReport = 1.0;
constexpr double kHardwareMsPerFrame = 2.0;
// A node that does not answer its status read costs the reply wait.
constexpr double kSilentNodeMs = 40.0;

void BM_RefreshLoudspeakerList(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int subwoofers = count / 3;
  const int loudspeakers = count - subwoofers;
  BenchFolder home;
  BenchNetwork net(count, 1, true, BenchNodes{SimNodeKind::TwoWay, 65, subwoofers});
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  ScanNetwork();
  SetActiveGroupIndex(1);
  auto editor = std::make_unique<TFormQELSystemSetup>(*main);

  // One counted rebuild for the frames and reports.
  net.network.SetLogging(true);
  net.network.ClearFrames();
  net.counting.written = net.counting.read = 0;
  editor->RefreshLoudspeakerList();
  const double reports = static_cast<double>(net.Reports());
  const double frames = static_cast<double>(net.network.Frames().size());
  net.network.SetLogging(false);
  // Status reads 1 per loudspeaker and 2 per subwoofer; the group tree's
  // activation 2 per loudspeaker and 5 per subwoofer; one identify.
  const double expected = loudspeakers * (1 + 2) + subwoofers * (2 + 5) + 1;

  double engineMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    editor->RefreshLoudspeakerList();
    engineMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  engineMs /= static_cast<double>(state.iterations());
  SetPhysicalShare(state, reports, engineMs, kMsPerReport);
  state.counters["nodes"] = count;
  state.counters["rows"] = editor->ListViewLS->topLevelItemCount();
  state.counters["frames"] = frames;
  state.counters["frames_expected"] = expected;
  state.counters["frames_x2ms"] = frames * kHardwareMsPerFrame;
  state.counters["silent_node_ms"] = kSilentNodeMs;
  editor.reset();
  main.reset();
}
BENCHMARK(BM_RefreshLoudspeakerList)->Arg(2)->Arg(30)->Arg(123)->Unit(benchmark::kMicrosecond);

}  // namespace
