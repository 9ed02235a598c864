/*
 * Tests ToolRunner, which starts a measurement tool as a separate process from a folder and
 * reports its progress through Poll. The fixture installs a virtual engine clock, so time-outs
 * elapse only when a test advances it. It also copies a system program into the folder under the
 * tool's name. Tests either wait for the processGone signal or poll until the state leaves
 * Starting, then check Failed, TimedOut, the exit code and the process id.
 */
#include "calibration/tool_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QSignalSpy>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "engine/clock.h"
#include "tests/calibration/wav_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Signal 0 only probes the process; ESRCH means no such process exists any more.
bool ProcessGone(int64_t pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

class ToolRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    SetEngineClock(&clock_);
  }
  // Detaches the clock before clock_ is destroyed with the fixture.
  void TearDown() override { SetEngineClock(nullptr); }

  // The named tool in the folder: a copy of a system program.
  void Place(MeasurementTool tool, const fs::path& program) {
    fs::copy_file(program, folder_.Path() / std::string(MeasurementToolName(tool)));
  }
  // Polls as the tick does until the run has been seen to start.
  static void WaitUntilRunning(ToolRunner& runner) {
    while (runner.Poll() == ToolState::Starting) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  VirtualClock clock_;
  TempFolder folder_;
};

TEST_F(ToolRunnerTest, AMissingProgramCountsAsEndedAndFailedAtTheNextPoll) {
  ToolRunner runner;
  runner.Start(folder_.Path().string(), MeasurementTool::Optimiser, {"3", "1"});
  // Start only sets Starting; the missing program shows up at the next Poll.
  EXPECT_EQ(runner.State(), ToolState::Starting);
  EXPECT_EQ(runner.Poll(), ToolState::Ended);
  EXPECT_TRUE(runner.Failed());
  EXPECT_FALSE(runner.TimedOut());
}

TEST_F(ToolRunnerTest, ANormalRunEndsInTheMeasurementFolderWithItsExitCode) {
  Place(MeasurementTool::Loopback, QEL_MEROVANTUS);
  ASSERT_TRUE(StereoFrames(48000).Pulse(0, 5000, 96, 26214).Save(folder_ / "sync.wav"));
  ToolRunner runner;
  QSignalSpy gone(&runner, &ToolRunner::processGone);
  runner.Start(folder_.Path().string(), MeasurementTool::Loopback, {});
  // Waits up to 60 s for processGone before polling.
  ASSERT_TRUE(gone.wait(60000));
  EXPECT_EQ(runner.Poll(), ToolState::Ended);
  EXPECT_FALSE(runner.Failed());
  EXPECT_EQ(runner.ExitCode(), 0);
  EXPECT_TRUE(fs::exists(folder_.Path() / "done.txt"));  // it ran in the folder
}

TEST_F(ToolRunnerTest, ArgumentsReachTheToolUnsplitAndUninterpreted) {
  Place(MeasurementTool::Pairs, "/bin/touch");
  ToolRunner runner;
  QSignalSpy gone(&runner, &ToolRunner::processGone);
  // touch creates one file per argument, so both names existing shows no shell splitting or
  // expansion.
  runner.Start(folder_.Path().string(), MeasurementTool::Pairs, {"a b", "$(x);c"});
  ASSERT_TRUE(gone.wait(60000));
  EXPECT_FALSE(runner.Failed());
  EXPECT_TRUE(fs::exists(folder_.Path() / "a b"));
  EXPECT_TRUE(fs::exists(folder_.Path() / "$(x);c"));
}

TEST_F(ToolRunnerTest, TheTimeOutKillsTheToolAtThePollAndCountsAsFailure) {
  Place(MeasurementTool::Optimiser, "/bin/sleep");
  ToolRunner runner;
  runner.SetTimeout(std::chrono::milliseconds(1000));
  runner.Start(folder_.Path().string(), MeasurementTool::Optimiser, {"600"});
  WaitUntilRunning(runner);
  ASSERT_EQ(runner.State(), ToolState::Running);
  const int64_t pid = runner.ProcessId();
  ASSERT_GT(pid, 0);
  // The time-out runs on the virtual clock: 999 ms is still inside it, and the Poll at 1000 ms
  // ends the run.
  clock_.SleepMs(999);
  EXPECT_EQ(runner.Poll(), ToolState::Running);
  clock_.SleepMs(1);
  EXPECT_EQ(runner.Poll(), ToolState::Ended);
  EXPECT_TRUE(runner.Failed());
  EXPECT_TRUE(runner.TimedOut());
  // The Poll killed the process, not just stopped watching it.
  EXPECT_TRUE(ProcessGone(pid));
}

TEST_F(ToolRunnerTest, TheLoopbackHasTwoMinutesAndTheOthersAQuarterHour) {
  EXPECT_EQ(ToolRunner::DefaultTimeout(MeasurementTool::Loopback), std::chrono::seconds(120));
  for (MeasurementTool tool : {MeasurementTool::Optimiser, MeasurementTool::Pairs, MeasurementTool::Cancellation}) {
    EXPECT_EQ(ToolRunner::DefaultTimeout(tool), std::chrono::minutes(15));
  }
}

TEST_F(ToolRunnerTest, TerminateEndsTheRunAtOnceAndKillsAToolThatIgnoresTheRequest) {
  // A stand-in that ignores SIGTERM: the ignored disposition survives exec.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTERM, &ignore, &previous);
  Place(MeasurementTool::Cancellation, "/bin/sleep");
  auto runner = std::make_unique<ToolRunner>();
  // Short grace, so the kill comes soon after the ignored termination request.
  runner->SetKillGrace(std::chrono::milliseconds(50));
  runner->Start(folder_.Path().string(), MeasurementTool::Cancellation, {"600"});
  WaitUntilRunning(*runner);
  sigaction(SIGTERM, &previous, nullptr);
  const int64_t pid = runner->ProcessId();
  ASSERT_GT(pid, 0);
  runner->Terminate();
  // The run counts as ended and failed at once, before the process is gone.
  EXPECT_EQ(runner->Poll(), ToolState::Ended);
  EXPECT_TRUE(runner->Failed());
  // The window may go at once; the kill still follows.
  runner.reset();
  while (!ProcessGone(pid)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  SUCCEED();
}

}  // namespace
