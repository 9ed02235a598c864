// The input level search, the loopback run and "Loopback.txt".

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "calibration/measurement_list.h"
#include "calibration/tool_runner.h"
#include "tests/calibration/balivor_fixture.h"

namespace {

namespace fs = std::filesystem;

// Every test here runs through Search, so each starts with serial "0" entered and only the message
// boxes the press of P brings up.
class BalivorInputTest : public BalivorTest {
 protected:
  // Opens, serial "0", presses P and runs until the search has ended one way or the other.
  void Search(std::deque<MessageDialogs::Answer> answers = {}) {
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    EnterSerial("0");
    // Cleared after the window opens and before the press, so dialogs.Ids() holds only the boxes
    // the search itself shows.
    dialogs.shown.clear();
    // Queued before the click, because a box shown during the search takes its answer from this
    // queue.
    dialogs.answers = std::move(answers);
    Window()->ButtonPrimary->click();
    // Either memo line ends the wait; RunUntil also stops if the window closes, and gives false
    // only when the wait's limit runs out.
    ASSERT_TRUE(RunUntil([this] {
      return MemoHas("Input Calibration failed!!") || MemoHas("5 sec until start of measurement");
    }));
  }
  // The whole file as bytes, so the tests also check that no line end follows the gain.
  std::string LoopbackText() const { return ReadBytes((Measurement() / "Loopback.txt").string()); }
};

TEST_F(BalivorInputTest, TheSearchConvergesRunsTheLoopbackToolAndStartsTheRunAgain) {
  PlaceLoopbackTool();
  Search();
  ASSERT_FALSE(HasFatalFailure());
  // 1.6 x level: 100 clips, 50 gives 0.8.
  EXPECT_EQ(Window()->Input().SearchLevels(), (std::vector<int>{100, 50}));
  EXPECT_TRUE(fs::exists(Measurement() / "_SystemLoopback.mat"));
  // Lines: the level found, the attenuation flag, the card and line the fixture's listing and
  // mixer give, then the digital gain.
  EXPECT_EQ(LoopbackText(), "50\n0\nStudio Card\nCapture\n1");
  EXPECT_TRUE(MemoHas("5 sec until start of measurement"));
  // The countdown line shows the measurement run started again once the loopback tool had its
  // result.
  EXPECT_FALSE(Window()->Input().InputCalibrationPhase());
}

TEST_F(BalivorInputTest, AWeakPulseAtFullLevelSetsTheDigitalGain) {
  PlaceLoopbackTool();
  // Even at level 100 the pulse is only 0.5, below the accepted range, so the search stays at 100
  // and makes up the rest with digital gain.
  pulseAt = [](uint32_t level, bool) { return 0.5 * level / 100.0; };
  Search();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Window()->Input().SearchLevels(), (std::vector<int>{100, 100}));
  // 0.8 / 0.5, the pulse as 16-bit samples give it.
  EXPECT_NEAR(Window()->DigitalGain(), 1.6f, 1e-3);
  // The gain as the last line, in its shortest form and without a line end.
  EXPECT_EQ(LoopbackText(), "100\n0\nStudio Card\nCapture\n" + FormatLevelOffset(Window()->DigitalGain()));
}

TEST_F(BalivorInputTest, TheStepsHalveThenAlternateAndTooHotAtZeroTurnsTheAttenuationOn) {
  PlaceLoopbackTool();
  // Without the attenuation every level clips at 1.0; with it, level 100 gives 0.8, so the search
  // ends on the first level after turning it on.
  pulseAt = [](uint32_t level, bool attenuation) { return attenuation ? 0.8 * level / 100.0 : 1.0; };
  Search();
  ASSERT_FALSE(HasFatalFailure());
  // Steps 100, 50, 25, 12, 6, 3, 1, 2, 1; then attenuation on and 100 again (step 50 next).
  EXPECT_EQ(Window()->Input().SearchLevels(), (std::vector<int>{100, 50, 25, 13, 7, 4, 3, 1, 100}));
  // The second line is now 1, the attenuation that was turned on.
  EXPECT_EQ(LoopbackText(), "100\n1\nStudio Card\nCapture\n1");
}

