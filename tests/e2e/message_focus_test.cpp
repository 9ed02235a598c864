// A question box on a real X server, with no window manager and under
// openbox: once the box is answered by a key, the window that asked has the
// keyboard again, keys typed with the pointer elsewhere reach its field.
// Exits 77 (skipped) where Xvfb, xdotool or openbox is not installed.

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/message_boxes.h"
#include "tests/support/box_answer.h"
#include "tests/support/wait.h"
#include "tests/support/x_server.h"
#include "tests/support/xdotool.h"
// Last: Xlib's macros clash with the headers above.
#include "tests/support/window_manager.h"

namespace {

class MessageBoxFocus : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    display_ = xserver_.Start();
    ASSERT_FALSE(display_.empty()) << "Xvfb gave no display";
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (GetParam()) {
      openbox_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
      ASSERT_TRUE(openbox_.waitForStarted(kTestWaitMs));
      ASSERT_TRUE(WaitForWindowManager(display_));
    }
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    if (openbox_.state() != QProcess::NotRunning) {
      openbox_.terminate();
      openbox_.waitForFinished(kTestWaitMs);
    }
    app_.reset();
  }

  XServer xserver_;
  std::string display_;
  int argc_ = 1;
  char name_[4] = "QEL";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  QProcess openbox_;
};

TEST_P(MessageBoxFocus, TheAskingWindowHasTheKeyboardAgainOnceTheBoxCloses) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Asking"));
  auto* field = new QLineEdit(&window);
  (new QVBoxLayout(&window))->addWidget(field);
  window.setGeometry(40, 40, 300, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kTestWaitMs));
  // Given the keyboard as the user gives it: a click into it (openbox may
  // still be starting and pass over a window it finds already mapped).
  const QPoint inside = field->mapToGlobal(field->rect().center());
  Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(inside.x()),
           QString::number(inside.y()), QStringLiteral("click"), QStringLiteral("1")});
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kTestWaitMs));
  field->setFocus();
  // The pointer far from the window: without a window manager keys would follow it.
  Xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("700")});

  const BoxAnswer answer(QStringLiteral("Return"), [](QWidget&) { return true; });
  EXPECT_EQ(Dialogs().Show(MessageDialogs::Kind::Confirmation, 0, QStringLiteral("Confirm"), QStringLiteral("Go on?")),
            MessageDialogs::Answer::Yes);
  ASSERT_TRUE(answer.Answered()) << "the box never had the keyboard";

  const unsigned long asking = window.winId();
  EXPECT_TRUE(RunEventsUntil([&] { return XFocus(display_) == asking && QApplication::activeWindow() == &window; }))
      << "X focus on " << XFocus(display_) << ", the window is " << asking;
  Xdotool({QStringLiteral("type"), QStringLiteral("abc")});
  EXPECT_TRUE(RunEventsUntil([&] { return field->text() == QStringLiteral("abc"); })) << field->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, MessageBoxFocus, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Openbox" : "NoWindowManager";
                         });

}  // namespace

// Run one case a process (ctest does): see the build file.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (const char* program : {"Xvfb", "xdotool", "openbox"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
      std::printf("%s is needed\n", program);
      return 77;
    }
  }
  return RUN_ALL_TESTS();
}
