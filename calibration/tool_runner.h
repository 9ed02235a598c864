#pragma once
// Runs one measurement program at a time in the measurement folder: started
// by its absolute path and an argument list (never through a shell), its
// output to the null device; the last line of its error output is kept, the
// reason it gave where it could write no "error.txt". The calibration's tick polls it; a
// run that outlasts its tool's time-out is killed at the poll and counts as
// failed. Terminating sends SIGTERM, then SIGKILL if it still runs after the
// grace period; the window that owns the runner may go meanwhile.

#include <QObject>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/measurement_tools.h"

class QProcess;

enum class ToolState { Idle, Starting, Running, Ended };

class ToolRunner : public QObject {
  Q_OBJECT

 public:
  // The loopback takes seconds; the optimisers may take many minutes.
  static std::chrono::milliseconds DefaultTimeout(MeasurementTool tool);

  explicit ToolRunner(QObject* parent = nullptr);
  // Terminates a tool still running.
  ~ToolRunner() override;

  // Starts <folder>/<tool's name> with folder as its working directory,
  // terminating a previous run that has not ended. The time-out runs from
  // here on the engine's clock.
  void Start(const std::string& folder, MeasurementTool tool, const QStringList& arguments);

  // The state a tick sees: Starting until the process runs, Ended once it
  // finished or failed to start. A run past its time-out is killed here and
  // reported Ended and failed.
  ToolState Poll();
  ToolState State() const { return state_; }
  // Ended by failing to start, a crash, a kill or the time-out.
  bool Failed() const { return failed_; }
  bool TimedOut() const { return timedOut_; }
  int ExitCode() const { return exitCode_; }
  // The last started process's id, 0 before it ran.
  int64_t ProcessId() const { return pid_; }
  // The last line the run wrote to its error output, as it wrote it (at most
  // kErrorTailMax bytes); empty when it wrote none.
  std::string LastErrorLine() const;
  static constexpr size_t kErrorTailMax = 1024;

  // SIGTERM now, SIGKILL after the grace period if still running. The run
  // counts as ended and failed at once.
  void Terminate();

  // Test seams: shorter limits.
  void SetTimeout(std::chrono::milliseconds timeout) { timeoutOverride_ = timeout; }
  void SetKillGrace(std::chrono::milliseconds grace) { grace_ = grace; }

 signals:
  // The process has gone (finished, failed to start or killed).
  void processGone();

 private:
  void OnGone(bool failed, int exitCode);
  void Release();

  QProcess* process_ = nullptr;
  ToolState state_ = ToolState::Idle;
  bool failed_ = false;
  bool timedOut_ = false;
  bool missing_ = false;
  int exitCode_ = -1;
  int64_t pid_ = 0;
  std::string errorTail_;  // the end of the run's error output
  uint64_t startedMs_ = 0;
  std::chrono::milliseconds timeout_{0};
  std::chrono::milliseconds timeoutOverride_{-1};
  std::chrono::milliseconds grace_{2000};
};
