// The manual acoustic wizard from the choice of the method to the written
// setup, every page real, the pages handing over only through the routers:
// over the simulated network and in demo mode.

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "editors/acoustic_crossover_page.h"
#include "editors/acoustic_level_page.h"
#include "editors/acoustic_lowest_page.h"
#include "editors/acoustic_method_page.h"
#include "editors/acoustic_phase_page.h"
#include "editors/acoustic_placement_page.h"
#include "editors/acoustic_summary_page.h"
#include "editors/slider_marks.h"
#include "engine/acoustic_wizard.h"
#include "engine/id_tone.h"
#include "engine/models.h"
#include "engine/units.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "tests/editors/acoustic_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

using Answer = MessageDialogs::Answer;

// The parameter picks the network: true runs each road over the simulated network and false in
// demo mode. The instantiation at the end names the two runs.
class AcousticRoadTest : public AcousticPagesTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Online() const { return GetParam(); }
  void Open() {
    if (Online()) {
      OpenAcousticOnline();
    } else {
      OpenAcousticInDemo();
    }
  }
  // Ticks until the node's identification tone is over (about three).
  void ToneEnds() {
    // At most 10 ticks are made. Next on these pages does nothing while the tone plays, so every
    // Next below waits for it.
    for (int i = 0; i < 10 && IsIdToneOn(); ++i) Main().Timer_RaceTimer();
    ASSERT_FALSE(IsIdToneOn());
  }
  template <class Page>
  Page* Current(PageClass page) {
    DeleteClosedWindows();
    return IsCurrentPage(Main(), page) ? PageOf<Page>(page) : nullptr;
  }
  // Searches the two-way records and then the three-way ones. Returns null when the key is in
  // neither, and the callers check for that.
  static LoudspeakerRecord* Loudspeaker(int32_t key) {
    for (auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
      for (LoudspeakerRecord& r : *records) {
        if (r.key == key) return &r;
      }
    }
    return nullptr;
  }
  static SubwooferRecord* Subwoofer(int32_t key) {
    for (SubwooferRecord& r : EngineState().subwoofers) {
      if (r.key == key) return &r;
    }
    return nullptr;
  }
};

TEST_P(AcousticRoadTest, ManualRoadFromTheMethodToTheWrittenSetup) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  const std::string path = GetSetupFilePath();
  // Read before the wizard starts, so the file can be shown untouched until Finish.
  const std::string before = ReadBytes(path);

  Main().ShowSetupWizardPage(SetupWizardStep::AcousticMethod);
  auto* method = Current<TFormWizardToAcoustic>(PageClass::WizardToAcoustic);
  ASSERT_NE(method, nullptr);
  method->RadioBoxManual->click();
  method->ButtonYes->click();

  // Placement, loudspeaker by loudspeaker in ascending address: the second one
  // stands on the wall with Desktop Compensation, 3.5 m away.
  for (int i = 0; i < 3; ++i) {
    auto* placement = Current<TFormAcuPlacement>(PageClass::AcuPlacement);
    ASSERT_NE(placement, nullptr) << "loudspeaker " << i;
    // Back is disabled only at the first loudspeaker.
    EXPECT_EQ(placement->ButtonBack->isEnabled(), i > 0);
    if (i == 1) {
      // List index 1 must give kLocationWall, which the record read back from the file is checked
      // for.
      Choose(placement->ComboBoxLocation, 1);
      // The box is clicked only when unchecked, because a click on a preset box would clear it.
      if (!placement->CheckBoxDesktop->isChecked()) placement->CheckBoxDesktop->click();
      Type(placement->Edit_Distance, "3.5");
    }
    ToneEnds();
    placement->ButtonNext->click();
  }

  // The lowest loudspeaker: the setup's reference is preselected.
  auto* lowest = Current<TFormAcuLowest>(PageClass::AcuLowest);
  ASSERT_NE(lowest, nullptr);
  lowest->TestSignal->click();
  EXPECT_TRUE(lowest->TestSignal->isChecked());
  lowest->ButtonNext->click();

  // Levels of the two others, the signal still on; the first one 3.5 dB down.
  for (int i = 0; i < 2; ++i) {
    // These are the two level pages for the loudspeakers other than the lowest one. The 3.5 typed
    // on the first is stored as -3.5 for the left loudspeaker.
    auto* level = Current<TFormAcuLevel>(PageClass::AcuLevel);
    ASSERT_NE(level, nullptr) << "loudspeaker " << i;
    EXPECT_TRUE(level->ButtonON->isChecked()) << "the signal carried over from the lowest page";
    if (i == 0) Type(level->Edit_Level, "3.5");
    level->ButtonNext->click();
  }

  // Both subwoofers' crossovers, then their phase.
  for (int i = 0; i < 2; ++i) {
    auto* crossover = Current<TFormAcuXO>(PageClass::AcuXO);
    ASSERT_NE(crossover, nullptr) << "subwoofer " << i;
    ToneEnds();
    crossover->ButtonNext->click();
  }
  for (int i = 0; i < 2; ++i) {
    auto* phase = Current<TFormAcuPhase>(PageClass::AcuPhase);
    ASSERT_NE(phase, nullptr) << "subwoofer " << i;
    ToneEnds();
    if (i == 0) phase->ButtonInvert->click();  // 0 -> -180 degrees
    phase->ButtonNext->click();
  }

  auto* summary = Current<TFormAcuResult>(PageClass::AcuResult);
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(ReadBytes(path), before) << "nothing is written before Finish";
  // The answer is queued before the click, because Finish asks its question through the fake
  // dialogs.
  dialogs.answers.push_back(Answer::Yes);
  summary->ButtonFinish->click();
  DeleteClosedWindows();
  EXPECT_EQ(PageVariable(PageClass::AcuResult), nullptr);
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_TRUE(Main().isVisible());

  // The file holds what the pages set.
  const std::string written = ReadBytes(path);
  // The engine is reset before loading, so the checks below read only what came from the file.
  ResetEngineState();
  ASSERT_EQ(LoadSetupImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(written.data()), written.size()),
                           false),
            SetupLoadError::None);
  const LoudspeakerRecord* right = Loudspeaker(kAcuRightKey);
  const LoudspeakerRecord* left = Loudspeaker(kAcuLeftKey);
  const SubwooferRecord* sub = Subwoofer(kAcuSubKey);
  ASSERT_TRUE(right && left && sub);
  EXPECT_EQ(right->placementFlags, kLocationWall | kDesktopCompensation);
  // The stored distance is the typed 3.5 m plus the model's delay distance, so it must lie in
  // [3.5, 4.5).
  EXPECT_GE(right->distanceM, 3.5f) << "3.5 m plus the model's own delay distance";
  EXPECT_LT(right->distanceM, 4.5f);
  EXPECT_FLOAT_EQ(left->level, -3.5f);
  EXPECT_EQ(sub->phaseDeg, -180);
}

