// The setup report: its text for a file and for one node, the refusals that
// close it before its loop runs, what its close does to the engine, and its
// printing read back from PDF.

#include <QApplication>
#include <QLocale>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
// The print library comes with the shell; its headers by their module path.
#include <QtPrintSupport/QPrinter>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/acoustic_wizard.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/text_field.h"
#include "shell/setup_report.h"
#include "tests/shell/main_window_fixture.h"

namespace {

TEST(PrintedPagesRule, RepeatsTheReportOrEachPageByCollate) {
  struct Case {
    int lines, perPage, copies;
    bool collate;
    std::vector<int> pages;
  };
  const Case cases[] = {
      {21, 10, 1, true, {1, 2, 3}},              // 2L + 1 lines: the third page holds one
      {20, 10, 1, true, {1, 2}},
      {21, 10, 2, false, {1, 1, 2, 2, 3, 3}},    // collate off: each page in a row
      {21, 10, 2, true, {1, 2, 3, 1, 2, 3}},
      {0, 10, 2, true, {}},
      {5, 0, 1, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintedPages(c.lines, c.perPage, c.copies, c.collate), c.pages)
        << c.lines << " lines, " << c.perPage << " a page, " << c.copies << " copies";
  }
}

// The printer a PDF file with the copies and collation the user chose.
class PdfPrintDialog final : public ReportPrintDialog {
 public:
  bool Run(QPrinter& printer, QWidget*) override {
    ++runs;
    if (cancel) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setCopyCount(copies);
    printer.setCollateCopies(collate);
    return true;
  }
  QString path;
  int copies = 1;
  bool collate = true;
  bool cancel = false;
  int runs = 0;
};

QString RunTool(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  p.waitForFinished(-1);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class SetupReportTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    QLocale::setDefault(QLocale::c());
    SetReportClock([] { return QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)); });
  }
  void TearDown() override {
    SetReportPrintDialog(nullptr);
    SetReportClock({});
    QLocale::setDefault(QLocale::system());
    MainWindowTest::TearDown();
  }
  // Runs the report's loop; `during` acts on the open window, then it is closed with Ok.
  QString RunReport(TFormQELSetupContent& report, const std::function<void(TFormQELSetupContent&)>& during = {}) {
    QString text;
    bool opened = false;
    QTimer::singleShot(0, &report, [&] {
      opened = true;
      text = report.Memo->toPlainText();
      if (during) during(report);
      report.ButtonOk->click();
    });
    report.exec();
    EXPECT_TRUE(opened) << "the window's loop ran";
    return text;
  }
  QString FileReport(const std::string& path) {
    TFormQELSetupContent report(Main());
    report.ReportFromFile = 1;
    report.ReportFileName = QString::fromStdString(path);
    return RunReport(report);
  }
  // The demo setup with a new-generation three-way (axis trim, desktop flag, extra gain) added.
  std::string WithThreeWay() {
    return DemoVariant("three.qel", [] {
      LoudspeakerRecord r = EngineState().twoWay.at(2);  // the one without a cable
      SetFieldText(r.name, "Big");
      SetFieldText(r.model, "Hapsu");
      r.key = 214200;
      r.placementFlags = 0x10001;
      r.extraGainDb = 6;
      AppendLoudspeakerRecord(kKindWordThreeWay, r);
    });
  }
};

// The report text of the demo setup, section by section (fixed clock, C locale).
const char* const kDemoHeader =
    "Korvena Ambrevalint Virelan - Setup Content\n"
    "Date & Time: 14 Mar 2026 15:09:26\n"
    "\n"
    "[SETUP FILE NAME]\n";

