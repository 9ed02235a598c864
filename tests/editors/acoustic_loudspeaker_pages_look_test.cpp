// What a person sees of the placement, lowest-level and level pages in the
// program's skin, on the acoustic network online. The grabs go to the
// build's screenshots folder.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "editors/acoustic_level_page.h"
#include "editors/acoustic_lowest_page.h"
#include "editors/acoustic_placement_page.h"
#include "editors/slider_marks.h"
#include "engine/id_tone.h"
#include "engine/setup_model.h"
#include "tests/editors/acoustic_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/wizard_cabling_support.h"
#include "tests/support/tab_order.h"

namespace {

// Gathers the text of every label and button that would be visible when the page is shown; tests
// look for a text without knowing which widget carries it.
QStringList VisibleTexts(const QWidget& page) {
  QStringList texts;
  for (const QLabel* label : page.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&page)) texts << label->text();
  }
  for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
    if (button->isVisibleTo(&page)) texts << button->text();
  }
  return texts;
}

// A wrapped tip is as tall as its text needs at its width: no line is cut off.
void ExpectTipsWhole(const QWidget& page) {
  // Only labels named "WizardTip" are checked, and hidden ones are skipped. heightForWidth gives
  // the height the wrapped text needs at the current width, and a failure reports the first 40
  // characters to identify the tip.
  for (const QLabel* tip : page.findChildren<QLabel*>(QStringLiteral("WizardTip"))) {
    if (!tip->isVisibleTo(&page)) continue;
    EXPECT_GE(tip->height(), tip->heightForWidth(tip->width())) << tip->text().left(40).toStdString();
  }
}

// Look-test fixture with helpers that move the wizard from its start to the lowest-level page.
class AcousticLoudspeakerLookTest : public AcousticPagesLookTest {
 protected:
  // Each race-timer tick moves the ID tone along; the cap of 10 ticks keeps the loop finite if the
  // tone never stops.
  void EndIdTone() {
    for (int i = 0; i < 10 && IsIdToneOn(); ++i) Main().Timer_RaceTimer();
  }
  // Next at each loudspeaker's placement page until another page is current; the ID tone is ended
  // first, and the closed page is deleted so PageOf sees the new one. The cap of 5 is above the
  // three loudspeakers online.
  void ToLowest() {
    Main().ShowAcousticWizardPage(AcousticWizardStep::Start);
    for (int i = 0; i < 5 && IsCurrentPage(Main(), PageClass::AcuPlacement); ++i) {
      EndIdTone();
      PageOf<TFormAcuPlacement>(PageClass::AcuPlacement)->ButtonNext->click();
      DeleteClosedWindows();
    }
  }
};

// Selects Left first, so the page's group box shows Left.
TEST_F(AcousticLoudspeakerLookTest, Placement) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  FindNodeByKey(kAcuLeftKey);
  Main().ShowAcousticWizardPage(AcousticWizardStep::Start);
  auto* page = PageOf<TFormAcuPlacement>(PageClass::AcuPlacement);
  ASSERT_NE(page, nullptr);
  // Index 1 of the location list shows "Wall", and the distance "2" is reformatted to "2.00" in
  // the default metre unit.
  Choose(page->ComboBoxLocation, 1);
  page->CheckBoxDesktop->click();
  Type(page->Edit_Distance, "2");
  GrabScreenshot(*page, "acoustic_placement.png");
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Loudspeaker Placement and Distance"));
  EXPECT_EQ(page->GroupBoxNode->title(), QStringLiteral("Left, Mirel, %1").arg(kAcuLeftKey));
  EXPECT_EQ(page->ComboBoxLocation->currentText(), QStringLiteral("Wall"));
  EXPECT_TRUE(page->CheckBoxDesktop->isChecked());
  EXPECT_EQ(page->Edit_Distance->text(), QStringLiteral("2.00"));
  EXPECT_EQ(page->ComboBoxUnit->currentText(), QStringLiteral("meter"));
  EXPECT_FALSE(page->PanelScreen->isVisible());
  // Back is disabled on the first loudspeaker; the screen panel stays hidden.
  EXPECT_FALSE(page->ButtonBack->isEnabled());
  const QStringList texts = VisibleTexts(*page);
  for (const char* text : {"Placement of the Loudspeaker:", "Distance of the Loudspeaker:", "Desktop Compensation",
                           "Select loudspeaker placement.", "Enter the loudspeaker's distance from the listening position.",
                           "Cancel", "< Back", "Next >", "ID Tone"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  }
  // The tip's welcome text and the break before "The Light on one" are checked by substring, so
  // the rest of its wording is free.
  EXPECT_TRUE(page->Tip->text().startsWith(QStringLiteral("Welcome to the Acoustical Setup Wizard.")));
  EXPECT_TRUE(page->Tip->text().contains(QStringLiteral("adjusted.\n\nThe Light on one")));
  ExpectChildrenInsideParents(*page);
  ExpectTipsWhole(*page);
}

