// The main window's level controls: what the slider, the edits, the wheel,
// the keys, Mute All and the preset markers do, and what reaches the nodes.

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "engine/link.h"
#include "engine/password.h"
#include "engine/strings.h"
#include "shell/system_setup_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

// Builds the expected level text with the engine's own formatter, keeping the first text and
// dropping the SPL one.
std::string LevelText(int level) {
  std::string text, spl;
  FormatVolumeTexts(LevelStep(level), text, spl, false);
  return text;
}

class LevelControlsTest : public MainWindowTest {
 protected:
  void OpenDemo() {
    OpenInDemo(Fixture("demo.qel"));
    // Dialogs raised while opening are forgotten, so tests see only the ones that follow.
    dialogs.shown.clear();
  }
  // Enter in an edit holding the text.
  void Enter(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(edit, &enter);
  }
  void Type(QWidget* to, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
  }
  // Steps are half decibels: slider -40 is -20 dB and typing -30 gives -60.
  LevelSlider& Slider() { return *MainControls(Main()).Slider_Volume; }
};

TEST_F(LevelControlsTest, TheSliderOnlyRecordsTheLevelTheNextTickSendsItOnce) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  Slider().setValue(-140);
  // Cleared after the move to -140, so only the 140 single steps are checked for traffic.
  network->ClearFrames();
  for (int step = 0; step < 140; ++step) Slider().setValue(Slider().value() + 1);
  ASSERT_EQ(Slider().value(), 0);
  EXPECT_EQ(Main().LevelText(), QStringLiteral("0.0"));
  EXPECT_TRUE(network->Frames().empty()) << "140 slider steps send nothing";

  // One tick sends the level reached as a single master-gain frame, whatever the number of steps
  // before it.
  Main().Timer_RaceTimer();
  const std::vector<SimFrame> gains = FramesOf(kCmdMasterGain);
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(gains[0].address, 0xFF);
  EXPECT_EQ(GainOf(gains[0]), 8388607u) << "0 dB";
}

TEST_F(LevelControlsTest, MuteAllSendsGainZeroAtOnceAndPauseTwiceUnmutes) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  Slider().setValue(-40);
  // The tick sends -40 first, so the frames after the clear belong to Mute All alone.
  Main().Timer_RaceTimer();
  network->ClearFrames();

  // Pause toggles Mute All; the caption, the tray image and the tray hint all follow it.
  Key(Qt::Key_Pause);
  EXPECT_TRUE(Main().MuteAllDown());
  EXPECT_EQ(Main().MuteAllCaption(), QStringLiteral("Muted"));
  EXPECT_EQ(Main().Tray().Image(), TrayStatus::kImageMuted);
  EXPECT_EQ(Main().Tray().Hint(), QStringLiteral("QEL Muted"));
  std::vector<SimFrame> gains = FramesOf(kCmdMasterGain);
  ASSERT_EQ(gains.size(), 1u) << "Mute All sends at once";
  EXPECT_EQ(GainOf(gains[0]), 0u);
  EXPECT_FALSE(FramesOf(kCmdNodeMode).empty()) << "the node modes follow Mute All";

  network->ClearFrames();
  Key(Qt::Key_Pause);
  EXPECT_FALSE(Main().MuteAllDown());
  EXPECT_EQ(Main().MuteAllCaption(), QStringLiteral("Mute All"));
  EXPECT_EQ(Main().Tray().Image(), TrayStatus::kImageNormal);
  EXPECT_EQ(Main().Tray().Hint(), QStringLiteral("QEL Status OK"));
  // Unmuting sends no gain; the next tick sends the held -40 again, and 838860 is a tenth of the 0
  // dB value 8388607.
  EXPECT_TRUE(FramesOf(kCmdMasterGain).empty()) << "unmuting leaves the level to the tick";
  Main().Timer_RaceTimer();
  gains = FramesOf(kCmdMasterGain);
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(GainOf(gains[0]), 838860u) << "-20 dB again";
}

TEST_F(LevelControlsTest, OtherWindowsSetTheLevelWithinTheRangeAndReleaseMuteAllOnlyWhenDown) {
  OpenDemo();
  struct Case {
    int asked;
    int held;
  };
  // Asked levels are clamped: 10 is held as 0 and -500 as kLevelOff, and the engine, the slider
  // and the text all agree.
  for (const Case& c : {Case{-37, -37}, Case{10, 0}, Case{-500, kLevelOff}}) {
    Main().SetLevel(LevelStep(c.asked));
    EXPECT_EQ(Main().Level().count(), c.held) << c.asked;
    EXPECT_EQ(EngineState().masterLevel, c.held) << "the engine holds what the slider shows: " << c.asked;
    EXPECT_EQ(Main().LevelText().toStdString(), LevelText(c.held)) << c.asked;
  }

  MainControls(Main()).ButtonMute->click();
  ASSERT_TRUE(Main().MuteAllDown());
  Main().ReleaseMuteAll();
  EXPECT_FALSE(Main().MuteAllDown());
  EXPECT_EQ(EngineState().muteAll, 0);
  EXPECT_EQ(Main().MuteAllCaption(), QStringLiteral("Mute All"));
  // A second release on a Mute All that is already up changes nothing.
  Main().ReleaseMuteAll();
  EXPECT_FALSE(Main().MuteAllDown()) << "a released Mute All stays released";
  EXPECT_EQ(EngineState().muteAll, 0);
}

