// The calibration window's result panel: the list of loudspeakers with their
// keys, the graph file's reading and the curves where the scale puts them.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/calibration/balivor_fixture.h"

// The list's steps the tool chain calls.
struct BalivorResultsProbe {
  static void AddSpecialRow(TFormBalivor& w, const QString& text) { w.AddSpecialListRow(text); }
  static void RemoveSpecialRows(TFormBalivor& w) { w.RemoveSpecialListRows(); }
  static void ListUnlisted(TFormBalivor& w) { w.ListUnlistedMeasuredNodes(); }
  // No rows held, so that a click's reading shows.
  static void ForgetRows(TFormBalivor& w) { w.responseRows_.clear(); }
};

namespace {

namespace fs = std::filesystem;
using Probe = BalivorResultsProbe;

constexpr QRgb kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kGreen = 0xFF008000;

struct Row {
  double frequency, measured, filter, optimised;
};

// Rows on the tools' grid, i x 24000/32768 Hz, all at the given levels.
std::vector<Row> Flat(double measured, double filter, double optimised) {
  std::vector<Row> rows;
  for (int i = 0; i < 32768; ++i) rows.push_back({i * 24000.0 / 32768, measured, filter, optimised});
  return rows;
}

std::string Text(const std::vector<Row>& rows) {
  std::ostringstream out;
  for (const Row& r : rows) out << r.frequency << ' ' << r.measured << ' ' << r.filter << ' ' << r.optimised << '\n';
  return out.str();
}

// The grid the program ships, in the user's data folder the measurement folder lies in.
void PlaceShippedGrid(const fs::path& measurement) {
  fs::copy_file(fs::path(QEL_SHIPPED_IMAGES) / "logx.bmp", measurement.parent_path() / "Images" / "logx.bmp",
                fs::copy_options::overwrite_existing);
}

class BalivorResultsTest : public BalivorTest {
 protected:
  void Open() {
    PlaceInputCalibration();
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    TFormBalivor& w = *Window();
    // Two nodes of one name: the list tells them by key.
    w.SetMeasured({"101", "102", "103", "104"}, {"Front", "Front", "Centre", "Sub"}, 4);
  }
  void WriteProgress(const std::string& key, const std::string& rows) {
    WriteFile((Measurement() / "balivor.txt").string(), key + "\n" + rows);
  }
  void WriteNodeGraph(const std::string& key, const std::string& rows) {
    WriteFile((Measurement() / (key + ".tt")).string(), rows);
  }
  QImage Graph() const { return Window()->Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32); }
  using Listed = std::vector<std::pair<std::string, std::string>>;
  // The rows of the list: name and key ("" for a row that holds none).
  Listed Rows() const {
    Listed rows;
    const QListWidget& list = *Window()->bsSkinListBox1;
    for (int i = 0; i < list.count(); ++i)
      rows.emplace_back(list.item(i)->text().toStdString(), list.item(i)->data(Qt::UserRole).toString().toStdString());
    return rows;
  }
};

TEST_F(BalivorResultsTest, TheScaleComesFromTheShippedGraphPicture) {
  beforeOpen = [this] { PlaceShippedGrid(Measurement()); };
  Open();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  EXPECT_EQ(w.PixelsPerDb(), 3);
  EXPECT_EQ(w.ZeroDbY(), 87);
  EXPECT_NEAR(w.PixelsPerDecade(), 600 / (std::log10(24000.0) - 1) - 2, 1e-9);
  EXPECT_EQ(w.Image1->pixmap().size(), QSize(600, 210));
  // The grid's 0 dB row is the darker one.
  EXPECT_EQ(w.Image1->pixmap().toImage().pixel(300, 87), 0xFF8A949Eu);
}