// All three loudspeakers are listed, with the reference node Right preselected and the test signal
// off.
TEST_F(AcousticLoudspeakerLookTest, Lowest) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  ToLowest();
  auto* page = PageOf<TFormAcuLowest>(PageClass::AcuLowest);
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "acoustic_lowest.png");
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Lowest Level"));
  EXPECT_EQ(page->ListBoxLoudspeakers->count(), 3);
  EXPECT_EQ(page->ListBoxLoudspeakers->currentItem()->text(), QStringLiteral("Right, Mirel, %1").arg(kAcuRightKey));
  EXPECT_EQ(page->TestSignal->text(), QStringLiteral("OFF"));
  EXPECT_EQ(page->GroupBoxLoudspeakers->title(), QStringLiteral("Loudspeakers"));
  EXPECT_EQ(page->GroupBoxSignal->title(), QStringLiteral("Test Signal State"));
  // Every row is seen whole, without scrolling.
  const QRect last = page->ListBoxLoudspeakers->visualItemRect(page->ListBoxLoudspeakers->item(2));
  EXPECT_TRUE(page->ListBoxLoudspeakers->viewport()->rect().contains(last));
  ExpectChildrenInsideParents(*page);
  ExpectTipsWhole(*page);
}

// The test signal is switched on before Next, so the level page opens with it running; Right is
// the reference and Left the first node calibrated.
TEST_F(AcousticLoudspeakerLookTest, Level) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  ToLowest();
  auto* lowest = PageOf<TFormAcuLowest>(PageClass::AcuLowest);
  ASSERT_NE(lowest, nullptr);
  lowest->TestSignal->click();
  lowest->ButtonNext->click();
  DeleteClosedWindows();
  auto* page = PageOf<TFormAcuLevel>(PageClass::AcuLevel);
  ASSERT_NE(page, nullptr);
  Type(page->Edit_Level, "3.5");
  GrabScreenshot(*page, "acoustic_level.png");
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Level Calibration"));
  EXPECT_EQ(page->RadioReference->text(), QStringLiteral("Right, Mirel, %1").arg(kAcuRightKey));
  EXPECT_EQ(page->RadioCalibrating->text(), QStringLiteral("Left, Mirel, %1").arg(kAcuLeftKey));
  // The field takes "3.5" and shows "-3.5": the level is entered as a positive number and
  // displayed as an attenuation.
  EXPECT_EQ(page->Edit_Level->text(), QStringLiteral("-3.5"));
  EXPECT_EQ(page->ButtonON->text(), QStringLiteral("ON"));
  EXPECT_EQ(page->GroupBoxReference->title(), QStringLiteral("Reference Loudspeaker"));
  EXPECT_EQ(page->GroupBoxCalibrating->title(), QStringLiteral("Calibrating Loudspeaker"));
  // The scale's marks stand under the handle's centre at their values: the
  // ends near the slider's ends, the middle halfway.
  const int left = page->ScaleSensitivity->MarkCentreX(-300);
  const int middle = page->ScaleSensitivity->MarkCentreX(-150);
  const int right = page->ScaleSensitivity->MarkCentreX(0);
  EXPECT_LT(left, middle);
  EXPECT_LT(middle, right);
  EXPECT_GE(left, 0);
  EXPECT_LE(right, page->ScaleSensitivity->width());
  EXPECT_NEAR(middle, (left + right) / 2, 2);
  EXPECT_GT(right - left, page->ScaleSensitivity->width() * 3 / 4);
  ExpectChildrenInsideParents(*page);
  ExpectTipsWhole(*page);
}

// Every control Tab stops at on the placement, lowest-level and level pages
// looks different while it has the focus: the list and the radio buttons too.
TEST_F(AcousticLoudspeakerLookTest, EveryControlShowsItsFocus) {
  // Each page's Tab stops are checked after the page is active and flagged as having had a
  // keyboard focus change; a failure names the control by object name or, if it has none, by
  // class.
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  FindNodeByKey(kAcuLeftKey);
  const auto expectMarks = [](QWidget& page) {
    page.activateWindow();
    // Waits up to 20 seconds for the window system to activate the page; focus is drawn only in an
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page, 20000));
    page.setAttribute(Qt::WA_KeyboardFocusChange);  // as a Tab press leaves it: the focus was moved by the keyboard
    const std::vector<QWidget*> stops = TabStops(page);
    ASSERT_FALSE(stops.empty());
    for (QWidget* control : stops) {
      EXPECT_TRUE(ShowsTheFocus(*control))
          << (control->objectName().isEmpty() ? control->metaObject()->className()
                                              : control->objectName().toStdString());
    }
  };
  Main().ShowAcousticWizardPage(AcousticWizardStep::Start);
  auto* placement = PageOf<TFormAcuPlacement>(PageClass::AcuPlacement);
  ASSERT_NE(placement, nullptr);
  {
    SCOPED_TRACE("placement");
    expectMarks(*placement);
  }
  // The placement page is closed and deleted before ToLowest shows the wizard's start again.
  placement->close();
  DeleteClosedWindows();
  ToLowest();
  auto* lowest = PageOf<TFormAcuLowest>(PageClass::AcuLowest);
  ASSERT_NE(lowest, nullptr);
  {
    SCOPED_TRACE("lowest");
    expectMarks(*lowest);
  }
  // The level page is reached by Next on the lowest page; the test signal stays off here.
  lowest->ButtonNext->click();
  DeleteClosedWindows();
  auto* level = PageOf<TFormAcuLevel>(PageClass::AcuLevel);
  ASSERT_NE(level, nullptr);
  // Without braces this trace stays in scope to the end of the test.
  SCOPED_TRACE("level");
  expectMarks(*level);
}

}  // namespace
