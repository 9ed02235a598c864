// What a person sees of the reference level dialog in the program's skin:
// its texts, the warning, the switch at "Off", the stored 85.0 and the check
// box. The grab goes to the screenshots folder of the build.

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/spl_calibration.h"
#include "shell/program_entry.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/look_checks.h"

namespace {

class SplCalibrationLookTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    UseSkin(App());
  }
  void TearDown() override {
    PlaceholderPage::Register(PageClass::QELSPLCalibration);
    DropSkin(App());
    MainWindowTest::TearDown();
  }

};

TEST_F(SplCalibrationLookTest, TheDialogAsOpenedFromTheMenu) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  RegisterSplCalibrationPage(Main());
  float level = 85.0f;
  uint8_t flag = 1;
  GetOrSetReferenceLevel(true, level, flag);
  Main().ShowSetupEditorPage(SetupEditorStep::ReferenceLevel);
  auto* d = qobject_cast<TFormQELSPLCalibration*>(PageVariable(PageClass::QELSPLCalibration).data());
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(d->EditLevel->text(), QStringLiteral("85.0"));
  EXPECT_EQ(d->ButtonSwitch->text(), QStringLiteral("Off"));
  EXPECT_FALSE(d->CheckBoxDisable->isChecked());
  EXPECT_EQ(d->CheckBoxDisable->text(), QStringLiteral("Enable Reference Level"));
  EXPECT_TRUE(d->LabelWarning->isVisible());
  ExpectInsideParentsAndTextsWhole(*d);

  SaveScreenshot(d->grab(), "reference_level.png");
}

}  // namespace
