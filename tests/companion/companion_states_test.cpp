// The companion's life, driven directly: what each way in and out of the
// notification area does to the window, the settings and the hotkeys.

#include "companion/companion_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using State = CompanionStates::State;
using Answer = CompanionStates::SaveAnswer;

// Each action logs its own name, so a test compares the exact sequence of calls the state machine
// made; the lambdas must stay in the order of CompanionStates::Actions.
struct Recorder {
  std::vector<std::string> log;
  std::string failing;  // the name registration reports, "" for success
  bool saveWorks = true;
  // save reports saveWorks and grab reports failing, so tests can make either step fail.
  CompanionStates::Actions Actions() {
    return {
        [this] { log.push_back("reload"); },
        [this] {
          log.push_back("save");
          return saveWorks;
        },
        [this] { log.push_back("tray"); },
        [this] { log.push_back("show"); },
        [this] {
          log.push_back("grab");
          return failing;
        },
        [this] { log.push_back("release"); },
        [this](const std::string& text) { log.push_back("message:" + text); },
        [this] { log.push_back("quit"); },
    };
  }
  // Returns the log so far and empties it, so each check sees only the calls made since the
  // previous Take.
  std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

// rec is declared before states, so it is built before its lambdas are handed to the state
// machine.
class CompanionStatesTest : public ::testing::Test {
 protected:
  // Started and opened from the tray, the log emptied.
  void OpenFromTray() {
    states.FirstShown();
    states.OpenRequested();
    rec.Take();
  }
  Recorder rec;
  CompanionStates states{rec.Actions()};
};

TEST_F(CompanionStatesTest, StartsInTheTrayWithHotkeysAndOpenReleasesThem) {
  EXPECT_EQ(states.Current(), State::Starting);
  states.FirstShown();
  EXPECT_EQ(states.Current(), State::InTray);
  // The first paint reloads the settings, sends the window to the tray and grabs the hotkeys, in
  // that order.
  EXPECT_EQ(rec.Take(), (Log{"reload", "tray", "grab"}));
  states.FirstShown();
  EXPECT_EQ(rec.Take(), Log{}) << "only the first paint";
  states.OpenRequested();
  EXPECT_EQ(states.Current(), State::Open);
  // While the window is open no hotkey is held.
  EXPECT_EQ(rec.Take(), (Log{"show", "release"}));
}

// Each case needs a fresh machine because the previous one ends in another state; rec is shared,
// so its log is emptied after opening.
TEST_F(CompanionStatesTest, SaveAnswers) {
  struct Case {
    Answer answer;
    State after;
    Log log;
  } cases[] = {
      {Answer::Yes, State::InTray, {"save", "tray", "grab"}},
      {Answer::No, State::InTray, {"reload", "tray", "grab"}},
      {Answer::Cancel, State::Open, {}},
  };
  for (const Case& c : cases) {
    CompanionStates machine(rec.Actions());
    machine.FirstShown();
    machine.OpenRequested();
    rec.Take();
    // Yes saves and goes back to the tray, No reloads and goes back, Cancel calls nothing and
    // stays open.
    machine.SaveClicked(c.answer);
    EXPECT_EQ(machine.Current(), c.after);
    EXPECT_EQ(rec.Take(), c.log);
  }
}

TEST_F(CompanionStatesTest, AFailedSaveKeepsTheWindowAndItsEdits) {
  OpenFromTray();
  rec.saveWorks = false;
  // The save action returns false: nothing is reloaded, so the edits in the window stay, and the
  // hotkeys are not grabbed again.
  states.SaveClicked(Answer::Yes);
  EXPECT_EQ(states.Current(), State::Open);
  EXPECT_EQ(rec.Take(), Log{"save"});
}

TEST_F(CompanionStatesTest, EveryOtherWayBackReloads) {
  OpenFromTray();
  states.CancelClicked();
  EXPECT_EQ(rec.Take(), (Log{"reload", "tray", "grab"}));
  states.OpenRequested();
  rec.Take();
  // CloseRequested returning false refuses the close; the window reloads and goes to the tray
  // instead.
  EXPECT_FALSE(states.CloseRequested()) << "the close box goes to the tray";
  EXPECT_EQ(states.Current(), State::InTray);
  EXPECT_EQ(rec.Take(), (Log{"reload", "tray", "grab"}));
  states.OpenRequested();
  rec.Take();
  states.MinimizeRequested();
  EXPECT_EQ(rec.Take(), (Log{"reload", "tray", "grab"}));
}

// Leaving from the tray or at session end releases the hotkeys before quitting, and afterwards
// CloseRequested lets the window close.
TEST_F(CompanionStatesTest, TrayCloseAndSessionEndEndTheProgram) {
  OpenFromTray();
  states.CloseFromTray();
  EXPECT_EQ(states.Current(), State::Ending);
  EXPECT_EQ(rec.Take(), (Log{"release", "quit"}));
  EXPECT_TRUE(states.CloseRequested());

  CompanionStates other(rec.Actions());
  other.FirstShown();
  rec.Take();
  other.SessionEnding();
  EXPECT_EQ(rec.Take(), (Log{"release", "quit"}));
  EXPECT_TRUE(other.CloseRequested()) << "log-out closes without a detour to the tray";
}

// Grab reports a failing name, so the machine opens the window, releases every hotkey and shows a
// message ending with that name in brackets.
TEST_F(CompanionStatesTest, AFailedRegistrationOpensTheWindowNamingTheFirstFailure) {
  rec.failing = "Volume Up";
  states.FirstShown();
  EXPECT_EQ(states.Current(), State::Open);
  EXPECT_EQ(rec.Take(), (Log{"reload", "tray", "grab", "show", "release",
                             "message:Hotkey definition failed. Some other application may use defined key combination "
                             "(e.g. QEL_Rilo_Tessarin).\nClose other application or try to change the Key "
                             "Modifier.\n[Failed shortcut: Volume Up]"}));
}

// Set before the first paint, this skips the tray and the grab; the text is shown only on that
// first opening, and Cancel reloads and shows the window again instead of hiding it.
TEST_F(CompanionStatesTest, WithoutHotkeysTheWindowStaysOpenAndMayClose) {
  states.SetHotkeysUnavailable("Global hotkeys need X11; Wayland is not supported.");
  states.FirstShown();
  EXPECT_EQ(states.Current(), State::Open);
  EXPECT_EQ(rec.Take(), (Log{"reload", "show", "release", "message:Global hotkeys need X11; Wayland is not supported."}));
  states.CancelClicked();
  EXPECT_EQ(states.Current(), State::Open);
  EXPECT_EQ(rec.Take(), (Log{"reload", "show", "release"})) << "the text once";
  EXPECT_TRUE(states.CloseRequested()) << "nothing to hold: the close box ends the program";
}

}  // namespace