TEST_F(LevelControlsTest, TheWheelMovesOneStepPerNotch) {
  OpenDemo();
  Slider().setValue(-40);
  // 120 wheel units make one step; 60 moves nothing until a second 60 completes the notch.
  const auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(5, 5), Slider().mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&Slider(), &event);
  };
  wheel(120);
  EXPECT_EQ(Slider().value(), -39);
  wheel(-240);
  EXPECT_EQ(Slider().value(), -41);
  wheel(60);
  EXPECT_EQ(Slider().value(), -41) << "half a notch is no step";
  wheel(60);
  EXPECT_EQ(Slider().value(), -40);
}

TEST_F(LevelControlsTest, TypedLevelsMoveTheSliderAndMarkersAsTheEngineAnswers) {
  OpenDemo();
  struct Case {
    const char* typed;
    int level;  // the slider afterwards (it stood at -40)
  } volume[] = {{"-30", -60}, {"30", -60}, {"-120", -140}, {"--", -140}, {"abc", -40}, {"", -40}, {"-62", -121}};
  for (const Case& c : volume) {
    Slider().setValue(-40);
    Enter(MainControls(Main()).Edit_Volume, QString::fromLatin1(c.typed));
    EXPECT_EQ(Slider().value(), c.level) << c.typed;
    EXPECT_EQ(Main().LevelText().toStdString(), LevelText(c.level)) << c.typed << ": the text follows the slider";
  }

  struct PresetCase {
    int n;
    const char* typed;
    int stored;  // -1: unchanged
  } presets[] = {{0, "-30", -60}, {1, "-120", -140}, {2, "abc", -1}, {2, "", -1}, {1, "-10", -20}};
  for (const PresetCase& c : presets) {
    const int before = GetPresetLevel(c.n).count();
    QLineEdit* edit = MainControls(Main()).PresetEdits[static_cast<size_t>(c.n)];
    Enter(edit, QString::fromLatin1(c.typed));
    const int expected = c.stored == -1 ? before : c.stored;
    EXPECT_EQ(GetPresetLevel(c.n).count(), expected) << c.typed;
    std::string text;
    FormatPresetLevel(c.n, text);
    EXPECT_EQ(edit->text().toStdString(), text) << c.typed;
    EXPECT_EQ(MainControls(Main()).PresetMarkers[static_cast<size_t>(c.n)]->y(), MainControls(Main()).Scale->MarkerTopForLevel(expected)) << c.typed;
  }

  // A comma is a decimal point; with Shift held nothing is entered.
  MainControls(Main()).Edit_Volume->setText(QStringLiteral("-1"));
  MainControls(Main()).Edit_Volume->end(false);
  Type(MainControls(Main()).Edit_Volume, Qt::Key_Comma, QStringLiteral(","));
  // The comma is shown as a point in the level text.
  EXPECT_EQ(Main().LevelText(), QStringLiteral("-1."));
  // shiftHeld makes the fixture report Shift as down: typed digits and Enter are then dropped in
  // the level edit and in the preset edits.
  shiftHeld = true;
  Slider().setValue(-40);
  MainControls(Main()).Edit_Volume->setText(QStringLiteral("-2"));
  MainControls(Main()).Edit_Volume->end(false);
  Type(MainControls(Main()).Edit_Volume, Qt::Key_5, QStringLiteral("5"));
  EXPECT_EQ(Main().LevelText(), QStringLiteral("-2"));
  Enter(MainControls(Main()).Edit_Volume, QStringLiteral("-2"));
  EXPECT_EQ(Slider().value(), -40) << "Enter with Shift held is dropped too";
  MainControls(Main()).PresetEdits[0]->setText(QStringLiteral("-3"));
  MainControls(Main()).PresetEdits[0]->end(false);
  Type(MainControls(Main()).PresetEdits[0], Qt::Key_7, QStringLiteral("7"));
  EXPECT_EQ(MainControls(Main()).PresetEdits[0]->text(), QStringLiteral("-3"));
}

