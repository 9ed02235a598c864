// What a person sees of the compact fader, the level display, the About box,
// the knob settings window and the note of a manual being opened on the demo
// setup, in the program's skin. The
// grabs go to the screenshots folder of the build.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/about_window.h"
#include "shell/level_window.h"
#include "shell/manual_opener.h"
#include "shell/powermate_config_window.h"
#include "shell/volume_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/wait.h"
#include "tests/shell/look_checks.h"
#include "tests/shell/main_window_access.h"

namespace {

class SmallWindowsLook : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    UseSkin(App());
    OpenInDemo(Fixture("demo.qel"));
    MainControls(Main()).Slider_Volume->setValue(-100);
  }
  void TearDown() override {
    DropSkin(App());
    MainWindowTest::TearDown();
  }
};

TEST_F(SmallWindowsLook, CompactFader) {
  Main().ButtonFaderClick();
  GrabScreenshot(*FormQELVolume, "compact_fader.png");
  ExpectTextsFitWidths(*FormQELVolume);
  EXPECT_EQ(FormQELVolume->Edit_Volume->text(), Main().LevelText());
}

TEST_F(SmallWindowsLook, LevelDisplayPlainAndMuted) {
  MainControls(Main()).Slider_Volume->setValue(-50);
  MainControls(Main()).bsSkinCheckRadioBox1->click();
  GrabScreenshot(*FormLevel, "level_display.png");
  ExpectTextsFitWidths(*FormLevel);
  MainControls(Main()).ButtonMute->setChecked(true);
  Main().Button_Mute_Click();
  GrabScreenshot(*FormLevel, "level_display_muted.png");
}

TEST_F(SmallWindowsLook, About) {
  TFormQELAbout about(&Main());
  about.show();
  GrabScreenshot(about, "about.png");
  ExpectTextsFitWidths(about);
}

TEST_F(SmallWindowsLook, KnobSettings) {
  TFormPowermateConfig knob(&Main());
  knob.show();
  GrabScreenshot(knob, "knob_settings.png");
  ExpectTextsFitWidths(knob);
}

// An opener that takes its time: the note stands over the main window.
TEST_F(SmallWindowsLook, ManualOpeningNote) {
  Main().show();
  QPointer<QProcess> opener = StartWatchedOpener(QStringLiteral("/bin/sleep"), QStringLiteral("600"));
  ASSERT_FALSE(opener.isNull());
  QLabel* note = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("ManualOpeningNote")) note = qobject_cast<QLabel*>(w);
  }
  ASSERT_NE(note, nullptr);
  GrabScreenshot(*note, "manual_opening_note.png");
  EXPECT_GE(note->width(), note->sizeHint().width());
  opener->kill();
  ASSERT_TRUE(RunEventsUntil([note = QPointer<QLabel>(note)] { return !note || !note->isVisible(); }));
}

}  // namespace
