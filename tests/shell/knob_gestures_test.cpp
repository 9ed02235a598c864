/*
 * These tests drive the knob's gesture logic without a device or a thread. RunKnobPass reads at
 * most one report from a KnobReportSource into KnobState, decides what it means, and hands any
 * resulting KnobHandler to a runner. Here the runner calls RunKnobHandler at once against
 * FakeKnobTarget, which records each effect as a short string. Each pass returns the number of
 * milliseconds to sleep before the next one, and the tests compare it with the kKnob…SleepMs
 * constants. KnobState persists across passes and across cases within a test, so press counts and
 * disabled flags carry over unless a test resets them.
 */
#include "shell/knob_gestures.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Records what the handlers do to the main window.
class FakeKnobTarget final : public KnobTarget {
 public:
  // Modifier and window state the handlers read; tests set these before a pass, and SetMuteAll and
  // CallPreset update them as the real window would.
  bool shift = false;
  bool ctrl = false;
  bool muteDown = false;
  bool bypassEnabled = true;
  int focusedPreset = -1;
  // Every effect in order of arrival, so a test can check both which calls happened and their
  // order, for example "bypass" before "gui pause 80".
  std::vector<std::string> calls;

  bool ShiftHeld() override { return shift; }
  bool CtrlHeld() override { return ctrl; }
  void AddLevelSteps(int steps) override { calls.push_back("level " + std::to_string(steps)); }
  void StepActiveGroup(int direction) override { calls.push_back("group " + std::to_string(direction)); }
  bool MuteAllDown() override { return muteDown; }
  void SetMuteAll(bool down) override {
    muteDown = down;
    calls.push_back(down ? "mute down" : "mute up");
  }
  bool BypassEnabled() override { return bypassEnabled; }
  void ToggleBypass() override { calls.push_back("bypass"); }
  int FocusedPreset() override { return focusedPreset; }
  void CallPreset(int preset) override {
    focusedPreset = preset;
    calls.push_back("preset " + std::to_string(preset));
  }
  void PauseGui(int ms) override { calls.push_back("gui pause " + std::to_string(ms)); }
};

// Hands out the scripted reports one per poll and counts polls, so a test can prove a pass never
// read the knob.
class ScriptedSource final : public KnobReportSource {
 public:
  std::deque<KnobReport> reports;
  bool knob = true;
  int polls = 0;
  bool poll(KnobReport& report) override {
    ++polls;
    if (reports.empty()) return false;
    report = reports.front();
    reports.pop_front();
    return true;
  }
  bool present() override { return knob; }
};

// The button field stays 0 and the turn goes into the last byte as a two's-complement value:
// Turn(-2) stores 254, which the gesture code has to read back as -2.
KnobReport Turn(int r) { return {0, 0, static_cast<uint8_t>(static_cast<int8_t>(r))}; }
KnobReport Press() { return {0, 1, 0}; }
KnobReport Release() { return {0, 0, 0}; }

class KnobGestures : public testing::Test {
 protected:
  // One pass; the handlers run at once, as the GUI thread would run them.
  int Pass(KnobPassInput input = {false, true, false}) {
    // The runner lambda runs the handler synchronously, as the GUI thread would run it, so
    // target.calls is complete as soon as Pass returns.
    return RunKnobPass(state, source, input, [this](KnobHandler h) { RunKnobHandler(h, state, target); });
  }
  // Passes until the script is used up and one idle pass after it; the sleeps.
  std::vector<int> Play(std::vector<KnobReport> reports, KnobPassInput input = {false, true, false}) {
    // Replaces any leftover script; the loop runs one pass per report and collects each pass's
    // sleep.
    source.reports.assign(reports.begin(), reports.end());
    std::vector<int> sleeps;
    while (!source.reports.empty()) sleeps.push_back(Pass(input));
    return sleeps;
  }

  KnobState state;
  ScriptedSource source;
  FakeKnobTarget target;
};

TEST_F(KnobGestures, TurnsByModifier) {
  struct Case {
    bool shift, ctrl;
    int turn;
    std::vector<std::string> calls;
    int sleep;
  };
  // Shift doubles the turn (3 gives 6) and Shift with Ctrl multiplies it by four (3 gives 12);
  // Ctrl alone steps the active group by the turn's sign only, and the pass then sleeps for the
  // pause.
  const std::vector<Case> cases = {
      {false, false, 3, {"level 3"}, 0},
      {false, false, -2, {"level -2"}, 0},
      {true, false, 3, {"level 6"}, 0},
      {true, true, 3, {"level 12"}, 0},
      // A fast turn is still one group step, in its direction.
      {false, true, 1, {"group 1"}, kKnobPauseSleepMs},
      {false, true, 3, {"group 1"}, kKnobPauseSleepMs},
      {false, true, -4, {"group -1"}, kKnobPauseSleepMs},
  };
  for (const Case& c : cases) {
    // Only the target is renewed per case; state is shared, so every case also checks that the
    // report and groupStepPause end up cleared.
    target = FakeKnobTarget();
    target.shift = c.shift;
    target.ctrl = c.ctrl;
    EXPECT_EQ(Play({Turn(c.turn)}), std::vector<int>{c.sleep}) << c.turn;
    EXPECT_EQ(target.calls, c.calls) << c.shift << c.ctrl << c.turn;
    EXPECT_EQ(state.report, KnobReport{}) << "a handled report is cleared";
    EXPECT_FALSE(state.groupStepPause);
  }
}