TEST_F(LevelControlsTest, KeyTable) {
  OpenDemo();
  Slider().setValue(-40);
  MainControls(Main()).TreeView_Main->setFocus();
  ASSERT_EQ(Main().focusWidget(), MainControls(Main()).TreeView_Main);
  // Page Up and Page Down step the level by one from any focus; Up does so only when the slider
  // has focus.
  Key(Qt::Key_PageUp);
  EXPECT_EQ(Slider().value(), -39) << "Page Up from anywhere";
  Key(Qt::Key_PageDown);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Slider().value(), -41);
  Key(Qt::Key_Up);
  EXPECT_EQ(Slider().value(), -41) << "Up moves the level only from the slider";

  Slider().setFocus();
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int level;
  } cases[] = {{Qt::Key_Up, Qt::NoModifier, -40},     {Qt::Key_Down, Qt::NoModifier, -41},
               {Qt::Key_Up, Qt::ControlModifier, -41}, {Qt::Key_Down, Qt::ControlModifier, -41},
               {Qt::Key_Home, Qt::NoModifier, -41},    {Qt::Key_End, Qt::NoModifier, -41}};
  for (const Case& c : cases) {
    Key(c.key, c.modifiers);
    EXPECT_EQ(Slider().value(), c.level) << "key " << std::hex << c.key;
  }

  // Shift with the digit keys calls the presets, by the key's place whatever symbol it gives.
  MainControls(Main()).TreeView_Main->setFocus();
  // The key's place counts, not its symbol: Shift+2 gives "@" and calls preset 1, and the preset's
  // button then takes focus.
  Key(Qt::Key_At, Qt::ShiftModifier, QStringLiteral("@"));
  EXPECT_EQ(Slider().value(), GetPresetLevel(1).count());
  EXPECT_EQ(Main().focusWidget(), MainControls(Main()).PresetButtons[1]) << "the preset's button takes the focus from the slider";
  QKeyEvent germanShift3(QEvent::KeyPress, Qt::Key_section, Qt::ShiftModifier, 12, 0, 0, QStringLiteral("§"));
  QApplication::sendEvent(Main().focusWidget(), &germanShift3);
  // The § that Shift+3 gives on this layout calls preset 2.
  EXPECT_EQ(Slider().value(), GetPresetLevel(2).count());

  MainControls(Main()).PresetEdits[0]->setFocus();
  // The -20 is left uncommitted in the edit; Shift+1 stores it first (-20 dB is -40) and then
  // calls preset 0, so the slider shows -40.
  MainControls(Main()).PresetEdits[0]->setText(QStringLiteral("-20"));
  Key(Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
  EXPECT_EQ(GetPresetLevel(0).count(), -40) << "the edit is committed first";
  EXPECT_EQ(Slider().value(), -40);
}