TEST_F(BalivorResultsTest, TheListGrowsByKeyAndAKeyNoPollSawIsListedAtTheEndWithItsOwnGraph) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  QListWidget& list = *w.bsSkinListBox1;
  ASSERT_FALSE(list.isEnabled());
  const std::string flat = Text(Flat(0, 0, 0));

  // The poll sees the second node first, then the first (of the same name).
  WriteProgress("102", flat);
  w.Button2Click();
  w.Button2Click();  // the same key again adds nothing
  WriteProgress("101", flat);
  w.Button2Click();
  EXPECT_EQ(Rows(), (Listed{{"Front", "102"}, {"Front", "101"}}));
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_EQ(w.ShownGraphKey(), "101");

  // A key of no measured node: no row, and the graph stays as it was this time.
  const qint64 before = w.Image1->pixmap().cacheKey();
  WriteProgress("999", Text(Flat(10, 10, 10)));
  w.Button2Click();
  EXPECT_EQ(Rows(), (Listed{{"Front", "102"}, {"Front", "101"}}));
  EXPECT_EQ(w.Image1->pixmap().cacheKey(), before);

  // The end: the nodes no poll saw, in measurement order; each row shows its own file.
  Probe::ListUnlisted(w);
  Probe::ListUnlisted(w);
  EXPECT_EQ(Rows(), (Listed{{"Front", "102"}, {"Front", "101"}, {"Centre", "103"}, {"Sub", "104"}}));
  // Optimised levels +10, -10, 0 and +5 dB: the rows 57, 117, 87 and 72.
  const std::pair<const char*, double> graphs[] = {{"101", 10}, {"102", -10}, {"103", 0}, {"104", 5}};
  for (const auto& [key, level] : graphs) WriteNodeGraph(key, Text(Flat(0, 0, level)));
  list.setEnabled(true);
  const int shownRow[] = {117, 57, 87, 72};
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    list.setCurrentRow(row);  // the user's choice redraws
    const QImage g = Graph();
    for (const int y : {57, 117, 87, 72}) EXPECT_EQ(g.pixel(300, y) == kGreen, y == shownRow[row]) << y;
  }
  EXPECT_EQ(w.ResponseRows().size(), 32768u);
}

TEST_F(BalivorResultsTest, BalivorTxtIsReadAfterItsKeyWordWhetherTheListRunsOrIsEmpty) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  WriteProgress("101", "20 1 2 3\n30 4 5 6\n");
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled and empty" : "disabled");
    w.bsSkinListBox1->setEnabled(enabled);
    Probe::ForgetRows(w);
    w.Button2Click();
    ASSERT_EQ(w.ResponseRows().size(), 2u);
    EXPECT_EQ(w.ResponseRows()[0].frequency, 20.0f);
    EXPECT_EQ(w.ResponseRows()[0].optimised, 3.0f);
    EXPECT_EQ(w.ResponseRows()[1].frequency, 30.0f);
  }
  // A selected row of the pair tools holds no key: "balivor.txt" too.
  Probe::AddSpecialRow(w, "Symmetrical Placement EQ's");
  w.bsSkinListBox1->setEnabled(true);
  Probe::ForgetRows(w);
  w.Button2Click();
  EXPECT_EQ(w.ResponseRows().size(), 2u);
}

TEST_F(BalivorResultsTest, GraphFilesAreReadSafely) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  std::string longFile = Text(Flat(0, 0, 0)) + "24000 1 1 1\n24001 1 1 1\n";
  struct Case {
    const char* name;
    std::string rows;
    size_t read;
  } cases[] = {
      {"more than 32768 rows are cut", longFile, 32768},
      {"a partial last row ends the reading", "20 1 2 3\n30 4 5 6\n40 7 8", 2},
      {"a word in a row ends the reading", "20 1 2 3\n30 x 5 6\n40 7 8 9\n", 1},
      {"a number that is none ends the reading", "20 1 2 3\nnan 4 5 6\n", 1},
      {"a number past float ends the reading", "20 1 2 3\n30 1e99 5 6\n", 1},
      {"numbers as printf writes them", "+2e1\t-1.5 +0.25 3\r\n", 1},
      {"the key alone", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteProgress("101", c.rows);
    w.Button2Click();
    EXPECT_EQ(w.ResponseRows().size(), c.read);
  }
  // No file, a folder in its place: nothing read, nothing redrawn.
  WriteProgress("101", "20 1 2 3\n");
  w.Button2Click();
  const qint64 drawn = w.Image1->pixmap().cacheKey();
  fs::remove(Measurement() / "balivor.txt");
  w.Button2Click();
  fs::create_directory(Measurement() / "balivor.txt");
  w.Button2Click();
  EXPECT_EQ(w.ResponseRows().size(), 1u);
  EXPECT_EQ(w.Image1->pixmap().cacheKey(), drawn);
}