TEST_F(SetupReportTest, FileReportListsCablesThenEveryNodeAfterAsterisksAndResetsTheEngineOnClose) {
  OpenInDemo(Fixture("demo.qel"));
  const std::string path = Fixture("demo.qel");
  const QString text = FileReport(path);
  const QStringList lines = text.split('\n');
  ASSERT_TRUE(text.startsWith(QString::fromLatin1(kDemoHeader))) << text.toStdString();
  EXPECT_EQ(lines[4], QString::fromStdString(path));
  EXPECT_EQ(lines.mid(5, 8), (QStringList{"", "", "[CABLE DEFINITION]", "Mode: Analog", "Cable1:  Left [BM]",
                                          "Cable2:  Right [BM]", "Cable3:  LFE [LFE]", ""}));
  const QString stars(62, '*');
  EXPECT_EQ(lines.count(stars), 4) << "one subwoofer and three two-ways";
  EXPECT_EQ(lines[13], stars);
  EXPECT_EQ(lines.mid(14, 4), (QStringList{"", "[SUBWOOFER]", "", ""}));
  // Order of the sections: subwoofers first, then the two-ways.
  EXPECT_LT(lines.indexOf("[SUBWOOFER]"), lines.indexOf("[TWO WAY LOUDSPEAKER]"));
  // A subwoofer's distance is followed by an empty line, a loudspeaker's by the delay.
  const int subDistance = lines.indexOf("[DISTANCE]");
  EXPECT_EQ(lines[subDistance + 2], "");
  const int speakerDistance = lines.indexOf("[DISTANCE]", lines.indexOf("[TWO WAY LOUDSPEAKER]"));
  EXPECT_EQ(lines[speakerDistance + 2], "[DELAY]");
  EXPECT_TRUE(lines[speakerDistance + 1].endsWith(" m ")) << lines[speakerDistance + 1].toStdString();
  EXPECT_FALSE(text.contains("[LF NOTCH_3]"));
  EXPECT_TRUE(text.contains("[ANALOG INPUT CABLE]\nCable1\n\n[USED CHANNEL(S)]\nLeft\n"));
  // The loudspeaker without a cable: "No Cable" and no channel block.
  EXPECT_TRUE(text.contains("[ANALOG INPUT CABLE]\nNo Cable\n\n[SENSITIVITY]\n"));
  EXPECT_TRUE(text.contains("[PLACEMENT]\nFree Field\n"));
  // Subwoofer values joined to their suffixes without a blank.
  EXPECT_TRUE(text.contains(QRegularExpression("\\[BANDWIDTH\\]\n\\d+Hz \n")));
  EXPECT_TRUE(text.contains(QRegularExpression("\\[ROLLOFF\\]\n-?\\d+dB @ [23]0Hz\n")));
  EXPECT_TRUE(text.contains(QRegularExpression("\\[NOTCH_1\\]\nFrequency: \\d+Hz \nGain: -?\\d+\\.\\ddB \nQ: \\d+\\.\\d\n")));

  // The close reset the engine: the file's setup is gone.
  int32_t subs = 0, two = 0, three = 0;
  GetRecordCounts(subs, two, three);
  EXPECT_EQ(subs + two + three, 0);
}

TEST_F(SetupReportTest, AThreeWaySectionHasItsNotchesExtraGainAxisAndDesktopPlacement) {
  OpenInDemo(Fixture("demo.qel"));
  const QString text = FileReport(WithThreeWay());
  const int at = text.indexOf("[THREE WAY LOUDSPEAKER]");
  ASSERT_GE(at, 0) << text.toStdString();
  const QString section = text.mid(at);
  EXPECT_TRUE(section.contains("[NAME, MODEL, SERIAL]\nBig, Hapsu, 214200\n"));
  EXPECT_TRUE(section.contains("[OPTIONAL SENSITIVITY]\n6 dB\n\n[DISTANCE]"));
  EXPECT_TRUE(section.contains("[ACOUSTIC AXIS]\n"));
  EXPECT_TRUE(section.contains("[PLACEMENT]\nWall, Desktop\n"));
  const QStringList order{"[LF SHELVE_1]", "[LF SHELVE_2]", "[HF SHELVE_1]", "[HF SHELVE_2]", "[LF NOTCH_1]",
                          "[LF NOTCH_2]",  "[LF NOTCH_3]",  "[LF NOTCH_4]",  "[HF NOTCH_1]",  "[HF NOTCH_2]"};
  int last = -1;
  for (const QString& heading : order) {
    const int next = section.indexOf(heading + "\n");
    EXPECT_GT(next, last) << heading.toStdString();
    last = next;
  }
  // Shelves have no Q, notches have.
  EXPECT_TRUE(section.contains(QRegularExpression("\\[LF SHELVE_1\\]\nFrequency: \\d+Hz \nGain: [-0-9.]+dB \n\n")));
  EXPECT_TRUE(section.contains(QRegularExpression("\\[HF NOTCH_2\\]\nFrequency: \\d+Hz \nGain: [-0-9.]+dB \nQ: ")));
}

TEST_F(SetupReportTest, RefusedFilesCloseBeforeTheLoopWithTheirMessage) {
  OpenInDemo(Fixture("demo.qel"));
  const std::string empty = DemoVariant("empty.qel", [] {
    EngineState().subwoofers.clear();
    EngineState().twoWay.clear();
    EngineState().threeWay.clear();
  });
  const std::string corrupt = SetupFiles() + "/corrupt.qel";
  {
    std::ofstream out(corrupt, std::ios::binary);
    out << "QEL_1001" << std::string(40, '\x7f');
  }
  struct Case {
    std::string path;
    int32_t id;
  };
  for (const Case& c : {Case{empty, 5127}, Case{corrupt, 5128}}) {
    dialogs = FakeDialogs();
    TFormQELSetupContent report(Main());
    report.ReportFromFile = 1;
    report.ReportFileName = QString::fromStdString(c.path);
    // Returns at once: a hidden window left in its loop would hang here.
    EXPECT_EQ(report.exec(), QDialog::Rejected);
    ASSERT_EQ(dialogs.Ids().size(), 1u) << c.path;
    // A setup without records is refused by the reader already (5128) or, read, by the report (5127).
    if (c.id == 5127) {
      EXPECT_TRUE(dialogs.Ids()[0] == 5127 || dialogs.Ids()[0] == 5128);
    } else {
      EXPECT_EQ(dialogs.Ids()[0], c.id);
    }
    if (c.id == 5128) {
      EXPECT_TRUE(dialogs.shown[0].text.contains(QString::fromStdString(c.path)));
    }
    EXPECT_FALSE(report.isVisible());
  }
}