TEST_F(BalivorInputTest, ThirtyRoundsWithoutALevelInRangeFail) {
  PlaceLoopbackTool();
  // Levels of 51 and above are too hot and 50 and below too weak, so no level is ever accepted and
  // the search runs until its limit of rounds.
  pulseAt = [](uint32_t level, bool) { return level >= 51 ? 0.95 : 0.6; };
  Search();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Window()->Input().SearchLevels().size(), 31u);
  EXPECT_TRUE(MemoHas("Input Calibration failed!!"));
  EXPECT_TRUE(Window()->ButtonPrimary->isEnabled());
  // A failed search leaves no Loopback.txt and no tool still running.
  EXPECT_FALSE(fs::exists(Measurement() / "Loopback.txt"));
  EXPECT_EQ(Window()->ToolRuns().Runner().State(), ToolState::Idle);
}

TEST_F(BalivorInputTest, ALevelBelowZeroCountsAsZero) {
  PlaceLoopbackTool();
  // Always hot without the attenuation; with it, weak only at 3: ... 4, 3, 5, 4, 2, 1 and then 1 - 2 < 0.
  pulseAt = [](uint32_t level, bool attenuation) { return !attenuation ? 1.0 : level == 3 ? 0.6 : 0.95; };
  Search();
  ASSERT_FALSE(HasFatalFailure());
  // With the attenuation already on, reaching 0 (or below) ends the search with 5132.
  EXPECT_TRUE(MemoHas("Input Calibration failed!!"));
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5132});
  EXPECT_TRUE(Window()->Input().AttenuationOn());
  // The step that went below zero is kept as 0, not as a negative level.
  EXPECT_EQ(Window()->Input().LevelSearchValue(), 0);
  EXPECT_EQ(Window()->Input().SearchLevels(),
            (std::vector<int>{100, 50, 25, 13, 7, 4, 3, 1, 100, 50, 25, 13, 7, 4, 3, 5, 4, 2, 1}));
}

TEST_F(BalivorInputTest, APulseTooWeakAtFullLevelFailsWith5131) {
  PlaceLoopbackTool();
  // A constant 0.2 stays too weak at every level; Label_P stays hidden because no pass was
  // measured.
  pulseAt = [](uint32_t, bool) { return 0.2; };
  Search();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5131});
  EXPECT_TRUE(Window()->ButtonPrimary->isEnabled());
  EXPECT_TRUE(Window()->Label_P->isHidden());
}

// A loopback tool that leaves no result fails the run once, with the reason
// it gave: "error.txt", else its error output's last line (where the folder
// took no file); an earlier tool's "error.txt" is not its reason.
struct LoopbackFailure {
  const char* what;
  // The shell script's body; what is the name of the test instance.
  const char* body;
  const char* reason;  // what the memo shows after the failure's line
};

class BalivorLoopbackFailureTest : public BalivorInputTest, public ::testing::WithParamInterface<LoopbackFailure> {};

