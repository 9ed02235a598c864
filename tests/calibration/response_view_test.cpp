// The response view opened from the loudspeaker editor, offscreen: the
// curves' rows on the shipped grid, the scales, the choice of SinglePoint
// for one-position files, what a sensitivity change skips, a missing file,
// damaged files, a node the import could not take, and closing.

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <optional>

#include "shell/manual_opener.h"
#include "tests/calibration/response_view_fixture.h"
#include "tests/editors/editor_input.h"

namespace {

namespace rv = response_view_test;

TEST_F(ResponseViewTest, FlatFileWithFlatFiltersLiesOnTheZeroDbRow) {
  Start();
  rv::flatFilters = true;
  WriteFlat(kHapsuKey, 0.0);
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(editor->ResponseViewOpen, 1);
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Interactive Response Editor"));
  EXPECT_EQ(view->Picture().size(), QSize(600, 210));
  EXPECT_EQ(view->ZeroDbRow(), 87);
  // The editor's level (Hapsu's -10 dB) aside.
  view->SensitivityOffset = 0;
  view->RedrawResponseGraph(0);
  const QImage& picture = view->Picture();
  for (double hz : {50.0, 1000.0, 10000.0}) {
    const int x = ColumnOf(*view, hz);
    SCOPED_TRACE(hz);
    EXPECT_EQ(RowsOf(picture, x, kBlue), std::vector<int>{}) << "blue lies under green";
    const std::vector<int> green = RowsOf(picture, x, kGreen);
    ASSERT_FALSE(green.empty());
    EXPECT_GE(green.front(), 86);
    EXPECT_LE(green.back(), 88);
  }
  // Blue shows where green does not reach: right of the last band, below 20 kHz.
  bool blueOn87 = false;
  for (int x = 0; x < picture.width(); ++x) blueOn87 |= picture.pixel(x, 87) == kBlue;
  EXPECT_TRUE(blueOn87);
}

TEST_F(ResponseViewTest, FiveDbScaleDoublesTheDistanceFromZero) {
  Start();
  rv::flatFilters = true;
  WriteFlat(kHapsuKey, 10.0);
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  const int x = ColumnOf(*view, 1000.0);
  EXPECT_EQ(RowsOf(view->Picture(), x, kRed), std::vector<int>{57});
  EXPECT_EQ(view->Label[0]->text(), QStringLiteral("+30"));
  EXPECT_EQ(view->Label[7]->text(), QStringLiteral("-40"));
  view->RadioBox5dB->click();
  EXPECT_EQ(RowsOf(view->Picture(), x, kRed), std::vector<int>{27});
  EXPECT_EQ(view->Label[0]->text(), QStringLiteral("+15"));
  EXPECT_EQ(view->Label[7]->text(), QStringLiteral("-20"));
  EXPECT_EQ(rv::computeCalls, 1) << "a scale change keeps the filter response";
  view->RadioBox10dB->click();
  EXPECT_EQ(RowsOf(view->Picture(), x, kRed), std::vector<int>{57});
}

TEST_F(ResponseViewTest, LevelsBelowMinus200AreDrawnAtMinus200) {
  Start();
  rv::flatFilters = true;
  // The editor's level 200 dB above the imported one: -200 dB in the file comes out on the 0 dB row.
  WriteLevels(kHapsuKey, -200.0f, -200.0f);
  WriteFlat(kHapsuKey, -250.0);
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  view->SensitivityOffset = 0;
  view->RedrawResponseGraph(0);
  const std::vector<int> green = RowsOf(view->Picture(), ColumnOf(*view, 1000.0), kGreen);
  ASSERT_FALSE(green.empty());
  EXPECT_GE(green.front(), 86);
  EXPECT_LE(green.back(), 88);
}

// After the import each node's editor stands at the level the import gave
// it: the curves lie about the 0 dB row whatever that level, as the
// calibration window's result graph draws them, and green follows only the
// level's change since.
TEST_F(ResponseViewTest, CurvesStandAboutZeroDbAtTheImportedLevel) {
  Start();
  rv::flatFilters = true;
  struct Case {
    const char* what;
    int32_t key;
    float level;  // the record's, the editor's start
  } cases[] = {{"loudspeaker", kHapsuKey, -10.0f}, {"subwoofer", kSubKey, -5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The levels line as the import writes it: level and measured alike but for the normalising step.
    WriteLevels(c.key, c.level, c.level + 0.0001f);
    WriteFlat(c.key, 0.0);
    AcousticEditorWindow* opened = nullptr;
    QPushButton* cancel = nullptr;
    if (c.key == kSubKey) {
      TFormQELSubwooferSetup* sub = OpenSubwooferEditor(c.key);
      ASSERT_NE(sub, nullptr);
      sub->OpenInteractiveEditor();
      opened = sub, cancel = sub->ButtonCancel;
    } else {
      ASSERT_NE(OpenView(c.key), nullptr);
      opened = editor, cancel = editor->ButtonCancel;
    }
    TFormQELRealResponse* view = View();
    ASSERT_NE(view, nullptr);
    QSlider* slider = opened->TrackBar_Sensitivity;
    ASSERT_TRUE(dialogs.shown.empty());
    EXPECT_DOUBLE_EQ(view->SensitivityOffset, c.level);
    view->RadioBox5dB->click();
    const int x = ColumnOf(*view, 80.0);
    EXPECT_EQ(RowsOf(view->Picture(), x, kRed), std::vector<int>{}) << "green covers red";
    std::vector<int> green = RowsOf(view->Picture(), x, kGreen);
    ASSERT_FALSE(green.empty());
    EXPECT_GE(green.front(), 86);
    EXPECT_LE(green.back(), 88);
    // +3 dB on the editor's slider (steps of 0.1 dB): 18 px at 6 px per dB.
    slider->setValue(slider->value() + 30);
    green = RowsOf(view->Picture(), x, kGreen);
    ASSERT_FALSE(green.empty());
    EXPECT_GE(green.front(), 86 - 18);
    EXPECT_LE(green.back(), 88 - 18);
    EXPECT_EQ(RowsOf(view->Picture(), x, kRed), std::vector<int>{87}) << "red stays";
    cancel->click();
    editor = nullptr;
    DeleteClosedWindows();
  }
}

// A node whose result the import could not take keeps its old filters and
// level: its measurement is drawn for no setting it has, so the view says
// so and draws only the filters.
TEST_F(ResponseViewTest, ANodeWithoutAUsableResultShowsNoMeasuredCurves) {
  Start();
  rv::flatFilters = true;
  WriteLevels(kHapsuKey, -10.0f, 0.0f);  // as the import leaves a skipped node's line
  const std::string whole = FormatResultFile(NodeResult{}, ResultFileKind::ThreeWay);
  struct Case {
    const char* what;
    std::optional<std::string> text;  // none: no result file
  } cases[] = {
      {"none", std::nullopt},
      {"empty", std::string()},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"not a number", std::string(whole).replace(whole.find("Measured ") + 9, 1, "x")},
      {"a subwoofer's", FormatResultFile(NodeResult{}, ResultFileKind::Subwoofer)},
  };
  editor = OpenEditor(kHapsuKey);
  ASSERT_NE(editor, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    WriteFlat(kHapsuKey, 0.0);
    WriteFlat(kHapsuKey, 0.0, ".grr");
    if (c.text) {
      WriteResult(kHapsuKey, &*c.text);
    } else {
      std::filesystem::remove(ResultFolder() / ResultFileName(kHapsuKey));
    }
    editor->OpenInteractiveEditor();
    TFormQELRealResponse* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->ResultUnusable());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const std::string path = (ResultFolder() / ResultFileName(kHapsuKey)).string();
    EXPECT_NE(dialogs.shown[0].text.toStdString().find("(" + path + ")."), std::string::npos);
    view->RadioBoxAccu->click();
    view->RadioBox5dB->click();
    EXPECT_EQ(dialogs.shown.size(), 1u) << "said once";
    bool blue = false;
    const QImage& picture = view->Picture();
    for (int x = 0; x < picture.width(); ++x) {
      for (int y = 0; y < picture.height(); ++y) {
        ASSERT_NE(picture.pixel(x, y), kRed);
        ASSERT_NE(picture.pixel(x, y), kGreen);
        blue |= picture.pixel(x, y) == kBlue;
      }
    }
    EXPECT_TRUE(blue) << "the filters are the node's own";
    view->close();
    DeleteClosedWindows();
  }
  // Whole again: drawn without a word.
  dialogs.shown.clear();
  WriteResult(kHapsuKey);
  editor->OpenInteractiveEditor();
  ASSERT_NE(View(), nullptr);
  EXPECT_FALSE(View()->ResultUnusable());
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(RowsOf(View()->Picture(), ColumnOf(*View(), 1000.0), kGreen).empty());
}

