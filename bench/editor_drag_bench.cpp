// The engine and simulator work of one drag tick of the acoustic editors.
// BM_EditorDragTick times the tick that sends inside itself. The loudspeaker
// editor's: one ChangeFilterSection, which polls every node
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
//
// BM_EditorDragDisplayRate plays a 2 s drag on the GUI thread's timeline, in
// the same physical time (reports at 1 ms, the engine's waits, plus the CPU
// time of the thread's own work). Mode 0 is the blocking tick: the editor
// polls and sends inside the tick. Mode 1 is the editor as built: the tick
// stores the value, queues the section and recomputes the curve, and the
// send steps (one ping or one send each) run while no tick is due. The
// timer skips ticks that fall due while the thread is busy. Counters: the
// handle's moves per second, the longest time the thread is away from its
// events (a frame is 16.7 ms), the sends made during the drag, and how long
// after the release the node holds the final value. With `silent` 1, a
// node halfway along the poll stops answering as the drag starts; with 2,
// the edited node itself (the reply waits fall on the thread too; the
// counter silent_node_forgotten says whether the drag forgot it); with 3,
// the edited node right after the drag's poll pinged it, so that the
// section's writes meet the silence. With `main` the main window's 500 ms
// tick plays too: 1 as it was, its discovery and presence poll whole inside
// the tick; 2 with the presence poll stepped and the discovery still whole;
// 3 as built, the tick taking what is left of a frame's link time for both
// and the rest of them running in turns between the events (a turn waits
// while the drag's own sends poll). Discovery ends in silence, as the
// simulator's interface answers when no node is left unaddressed, so each
// pass waits for its broadcast's reply in full. The counter forgotten_ms
// says when the window gave the silent node up. Here every report's 1 ms
// moves the engine's clock, so that the engine's budgets of link time see
// the wire.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "bench/shell_bench_support.h"
#include "engine/acoustic_editor.h"
#include "engine/discovery.h"
#include "engine/eq_response.h"
#include "engine/filter_send_queue.h"
#include "engine/monitoring.h"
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
    AcousticLevelStep level;
    int32_t axis = 0, placement = 0;
    return LoadEditBuffer(0, level, axis, placement);
  }
  return false;
}

// A node other than the selected one, halfway along the presence poll.
int HalfwayNode() {
  std::vector<int> others;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a)
    if (EngineState().NodeKey[a] != 0 && a != GetSelectedNode()) others.push_back(a);
  return others.empty() ? 0 : others[others.size() / 2];
}

// The loudspeaker handle's values of one tick; `odd` moves it back and forth.
struct TickValues {
  int32_t section;
  int32_t hz;
  double db;
  double q;
};
TickValues ValuesOf(Drag drag, bool odd) {
  switch (drag) {
    case Drag::Shelf: return {kShelfSection, odd ? 2000 : 2100, odd ? -3.0 : -2.9, 0};
    case Drag::NotchFrequencyGain: {
      const int32_t f = odd ? 1000 : 1100;
      return {kNotchSection, f, odd ? -6.0 : -5.9, std::max(1.0, double{NotchQFloor(f)})};
    }
    case Drag::NotchQ: return {kNotchSection, 1000, -6.0, odd ? 4.0 : 4.1};
    default: return {0, 0, 0, 0};
  }
}

