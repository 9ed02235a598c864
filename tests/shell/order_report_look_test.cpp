// What a person sees of the channel order, replace and report windows over
// the demo setup, in the program's skin. The grabs go to the screenshots
// folder of the build.

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/channel_order_window.h"
#include "shell/replace_window.h"
#include "shell/setup_report.h"
#include "tests/shell/main_window_fixture.h"

namespace {

class OrderReportLookTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    App().setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ApplySkin(App());
    SetReportClock([] { return QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)); });
  }
  void TearDown() override {
    SetReportClock({});
    App().setStyleSheet(QString());
    MainWindowTest::TearDown();
  }
  static void Grab(QWidget& w, const std::string& name) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const std::filesystem::path folder = QEL_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(w.grab().save(QString::fromStdString((folder / name).string())));
  }
  // Every label and button text fits its widget.
  static void ExpectNothingClipped(QWidget& w) {
    for (const QLabel* l : w.findChildren<QLabel*>()) {
      if (l->wordWrap() || !l->isVisible()) continue;
      EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
    for (const QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
      if (b->isVisible()) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      }
    }
  }
};

TEST_F(OrderReportLookTest, ChannelOrder) {
  OpenInDemo(Fixture("demo.qel"));
  TFormQELOrder order(Main());
  order.show();
  EXPECT_EQ(order.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Channel Order Definition"));
  EXPECT_GT(order.ListViewChannels->count(), 0);
  ExpectNothingClipped(order);
  Grab(order, "channel_order.png");
  order.reject();
}

TEST_F(OrderReportLookTest, Replace) {
  OpenInDemo(Fixture("demo.qel"));
  auto* replace = new TFormQELReplace(Main(), QStringLiteral("Gone 1, Mirel, 500001"), 0x20000);
  replace->show();
  EXPECT_EQ(replace->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Replace and Remove"));
  ExpectNothingClipped(*replace);
  Grab(*replace, "replace.png");
  replace->close();
}

TEST_F(OrderReportLookTest, Report) {
  OpenInDemo(Fixture("demo.qel"));
  TFormQELSetupContent report(Main());
  report.ReportFromFile = 1;
  report.ReportFileName = QString::fromStdString(Fixture("demo.qel"));
  QTimer::singleShot(0, &report, [&] {
    ExpectNothingClipped(report);
    Grab(report, "setup_report.png");
    report.accept();
  });
  report.exec();
}

}  // namespace