TEST_F(ResponseViewTest, OnePositionFilesShowSinglePoint) {
  Start();
  struct Case {
    const char* what;
    std::function<double(double)> multi;
    bool onePosition;
  } cases[] = {
      // Alike in the first 100 rows (up to 72 Hz), apart above.
      {"alike at first", [](double f) { return f < 80 ? 0.0 : 6.0; }, true},
      {"apart at row 99", [](double f) { return f > 72 && f < 73 ? 1.0 : 0.0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteResponse(kHapsuKey, ".gra", c.multi, [](double) { return 0.0; });
    TFormQELRealResponse* view = OpenView(kHapsuKey);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->RadioBoxMulti->isEnabled(), !c.onePosition);
    EXPECT_EQ(view->RadioBoxMulti->isChecked(), !c.onePosition);
    EXPECT_EQ(view->RadioBoxSingle->isChecked(), c.onePosition);
    if (c.onePosition) {
      // SinglePoint shown: at 1 kHz the curve is the SinglePoint column's 0 dB.
      EXPECT_EQ(RowsOf(view->Picture(), ColumnOf(*view, 1000.0), kRed), std::vector<int>{87});
      const int calls = rv::computeCalls;
      view->RadioBoxSingle->click();
      EXPECT_EQ(rv::computeCalls, calls) << "choosing SinglePoint again reloads nothing";
    }
    view->close();
    editor->close();
    DeleteClosedWindows();
  }
}

TEST_F(ResponseViewTest, SensitivityAloneNeitherRecomputesNorSmooths) {
  Start();
  rv::flatFilters = true;
  WriteFlat(kHapsuKey, 0.0);
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(rv::computeCalls, 1);
  EXPECT_EQ(rv::smoothCalls, 2) << "red and green";
  const int x = ColumnOf(*view, 1000.0);
  const std::vector<int> before = RowsOf(view->Picture(), x, kGreen);
  ASSERT_FALSE(before.empty());
  // +6 dB on the editor's slider (steps of 0.1 dB).
  editor->TrackBar_Sensitivity->setValue(editor->TrackBar_Sensitivity->value() + 60);
  EXPECT_EQ(rv::computeCalls, 1);
  EXPECT_EQ(rv::smoothCalls, 2);
  const std::vector<int> after = RowsOf(view->Picture(), x, kGreen);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front(), before.front() - 18) << "6 dB at 3 px per dB";
  EXPECT_EQ(RowsOf(view->Picture(), x, kRed), std::vector<int>{87}) << "red stays";
  // A filter change recomputes both.
  view->KeepFilterResponse = 0;
  view->RedrawResponseGraph(0);
  EXPECT_EQ(rv::computeCalls, 2);
  EXPECT_EQ(rv::smoothCalls, 3) << "green again; red stays prepared";
}