// A tick that sends inside itself: the loudspeaker's as it ran before its
// sends were queued, the subwoofer's as it runs.
void Tick(Drag drag, bool odd) {
  switch (drag) {
    case Drag::SubwooferNotch:
      SetSubwooferNotch(0, Hz(odd ? 40 : 41), Db(odd ? -6.0 : -5.9), Q(5.0));
      SendSubwooferNotch(0);
      break;
    case Drag::SubwooferQ:
      SetSubwooferNotch(0, Hz(40), Db(-6.0), Q(odd ? 5.0 : 5.1));
      SendSubwooferNotch(0);
      break;
    default: {
      // F and G from the handle (a notch's Q raised to the new frequency's floor), or Q.
      const TickValues v = ValuesOf(drag, odd);
      ChangeFilterSection(v.section, Hz(v.hz), Db(v.db), Q(v.q));
      break;
    }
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

// The editor's tick as built: the loudspeaker's section stored and queued,
// the subwoofer's notch stored and sent; the curve recomputed either way.
void CoalescedTick(Drag drag, bool odd, std::vector<double>& curve) {
  if (IsSubwooferDrag(drag)) {
    Tick(drag, odd);
    ComputeSubwooferResponse(curve);
    return;
  }
  const TickValues v = ValuesOf(drag, odd);
  if (StoreFilterSection(v.section, Hz(v.hz), Db(v.db), Q(v.q))) QueueFilterSection(v.section);
  ComputeLoudspeakerResponse(curve);
}

struct DragTimeline {
  int moves = 0;
  double worstStallMs = 0;
  int sends = 0;
  double releaseToNodeMs = 0;
  double forgottenMs = -1;  // when the silent node's record was given up (-1 never)
};

// Physical ms that `work` keeps the GUI thread from its events: the clock
// holds the waits and the reports' wire time.
template <class Work>
double BusyMs(BenchNetwork& net, Work&& work) {
  const uint64_t clockMs = net.clock.NowMs();
  const double cpuUs = ThreadCpuUs();
  work();
  return static_cast<double>(net.clock.NowMs() - clockMs) + (ThreadCpuUs() - cpuUs) / 1000.0;
}

enum class MainTick { None, Blocking, SteppedPresence, Stepped };
constexpr double kMainTickMs = 500;

// The engine work of the main window's tick while an editor is open.
void MainWindowTick(MainTick mode) {
  const uint64_t start = GetEngineClock().NowMs();
  if (QueryInterfaceVersion() == 0) return;
  // As built, the level goes out before the polls, so that it takes no reply wait from them.
  if (mode == MainTick::Stepped) SetMasterVolume(LevelStep(-40));
  int32_t lost = 0;
  switch (mode) {
    case MainTick::Blocking:
      PollNewNodes(LostAddresses::ProbedFirst);
      ForgetVanishedNodes(lost);
      break;
    case MainTick::SteppedPresence:
      PollNewNodes(LostAddresses::LeftToSteppedPoll);
      ForgetVanishedNodesWithin(FilterSendsPending() ? 0 : PresenceBudgetLeft(start), lost);
      break;
    default:
      PollNewNodesWithin(FilterSendsPending() ? 0 : PresenceBudgetLeft(start));
      ForgetVanishedNodesWithin(FilterSendsPending() || NodeDiscoveryUnderWay() ? 0 : PresenceBudgetLeft(start), lost);
      break;
  }
  if (mode != MainTick::Stepped) SetMasterVolume(LevelStep(-40));
}

// A turn of the main window's discovery and presence poll between the events.
bool PresenceTurnDue(MainTick mode) {
  return (mode == MainTick::SteppedPresence || mode == MainTick::Stepped) &&
         (NodeDiscoveryUnderWay() || PresencePollUnderWay()) && !FilterSendsPending();
}
void PresenceTurn() {
  const uint64_t start = GetEngineClock().NowMs();
  if (NodeDiscoveryUnderWay()) PollNewNodesWithin(kPresenceStepBudgetMs);
  int32_t lost = 0;
  ForgetVanishedNodesWithin(NodeDiscoveryUnderWay() ? 0 : PresenceBudgetLeft(start), lost);
}

struct DragFault {
  int silent = 0;             // the node that stops answering (0 none)
  bool afterItsPing = false;  // only once the drag's poll has pinged it
  MainTick main = MainTick::None;
};

constexpr double kDragMs = 2000;

DragTimeline PlayDrag(BenchNetwork& net, Drag drag, bool coalesced, double tickMs, std::vector<double>& curve,
                      const DragFault& fault) {
  DragTimeline t;
  double now = 0, due = 0, mainDue = fault.main == MainTick::None ? 1e300 : kMainTickMs;
  bool silenced = fault.silent == 0 || !fault.afterItsPing;
  if (fault.silent != 0 && silenced) net.network.SetNodePresent(static_cast<uint8_t>(fault.silent), false);
  bool odd = false;
  const auto busy = [&](double ms) {
    now += ms;
    t.worstStallMs = std::max(t.worstStallMs, ms);
    if (fault.silent != 0 && t.forgottenMs < 0 && EngineState().NodeSlot[fault.silent] == 0) t.forgottenMs = now;
  };
  while (true) {
    const bool held = now < kDragMs;
    if (now >= mainDue) {
      busy(BusyMs(net, [&] { MainWindowTick(fault.main); }));
      while (mainDue <= now) mainDue += kMainTickMs;
      continue;
    }
    if (held && now >= due) {
      busy(BusyMs(net, [&] { coalesced ? CoalescedTick(drag, odd, curve) : Tick(drag, odd); }));
      odd = !odd;
      ++t.moves;
      // Sent inside the tick (a subwoofer's only while it has not been forgotten).
      if (!coalesced || (IsSubwooferDrag(drag) && EngineState().NodeKey[GetSelectedNode()] != 0)) ++t.sends;
      while (due <= now) due += tickMs;
      continue;
    }
    if (PresenceTurnDue(fault.main)) {
      busy(BusyMs(net, PresenceTurn));
      continue;
    }
    if (FilterSendsPending()) {
      const bool polling = EngineState().filterSends.section >= 0;
      busy(BusyMs(net, [] { StepFilterSends(); }));
      if (!silenced && EngineState().filterSends.poll.next > fault.silent) {
        net.network.SetNodePresent(static_cast<uint8_t>(fault.silent), false);
        silenced = true;
      }
      if (polling && EngineState().filterSends.section < 0 && EngineState().NodeKey[GetSelectedNode()] != 0) {
        if (now <= kDragMs) ++t.sends;
        t.releaseToNodeMs = std::max(0.0, now - kDragMs);
      }
      continue;
    }
    // After the release, the main window's ticks go on until it has given the silent node up.
    const bool waitForMain = fault.main != MainTick::None && fault.silent != 0 && t.forgottenMs < 0 &&
                             now < kDragMs + 4 * kMainTickMs;
    if (!held && !waitForMain) break;
    now = std::min(held ? due : 1e300, mainDue);  // idle until a timer
  }
  return t;
}

void BM_EditorDragDisplayRate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int length = static_cast<int>(state.range(1));
  const auto drag = static_cast<Drag>(state.range(2));
  const bool coalesced = state.range(3) != 0;
  const int64_t silent = state.range(4);
  const auto main = static_cast<MainTick>(state.range(5));
  const bool subwoofer = IsSubwooferDrag(drag);
  const double tickMs = drag == Drag::NotchQ || subwoofer ? 100.0 : 50.0;
  BenchNetwork net(count, 1, true, BenchNodes{subwoofer ? SimNodeKind::Subwoofer : SimNodeKind::ThreeWay, length});
  if (!SelectFirstNode(drag)) {
    state.SkipWithError("no node of the drag's kind was found");
    return;
  }
  const DragFault fault{silent >= 2 ? GetSelectedNode() : silent == 1 ? HalfwayNode() : 0, silent == 3, main};
  net.counting.wire = &net.clock;
  std::vector<double> curve(subwoofer ? kSubwooferResponseLength / 8 + 1 : kLoudspeakerResponseLength);
  DragTimeline t;
  for (auto _ : state) t = PlayDrag(net, drag, coalesced, tickMs, curve, fault);
  state.counters["nodes"] = count;
  state.counters["report_length"] = length;
  state.counters["tick_hz"] = 1000.0 / tickMs;
  state.counters["moves_per_s"] = t.moves / (kDragMs / 1000.0);
  state.counters["worst_stall_ms"] = t.worstStallMs;
  state.counters["sends_in_drag"] = t.sends;
  state.counters["release_to_node_ms"] = t.releaseToNodeMs;
  if (silent != 0) state.counters["silent_node_forgotten"] = EngineState().NodeKey[fault.silent] == 0 ? 1 : 0;
  if (silent != 0 && main != MainTick::None) state.counters["forgotten_ms"] = t.forgottenMs;
}

void DisplayRateCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"nodes", "L", "drag", "coalesced", "silent", "main"});
  for (const int drag : {0, 1, 2}) {
    for (const int coalesced : {0, 1}) {
      for (const int count : {10, 123}) b->Args({count, 65, drag, coalesced, 0, 0});
      b->Args({123, 8, drag, coalesced, 0, 0});
      b->Args({123, 65, drag, coalesced, 1, 0});
    }
  }
  for (const int drag : {3, 4}) b->Args({123, 65, drag, 1, 0, 0});
  for (const int drag : {0, 1, 2, 3, 4}) b->Args({123, 65, drag, 1, 2, 0});
  for (const int drag : {0, 1, 2}) b->Args({123, 65, drag, 1, 3, 0});
  // A node dying mid-drag with the main window's tick, as it was, half stepped and as built.
  for (const int drag : {0, 1, 2, 3, 4}) {
    for (const int main : {1, 2, 3}) b->Args({123, 65, drag, 1, 1, main});
  }
}
BENCHMARK(BM_EditorDragDisplayRate)->Apply(DisplayRateCases)->Unit(benchmark::kMillisecond)->Iterations(1);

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
