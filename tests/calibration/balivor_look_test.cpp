// The calibration window in the program's skin: on opening, after a pass,
// and with MultiPoint's positions.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

#include "calibration/tool_runner.h"
#include "engine/strings.h"

#include "tests/calibration/balivor_fixture.h"

namespace {

TEST_F(BalivorLookTest, OnOpeningAfterAPassAndWithThePositions) {
  PlaceInputCalibration();
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  // A constant 0.8 keeps every recording in range, so each pass ends without a box.
  pulseAt = [](uint32_t, bool) { return 0.8; };
  TFormBalivor& w = *Window();
  GrabScreenshot(w, "balivor_opening.png");
  ExpectChildrenInsideParents(w);
  // P stays disabled until a serial is entered.
  EXPECT_FALSE(w.ButtonPrimary->isEnabled());
  EnterSerial("0");
  ASSERT_TRUE(RunPass());
  EXPECT_FALSE(w.Label_P->isHidden());
  GrabScreenshot(w, "balivor_after_pass.png");
  ExpectChildrenInsideParents(w);
  // With MultiPoint on, a primary pass is run first, then position S2; Label_D[1] marks that
  // position as measured.
  w.CheckBoxMulti->click();
  ASSERT_TRUE(RunPass());
  w.ButtonS[1]->click();
  ASSERT_TRUE(RunUntil([this] { return PassDone(); }));
  EXPECT_FALSE(w.Label_D[1]->isHidden());
  GrabScreenshot(w, "balivor_multipoint.png");
  ExpectChildrenInsideParents(w);
}

// After Calculate: the pair tool's row while it runs, then the results.
TEST_F(BalivorLookTest, WhileThePairToolRunsAndAfterTheRun) {
  PlaceInputCalibration();
  // Runs before the window opens, so the digital cabling and the grid image are in place when it
  // shows.
  beforeOpen = [this] {
    EngineState().header.digitalAudio = 1;
    // The grid the program ships, under the graph.
    std::filesystem::copy_file(std::filesystem::path(QEL_SHIPPED_IMAGES) / "logx.bmp",
                               Measurement().parent_path() / "Images" / "logx.bmp",
                               std::filesystem::copy_options::overwrite_existing);
  };
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  pulseAt = [](uint32_t, bool) { return 0.8; };
  TFormBalivor& w = *Window();
  EnterSerial("0");
  ASSERT_TRUE(RunPass());
  const std::filesystem::path go = Measurement() / "go";
  PlaceScriptTool(MeasurementTool::Optimiser, ": > done.txt");
  // The pair script polls for the go file, holding its tool in Running long enough for the
  // screenshot; writing go releases it.
  PlaceScriptTool(MeasurementTool::Pairs, "while [ ! -e go ]; do sleep 0.02; done\n: > done.txt");
  w.ButtonCalculate->click();
  // The pairs as the pair dialog leaves them.
  w.Pairs().StereoEqRequested = true;
  w.Pairs().StereoPairCount = 1;
  ASSERT_TRUE(RunUntil(
      [&w] { return w.ToolRuns().StereoRunning() && w.ToolRuns().Runner().State() == ToolState::Running; }));
  ASSERT_GT(w.bsSkinListBox1->count(), 0);
  EXPECT_EQ(w.bsSkinListBox1->currentItem()->text(), QStringLiteral("Symmetrical Placement EQ's"));
  GrabScreenshot(w, "balivor_pair_tool.png");
  ExpectChildrenInsideParents(w);
  WriteFile(go.string(), "");
  ASSERT_TRUE(RunUntil([&w] { return w.Finish->isEnabled(); }));
  // When the run ends, string 908 is the memo's last line.
  EXPECT_EQ(w.Memo->toPlainText().split('\n').back(), QString::fromStdString(LoadStr(908)));
  EXPECT_TRUE(w.Panel2->isVisible());
  EXPECT_TRUE(w.Tornevale->isEnabled());
  EXPECT_TRUE(w.Finish->isEnabled());
  EXPECT_FALSE(w.ButtonCalculate->isEnabled());
  GrabScreenshot(w, "balivor_results.png");
  ExpectChildrenInsideParents(w);
}

}  // namespace
