// What a person sees of the compact fader, the level display, the About box,
// the knob settings window and the note of a manual being opened on the demo
// setup, in the program's skin. The
// grabs go to the screenshots folder of the build.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/about_window.h"
#include "shell/level_window.h"
#include "shell/manual_opener.h"
#include "shell/powermate_config_window.h"
#include "shell/volume_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/wait.h"

namespace {

class SmallWindowsLook : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    App().setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ApplySkin(App());
    OpenInDemo(Fixture("demo.qel"));
    Main().Slider_Volume->setValue(-100);
  }
  void TearDown() override {
    App().setStyleSheet(QString());
    MainWindowTest::TearDown();
  }
  void Grab(QWidget& w, const std::string& name) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const std::filesystem::path folder = QEL_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(w.grab().save(QString::fromStdString((folder / name).string())));
  }
  // Every child label and button shows its whole text.
  void ExpectNothingClipped(QWidget& w) {
    for (QLabel* l : w.findChildren<QLabel*>()) {
      if (l->isVisible() && !l->wordWrap()) {
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
      }
    }
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
      if (b->isVisible()) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
      }
    }
  }
};

TEST_F(SmallWindowsLook, CompactFader) {
  Main().ButtonFaderClick();
  Grab(*FormQELVolume, "compact_fader.png");
  ExpectNothingClipped(*FormQELVolume);
  EXPECT_EQ(FormQELVolume->Edit_Volume->text(), Main().Edit_Volume->text());
}

TEST_F(SmallWindowsLook, LevelDisplayPlainAndMuted) {
  Main().Slider_Volume->setValue(-50);
  Main().bsSkinCheckRadioBox1->click();
  Grab(*FormLevel, "level_display.png");
  ExpectNothingClipped(*FormLevel);
  Main().ButtonMute->setChecked(true);
  Main().Button_Mute_Click();
  Grab(*FormLevel, "level_display_muted.png");
}

TEST_F(SmallWindowsLook, About) {
  TFormQELAbout about(&Main());
  about.show();
  Grab(about, "about.png");
  ExpectNothingClipped(about);
}

TEST_F(SmallWindowsLook, KnobSettings) {
  TFormPowermateConfig knob(&Main());
  knob.show();
  Grab(knob, "knob_settings.png");
  ExpectNothingClipped(knob);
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
  Grab(*note, "manual_opening_note.png");
  EXPECT_GE(note->width(), note->sizeHint().width());
  opener->kill();
  ASSERT_TRUE(RunEventsUntil([note = QPointer<QLabel>(note)] { return !note || !note->isVisible(); }));
}

}  // namespace
