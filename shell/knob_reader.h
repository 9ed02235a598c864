#pragma once
// PWThread: the knob reader thread. Each pass takes at most one report from
// its source and hands the gesture's handler to the GUI thread, waiting until
// it has run; it never touches the Control Network. Stop may come at any
// time, also while a handler waits in the GUI thread's queue: the join then
// returns at once and the late handler does nothing.

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/clock.h"
#include "shell/knob_gestures.h"

class PWThread final {
 public:
  // receiver: a GUI-thread object the handlers are posted to. clock: the
  // reader's sleeps (must be safe to use from the thread).
  PWThread(KnobReportSource& source, KnobTarget& target, QObject& receiver, EngineClock& clock);
  ~PWThread();
  PWThread(const PWThread&) = delete;
  PWThread& operator=(const PWThread&) = delete;

  void Start();
  // Stops and joins; safe when never started or already stopped. GUI thread.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // Set by the main window: a network job runs; the knob is left alone.
  std::atomic<bool>* mainThreadBusy = nullptr;
  // The main or the compact volume window is shown.
  std::atomic<bool> windowVisible{false};
  // Read on the reader thread; the keyboard's Shift by default.
  std::function<bool()> shiftHeld;

  // SetKnobOptions.
  void SetOptions(bool levelDisabled, bool muteDisabled, bool bypassDisabled);
  KnobState& State() { return state_; }
  // Handlers run so far (for benchmarks and tests).
  uint64_t HandlersRun() const { return handlersRun_; }

 private:
  struct Call;
  void Execute();
  // Posts the handler to the GUI thread and waits for it or for Stop.
  void Synchronise(KnobHandler handler);

  KnobReportSource& source_;
  KnobTarget& target_;
  QObject& receiver_;
  EngineClock& clock_;
  KnobState state_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::shared_ptr<Call> pending_;  // under mutex_
  std::atomic<uint64_t> handlersRun_{0};
};

// SetKnobOptions(thread, level, mute, bypass).
inline void SetKnobOptions(PWThread& thread, bool level, bool mute, bool bypass) {
  thread.SetOptions(level, mute, bypass);
}
