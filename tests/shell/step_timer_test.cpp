/*
 * Checks that StepTimer never runs its step inside Start but later, from the event loop, after
 * moving the installed VirtualClock ahead by the delay. A step may start the next one. Stop, or
 * deleting the owner, drops a pending step, and deleting the owner also deletes the timer.
 */
#include "shell/step_timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include "engine/clock.h"
#include "tests/shell/shell_fixture.h"

namespace {

TEST(StepTimerTest, OnAVirtualClockStepsRunFromTheLoopAndAdvanceTheClock) {
  App();
  VirtualClock clock;
  SetEngineClock(&clock);
  QObject owner;
  StepTimer timer(&owner);
  std::vector<uint64_t> seen;
  timer.Start(200, [&] {
    seen.push_back(clock.NowMs());
    // Started from inside the first step, so its 1000 ms count from 200 and it sees 1200.
    timer.Start(1000, [&] { seen.push_back(clock.NowMs()); });
  });
  EXPECT_TRUE(seen.empty());  // never at once: the caller finishes first
  while (timer.IsActive()) QCoreApplication::processEvents();
  // Unset while the local clock still exists, so the engine keeps no pointer to it.
  SetEngineClock(nullptr);
  EXPECT_EQ(seen, (std::vector<uint64_t>{200, 1200}));
}

TEST(StepTimerTest, StopAndTheOwnersDeletionCancelTheStep) {
  App();
  VirtualClock clock;
  SetEngineClock(&clock);
  bool ran = false;
  auto* owner = new QObject;
  QPointer<StepTimer> timer = new StepTimer(owner);
  timer->Start(10, [&] { ran = true; });
  timer->Stop();
  timer->Start(10, [&] { ran = true; });
  delete owner;
  QCoreApplication::processEvents();
  SetEngineClock(nullptr);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(timer.isNull());
  // Still zero, so neither cancelled step moved the virtual clock.
  EXPECT_EQ(clock.NowMs(), 0u);
}

}  // namespace
