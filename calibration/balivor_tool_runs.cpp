// The calibration's tool runs: the loopback tool, the optimiser and the pair
// tools it chains after a pass, and the poll that follows them.

#include "calibration/balivor_tool_runs.h"

#include <QTimer>

#include <utility>

#include "calibration/auto_cancel_mode.h"
#include "calibration/balivor_result_files.h"
#include "calibration/calibration_host.h"
#include "calibration/tool_runner.h"
#include "engine/clock.h"
#include "engine/printable_text.h"
#include "shell/step_timer.h"

CalibrationToolRuns::CalibrationToolRuns(QObject* owner, CalibrationHost& host, const CalibrationResultFiles& files,
                                         ChainEvents events)
    : host_(host), files_(files), events_(std::move(events)) {
  runner_ = new ToolRunner(owner);
  Process_Timer = new StepTimer(owner);
  quickPoll_ = new QTimer(owner);
  quickPoll_->setSingleShot(true);
  QObject::connect(quickPoll_, &QTimer::timeout, owner, [this] { Process_TimerTimer(); });
  // A run that ends is seen at once, not only at the next second.
  QObject::connect(runner_, &ToolRunner::processGone, owner, [this] {
    if (Process_Timer->IsActive() || quickPoll_->isActive()) {
      quickPoll_->stop();
      Process_Timer->Start(0, [this] { Process_TimerTimer(); });
    }
  });
}

bool CalibrationToolRuns::Polling() const { return Process_Timer->IsActive() || quickPoll_->isActive(); }

void CalibrationToolRuns::SetTimeout(std::chrono::milliseconds timeout) { runner_->SetTimeout(timeout); }

std::string CalibrationToolRuns::ToolError() const {
  constexpr size_t kReasonMax = 300;
  if (std::string message = files_.ToolError(); !message.empty()) return message;
  return PrintableReason(runner_->LastErrorLine(), kReasonMax);
}

void CalibrationToolRuns::RunLoopback(std::function<void()> ended) {
  // The loopback leaves "done.txt" alone: its outcome is the file it writes.
  // An earlier tool's "error.txt" would be taken for its reason.
  files_.ClearToolError();
  runner_->Start(files_.MeasurementFolder().string(), MeasurementTool::Loopback, {});
  showsProgress_ = false;
  ended_ = std::move(ended);
  Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
}

void CalibrationToolRuns::Start(MeasurementTool tool, const QStringList& arguments, bool showsProgress,
                                std::function<void()> ended) {
  files_.ClearToolOutcome();
  runner_->Start(files_.MeasurementFolder().string(), tool, arguments);
  showsProgress_ = showsProgress;
  ended_ = std::move(ended);
  Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
}

void CalibrationToolRuns::StopPolling() {
  Process_Timer->Stop();
  quickPoll_->stop();
}

void CalibrationToolRuns::Stop() {
  StopPolling();
  if (runner_->State() == ToolState::Starting || runner_->State() == ToolState::Running) runner_->Terminate();
}

bool CalibrationToolRuns::ToolStarted() const { return runner_->State() == ToolState::Starting; }

void CalibrationToolRuns::Process_TimerTimer() {
  if (host_.StopIfAborted()) return;
  const ToolState state = runner_->Poll();
  if (ToolStarted() || state == ToolState::Running) {
    host_.StepProgress();
    // The results show from the first tick that sees a tool at work.
    if (showsProgress_ && state == ToolState::Running && events_.working) events_.working();
    // On a virtual clock no time passes while the tool works for real: look again
    // soon without moving the clock (its end is also seen at once).
    if (EngineOnVirtualClock()) quickPoll_->start(20);
    else Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
    return;
  }
  StopPolling();
  if (ended_) std::exchange(ended_, nullptr)();
}

void CalibrationToolRuns::RunOptimiser(int loudspeakers, int positions) {
  stereoRunning_ = false;
  cancelRunning_ = false;
  positions_ = positions;
  Start(MeasurementTool::Optimiser, {QString::number(loudspeakers), QString::number(positions)}, true,
        [this] { OptimiserChainStep(); });
}

void CalibrationToolRuns::OptimiserChainStep() {
  // Only a tool that ran to its end and reported done counts; anything else ends the chain.
  const bool done = files_.ToolSucceeded(runner_->Failed(), runner_->ExitCode());
  if (done && pairs_.StereoEqRequested) {
    Start(MeasurementTool::Pairs, {QString::number(pairs_.StereoPairCount), QString::number(positions_)}, true,
          [this] { OptimiserChainStep(); });
    pairs_.StereoEqRequested = false;
    stereoRunning_ = true;
    if (events_.pairTool) events_.pairTool(QStringLiteral("Symmetrical Placement EQ's"));
    host_.AddMemo(QStringLiteral("Optimizing Symmetrical Placement EQ's."));
    return;
  }
  if (done && pairs_.CancelEqRequested) {
    stereoRunning_ = false;
    Start(MeasurementTool::Cancellation, CancellationToolArguments(pairs_), true, [this] { OptimiserChainStep(); });
    pairs_.CancelEqRequested = false;
    cancelRunning_ = true;
    if (events_.pairTool) events_.pairTool(QStringLiteral("Subwoofer Cancel Mode EQ's"));
    host_.AddMemo(QStringLiteral("Optimizing Subwoofer Cancel Mode EQ's (graph update is slow)."));
    return;
  }
  StopPolling();
  pairs_.StereoEqRequested = false;
  pairs_.CancelEqRequested = false;
  // Results the run did not finish are never imported.
  if (!done) files_.ClearDone();
  if (events_.ended) events_.ended(done);
  stereoRunning_ = false;
  cancelRunning_ = false;
}
