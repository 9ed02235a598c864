// The real QEL_Tessarin on a private Xvfb, talking to QEL's own receiver in
// this process: its default hotkeys reach the socket, a setup hotkey sends
// the row's path, and SIGTERM (a log-out) ends it cleanly.

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/clock.h"
#include "shell/companion_server.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/x_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
// Last: Xlib's macros clash with the headers above.
#include "tests/support/x_key_probe.h"

namespace {

class CompanionProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    if (!HaveXvfbAndXdotool()) GTEST_SKIP() << "Xvfb and xdotool are needed";
    SetEngineClock(&clock);
    display = QString::fromStdString(xvfb.Start());
    ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
    std::filesystem::create_directories(home.Path() / "run");
    chmod((home / "run").c_str(), 0700);
  }
  void TearDown() override {
    SetEngineClock(nullptr);
    if (companion.state() != QProcess::NotRunning) {
      companion.terminate();
      companion.waitForFinished(kTestWaitMs);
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
    ASSERT_TRUE(xdotool.waitForFinished(kTestWaitMs));
  }
  VirtualClock clock;
  TempFolder home;
  XServer xvfb;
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
  ASSERT_TRUE(companion.waitForStarted(kTestWaitMs));

  // The companion grabs only once its window has gone to the tray, which it does on its own time.
  XKeyProbe probe(display.toLocal8Bit().constData());
  ASSERT_TRUE(probe.Connected());
  ASSERT_TRUE(RunEventsUntil([&] { return probe.AllHeldByAnother({XK_Right, XK_space, XK_F3, XK_F8}, ControlMask); }))
      << "the companion never held its keys";
  for (const char* keys : {"ctrl+Right", "ctrl+space", "ctrl+F3", "ctrl+F8"}) {
    const size_t before = texts.size();
    Key(keys);
    EXPECT_TRUE(RunEventsUntil([&] { return texts.size() > before; })) << keys;
  }
  EXPECT_EQ(texts, (std::vector<QByteArray>{"2", "1", QByteArray::fromStdString(third), "6"}));

  companion.terminate();
  ASSERT_TRUE(companion.waitForFinished(kTestWaitMs));
  EXPECT_EQ(companion.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(companion.exitCode(), 0);
}

}  // namespace
