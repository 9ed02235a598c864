#pragma once
// The calibration's tool runs: the loopback tool after the input level is
// found, and the optimiser with the pair tools it chains after a pass, one at
// a time in the measurement folder, polled each second (and at once when the
// process goes). Each start clears the status files; the end of each run
// decides the next.

#include <QStringList>

#include <chrono>
#include <functional>
#include <string>

#include "calibration/pair_choices.h"
#include "engine/measurement_tools.h"

class CalibrationHost;
class CalibrationResultFiles;
class QObject;
class QTimer;
class StepTimer;
class ToolRunner;

class CalibrationToolRuns {
 public:
  // What the window shows as the optimiser's chain goes.
  struct ChainEvents {
    std::function<void()> working;                     // a poll saw the optimiser or a pair tool at work
    std::function<void(const QString& row)> pairTool;  // a pair tool started: its row of the result list
    std::function<void(bool done)> ended;              // the chain ended, its last tool done or not
  };

  // owner: the window, which owns the runner and the timers.
  CalibrationToolRuns(QObject* owner, CalibrationHost& host, const CalibrationResultFiles& files, ChainEvents events);

  // The loopback tool; ended runs once it has ended.
  void RunLoopback(std::function<void()> ended);
  // The optimiser on the loudspeakers of the primary pass and the positions,
  // then the pair tools Pairs() asks for by its end.
  void RunOptimiser(int loudspeakers, int positions);
  // No more polls; a tool that runs is terminated.
  void Stop();

  // Filled by the pair dialogs before the optimiser starts; read as it ends.
  PairChoices& Pairs() { return pairs_; }
  const ToolRunner& Runner() const { return *runner_; }
  // Why the last tool failed, for the user: its "error.txt" (word, then
  // reason), else the last line of its error output (a tool that could not
  // write in the folder says so there); empty when it said nothing.
  std::string ToolError() const;
  bool Polling() const;
  bool StereoRunning() const { return stereoRunning_; }
  bool CancelRunning() const { return cancelRunning_; }
  // Time-out of the tools (tests shorten it).
  void SetTimeout(std::chrono::milliseconds timeout);
  // The poll's step: a tool at work is looked at again later, one that ended
  // decides the next. Tests stop the polls and take the step themselves.
  void Process_TimerTimer();
  // The tool's process was made and has not been seen at work yet.
  bool ToolStarted() const;
  void StopPolling();

 private:
  void Start(MeasurementTool tool, const QStringList& arguments, bool showsProgress, std::function<void()> ended);
  void OptimiserChainStep();

  CalibrationHost& host_;
  const CalibrationResultFiles& files_;
  ChainEvents events_;
  ToolRunner* runner_ = nullptr;
  StepTimer* Process_Timer = nullptr;
  QTimer* quickPoll_ = nullptr;  // on a virtual clock: polls that do not move the clock
  PairChoices pairs_;
  int positions_ = 1;
  bool showsProgress_ = false;
  std::function<void()> ended_;
  bool stereoRunning_ = false;
  bool cancelRunning_ = false;
};
