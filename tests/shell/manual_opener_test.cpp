#include "shell/manual_opener.h"

#include <QAction>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/shell/shell_fixture.h"

namespace {

class FakeLauncher final : public ManualLauncher {
 public:
  QString FindProgram(const QString& name) override { return programs.count(name) ? programs[name] : QString(); }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    started.push_back(QStringList{program} + arguments);
    return startWorks;
  }
  bool OpenUrl(const QUrl& url) override {
    opened.push_back(url);
    return openWorks;
  }
  std::map<QString, QString> programs;
  std::vector<QStringList> started;
  std::vector<QUrl> opened;
  bool startWorks = true;
  bool openWorks = true;
};

class ManualOpenerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetManualLauncher(&launcher);
    CreateWindows();
    manual = GetDataFolder() + "Manual.pdf";
  }
  void TearDown() override {
    SetManualLauncher(nullptr);
    ShellTest::TearDown();
  }
  FakeLauncher launcher;
  std::string manual;
};

TEST_F(ManualOpenerTest, AViewerThatTakesADestinationGetsIt) {
  launcher.programs[QStringLiteral("atril")] = QStringLiteral("/usr/bin/atril");
  DdeOpen(nullptr, "43");
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0],
            (QStringList{"/usr/bin/atril", "--named-dest=43", QString::fromStdString(manual)}));
  EXPECT_TRUE(launcher.opened.empty());
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ManualOpenerTest, OtherwiseTheDesktopOpensTheManualOrSaysThereIsNoViewer) {
  struct Case {
    const char* what;
    bool evince, startWorks, openWorks;
    bool error;
  } cases[] = {
      {"no destination viewer", false, true, true, false},
      {"the destination viewer fails to start", true, false, true, false},
      {"nothing opens PDF files", false, true, false, true},
  };
  for (const Case& c : cases) {
    launcher = FakeLauncher();
    dialogs.shown.clear();
    if (c.evince) launcher.programs[QStringLiteral("evince")] = QStringLiteral("/usr/bin/evince");
    launcher.startWorks = c.startWorks;
    launcher.openWorks = c.openWorks;
    DdeOpen(nullptr, "0");
    ASSERT_EQ(launcher.opened.size(), 1u) << c.what;
    EXPECT_EQ(launcher.opened[0], QUrl::fromLocalFile(QString::fromStdString(manual))) << c.what;
    if (c.error) {
      ASSERT_EQ(dialogs.shown.size(), 1u) << c.what;
      EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("DdeOpen - Error"));
      EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No PDF Viewer installed. Aborting..."));
    } else {
      EXPECT_TRUE(dialogs.shown.empty()) << c.what;
    }
  }
}

// The desktop's opener starts, finds nothing that shows a PDF and fails: that is said.
TEST_F(ManualOpenerTest, AnOpenerThatFailsSaysThereIsNoViewer) {
  struct Case {
    const char* opener;
    bool error;
  } cases[] = {{"/bin/true", false}, {"/bin/false", true}};
  for (const Case& c : cases) {
    dialogs.shown.clear();
    QProcess* process = StartWatchedOpener(QString::fromLatin1(c.opener), QString::fromStdString(manual));
    ASSERT_NE(process, nullptr) << c.opener;
    ASSERT_TRUE(process->waitForFinished(30000)) << c.opener;  // its end runs the watcher
    if (c.error) {
      ASSERT_EQ(dialogs.shown.size(), 1u) << c.opener;
      EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("DdeOpen - Error"));
      EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No PDF Viewer installed. Aborting..."));
    } else {
      EXPECT_TRUE(dialogs.shown.empty()) << c.opener;
    }
  }
  EXPECT_EQ(StartWatchedOpener(QStringLiteral("/nonexistent/xdg-open"), QString::fromStdString(manual)), nullptr);
}

TEST_F(ManualOpenerTest, WithoutTheManualNoViewerIsLookedFor) {
  launcher.programs[QStringLiteral("evince")] = QStringLiteral("/usr/bin/evince");
  std::filesystem::remove(manual);
  DdeOpen(nullptr, "39");
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_TRUE(launcher.opened.empty());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("File Not Found"));
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Help file (Manual.pdf) not found."));

  dialogs.shown.clear();
  Main().Help3->trigger();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5123}) << "the Help menu's own message";
}

TEST_F(ManualOpenerTest, F1OpensEachWindowsPageOrSaysItHasNone) {
  launcher.programs[QStringLiteral("evince")] = QStringLiteral("/usr/bin/evince");
  struct Case {
    std::function<QWidget*()> window;
    const char* destination;  // null: "No help for this window."
  } cases[] = {
      {[&] { Main().show(); return static_cast<QWidget*>(&Main()); }, "39"},
      {[&] { Main().ShowSetupWizardPage(21); return PageVariable(PageClass::WizardNodes).data(); }, "60"},
      {[&] { Main().ShowSetupEditorPage(17); return PageVariable(PageClass::QELReplace).data(); }, "44"},
      {[&] { Main().ShowAcousticWizardPage(6); return PageVariable(PageClass::AcuResult).data(); }, nullptr},
      {[&] { Main().ShowSetupWizardPage(5); return PageVariable(PageClass::WizardDemo).data(); }, nullptr},
  };
  for (const Case& c : cases) {
    launcher.started.clear();
    dialogs.shown.clear();
    QWidget* w = c.window();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_F1);
    if (c.destination) {
      ASSERT_EQ(launcher.started.size(), 1u) << c.destination;
      EXPECT_EQ(launcher.started[0][1], QStringLiteral("--named-dest=") + c.destination);
    } else {
      EXPECT_TRUE(launcher.started.empty());
      ASSERT_EQ(dialogs.shown.size(), 1u);
      EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No help for this window."));
    }
  }
  EXPECT_EQ(HelpDestination("TFormQELOrder"), std::string());
  EXPECT_EQ(HelpDestination("TFormNoSuchWindow"), nullptr);
}

}  // namespace
