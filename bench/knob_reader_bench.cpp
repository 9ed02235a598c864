// 1000 scripted turns through the real knob reader thread into a counting
// target: the time per report, against the knob's ~8 ms report interval.

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "bench/shell_bench_support.h"
#include "shell/knob_reader.h"

namespace {

// Time stands still at zero and sleeping only yields the thread, so the reader's waits between
// polls cost almost nothing and the result is the handling time per report rather than the knob's
// interval.
class NoWaitClock final : public EngineClock {
 public:
  uint64_t NowMs() const override { return 0; }
  void SleepMs(uint32_t) override { std::this_thread::yield(); }
};

// Hands out exactly n identical reports, then poll returns false; present stays true throughout.
// The wait loop below expects each report to add one level step.
class Turns final : public KnobReportSource {
 public:
  explicit Turns(int n) : left_(n) {}
  bool poll(KnobReport& report) override {
    if (left_ <= 0) return false;
    --left_;
    report = {0, 0, 1};
    return true;
  }
  bool present() override { return true; }

 private:
  std::atomic<int> left_;
};

// Only AddLevelSteps records anything. The other hooks give fixed answers: no modifier held,
// nothing muted or bypassed, no preset focused.
class Counter final : public KnobTarget {
 public:
  bool ShiftHeld() override { return false; }
  bool CtrlHeld() override { return false; }
  void AddLevelSteps(int steps) override { level += steps; }
  void StepActiveGroup(int) override {}
  bool MuteAllDown() override { return false; }
  void SetMuteAll(bool) override {}
  bool BypassEnabled() override { return false; }
  void ToggleBypass() override {}
  int FocusedPreset() override { return -1; }
  void CallPreset(int) override {}
  void PauseGui(int) override {}
  int level = 0;
};

void BM_KnobReaderThousandTurns(benchmark::State& state) {
  BenchApp();
  constexpr int kTurns = 1000;
  for (auto _ : state) {
    Turns source(kTurns);
    Counter target;
    QObject receiver;
    NoWaitClock clock;
    PWThread reader(source, target, receiver, clock);
    reader.windowVisible = true;
    reader.Start();
    while (target.level < kTurns) QCoreApplication::processEvents();
    reader.Stop();
    // A lost report leaves level or HandlersRun short of 1000, and a handler that runs twice
    // pushes HandlersRun past it, so either fault shows here.
    if (target.level != kTurns || reader.HandlersRun() != static_cast<uint64_t>(kTurns)) {
      state.SkipWithError("a report was lost or handled twice");
    }
  }
  // Items are counted per report, so the rate reads directly as reports per second.
  state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_KnobReaderThousandTurns)->Unit(benchmark::kMillisecond);

}  // namespace