TEST_F(ResponseViewTest, AMissingFileIsReportedAndTheScalesDoNotRedraw) {
  Start();
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  const std::string path = (ResultFolder() / "1001.gra").string();
  EXPECT_EQ(dialogs.shown[0].text.toStdString(), "Cannot open input file (" + path + ").\n");
  EXPECT_TRUE(view->ResponseFileMissing());
  const QImage before = view->Picture();
  view->RadioBox5dB->click();
  EXPECT_EQ(rv::computeCalls, 0);
  EXPECT_EQ(view->Picture(), before);
  EXPECT_EQ(view->Label[0]->text(), QStringLiteral("+15")) << "the labels change all the same";
}

TEST_F(ResponseViewTest, AFileFarLargerThanAnyGraphIsRefusedUnread) {
  Start();
  std::filesystem::create_directories(ResultFolder());
  const std::filesystem::path path = ResultFolder() / "1001.gra";
  std::ofstream(path, std::ios::binary) << "10 0 0\n20000 0 0\n";
  std::filesystem::resize_file(path, std::uintmax_t{2} << 30);  // sparse: no disk taken
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text.toStdString(), "Cannot open input file (" + path.string() + ").\n");
  EXPECT_TRUE(view->ResponseFileMissing());
}

TEST_F(ResponseViewTest, DamagedFilesAreReadUpToTheDamage) {
  Start();
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"one row", "1000 0 0\n"},
      {"two rows", "10 1 1\n20000 2 2\n"},
      {"four rows, equal frequencies", "100 1 1\n100 2 2\n100 3 3\n100 4 4\n"},
      {"not a number", "10 0 0\n20 x 0\n"},
      {"nan", "10 0 0\nnan 0 0\n100 0 0\n"},
      {"infinity", "10 0 0\n20 inf 0\n"},
      {"huge", "1e30 1e30 -1e30\n1e31 0 0\n"},
      {"negative", "-100 0 0\n-50 0 0\n10 0 0\n"},
      {"falling", "20000 0 0\n1000 5 5\n10 0 0\n"},
      {"binary", std::string("\0\xff\x01 12 \x80", 8)},
  };
  WriteResult(kHapsuKey);
  editor = OpenEditor(kHapsuKey);
  ASSERT_NE(editor, nullptr);
  for (const char* extension : {".gra", ".grr"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + extension);
      std::ofstream(ResultFolder() / (std::string("1001") + extension), std::ios::binary) << c.text;
      editor->OpenInteractiveEditor();
      TFormQELRealResponse* view = View();
      ASSERT_NE(view, nullptr);
      if (std::string(extension) == ".grr") view->RadioBoxAccu->click();
      EXPECT_FALSE(view->ResponseFileMissing());
      EXPECT_EQ(view->Picture().size(), QSize(600, 210));
      view->close();
      DeleteClosedWindows();
    }
  }
  EXPECT_TRUE(dialogs.shown.empty()) << "a file there is read, however damaged";
}