TEST_F(LevelControlsTest, ShiftF2OpensTheSecondRecentSetupAndKeepsTheOrder) {
  const std::string a = Fixture("demo.qel");
  const std::string b = SetupFiles() + "/b.qel";
  const std::string c = SetupFiles() + "/c.qel";
  std::filesystem::copy_file(a, b);
  std::filesystem::copy_file(a, c);
  OpenInDemo(a);
  Main().OpenSetupFileByName(b);
  Main().OpenSetupFileByName(c);
  // Each open puts the file at the top, so the newest comes first: c, b, a.
  ASSERT_EQ((std::vector<std::string>{GetRecentFile(0), GetRecentFile(1), GetRecentFile(2)}),
            (std::vector<std::string>{c, b, a}));
  ASSERT_TRUE(MainControls(Main()).Menu.RecentFileItems[1]->isVisible());
  // The menu text carries an "&2 " accelerator before the path.
  EXPECT_EQ(MainControls(Main()).Menu.RecentFileItems[1]->text().toStdString(), "&2 " + b);

  // Shift+F2 opens the second entry without reordering and clears the Shift shortcut flag.
  Key(Qt::Key_F2, Qt::ShiftModifier);
  EXPECT_EQ(GetSetupFilePath(), b);
  EXPECT_FALSE(MainControls(Main()).ShiftShortcutActive);
  EXPECT_EQ((std::vector<std::string>{GetRecentFile(0), GetRecentFile(1), GetRecentFile(2)}),
            (std::vector<std::string>{c, b, a}))
      << "Shift+F2 keeps the order";

  // Opening from the menu moves the file to the top.
  MainControls(Main()).Menu.RecentFileItems[2]->trigger();
  EXPECT_EQ(GetSetupFilePath(), a);
  EXPECT_EQ((std::vector<std::string>{GetRecentFile(0), GetRecentFile(1), GetRecentFile(2)}),
            (std::vector<std::string>{a, c, b}))
      << "the menu moves it to the top";
  // Only three entries exist, so Shift+F5 opens nothing.
  Key(Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_EQ(GetSetupFilePath(), a) << "no fifth entry, nothing opens";
}

TEST_F(LevelControlsTest, MarkersFollowTheSliderTrackAndADragSetsThePreset) {
  OpenDemo();
  LevelScale& scale = *MainControls(Main()).Scale;
  const auto handleCentre = [&](int level) { return Slider().y() + Slider().HandleCentreY(level); };
  SetPresetLevel(0, LevelStep(0));
  SetPresetLevel(2, LevelStep(-140));
  Main().PlacePresetMarkers();
  // Each marker's centre stays within one pixel of where the slider handle sits for that preset's
  // level.
  EXPECT_NEAR(MainControls(Main()).PresetMarkers[0]->geometry().center().y(), handleCentre(0), 1) << "level 0: the top of the track";
  EXPECT_NEAR(MainControls(Main()).PresetMarkers[2]->geometry().center().y(), handleCentre(-140), 1) << "off: the bottom";
  // MarkerTopForLevel and LevelForMarkerTop must undo each other at every step from -140 to 0.
  for (int level = -140; level <= 0; ++level) {
    ASSERT_EQ(scale.LevelForMarkerTop(scale.MarkerTopForLevel(level)), level) << "one mapping both ways";
  }

  PresetMarker* marker = MainControls(Main()).PresetMarkers[1];
  const auto drag = [&](int y, Qt::KeyboardModifiers modifiers) {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, y), marker->mapToGlobal(QPointF(5, y)), Qt::NoButton,
                     Qt::LeftButton, modifiers);
    QApplication::sendEvent(marker, &move);
  };
  Slider().setValue(-40);
  drag(-1000, Qt::NoModifier);
  // Without Shift the drag is ignored and preset 1 keeps the demo's -80.
  EXPECT_EQ(GetPresetLevel(1).count(), -80) << "a drag needs Shift";
  drag(-1000, Qt::ShiftModifier);
  // A drag past the top clamps the preset to 0 and moves the slider with it.
  EXPECT_EQ(GetPresetLevel(1).count(), 0) << "above the top: the slider stops at 0";
  EXPECT_EQ(Slider().value(), 0);
  drag(5000, Qt::ShiftModifier);
  EXPECT_EQ(GetPresetLevel(1).count(), -140);
  const int target = scale.MarkerTopForLevel(-50);
  // The event's y is in the marker's own coordinates and the pointer is taken as the marker's
  // centre, so aiming at target plus half a height puts the marker's top exactly on target.
  drag(target - marker->y() + PresetMarker::kHeight / 2, Qt::ShiftModifier);
  EXPECT_EQ(GetPresetLevel(1).count(), -50);
  EXPECT_EQ(marker->y(), target);

  Slider().setValue(-70);
  // Right-clicking preset button 2 chooses the preset that the menu item then sets to the slider's
  // -70, which marks the setup modified.
  Main().ButtonP1MouseDown(2, Qt::RightButton);
  Main().Setpresetvaluetothecurrentlevel1Click();
  EXPECT_EQ(GetPresetLevel(2).count(), -70);
  EXPECT_TRUE(IsSetupModified());
}

TEST_F(LevelControlsTest, PasswordGateForBothKindsOfCommand) {
  struct Case {
    const char* what;
    bool protectedSetup;
    std::optional<std::string> typed;
    bool runs;
    std::vector<int32_t> errorOfTheLoudKind;  // the System Setup button's message
  } cases[] = {
      {"no password", false, std::nullopt, true, {}},
      {"right", true, "studio", true, {}},
      {"wrong", true, "Studio", false, {4613}},
      {"cancelled", true, std::nullopt, false, {}},
  };
  for (const Case& c : cases) {
    // Each case restarts the window and renews the prompts, so a password set in one case does not
    // reach the next.
    Restart();
    prompts = FakePasswordPrompts();
    OpenDemo();
    if (c.protectedSetup) {
      ASSERT_TRUE(SetPassword("studio"));
    }
    dialogs.shown.clear();
    prompts.passwords = {c.typed};
    Main().ButtonSetupClick();
    EXPECT_EQ(FormQELSystemSetup->isVisible(), c.runs) << c.what;
    EXPECT_EQ(dialogs.Ids(), c.errorOfTheLoudKind) << c.what;
    EXPECT_EQ(prompts.captions.size(), c.protectedSetup ? 1u : 0u) << c.what;
    if (c.protectedSetup) {
      EXPECT_EQ(prompts.captions.back(), QStringLiteral("System Setup Password")) << c.what;
    }

    // The silent kind: the startup level asks its question only behind the gate.
    FormQELSystemSetup->hide();
    ShowMain();
    dialogs.shown.clear();
    prompts.passwords = {c.typed};
    // The startup-level command raises its question (4102) only when the gate lets it run, and
    // never shows the error message of the System Setup button.
    Main().SetStartupVolume();
    EXPECT_EQ(dialogs.Ids(), c.runs ? std::vector<int32_t>{4102} : std::vector<int32_t>{}) << c.what;
  }
}

}  // namespace