TEST_F(SetupReportTest, OneNodesReportHasTheUpperCaseTitleAndItsSectionOnly) {
  OpenInDemo(Fixture("demo.qel"));
  SetSelectedNode(AddressOf(214051));
  TFormQELSetupContent report(Main());
  report.ShowNodeReport(214051);
  const QString text = RunReport(report);
  const QStringList lines = text.split('\n');
  EXPECT_EQ(lines[0], "KORVENA AMBREVALINT VIRELAN - SETUP CONTENT");
  EXPECT_EQ(lines[4], QString::fromStdString(GetSetupFilePath()));
  EXPECT_EQ(lines.mid(5, 3), (QStringList{"", "", "[TWO WAY LOUDSPEAKER]"}));
  EXPECT_TRUE(text.contains("Mirel [214051], Mirel, 214051") || text.contains(", 214051\n")) << text.toStdString();
  EXPECT_EQ(text.count("[TWO WAY LOUDSPEAKER]"), 1);
  EXPECT_FALSE(text.contains("[CABLE DEFINITION]"));
  // The setup stays loaded.
  int32_t subs = 0, two = 0, three = 0;
  GetRecordCounts(subs, two, three);
  EXPECT_EQ(two, 3);
}

TEST_F(SetupReportTest, PrintsTheMemoToPdfPageByPageWithTheChosenCopies) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfinfo").isEmpty()) {
    GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils, scripts/setup) are not installed";
  }
  OpenInDemo(Fixture("demo.qel"));
  PdfPrintDialog pdf;
  SetReportPrintDialog(&pdf);
  pdf.path = QString::fromStdString((folder.Path() / "report.pdf").string());
  QStringList memo;
  TFormQELSetupContent report(Main());
  report.ReportFromFile = 1;
  // A folder name the font prints with ligatures, as a random one may be.
  report.ReportFileName = QString::fromStdString(Fixture("demo.qel", folder.Path().string() + "/affixed files"));
  RunReport(report, [&](TFormQELSetupContent& r) {
    memo = r.Memo->toPlainText().split('\n');
    r.ButtonPrint->click();
  });
  ASSERT_EQ(pdf.runs, 1);
  const QString info = RunTool("pdfinfo", {pdf.path});
  EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Printing Setup Content"))) << info.toStdString();
  const QString printed = RunTool("pdftotext", {"-layout", pdf.path, "-"});
  // Every non-empty memo line, in order.
  // pdftotext lays blanks out afresh: compared with runs of blanks as one;
  // and it gives the font's ligatures as one letter ("ff", "fi", "fl" in a
  // temporary folder's random name), unfolded here.
  const QString flat = printed.normalized(QString::NormalizationForm_KC).simplified();
  qsizetype at = 0;
  for (const QString& line : memo) {
    if (line.trimmed().isEmpty()) continue;
    const qsizetype next = flat.indexOf(line.simplified(), at);
    ASSERT_GE(next, 0) << "missing: " << line.toStdString();
    at = next + 1;
  }
}

TEST_F(SetupReportTest, TwoUncollatedCopiesRepeatEachPageAndALastPageHoldsTheRest) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
  // The lines per page of this printer, from a one-line print.
  QPrinter probe(QPrinter::HighResolution);
  probe.setOutputFormat(QPrinter::PdfFormat);
  probe.setOutputFileName(QString::fromStdString((folder.Path() / "probe.pdf").string()));
  QPainter painter(&probe);
  const int perPage = probe.pageLayout().paintRectPixels(probe.resolution()).height() /
                      QFontMetrics(painter.font(), &probe).height();
  painter.end();
  ASSERT_GT(perPage, 2);

  QStringList lines;
  for (int i = 0; i < 2 * perPage + 1; ++i) lines << QStringLiteral("line%1").arg(i, 4, 10, QLatin1Char('0'));
  const QString path = QString::fromStdString((folder.Path() / "pages.pdf").string());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  PrintReportLines(printer, lines, 2, false);

  const QStringList pages = RunTool("pdftotext", {"-layout", path, "-"}).split('\f', Qt::SkipEmptyParts);
  ASSERT_EQ(pages.size(), 6);
  const QString firstOf[] = {"line0000", "line0000", lines[perPage], lines[perPage], lines[2 * perPage],
                             lines[2 * perPage]};
  for (int p = 0; p < 6; ++p) EXPECT_EQ(pages[p].trimmed().split('\n').first().trimmed(), firstOf[p]) << "page " << p + 1;
  EXPECT_EQ(pages[5].trimmed().split('\n').size(), 1) << "the last page holds one line";
}

}  // namespace
