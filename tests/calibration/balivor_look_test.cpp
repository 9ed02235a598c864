// The calibration window in the program's skin: on opening, after a pass,
// and with MultiPoint's positions.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "tests/calibration/balivor_fixture.h"

namespace {

TEST_F(BalivorLookTest, OnOpeningAfterAPassAndWithThePositions) {
  PlaceInputCalibration();
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  pulseAt = [](uint32_t, bool) { return 0.8; };
  TFormBalivor& w = *Window();
  Grab(w, "balivor_opening.png");
  ExpectNothingClipped(w);
  EXPECT_FALSE(w.ButtonPrimary->isEnabled());
  EnterSerial("0");
  ASSERT_TRUE(RunPass());
  EXPECT_FALSE(w.Label_P->isHidden());
  Grab(w, "balivor_after_pass.png");
  ExpectNothingClipped(w);
  w.CheckBoxMulti->click();
  ASSERT_TRUE(RunPass());
  w.ButtonS[1]->click();
  ASSERT_TRUE(RunUntil([this] { return PassDone(); }));
  EXPECT_FALSE(w.Label_D[1]->isHidden());
  Grab(w, "balivor_multipoint.png");
  ExpectNothingClipped(w);
}

}  // namespace