TEST_F(ResponseViewTest, ClosingLetsTheEditorOpenItAgain) {
  Start();
  WriteFlat(kHapsuKey, 0.0);
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(editor->ResponseView(), view);
  view->ButtonClose->click();
  DeleteClosedWindows();
  EXPECT_EQ(editor->ResponseViewOpen, 0);
  EXPECT_EQ(View(), nullptr);
  editor->OpenInteractiveEditor();
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(editor->ResponseViewOpen, 1);
  EXPECT_TRUE(View()->isVisible());
}

// The other smoothing's file goes onto the bin grid by straight lines: a
// level rising 1 dB per kHz reads 10 dB at 10 kHz, 2 dB at 2 kHz, unsmoothed.
TEST_F(ResponseViewTest, OtherSmoothingIsPutOnTheBinGrid) {
  Start();
  rv::flatFilters = true;
  WriteFlat(kHapsuKey, 0.0);
  WriteResponse(kHapsuKey, ".grr", [](double f) { return f / 1000; }, [](double f) { return f / 1000; }, 4096);
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  view->SensitivityOffset = -20;  // green out of red's way
  view->RadioBoxAccu->click();
  EXPECT_EQ(rv::smoothCalls, 2) << "only the third-octave file was smoothed";
  // 4096 rows reach 3 kHz; above, the bins keep the rows' own levels.
  EXPECT_EQ(RowsOf(view->Picture(), ColumnOf(*view, 2000.0), kRed), std::vector<int>{81});
  EXPECT_EQ(RowsOf(view->Picture(), ColumnOf(*view, 500.0), kRed), std::vector<int>{85});
  // A file of ten rows: every bin above its last point keeps the raw rows, none is read past the list.
  WriteResponse(kHapsuKey, ".grr", [](double f) { return f; }, [](double f) { return f; }, 10);
  view->RadioBoxThird->click();
  view->RadioBoxAccu->click();
  EXPECT_FALSE(view->ResponseFileMissing());
}

// A subwoofer's view: its filter curve from 100 Hz, and the measured curve
// falling away 10 px a point above 150 Hz.
TEST_F(ResponseViewTest, ASubwoofersMeasurementFallsAwayAbove150Hz) {
  Start();
  rv::flatFilters = true;
  WriteFlat(kSubKey, 0.0);
  TFormQELSubwooferSetup* sub = OpenSubwooferEditor(kSubKey);
  ASSERT_NE(sub, nullptr);
  sub->OpenInteractiveEditor();
  TFormQELRealResponse* view = View();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(sub->ResponseViewOpen, 1);
  view->SensitivityOffset = 40;  // green out of red's way
  view->KeepFilterResponse = 0;
  view->RedrawResponseGraph(0);
  const QImage& picture = view->Picture();
  EXPECT_EQ(RowsOf(picture, ColumnOf(*view, 100.0), kRed), std::vector<int>{87});
  const std::vector<int> at170 = RowsOf(picture, ColumnOf(*view, 170.0), kRed);
  ASSERT_FALSE(at170.empty());
  EXPECT_GE(at170.front(), 87 + 10);
  view->close();
  EXPECT_EQ(sub->ResponseViewOpen, 0);
}

TEST_F(ResponseViewTest, F1OpensTheManualAtTheViewsPage) {
  Start();
  RecordingLauncher launcher;
  SetManualLauncher(&launcher);
  WriteFlat(kHapsuKey, 0.0);
  WriteFile(GetDataFolder() + "Manual.pdf", "%PDF-1.4\n%%EOF\n");
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(view, &f1);
  SetManualLauncher(nullptr);
  EXPECT_TRUE(f1.isAccepted());
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_TRUE(launcher.started[0].contains(QStringLiteral("--named-dest=53")));
}

TEST_F(ResponseViewTest, CursorReadout) {
  Start();
  WriteFlat(kHapsuKey, 0.0);
  TFormQELRealResponse* view = OpenView(kHapsuKey);
  ASSERT_NE(view, nullptr);
  const int at1k = ColumnOf(*view, 1000.0);
  view->Image1MouseMove(at1k, 87);
  const int hz = view->Label11->text().toInt();
  EXPECT_GT(hz, 980);
  EXPECT_LE(hz, 1000);
  EXPECT_EQ(view->Label9->text(), QStringLiteral("1.0")) << "the 0 dB row reads +1 dB";
  view->Image1MouseMove(0, 57);
  EXPECT_EQ(view->Label11->text(), QStringLiteral("10"));
  EXPECT_EQ(view->Label9->text(), QStringLiteral("11.0"));
}

}  // namespace
