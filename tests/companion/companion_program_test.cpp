// The real QEL_Tessarin on a private Xvfb, talking to QEL's own receiver in
// this process: its default hotkeys reach the socket, a setup hotkey sends
// the row's path, and SIGTERM (a log-out) ends it cleanly.

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/clock.h"
#include "shell/companion_server.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

class CompanionProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) {
      GTEST_SKIP() << "Xvfb and xdotool are needed";
    }
    SetEngineClock(&clock);
    xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(10000)) number += xvfb.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n'));
    display = ":" + QString::fromUtf8(number.trimmed());
    std::filesystem::create_directories(home.Path() / "run");
    chmod((home / "run").c_str(), 0700);
  }
  void TearDown() override {
    SetEngineClock(nullptr);
    for (QProcess* p : {&companion, &xvfb}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      p->waitForFinished(10000);
    }
  }
  QProcessEnvironment Env() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("HOME", QString::fromStdString(home.Path().string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home / "run"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Under the leak checker: the D-Bus library xcb loads keeps a buffer to the end.
    env.insert("LSAN_OPTIONS", "suppressions=" QEL_LSAN_SUPPRESSIONS);
    return env;
  }
  void Key(const char* keys) {
    QProcess xdotool;
    xdotool.setProcessEnvironment(Env());
    xdotool.start("xdotool", {"key", keys});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
  }
  // Presses until the receiver has `count` texts: the companion grabs only
  // once its window has gone to the tray, which it does on its own time.
  void PressUntil(const char* keys, size_t count) {
    for (int attempt = 0; attempt < 100 && texts.size() < count; ++attempt) {
      Key(keys);
      for (int i = 0; i < 20 && texts.size() < count; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }

  template <typename Done>
  void WaitFor(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  VirtualClock clock;
  TempFolder home;
  QProcess xvfb;
  QProcess companion;
  QString display;
  std::vector<QByteArray> texts;
};

TEST_F(CompanionProgramTest, HotkeysReachQelAndLogOutEndsTheCompanion) {
  const std::string third = home / "second.qel";
  std::ofstream(third) << "setup";
  std::filesystem::create_directories(home.Path() / "Korvena" / "QEL Tessarin");
  std::ofstream(home / "Korvena/QEL Tessarin/QEL_Tessarin.ini")
      << "[Keys]\nAlt_Key=1\nVol_Up=1\nVol_Mute=1\n[Setups]\nSetup_3=" << third << "\n";
  CompanionServer server(
      [this](const QByteArray& text) {
        texts.push_back(text);
        return 1u;
      },
      nullptr);
  ASSERT_TRUE(server.Listen(QString::fromStdString(home / "run/qel.socket")));
  companion.setProcessEnvironment(Env());
  companion.start(QEL_TESSARIN_PROGRAM, {});
  ASSERT_TRUE(companion.waitForStarted(10000));

  PressUntil("ctrl+Right", 1);
  ASSERT_FALSE(texts.empty()) << "the companion never held Ctrl+Right";
  // A late answer to a repeated press comes before this one: presses keep their order.
  Key("ctrl+space");
  WaitFor([&] { return texts.back() == "1"; });
  ASSERT_EQ(texts.back(), "1");
  for (size_t i = 0; i + 1 < texts.size(); ++i) EXPECT_EQ(texts[i], "2");
  texts.clear();
  Key("ctrl+F3");
  WaitFor([&] { return texts.size() == 1; });
  Key("ctrl+F8");
  WaitFor([&] { return texts.size() == 2; });
  EXPECT_EQ(texts, (std::vector<QByteArray>{QByteArray::fromStdString(third), "6"}));

  companion.terminate();
  ASSERT_TRUE(companion.waitForFinished(10000));
  EXPECT_EQ(companion.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(companion.exitCode(), 0);
}

}  // namespace
