// The engine and simulator work of one drag tick of the acoustic editors.
// The loudspeaker editor's: one ChangeFilterSection, which polls every node
// for presence and then sends the section (a shelf, a notch's frequency and
// gain, or a notch's Q) to the edited three-way node. The subwoofer editor's
// (a notch's frequency and gain, or its Q): SetSubwooferNotch and
// SendSubwooferNotch to the edited subwoofer, with no presence poll, so its
// tick should not grow with the node count. The simulator answers with no
// latency.
//
// Physical time is what the tick takes on a real link: every HID report
// crossing the interface takes 1 ms, plus any wait the engine makes (the
// virtual clock's advance). The baseline, from the same tick, is the reports
// alone. CPU time is this thread's, engine and simulator together; the
// target is at most 2% of physical. The loudspeaker's drag timer fires every
// 50 ms (100 ms for Q), the subwoofer's every 100 ms; a tick longer than
// that is paced by the link, since a QTimer queues no ticks: reported, not
// asserted.

#include <benchmark/benchmark.h>

#include <ctime>

#include "bench/shell_bench_support.h"
#include "engine/acoustic_editor.h"
#include "engine/value_limits.h"

namespace {

constexpr double kMsPerReport = 1.0;

enum class Drag { Shelf, NotchFrequencyGain, NotchQ, SubwooferNotch, SubwooferQ };

bool IsSubwooferDrag(Drag drag) { return drag == Drag::SubwooferNotch || drag == Drag::SubwooferQ; }

constexpr int kShelfSection = 0;  // HF Shelve1
constexpr int kNotchSection = 4;  // HF Notch 1

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The first node of the drag's kind, selected with its record in the
// working copy, and its editor's flags as the editor sets them.
bool SelectFirstNode(Drag drag) {
  const bool subwoofer = IsSubwooferDrag(drag);
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (EngineState().NodeKey[a] == 0) continue;
    if (SlotKind(EngineState().NodeSlot[a]) != (subwoofer ? kKindSubwoofer : kKindThreeWay)) continue;
    SetSelectedNode(a);
    if (subwoofer) {
      InitSubwooferEditor();
      return SnapshotSubwooferSettings(0);
    }
    InitMonitorEditor();
    int32_t level = 0, axis = 0, placement = 0;
    return LoadEditBuffer(0, level, axis, placement);
  }
  return false;
}

// One tick as the editor's timer runs it; `odd` moves the handle back and forth.
void Tick(Drag drag, bool odd) {
  switch (drag) {
    case Drag::Shelf:
      ChangeFilterSection(kShelfSection, odd ? 2000 : 2100, odd ? -3.0 : -2.9, 0);
      break;
    case Drag::NotchFrequencyGain: {
      // F and G from the handle, Q raised to the new frequency's floor.
      const int32_t f = odd ? 1000 : 1100;
      ChangeFilterSection(kNotchSection, f, odd ? -6.0 : -5.9, std::max(1.0, double{NotchQFloor(f)}));
      break;
    }
    case Drag::NotchQ:
      ChangeFilterSection(kNotchSection, 1000, -6.0, odd ? 4.0 : 4.1);
      break;
    case Drag::SubwooferNotch:
      SetSubwooferNotch(0, odd ? 40 : 41, odd ? -6.0 : -5.9, 5.0);
      SendSubwooferNotch(0);
      break;
    case Drag::SubwooferQ:
      SetSubwooferNotch(0, 40, -6.0, odd ? 5.0 : 5.1);
      SendSubwooferNotch(0);
      break;
  }
}

void BM_EditorDragTick(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int length = static_cast<int>(state.range(1));
  const auto drag = static_cast<Drag>(state.range(2));
  const bool subwoofer = IsSubwooferDrag(drag);
  const double budgetMs = drag == Drag::NotchQ || subwoofer ? 100.0 : 50.0;
  BenchNetwork net(count, 1, true, BenchNodes{subwoofer ? SimNodeKind::Subwoofer : SimNodeKind::ThreeWay, length});
  if (!SelectFirstNode(drag)) {
    state.SkipWithError("no node of the drag's kind was found");
    return;
  }

  // One counted tick for the reports and the waits.
  net.counting.written = net.counting.read = 0;
  const uint64_t before = net.clock.NowMs();
  Tick(drag, true);
  const double waitMs = static_cast<double>(net.clock.NowMs() - before);
  const double reports = static_cast<double>(net.Reports());

  double cpuUs = 0;
  bool odd = false;
  for (auto _ : state) {
    const double start = ThreadCpuUs();
    Tick(drag, odd);
    cpuUs += ThreadCpuUs() - start;
    odd = !odd;
  }
  cpuUs /= static_cast<double>(state.iterations());
  const double baselineMs = reports * kMsPerReport;
  const double physicalMs = baselineMs + waitMs;
  state.counters["nodes"] = count;
  state.counters["report_length"] = length;
  state.counters["reports"] = reports;
  state.counters["baseline_ms"] = baselineMs;
  state.counters["physical_ms"] = physicalMs;
  state.counters["cpu_us"] = cpuUs;
  state.counters["cpu_pct_of_physical"] = 100.0 * cpuUs / (physicalMs * 1000.0);
  state.counters["physical_per_baseline"] = physicalMs / baselineMs;
  state.counters["budget_ms"] = budgetMs;
  state.counters["link_paces_drag"] = physicalMs > budgetMs ? 1 : 0;
}

void DragCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"nodes", "L", "drag"});
  for (const int drag : {0, 1, 2, 3, 4}) {
    for (const int length : {65, 8}) {
      for (const int count : {1, 10, 123}) b->Args({count, length, drag});
    }
  }
}
BENCHMARK(BM_EditorDragTick)->Apply(DragCases)->Unit(benchmark::kMicrosecond);

}  // namespace