TEST_P(BalivorLoopbackFailureTest, FailsOnceWithTheToolsReason) {
  PlaceScriptTool(GetParam().body);
  // An earlier failure's error.txt, in place before the tool runs; a tool that writes none must
  // not be given these lines as its reason.
  Place([this] { WriteFile((Measurement() / "error.txt").string(), "bad_list\nvimbra.txt:3: old\n"); });
  Search();
  ASSERT_FALSE(HasFatalFailure());
  const QString memo = Window()->Memo->toPlainText();
  const QString failed = QStringLiteral("Input Calibration failed!!");
  ASSERT_TRUE(MemoHas(failed));
  // The reason is whatever follows the failure line, trimmed; an empty reason means nothing
  // follows it.
  EXPECT_EQ(memo.mid(memo.indexOf(failed) + failed.size()).trimmed().toStdString(), GetParam().reason);
  EXPECT_FALSE(fs::exists(Measurement() / "Loopback.txt"));
  EXPECT_TRUE(Window()->ButtonPrimary->isEnabled());
  // After the failure the window no longer polls for the tool's result.
  EXPECT_FALSE(Window()->ToolRuns().Polling());
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, BalivorLoopbackFailureTest,
    ::testing::Values(
        LoopbackFailure{"NoWord", "exit 0", ""},
        LoopbackFailure{"ErrorTxt",
                        "printf 'no_pulse\\nsync.wav: the pulse \\033 peaks at 0.02\\n' > error.txt; exit 1",
                        "no_pulse\nsync.wav: the pulse \\x1B peaks at 0.02"},
        LoopbackFailure{"AnEscapeMadeOnceIsShownOnce", "printf 'no_pulse\\nsync.wav: \\\\x1B\\n' > error.txt; exit 1",
                        "no_pulse\nsync.wav: \\x1B"},
        LoopbackFailure{"TheErrorOutputOnly",
                        "echo 'merovantus: write_failed: cannot write _SystemLoopback.mat' >&2; exit 2",
                        "merovantus: write_failed: cannot write _SystemLoopback.mat"},
        LoopbackFailure{"AnEarlierToolsErrorTxtIsNotItsReason", "exit 1", ""}),
    [](const ::testing::TestParamInfo<LoopbackFailure>& info) { return std::string(info.param.what); });

TEST_F(BalivorInputTest, AStaleLoopbackResultDoesNotCount) {
  // An earlier run's result, and a tool that leaves it as it is.
  PlaceScriptTool("exit 0");
  // Written before the window opens, so the result is older than the run and the tool's exit 0
  // alone must not make it count.
  beforeOpen = [this] { WriteFile((Measurement() / "_SystemLoopback.mat").string(), "old"); };
  Search();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(MemoHas("Input Calibration failed!!"));
  EXPECT_FALSE(fs::exists(Measurement() / "Loopback.txt"));
}

// The calibration names the card and line the fixture offers, so it is taken as it is.
TEST_F(BalivorInputTest, AValidCalibrationSkipsTheSearch) {
  PlaceInputCalibration();
  Search();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(Window()->Input().SearchLevels().empty());
  EXPECT_EQ(Window()->Recording().RecordingLevel, 60u);
  // The stored level 60 reaches both the window and the mixer's capture element, which started at
  // 37.
  EXPECT_EQ(mixer_->elements["default"][0].value, 60);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{});
}

TEST_F(BalivorInputTest, AChangedCardAsksAndYesCalibratesAgain) {
  PlaceLoopbackTool();
  // A stored card and line that differ from the current Studio Card and Capture bring up box 4122.
  PlaceInputCalibration("Old Card", "Mic");
  Search({MessageDialogs::Answer::Yes});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(Window(), nullptr);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown[0].id, 4122);
  EXPECT_TRUE(dialogs.shown[0].text.endsWith(" [Old Card - Mic]."));
  EXPECT_EQ(Window()->Input().SearchLevels(), (std::vector<int>{100, 50}));
  // After Yes the search runs as usual and Loopback.txt is rewritten with the current card.
  EXPECT_EQ(LoopbackText(), "50\n0\nStudio Card\nCapture\n1");
}

TEST_F(BalivorInputTest, AChangedCardAnsweredNoClosesTheWindow) {
  PlaceInputCalibration("Old Card", "Mic");
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EnterSerial("0");
  dialogs.shown.clear();
  dialogs.answers = {MessageDialogs::Answer::No};
  Window()->ButtonPrimary->click();
  // The No closes the window during the click itself; deleting closed windows is what makes
  // Window() give null.
  DeleteClosedWindows();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4122});
}

}  // namespace