// Enter in a value field of any of the wizard's pages ends the entry there:
// the value is taken (a bad one put back), shown whole and selected, and the
// page, its node and the keyboard stay; only Next moves on.
TEST_P(AcousticRoadTest, EnterInAValueFieldStaysOnThePageAndItsNode) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  // Activates the page first, because key events need an active window. It then types, presses
  // Return and checks five things: the page is still shown, the selected node is unchanged, and
  // the field shows the expected text, wholly selected and still focused.
  const auto enterStays = [](QWidget* page, QLineEdit* field, const char* typed, const QString& shown) {
    SCOPED_TRACE(page->objectName().toStdString() + " " + typed);
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page));
    const int32_t node = GetSelectedNode();
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, QString::fromLatin1(typed));
    QTest::keyClick(field, Qt::Key_Return);
    DeleteClosedWindows();
    ASSERT_TRUE(page->isVisible()) << "the page moved on";
    EXPECT_EQ(GetSelectedNode(), node);
    EXPECT_EQ(field->text(), shown);
    EXPECT_EQ(field->selectedText(), shown);
    EXPECT_EQ(QApplication::focusWidget(), field);
  };

  Main().ShowSetupWizardPage(SetupWizardStep::AcousticMethod);
  auto* method = Current<TFormWizardToAcoustic>(PageClass::WizardToAcoustic);
  ASSERT_NE(method, nullptr);
  method->RadioBoxManual->click();
  method->ButtonYes->click();
  auto* placement = Current<TFormAcuPlacement>(PageClass::AcuPlacement);
  ASSERT_NE(placement, nullptr);
  ToneEnds();
  // The model's delay times the speed of sound. The record keeps the typed distance plus this
  // value.
  const double delayDistance = GetModelDelay(static_cast<uint8_t>(GetSelectedNode())) * kSpeedOfSound;
  // A comma is taken as the decimal point. "2,5" is stored as 2.5 and shown with two decimals.
  enterStays(placement, placement->Edit_Distance, "2,5", QStringLiteral("2.50"));
  EXPECT_NEAR(Loudspeaker(kAcuLeftKey)->distanceM, 2.5 + delayDistance, 1e-4);
  // Text that is not a number puts the last good value back.
  enterStays(placement, placement->Edit_Distance, "abc", QStringLiteral("2.50"));
  // Return left the walk at the first loudspeaker, so three Nexts are needed to pass all three.
  for (int i = 0; i < 3; ++i) {
    ToneEnds();
    Current<TFormAcuPlacement>(PageClass::AcuPlacement)->ButtonNext->click();
  }
  Current<TFormAcuLowest>(PageClass::AcuLowest)->ButtonNext->click();

  auto* level = Current<TFormAcuLevel>(PageClass::AcuLevel);
  ASSERT_NE(level, nullptr);
  // The typed 3.5 is shown as -3.5 and moves the slider to -35, since the slider works in tenths
  // of a dB.
  enterStays(level, level->Edit_Level, "3.5", QStringLiteral("-3.5"));
  enterStays(level, level->Edit_Level, "x", QStringLiteral("-3.5"));
  EXPECT_EQ(level->TrackBar_Sensitivity->value(), -35);
  for (int i = 0; i < 2; ++i) Current<TFormAcuLevel>(PageClass::AcuLevel)->ButtonNext->click();
  for (int i = 0; i < 2; ++i) {
    ToneEnds();
    Current<TFormAcuXO>(PageClass::AcuXO)->ButtonNext->click();
  }

  auto* phase = Current<TFormAcuPhase>(PageClass::AcuPhase);
  ASSERT_NE(phase, nullptr);
  ToneEnds();
  // "--" is rejected like "abc", and 4.00 stays.
  enterStays(phase, phase->Edit_Distance, "4", QStringLiteral("4.00"));
  enterStays(phase, phase->Edit_Distance, "--", QStringLiteral("4.00"));
}

// Names the two runs Online and Demo instead of their parameter index.
INSTANTIATE_TEST_SUITE_P(OnlineAndDemo, AcousticRoadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Online" : "Demo"; });

}  // namespace
