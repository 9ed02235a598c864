// QEL in demo mode with a setup open and the real QEL_Tessarin beside it on a
// private X server: keys typed with xdotool move QEL's level, press Mute All,
// pick the presets and open another setup; with no QEL running, a setup key
// starts the built QEL on that setup. Exits 77 (skipped) where Xvfb or
// xdotool is not installed.

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <X11/X.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editors/editor_pages.h"
#include "engine/monitoring.h"
#include "engine/strings.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/message_boxes.h"
#include "shell/program_entry.h"
#include "tests/support/wait.h"
#include "tests/support/x_server.h"
#include "tests/support/xdotool.h"
// Last: Xlib's macros clash with the headers above.
#include "tests/support/x_key_probe.h"
#include "tests/shell/main_window_access.h"

namespace {

namespace fs = std::filesystem;

// The demo question answered Yes, the save question No; everything shown is kept.
class AnsweringDialogs final : public MessageDialogs {
 public:
  Answer Show(Kind kind, int32_t id, const QString&, const QString& text) override {
    shown.push_back(QString::number(id) + QStringLiteral(": ") + text);
    switch (kind) {
      case Kind::Confirmation:
      case Kind::YesCancel: return Answer::Yes;
      case Kind::Question: return Answer::No;
      default: return Answer::Ok;
    }
  }
  std::vector<QString> shown;
};

void Key(const char* keys) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(keys)});
  ASSERT_TRUE(xdotool.waitForFinished(kTestWaitMs)) << keys;
  ASSERT_EQ(xdotool.exitCode(), 0) << keys;
}

class CompanionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qel-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    home_ = folder_ / "home";
    const fs::path run = folder_ / "run";
    fs::create_directories(home_);
    fs::create_directories(run);
    chmod(run.c_str(), 0700);
    display_ = xserver_.Start();
    ASSERT_FALSE(display_.empty()) << "Xvfb gave no display";
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    SetDialogs(&dialogs_);
  }
  void TearDown() override {
    SetDialogs(nullptr);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::string Fixture(const std::string& name) {
    const fs::path to = home_ / name;
    fs::copy_file(fs::path(QEL_SHELL_FIXTURES) / "demo.qel", to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  void WriteCompanionSettings(const std::string& setup3) {
    fs::create_directories(home_ / "Korvena" / "QEL Tessarin");
    // Ctrl, function keys for the presets, Right Arrow up, Space mute.
    std::ofstream(home_ / "Korvena/QEL Tessarin/QEL_Tessarin.ini")
        << "[Keys]\nAlt_Key=1\nSel_Key=0\nVol_Up=1\nVol_Mute=1\n[Setups]\nSetup_3=" << setup3 << "\n";
  }
  // Runs QEL on the setup; `scenario` once its window shows the setup with no dialog open.
  void RunQelWith(const std::string& setup, const std::function<void(TFormQELMain&)>& scenario) {
    std::string program = "QEL";
    std::string argument = setup;
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    int argc = 2;
    QApplication app(argc, argv.data());
    TFormQELMain* main = nullptr;
    bool ran = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (ran || !main || !main->isVisible() || QApplication::activeModalWidget() ||
          !main->windowTitle().contains(QString::fromStdString(fs::path(setup).filename().string()))) {
        return;
      }
      ran = true;
      poll.stop();
      scenario(*main);
      main->SkipClosingSteps();
      QCoreApplication::exit(0);
    });
    poll.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
      if (ran) return;
      ADD_FAILURE() << "QEL never showed its window with the setup";
      if (main) main->SkipClosingSteps();
      QCoreApplication::exit(1);
    });
    giveUp.start(kTestWaitMs);
    RunQelInApplication(app, argc, argv.data(), [&main](TFormQELMain& m) {
      main = &m;
      RegisterEditorPages(m);
    });
    EXPECT_TRUE(ran);
    for (const QString& text : dialogs_.shown) std::printf("shown: %s\n", qPrintable(text));
  }

  fs::path folder_, home_;
  XServer xserver_;
  std::string display_;
  AnsweringDialogs dialogs_;
};

