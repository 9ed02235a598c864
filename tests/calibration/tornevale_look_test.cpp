// What a person sees of the phase alignment dialog in the program's skin:
// two subwoofer rows as the dialog opens, and after a run. The grabs go to
// the screenshots folder of the build.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "tests/calibration/tornevale_fixture.h"

namespace {

TEST_F(TornevaleLookTest, TwoSubwoofersOnOpeningAndAfterARun) {
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  TQELTornevale& d = *dialog;
  EXPECT_FALSE(d.ButtonCalibrate->isEnabled());
  EXPECT_EQ(d.ComboBox_C[1]->currentText(), "-None-");
  GrabScreenshot(d, "tornevale_opening.png");
  ExpectChildrenInsideParents(d);
  // Every row's whole text is in view.
  for (int k : {0, 1}) EXPECT_GE(d.Edit_S[k]->width(), d.Edit_S[k]->fontMetrics().horizontalAdvance(d.Edit_S[k]->text()));

  ChooseFirstEntries();
  sweepDb = [](int row, int step) -> std::optional<float> { return step == (row == 1 ? -5 : 6) ? -48.0f : -30.0f; };
  RunCalibration();
  EXPECT_EQ(d.Phase[0]->text(), "105");
  EXPECT_EQ(d.Phase[1]->text(), "-90");
  EXPECT_TRUE(d.Finish->isEnabled());
  GrabScreenshot(d, "tornevale_after_run.png");
  ExpectChildrenInsideParents(d);
}

}  // namespace