TEST_F(KnobGestures, LevelDisabledTurnsNothingAndClearsTheReport) {
  // With level control off, a plain turn is consumed and cleared, and the next empty pass finds
  // nothing to handle again.
  state.levelDisabled = true;
  Play({Turn(2)});
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(state.report, KnobReport{});
  // Nothing arrives: the cleared report is not handled again.
  EXPECT_EQ(Pass(), kKnobIdleSleepMs);
  EXPECT_TRUE(target.calls.empty());
  // Ctrl still steps the group.
  target.ctrl = true;
  Play({Turn(1)});
  EXPECT_EQ(target.calls, std::vector<std::string>{"group 1"});
}

// The knob reports a state: a held button stays in the report until it is released.
std::vector<KnobReport> Held(int passes) {
  // One Press per pass followed by a Release, so Held(n) keeps the button down for n passes.
  std::vector<KnobReport> r(static_cast<size_t>(passes), Press());
  r.push_back(Release());
  return r;
}

TEST_F(KnobGestures, PressLengths) {
  struct Case {
    int passes;
    bool muteDown;
    std::vector<std::string> calls;
  };
  // One to four pressed passes toggle Mute All on release, and five do nothing. Six or more toggle
  // bypass at the sixth pass and pause the GUI for 80 ms; the release after that adds nothing.
  // Every case starts with the press sleep and ends idle with the count back at 0.
  const std::vector<Case> cases = {
      {1, false, {"mute down"}},
      {4, false, {"mute down"}},
      {1, true, {"mute up"}},
      {4, true, {"mute up"}},
      {5, false, {}},
      {5, true, {}},
      {6, false, {"bypass", "gui pause 80"}},
      {6, true, {"bypass", "gui pause 80"}},
      {11, false, {"bypass", "gui pause 80"}},
  };
  for (const Case& c : cases) {
    target = FakeKnobTarget();
    target.muteDown = c.muteDown;
    source.reports.clear();
    const std::vector<int> sleeps = Play(Held(c.passes));
    EXPECT_EQ(target.calls, c.calls) << c.passes << " passes, mute " << c.muteDown;
    EXPECT_EQ(sleeps.front(), kKnobPressSleepMs);
    EXPECT_EQ(sleeps.back(), kKnobIdleSleepMs);
    EXPECT_EQ(state.pressCount, 0);
  }
}

TEST_F(KnobGestures, LongPressWithBypassDisabledOrButtonOff) {
  // When the target refuses bypass, the long press still pauses the GUI, so the count and report
  // are cleared without a toggle.
  target.bypassEnabled = false;
  Play(Held(6));
  EXPECT_EQ(target.calls, std::vector<std::string>{"gui pause 80"}) << "count and report cleared, nothing toggled";

  target = FakeKnobTarget();
  // state.bypassDisabled set in the state rather than in the target: the count keeps rising past
  // six without any call.
  state.bypassDisabled = true;
  Play({Press(), Press(), Press(), Press(), Press(), Press(), Press()});
  EXPECT_EQ(state.pressCount, 7);
  Play({Release()});
  EXPECT_TRUE(target.calls.empty()) << "no bypass, and the release does not mute";
}

TEST_F(KnobGestures, MuteDisabledIgnoresTheShortPress) {
  // A short press with mute control off produces no call, and its report is still cleared.
  state.muteDisabled = true;
  Play(Held(1));
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(state.report, KnobReport{});
}

TEST_F(KnobGestures, ShiftPressCyclesPresetsWithoutCounting) {
  target.shift = true;
  target.focusedPreset = 2;
  // Held Shift with the third input flag set makes each press call the next preset with a zero
  // sleep. From focused preset 2 it wraps to 0, then goes 1 and 2, and no press is counted.
  EXPECT_EQ(Play({Press()}, {false, true, true}), std::vector<int>{0});
  EXPECT_EQ(target.calls, (std::vector<std::string>{"preset 0", "gui pause 80"}));
  EXPECT_EQ(state.pressCount, 0);
  Play({Press()}, {false, true, true});
  Play({Press()}, {false, true, true});
  EXPECT_EQ(target.focusedPreset, 2);
  // The release ends nothing: no press was counted.
  target.calls.clear();
  Play({Release()}, {false, true, true});
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(KnobGestures, BusyNoKnobAndHidden) {
  // Busy window: the pass returns the pause sleep without polling, so the queued turn is kept for
  // later.
  source.reports = {Turn(5)};
  EXPECT_EQ(Pass({true, true, false}), kKnobPauseSleepMs);
  EXPECT_EQ(source.polls, 0) << "busy: the knob is not read";

  source.knob = false;
  EXPECT_EQ(Pass(), kKnobPauseSleepMs);
  EXPECT_EQ(source.polls, 0);

  // Hidden: what was turned is read and dropped, so nothing jumps when a window returns.
  source.knob = true;
  // Two turns and a press are all drained in one hidden pass and the press count of 3 is dropped;
  // the following visible pass finds nothing and calls nothing.
  source.reports = {Turn(5), Turn(5), Press()};
  state.pressCount = 3;
  EXPECT_EQ(Pass({false, false, false}), kKnobPauseSleepMs);
  EXPECT_TRUE(source.reports.empty());
  EXPECT_EQ(state.pressCount, 0);
  EXPECT_EQ(Pass(), kKnobIdleSleepMs);
  EXPECT_TRUE(target.calls.empty());
}

}  // namespace
