// What a person sees of the channel order, replace and report windows over
// the demo setup, in the program's skin. The grabs go to the screenshots
// folder of the build.

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/channel_order_window.h"
#include "shell/replace_window.h"
#include "shell/setup_report.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/look_checks.h"

namespace {

// Each test runs with the program's skin applied and the report clock pinned, so every grab shows
// the same window contents from run to run.
class OrderReportLookTest : public MainWindowTest {
 protected:
  // The base SetUp runs before the skin and the clock are set, and TearDown undoes them in the
  // reverse order before the base TearDown.
  void SetUp() override {
    MainWindowTest::SetUp();
    UseSkin(App());
    // A fixed clock keeps any time the report prints identical in every screenshot.
    SetReportClock([] { return QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)); });
  }
  void TearDown() override {
    // An empty function clears the pinned clock so later tests do not inherit it.
    SetReportClock({});
    DropSkin(App());
    MainWindowTest::TearDown();
  }
};

TEST_F(OrderReportLookTest, ChannelOrder) {
  OpenInDemo(Fixture("demo.qel"));
  // Built on the stack and closed with reject() once its texts are checked and grabbed.
  TFormQELOrder order(Main());
  order.show();
  EXPECT_EQ(order.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Channel Order Definition"));
  EXPECT_GT(order.ListViewChannels->count(), 0);
  ExpectTextsFitWidths(order);
  GrabScreenshot(order, "channel_order.png");
  order.reject();
}

TEST_F(OrderReportLookTest, Replace) {
  OpenInDemo(Fixture("demo.qel"));
  // Unlike the other two windows, this one is built on the heap and ended with close(); its second
  // argument is the text of the row being replaced.
  auto* replace = new TFormQELReplace(Main(), QStringLiteral("Gone 1, Mirel, 500001"), 0x20000);
  replace->show();
  EXPECT_EQ(replace->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Replace and Remove"));
  ExpectTextsFitWidths(*replace);
  GrabScreenshot(*replace, "replace.png");
  replace->close();
}

TEST_F(OrderReportLookTest, Report) {
  OpenInDemo(Fixture("demo.qel"));
  TFormQELSetupContent report(Main());
  // The report is pointed at the same demo file that was opened above.
  report.ReportFromFile = 1;
  report.ReportFileName = QString::fromStdString(Fixture("demo.qel"));
  // exec() runs a modal loop that returns only when the dialog ends, so the checks and the grab
  // are queued to run inside that loop, and accept() then ends it.
  QTimer::singleShot(0, &report, [&] {
    ExpectTextsFitWidths(report);
    GrabScreenshot(report, "setup_report.png");
    report.accept();
  });
  report.exec();
}

}  // namespace
