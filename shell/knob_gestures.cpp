/*
 * Turns knob reports into gestures. RunKnobPass runs on the reader thread: it polls one report
 * into the shared state, counts the passes with the button held and chooses handlers, which run
 * through call. The handlers run on the GUI thread, read the same report and pressCount, and clear
 * the report once they act. A long hold toggles bypass, a short press and release toggles Mute
 * All, and turns step the level or, with Ctrl alone, the active group.
 */
#include "shell/knob_gestures.h"

namespace {

constexpr int kLongPressPasses = 5;
constexpr int kGuiPauseMs = 80;

// Byte 1 nonzero means the button is held; byte 2 is read as a signed count of turn steps.
bool Pressed(const KnobState& s) { return s.report[1] != 0; }
int Rotation(const KnobState& s) { return static_cast<int8_t>(s.report[2]); }

void HandleKnobEvent(KnobState& s, KnobTarget& t) {
  if (const int r = Rotation(s); r != 0) {
    const bool shift = t.ShiftHeld();
    const bool ctrl = t.CtrlHeld();
    if (ctrl && !shift) {
      // Makes the pass that ran this handler return the pause sleep instead of 0.
      s.groupStepPause = true;
      // The group step takes a direction: a fast turn of several counts is one step.
      t.StepActiveGroup(r > 0 ? 1 : -1);
    } else if (!s.levelDisabled) {
      // Shift doubles the steps and Shift with Ctrl quadruples them: a turn of 3 with Shift gives
      // 6.
      t.AddLevelSteps(r * (shift ? (ctrl ? 4 : 2) : 1));
    }
  } else if (!s.muteDisabled) {
    const bool down = t.MuteAllDown();
    // Reached on release. A count of 1 puts Mute All down, and when it is already down any count
    // from 1 to 4 lifts it. A count of 5 or more changes nothing.
    if (!down && s.pressCount == 1) {
      t.SetMuteAll(true);
    } else if (down && s.pressCount >= 1 && s.pressCount <= 4) {
      t.SetMuteAll(false);
    }
  }
  // Cleared after acting, so the same report is not acted on twice.
  s.report = {};
}

void ToggleBypassByKnob(KnobState& s, KnobTarget& t) {
  // Holds past the fifth pass only. The reset to 0 means a still-held button toggles again only
  // after six more held passes.
  if (s.pressCount <= kLongPressPasses || s.bypassDisabled) return;
  s.pressCount = 0;
  if (t.BypassEnabled()) t.ToggleBypass();
  s.report = {};
  t.PauseGui(kGuiPauseMs);
}

void CyclePresetByKnob(KnobState& s, KnobTarget& t) {
  if (!t.ShiftHeld()) return;
  const int focused = t.FocusedPreset();
  // Focus on preset 0 moves to 1, focus on 1 moves to 2, and focus on 2 or on none (-1) moves to
  // 0.
  const int next = focused == 0 ? 1 : focused == 1 ? 2 : 0;
  t.CallPreset(next);
  s.report = {};
  t.PauseGui(kGuiPauseMs);
}

}  // namespace

int RunKnobPass(KnobState& s, KnobReportSource& source, const KnobPassInput& input,
                const std::function<void(KnobHandler)>& call) {
  if (input.busy || !source.present()) return kKnobPauseSleepMs;
  if (!input.windowVisible) {
    // Nobody sees the level: what was turned meanwhile must not land all at once later.
    KnobReport dropped;
    while (source.poll(dropped)) {
    }
    s.report = {};
    s.pressCount = 0;
    return kKnobPauseSleepMs;
  }
  source.poll(s.report);
  if (Pressed(s) || Rotation(s) != 0) {
    // Shift with a press cycles the preset, and the press is still counted below.
    if (input.shiftHeld && Pressed(s)) call(KnobHandler::CyclePreset);
    if (Pressed(s)) {
      ++s.pressCount;
      if (s.pressCount > kLongPressPasses) call(KnobHandler::ToggleBypass);
      // Held passes sleep 200 ms each, so the bypass toggle comes on the sixth held pass, about
      // 1.2 s plus handler time.
      return kKnobPressSleepMs;
    }
    if (Rotation(s) != 0) {
      call(KnobHandler::Event);
      // exchange reads and clears the group-step flag in one step.
      if (s.groupStepPause.exchange(false)) return kKnobPauseSleepMs;
    }
    return 0;
  }
  if (s.pressCount != 0) {
    // On release after a short hold, counts 1 to 4 become 1, so HandleKnobEvent sees a plain
    // click.
    if (s.pressCount < kLongPressPasses) s.pressCount = 1;
    call(KnobHandler::Event);
  }
  s.pressCount = 0;
  return kKnobIdleSleepMs;
}

void RunKnobHandler(KnobHandler handler, KnobState& state, KnobTarget& target) {
  switch (handler) {
    case KnobHandler::Event: HandleKnobEvent(state, target); break;
    case KnobHandler::ToggleBypass: ToggleBypassByKnob(state, target); break;
    case KnobHandler::CyclePreset: CyclePresetByKnob(state, target); break;
    case KnobHandler::None: break;
  }
}