TEST_F(BalivorResultsTest, CurvesArePlacedByTheScaleWithTheirColoursThresholdsAndTruncation) {
  Open();  // the unreadable picture of the fixture: a blank one of the shipped size
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  ASSERT_EQ(w.ZeroDbY(), 87);
  ASSERT_EQ(w.PixelsPerDb(), 3);
  // 11 Hz lies at x 7: the measured curve starts only past x 10, the others past 0.
  // Levels: measured +10 dB (y 57), filter -10.5 (y 118.5 -> 118), optimised 0 (y 87), green drawn last.
  const std::vector<Row> rows = {{5, 30, 30, 30},     {11, 20, -20, -5},     {20, 10, -10.5, 0},
                                 {1000, 10, -10.5, 0}, {20000, -30, -30, -30}, {0, -30, -30, -30}};
  WriteProgress("101", Text(rows));
  w.Button2Click();
  const QImage g = Graph();
  struct Pixel {
    const char* what;
    int x, y;
    QRgb colour;
    bool drawn;
  } pixels[] = {
      {"filter from its first row past x 0", 3, 147, kBlue, true},
      {"filter's truncated row", 200, 118, kBlue, true},
      {"filter not rounded", 200, 119, kBlue, false},
      // A line leaves out its end point, as the pen's LineTo does.
      {"filter ends at 1000 Hz: x trunc(2 x 175.50) = 351", 350, 118, kBlue, true},
      {"filter stops there", 351, 118, kBlue, false},
      {"measured skips its rows up to x 10", 3, 27, kRed, false},
      {"measured from 0 at its first row past x 10", 3, 57, kRed, true},
      {"measured ends at 1000 Hz: x 2 x trunc(175.50) = 350", 349, 57, kRed, true},
      {"measured stops there", 350, 57, kRed, false},
      {"optimised on the 0 dB row", 200, 87, kGreen, true},
      {"optimised is 2 px", 200, 86, kGreen, true},
      {"rows from 20 kHz on are left out", 500, 177, kBlue, false},
  };
  for (const Pixel& p : pixels) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(g.pixel(p.x, p.y) == p.colour, p.drawn) << std::hex << g.pixel(p.x, p.y);
  }
  // Three flat 0 dB curves: green on top along the 0 dB row.
  WriteProgress("101", Text(Flat(0, 0, 0)));
  w.Button2Click();
  const QImage flat = Graph();
  for (const int x : {1, 100, 300, 578}) EXPECT_EQ(flat.pixel(x, 87), kGreen) << x;
  EXPECT_EQ(flat.pixel(300, 120), 0xFFFFFFFF);
}

TEST_F(BalivorResultsTest, SpecialRowsAreRemovedByWhatTheyAreNotByTheSelection) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  WriteProgress("101", "20 0 0 0\n");
  w.Button2Click();
  Probe::AddSpecialRow(w, "Symmetrical Placement EQ's");
  Probe::AddSpecialRow(w, "Subwoofer Cancel Mode EQ's");
  EXPECT_EQ(w.bsSkinListBox1->currentRow(), 2);
  w.bsSkinListBox1->setCurrentRow(0);  // a node selected, as a click may leave it
  Probe::RemoveSpecialRows(w);
  Probe::ListUnlisted(w);
  EXPECT_EQ(Rows(), (Listed{{"Front", "101"}, {"Front", "102"}, {"Centre", "103"}, {"Sub", "104"}}));
}

// A shorter run after a longer one: the earlier run's nodes are not this run's.
TEST_F(BalivorResultsTest, OnlyThisRunsNodesAreListed) {
  Open();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  w.SetMeasured({"101", "102", "103", "104"}, {"Front", "Front", "Centre", "Sub"}, 2);
  WriteProgress("103", "20 0 0 0\n");
  w.Button2Click();
  Probe::ListUnlisted(w);
  EXPECT_EQ(Rows(), (Listed{{"Front", "101"}, {"Front", "102"}}));
}

}  // namespace

namespace {

TEST_F(BalivorLookTest, TheResultPanelWithThreeFlatCurvesAndTheFourNames) {
  beforeOpen = [this] { PlaceShippedGrid(Measurement()); };
  PlaceInputCalibration();
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  w.SetMeasured({"101", "102", "103", "104"}, {"Front Left", "Front Right", "Centre", "Subwoofer"}, 4);
  WriteFile((Measurement() / "balivor.txt").string(), "101\n" + Text(Flat(0, 0, 0)));
  w.Panel2->show();
  w.Button2Click();
  Probe::AddSpecialRow(w, "Symmetrical Placement EQ's");
  GrabScreenshot(w, "balivor_result_panel_running.png");
  ExpectChildrenInsideParents(w);
  Probe::RemoveSpecialRows(w);
  Probe::ListUnlisted(w);
  w.bsSkinListBox1->setEnabled(true);
  for (const char* key : {"101", "102", "103", "104"})
    WriteFile((Measurement() / (std::string(key) + ".tt")).string(), Text(Flat(0, 0, 0)));
  w.bsSkinListBox1->setCurrentRow(3);
  GrabScreenshot(w, "balivor_result_panel_window.png");
  GrabScreenshot(*w.Panel2, "balivor_result_panel.png");
  ExpectChildrenInsideParents(w);
  EXPECT_EQ(w.bsSkinListBox1->count(), 4);
  EXPECT_TRUE(w.bsSkinListBox1->item(3)->isSelected());
  EXPECT_EQ(w.Image1->pixmap().toImage().pixel(300, 87), kGreen);
  EXPECT_TRUE(w.rect().contains(w.Panel2->geometry()));
}

}  // namespace
