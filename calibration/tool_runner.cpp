/*
 * Starts one measurement program through a QProcess the runner owns, keeps the tail of its error
 * output, and turns the process's signals into a state the caller reads by polling. Start resets
 * every result field and connects the signals to lambdas that check the process is still the
 * current one, so a released process cannot touch a later run. Poll handles starting, the time-out
 * and the kill. OnGone records how a signalled or polled run ended and emits processGone. Release
 * detaches a live process and leaves its end to a terminate, a delayed kill and deleteLater.
 */
#include "calibration/tool_runner.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <filesystem>
#include <string_view>

#include "engine/clock.h"

std::chrono::milliseconds ToolRunner::DefaultTimeout(MeasurementTool tool) {
  using namespace std::chrono_literals;
  // Loopback runs get 120 s; every other tool gets 15 min.
  return tool == MeasurementTool::Loopback ? std::chrono::milliseconds(120s) : std::chrono::milliseconds(15min);
}

ToolRunner::ToolRunner(QObject* parent) : QObject(parent) {}

ToolRunner::~ToolRunner() { Release(); }

void ToolRunner::Start(const std::string& folder, MeasurementTool tool, const QStringList& arguments) {
  Release();
  const std::filesystem::path program = std::filesystem::absolute(folder) / std::string(MeasurementToolName(tool));
  state_ = ToolState::Starting;
  failed_ = false;
  timedOut_ = false;
  exitCode_ = -1;
  pid_ = 0;
  errorTail_.clear();
  missing_ = false;
  // A negative override, such as the default of -1, means no override is set. An override of 0
  // kills the run at its first poll, because elapsed >= 0 holds at once.
  timeout_ = timeoutOverride_.count() >= 0 ? timeoutOverride_ : DefaultTimeout(tool);
  startedMs_ = GetEngineClock().NowMs();

  // The process is created even for a missing program. Poll returns at once when there is no
  // process, so this object is what lets it reach the missing_ check.
  process_ = new QProcess(this);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program, ec)) {
    // Nothing to start: the next poll sees the run ended and failed.
    missing_ = true;
    return;
  }
  process_->setProgram(QString::fromStdString(program.string()));
  process_->setArguments(arguments);
  process_->setWorkingDirectory(QString::fromStdString(std::filesystem::absolute(folder).string()));
  process_->setStandardInputFile(QProcess::nullDevice());
  process_->setStandardOutputFile(QProcess::nullDevice());
  QProcess* process = process_;
  // Each lambda compares against process_ because a released process keeps running and emitting
  // signals. The tail is cut back to its last kErrorTailMax bytes only once it passes twice that
  // size, so the cut is not made on every read.
  connect(process, &QProcess::readyReadStandardError, this, [this, process] {
    if (process != process_) return;
    errorTail_ += process->readAllStandardError().toStdString();
    if (errorTail_.size() > 2 * kErrorTailMax) errorTail_.erase(0, errorTail_.size() - kErrorTailMax);
  });
  connect(process, &QProcess::started, this, [this, process] {
    if (process == process_) pid_ = process->processId();
  });
  // The last error output is taken before the run ends. Any exit that is not a normal exit counts
  // as failed, whatever its code.
  connect(process, &QProcess::finished, this, [this, process](int exitCode, QProcess::ExitStatus status) {
    if (process != process_) return;
    errorTail_ += process->readAllStandardError().toStdString();
    OnGone(status != QProcess::NormalExit, exitCode);
  });
  connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
    // Only a failure to start ends the run here. A crash is reported through finished with a crash
    // exit status.
    if (process == process_ && error == QProcess::FailedToStart) OnGone(true, -1);
  });
  process_->start();
}

// Example: a tail of "a\nwarn: x\n\n" gives "warn: x". Trailing line ends are removed first, then
// everything up to the last remaining newline.
std::string ToolRunner::LastErrorLine() const {
  std::string_view tail(errorTail_);
  if (tail.size() > kErrorTailMax) tail.remove_prefix(tail.size() - kErrorTailMax);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.remove_suffix(1);
  if (const size_t newline = tail.rfind('\n'); newline != std::string_view::npos) tail.remove_prefix(newline + 1);
  return std::string(tail);
}

void ToolRunner::OnGone(bool failed, int exitCode) {
  // Failure is sticky: a run already marked failed by the time-out stays failed even if the
  // process then exits normally.
  failed_ = failed_ || failed;
  exitCode_ = exitCode;
  state_ = ToolState::Ended;
  emit processGone();
}

ToolState ToolRunner::Poll() {
  if (!process_ || state_ == ToolState::Ended) return state_;
  if (missing_) {
    OnGone(true, -1);
    return state_;
  }
  // Reads the start's outcome without waiting: an exec that failed ends the run here.
  if (process_->state() == QProcess::Starting) process_->waitForStarted(0);
  if (state_ == ToolState::Ended) return state_;
  if (process_->state() == QProcess::Running) {
    state_ = ToolState::Running;
    if (pid_ == 0) pid_ = process_->processId();
  }
  const uint64_t elapsed = GetEngineClock().NowMs() - startedMs_;
  // Elapsed time counts from Start, so time spent starting is included.
  if (elapsed >= static_cast<uint64_t>(timeout_.count())) {
    timedOut_ = true;
    failed_ = true;
    QProcess* process = process_;
    process->kill();
    // Reaped here, so that the killed tool is gone when the tick goes on.
    process->waitForFinished(-1);
    // The kill normally ends the run through finished with a crash status. This call ends it when
    // no finished signal came.
    if (state_ != ToolState::Ended) OnGone(true, -1);
  }
  return state_;
}

void ToolRunner::Terminate() {
  if (!process_) return;
  // A process that has already ended keeps the state and failure flag that OnGone set.
  const bool running = process_->state() != QProcess::NotRunning;
  if (running) {
    failed_ = true;
    // The state is set directly here. processGone comes later, from Release's connection, once the
    // process actually finishes.
    if (state_ != ToolState::Ended) state_ = ToolState::Ended;
  }
  Release();
}

// Hands a running process to the application, which kills it after the
// grace period unless it ends first; the runner is free at once.
void ToolRunner::Release() {
  QProcess* process = process_;
  process_ = nullptr;
  if (!process) return;
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  // Cutting the runner's lambdas means the process's end no longer calls OnGone. Reparenting it to
  // the application lets it outlive the runner.
  process->disconnect(this);
  process->setParent(QCoreApplication::instance());
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  connect(process, &QProcess::finished, this, &ToolRunner::processGone);
  // The timer uses the process as its context, so it is dropped if the process is deleted first.
  QTimer::singleShot(grace_, process, [process] { process->kill(); });
  process->terminate();
}