TEST_F(CompanionEndToEnd, HotkeysActOnRunningQel) {
  const std::string first = Fixture("first.qel");
  const std::string second = Fixture("second.qel");
  WriteCompanionSettings(second);
  QProcess companion;
  RunQelWith(first, [&](TFormQELMain& main) {
    companion.start(QStringLiteral(QEL_TESSARIN_PROGRAM), {});
    ASSERT_TRUE(companion.waitForStarted(kTestWaitMs));
    QSlider& slider = *MainControls(main).Slider_Volume;
    // Room above and below for the steps.
    slider.setValue(slider.minimum() + 10);
    // The companion grabs once its window has gone to the tray, on its own time;
    // a press before that would reach QEL's own window instead.
    XKeyProbe probe;
    ASSERT_TRUE(probe.Connected());
    ASSERT_TRUE(RunEventsUntil([&] {
      return probe.AllHeldByAnother({XK_Right, XK_End, XK_space, XK_F3, XK_F6, XK_F7, XK_F8}, ControlMask);
    })) << "the companion never held its keys";
    const int level = slider.value();

    Key("ctrl+Right");
    EXPECT_TRUE(RunEventsUntil([&] { return slider.value() == level + 1; })) << slider.value();
    Key("ctrl+End");
    EXPECT_TRUE(RunEventsUntil([&] { return slider.value() == level; })) << slider.value();
    // The lock keys change the modifier state the grab sees.
    Key("Num_Lock");
    Key("ctrl+Right");
    EXPECT_TRUE(RunEventsUntil([&] { return slider.value() == level + 1; })) << "with NumLock on";
    Key("Num_Lock");

    Key("ctrl+space");
    EXPECT_TRUE(RunEventsUntil([&] { return main.MuteAllDown(); }));
    EXPECT_EQ(main.MuteAllCaption(), QStringLiteral("Muted"));
    const char* presets[] = {"ctrl+F6", "ctrl+F7", "ctrl+F8"};
    for (int n = 0; n < 3; ++n) {
      // From a level no preset has, so that each press shows.
      slider.setValue(slider.minimum());
      Key(presets[n]);
      EXPECT_TRUE(RunEventsUntil([&] { return slider.value() == GetPresetLevel(n).count(); }))
          << presets[n] << ": " << slider.value() << " for " << GetPresetLevel(n).count();
    }

    Key("ctrl+F3");
    const QString caption = QStringLiteral("Korvena Ambrevalint Virelan [ second.qel ]");
    EXPECT_TRUE(RunEventsUntil([&] { return main.windowTitle() == caption; })) << qPrintable(main.windowTitle()) << " current "
        << (main.CurrentForm() ? main.CurrentForm()->metaObject()->className() : "none");

    companion.terminate();
    EXPECT_TRUE(companion.waitForFinished(kTestWaitMs));
  });
  if (companion.state() != QProcess::NotRunning) {
    companion.kill();
    companion.waitForFinished(kTestWaitMs);
  }
}

TEST_F(CompanionEndToEnd, SetupKeyStartsQelWhenNoneRuns) {
  const std::string second = Fixture("second.qel");
  WriteCompanionSettings(second);
  // The QEL it starts finds the Network Interface on the example network.
  setenv("QEL_SIMULATED_NETWORK", QEL_EXAMPLE_NETWORK, 1);
  int argc = 1;
  char name[] = "qel_e2e_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QProcess companion;
  companion.start(QStringLiteral(QEL_TESSARIN_PROGRAM), {});
  ASSERT_TRUE(companion.waitForStarted(kTestWaitMs));
  // Ctrl+F3 is the companion's once another client can no longer grab it.
  XKeyProbe probe;
  ASSERT_TRUE(probe.Connected());
  ASSERT_TRUE(RunEventsUntil([&] { return probe.HeldByAnother(XK_F3, ControlMask); }))
      << "the companion never held Ctrl+F3";
  Key("ctrl+F3");
  // The example network lacks the setup's nodes: QEL warns (answered with
  // Return wherever the box shows), then opens the setup.
  QString window;
  EXPECT_TRUE(RunEventsUntil([&] {
    window = Xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("\\[ second\\.qel \\]")});
    if (!window.isEmpty()) return true;
    const QString box = Xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Warning$")});
    if (!box.isEmpty()) {
      Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box.section('\n', 0, 0),
               QStringLiteral("key"), QStringLiteral("--window"), box.section('\n', 0, 0), QStringLiteral("Return")});
    }
    return false;
  }));
  window = window.section('\n', 0, 0);
  ASSERT_FALSE(window.isEmpty()) << "QEL never showed the setup";
  EXPECT_EQ(Xdotool({QStringLiteral("getwindowname"), window}),
            QStringLiteral("Korvena Ambrevalint Virelan [ second.qel ]"));
  const pid_t qel = Xdotool({QStringLiteral("getwindowpid"), window}).toInt();
  EXPECT_GT(qel, 0);
  if (qel > 0) kill(qel, SIGKILL);
  companion.terminate();
  EXPECT_TRUE(companion.waitForFinished(kTestWaitMs));
  unsetenv("QEL_SIMULATED_NETWORK");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
    std::puts("Xvfb and xdotool are needed");
    return 77;
  }
  // The companion may close its socket while QEL still answers.
  signal(SIGPIPE, SIG_IGN);
  return RUN_ALL_TESTS();
}
