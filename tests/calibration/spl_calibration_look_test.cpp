// What a person sees of the reference level dialog in the program's skin:
// its texts, the warning, the switch at "Off", the stored 85.0 and the check
// box. The grab goes to the screenshots folder of the build.

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/spl_calibration.h"
#include "shell/program_entry.h"
#include "tests/shell/main_window_fixture.h"

namespace {

class SplCalibrationLookTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    App().setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ApplySkin(App());
  }
  void TearDown() override {
    PlaceholderPage::Register(PageClass::QELSPLCalibration);
    App().setStyleSheet(QString());
    MainWindowTest::TearDown();
  }

  // Every child inside its parent, and every text within its control's width.
  static void ExpectNothingClipped(const QWidget& parent) {
    for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isHidden() || child->isWindow()) continue;
      EXPECT_TRUE(parent.rect().contains(child->geometry())) << child->objectName().toStdString();
      if (const auto* button = qobject_cast<const QAbstractButton*>(child); button && !button->text().isEmpty()) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
      }
      if (const auto* label = qobject_cast<const QLabel*>(child); label && label->wordWrap()) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->objectName().toStdString();
      }
      ExpectNothingClipped(*child);
    }
  }
};

TEST_F(SplCalibrationLookTest, TheDialogAsOpenedFromTheMenu) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  RegisterSplCalibrationPage(Main());
  float level = 85.0f;
  uint8_t flag = 1;
  GetOrSetReferenceLevel(true, level, flag);
  Main().ShowSetupEditorPage(16);
  auto* d = qobject_cast<TFormQELSPLCalibration*>(PageVariable(PageClass::QELSPLCalibration).data());
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(d->EditLevel->text(), QStringLiteral("85.0"));
  EXPECT_EQ(d->ButtonSwitch->text(), QStringLiteral("Off"));
  EXPECT_FALSE(d->CheckBoxDisable->isChecked());
  EXPECT_EQ(d->CheckBoxDisable->text(), QStringLiteral("Enable Reference Level"));
  EXPECT_TRUE(d->LabelWarning->isVisible());
  ExpectNothingClipped(*d);

  const std::filesystem::path folder = QEL_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(d->grab().save(QString::fromStdString((folder / "reference_level.png").string())));
}

}  // namespace
