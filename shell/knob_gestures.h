#pragma once
// What the knob's reports mean: a pass of the knob reader takes at most one
// report and decides which handler runs on the GUI thread and how long the
// reader then sleeps; the handlers act on a KnobTarget (the main window).
// Plain C++: the reader thread, the GUI-thread call and the target are
// supplied by the caller, so every gesture can be played through in a test.

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/knob_report_source.h"

// What the handlers need of the main window (all called on the GUI thread).
class KnobTarget {
 public:
  virtual ~KnobTarget() = default;
  virtual bool ShiftHeld() = 0;
  virtual bool CtrlHeld() = 0;
  // The level slider moved by steps (its own change handling runs).
  virtual void AddLevelSteps(int steps) = 0;
  // -1 previous group, +1 next.
  virtual void StepActiveGroup(int direction) = 0;
  virtual bool MuteAllDown() = 0;
  // Mute All put down or up, then the main window's Mute All handler.
  virtual void SetMuteAll(bool down) = 0;
  virtual bool BypassEnabled() = 0;
  // The bypass button inverted, then the main window's bypass handler.
  virtual void ToggleBypass() = 0;
  // The preset button (0..2) holding the focus, -1 for none.
  virtual int FocusedPreset() = 0;
  // Focus to the level slider, then the preset called.
  virtual void CallPreset(int preset) = 0;
  // The GUI thread waits (after a bypass toggle or a preset call).
  virtual void PauseGui(int ms) = 0;
};

enum class KnobHandler { None, Event, ToggleBypass, CyclePreset };

// The reader's state shared with the handlers. The handlers run while the
// reader waits for them, so report and pressCount need no lock; the flags
// are set by the main window at any time.
struct KnobState {
  KnobReport report{};
  int32_t pressCount = 0;
  std::atomic<bool> levelDisabled{false};
  std::atomic<bool> muteDisabled{false};
  std::atomic<bool> bypassDisabled{false};
  std::atomic<bool> groupStepPause{false};
};

// What a pass sees of the program.
struct KnobPassInput {
  bool busy = false;           // the main window is on the network
  bool windowVisible = false;  // the main or the compact volume window
  bool shiftHeld = false;      // read by the reader itself
};

inline constexpr int kKnobIdleSleepMs = 10;
inline constexpr int kKnobPressSleepMs = 200;
inline constexpr int kKnobPauseSleepMs = 100;

// One pass: polls the source (not while busy; while no window is visible it
// reads and drops everything waiting), runs the handlers through call (which
// runs them on the GUI thread and returns when they are done) and returns
// how long to sleep.
int RunKnobPass(KnobState& state, KnobReportSource& source, const KnobPassInput& input,
                const std::function<void(KnobHandler)>& call);

// The handlers, on the GUI thread.
void RunKnobHandler(KnobHandler handler, KnobState& state, KnobTarget& target);
