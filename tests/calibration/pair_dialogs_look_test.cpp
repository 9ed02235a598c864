// What a person sees of the pair dialogs in the program's skin: the pair
// dialog with two pairs, the cancellation dialog as it opens. The grabs go
// to the screenshots folder of the build.

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/auto_cancel_mode.h"
#include "calibration/stereo_eq.h"
#include "shell/program_entry.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/look_checks.h"

namespace {

// Places four two-way nodes and two subwoofers, then runs the start until it says to continue. It
// saves the setup it found and opens it, so the dialogs list real nodes. The skin is applied
// before the windows and dropped in TearDown.
class PairDialogsLookTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    UseSkin(App());
    for (uint32_t k = 0; k < 4; ++k) network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 200301 + k});
    for (uint32_t k = 0; k < 2; ++k) network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 300401 + k});
    CreateWindows();
    BeginStart();
    TickStart(5);
    ASSERT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
    const std::string path = SetupFiles() + "/network.qel";
    ASSERT_TRUE(SaveSetupFile(path));
    Main().ShowSetupWizardPage(SetupWizardStep::Main);
    Main().OpenSetupFileByName(path);
  }
  void TearDown() override {
    DropSkin(App());
    MainWindowTest::TearDown();
  }

  // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
  // dialog's handlers as a user choice would.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }

  PairChoices choices;
};

TEST_F(PairDialogsLookTest, ThePairDialogWithTwoPairs) {
  TFormStereoEq d(choices, folder.Path(), 4, 0);
  d.show();
  // Rows are chosen by index, and row 0 is the "Select" row, so this pairs rows 1 with 2 and 3
  // with 4.
  for (auto [a, b] : {std::pair{1, 2}, std::pair{3, 4}}) {
    Choose(d.ComboBoxLS1, a);
    Choose(d.ComboBoxLS2, b);
    d.AddPair->click();
  }
  ASSERT_EQ(d.ListPairs->count(), 2);
  EXPECT_TRUE(d.ListPairs->item(0)->text().contains(QStringLiteral(" + ")));
  // The grab is taken before the layout check, so a screenshot exists even when that check fails.
  GrabScreenshot(d, "pair_dialog.png");
  ExpectInsideParentsAndTextsWhole(d);
}

TEST_F(PairDialogsLookTest, TheCancellationDialogAsItOpens) {
  TAutoCancelMode d(choices, folder.Path(), 4);
  d.show();
  EXPECT_EQ(d.ComboBoxUnit->currentText(), QStringLiteral("meters"));
  EXPECT_EQ(d.EditDistance->text(), QStringLiteral("0.00"));
  GrabScreenshot(d, "cancellation_dialog.png");
  ExpectInsideParentsAndTextsWhole(d);
}

}  // namespace
