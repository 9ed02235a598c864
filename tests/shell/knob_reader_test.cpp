/*
 * These tests run PWThread on its own thread against a clock whose sleeps only advance a counter,
 * so its passes follow each other without real delay. LockedScript guards its queue with a mutex
 * because the reader polls it while the test thread fills it. Handlers cross to the GUI thread
 * through receiver and run only when the test processes events, which WaitFor does through
 * RunEventsUntil. The tests check that each report is handled once, that Stop and destruction drop
 * a handler still queued, and that a busy flag stops polling.
 */
#include "shell/knob_reader.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "tests/shell/shell_fixture.h"
#include "tests/support/wait.h"

namespace {

// Sleeps only yield: the reader runs its passes at once.
class YieldingClock final : public EngineClock {
 public:
  uint64_t NowMs() const override { return now_; }
  // Each sleep advances virtual time by its length; now_ is atomic because the test thread reads
  // it while the reader thread writes it.
  void SleepMs(uint32_t ms) override {
    now_ += ms;
    std::this_thread::yield();
  }

 private:
  std::atomic<uint64_t> now_{0};
};

class LockedScript final : public KnobReportSource {
 public:
  void Add(const KnobReport& r, int times = 1) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < times; ++i) reports_.push_back(r);
  }
  bool poll(KnobReport& report) override {
    std::lock_guard lock(mutex_);
    ++polls;
    if (reports_.empty()) return false;
    report = reports_.front();
    reports_.pop_front();
    // Set once a report has left the queue, so a test can stop the reader exactly while that
    // report's handler is pending.
    handedOut = true;
    return true;
  }
  bool present() override { return knob; }
  std::atomic<bool> knob{true};
  std::atomic<int> polls{0};
  std::atomic<bool> handedOut{false};

 private:
  std::mutex mutex_;
  std::deque<KnobReport> reports_;
};

class CountingTarget final : public KnobTarget {
 public:
  bool ShiftHeld() override { return false; }
  bool CtrlHeld() override { return false; }
  void AddLevelSteps(int steps) override {
    level += steps;
    ++calls;
  }
  void StepActiveGroup(int) override { ++calls; }
  bool MuteAllDown() override { return false; }
  void SetMuteAll(bool) override { ++calls; }
  bool BypassEnabled() override { return true; }
  void ToggleBypass() override { ++calls; }
  int FocusedPreset() override { return -1; }
  void CallPreset(int) override { ++calls; }
  void PauseGui(int) override {}
  int level = 0;
  int calls = 0;
};

template <class Done>
void WaitFor(Done done) {
  EXPECT_TRUE(RunEventsUntil(done)) << "the reader thread never got there";
}

class KnobReaderThread : public testing::Test {
 protected:
  void SetUp() override {
    App();
    // Every test here expects reports to reach the target, so the reader's window flag is set
    // before any Start.
    reader.windowVisible = true;
  }
  YieldingClock clock;
  LockedScript source;
  CountingTarget target;
  QObject receiver;
  // Declared last, so it is built after the clock, source, target and receiver it refers to and
  // destroyed before them.
  PWThread reader{source, target, receiver, clock};
};

TEST_F(KnobReaderThread, EachReportIsHandledOnce) {
  source.Add({0, 0, 1}, 200);
  reader.Start();
  // 200 turns of +1 each; the level reaches 200 only if no report is lost.
  WaitFor([&] { return target.level == 200; });
  reader.Stop();
  // Flushes any handler posted just before Stop; the counts staying at 200 show that no report ran
  // twice.
  QCoreApplication::processEvents();
  EXPECT_EQ(target.level, 200);
  EXPECT_EQ(target.calls, 200);
  EXPECT_EQ(reader.HandlersRun(), 200u);
}

TEST_F(KnobReaderThread, StopWhileIdleNeverStartedAndUnplugged) {
  reader.Stop();  // never started
  EXPECT_FALSE(reader.Running());
  reader.Start();
  WaitFor([&] { return source.polls > 3; });
  reader.Stop();
  EXPECT_FALSE(reader.Running());
  reader.Stop();  // twice

  // With no knob present, the reader only sleeps: 300 ms of virtual time pass with no call
  // reaching the target.
  source.knob = false;
  reader.Start();
  const uint64_t before = clock.NowMs();
  WaitFor([&] { return clock.NowMs() > before + 300; });
  reader.Stop();
  EXPECT_EQ(target.calls, 0);
}

TEST_F(KnobReaderThread, StopWithACallPendingReturnsAndTheLateCallDoesNothing) {
  source.Add({0, 0, 4});
  reader.Start();
  // The GUI thread runs no events meanwhile, so the handler cannot run before the stop.
  while (!source.handedOut) std::this_thread::yield();
  // The handler for the turn of 4 is queued but not yet run; Stop must return anyway.
  reader.Stop();
  EXPECT_FALSE(reader.Running());
  // The queued handler finally gets delivered here and must find the stopped reader and do
  // nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(target.calls, 0);
  EXPECT_EQ(reader.HandlersRun(), 0u);
}

TEST_F(KnobReaderThread, LateCallAfterTheReaderIsGoneDoesNothing) {
  auto gone = std::make_unique<PWThread>(source, target, receiver, clock);
  gone->windowVisible = true;
  source.Add({0, 0, 4});
  gone->Start();
  while (!source.handedOut) std::this_thread::yield();
  // Destroys the reader while its handler is still in the event queue; processing events
  // afterwards must not touch the target.
  gone.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(target.calls, 0);
}

TEST_F(KnobReaderThread, BusyKeepsReportsForLater) {
  std::atomic<bool> busy{true};
  // While the pointed-to flag is true, 500 ms of virtual time pass with no poll at all; clearing
  // it lets the report of 2 through.
  reader.mainThreadBusy = &busy;
  source.Add({0, 0, 2});
  reader.Start();
  const uint64_t before = clock.NowMs();
  WaitFor([&] { return clock.NowMs() > before + 500; });
  EXPECT_EQ(source.polls, 0);
  busy = false;
  WaitFor([&] { return target.level == 2; });
  reader.Stop();
}

}  // namespace
