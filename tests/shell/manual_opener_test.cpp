/*
 * Checks how a request for the manual reaches a PDF viewer. A fake launcher stands in for program
 * lookup, detached starts and desktop URL opening, and records each call. Tests can then see
 * whether a viewer got a named destination, whether the desktop got the file, or whether an error
 * dialog showed. The fixture installs the fake before the windows are made and removes it on
 * teardown, and the shell fixture records dialogs. Other tests run real opener processes through
 * the watcher to check that the note and busy pointer last from start to end, and check which
 * destination F1 sends from each window.
 */
#include "shell/manual_opener.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/shell/shell_fixture.h"
#include "tests/support/wait.h"
#include "tests/shell/main_window_access.h"

namespace {

// Every call is recorded in call order; startWorks and openWorks choose what a start and an open
// report, and both are true by default.
class FakeLauncher final : public ManualLauncher {
 public:
  // Lookup answers only from programs, so an empty map means nothing is found; count guards the
  // lookup so operator[] never inserts a missing name.
  QString FindProgram(const QString& name) override { return programs.count(name) ? programs[name] : QString(); }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    // Each start is kept as one list with the program first, so started[i][1] is its first
    // argument.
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

// The note that says the manual is being opened, when it shows.
QLabel* OpeningNote() {
  // Only a visible top-level widget with that object name counts, so a hidden note reads as null,
  // just as an absent one does.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QStringLiteral("ManualOpeningNote") && w->isVisible()) return qobject_cast<QLabel*>(w);
  }
  return nullptr;
}

// overrideCursor is null when no override is set, so it is checked before its shape is read.
bool PointerBusy() { return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor; }

class ManualOpenerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Installed before the windows are made and cleared in TearDown, because the fake is a member
    // that dies with the fixture.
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
  // With a program found under this name, the test expects it started with the named destination
  // and the manual's path, with no desktop open and no dialog.
  launcher.programs[QStringLiteral("atril")] = QStringLiteral("/usr/bin/atril");
  DdeOpen(nullptr, "43");
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_EQ(launcher.started[0],
            (QStringList{"/usr/bin/atril", "--named-dest=43", QString::fromStdString(manual)}));
  EXPECT_TRUE(launcher.opened.empty());
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ManualOpenerTest, OtherwiseTheDesktopOpensTheManualOrSaysThereIsNoViewer) {
  // Three outcomes: with no destination viewer, or with one that fails to start, the desktop
  // opener gets the manual and nothing is said; when the desktop opener also fails, the no-viewer
  // error shows.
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
    // A new fake is assigned in place, so calls and programs from the last case are cleared while
    // the installed pointer still names the same object.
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

// The desktop's opener starts, finds nothing that shows a PDF and fails: that
// is said. From its start to its end a note and a busy pointer show.
TEST_F(ManualOpenerTest, AnOpenerThatFailsSaysThereIsNoViewer) {
  struct Case {
    const char* opener;
    bool error;
  } cases[] = {{"/bin/true", false}, {"/bin/false", true}, {"/nonexistent/xdg-open", true}};
  for (const Case& c : cases) {
    dialogs.shown.clear();
    QProcess* process = StartWatchedOpener(QString::fromLatin1(c.opener), QString::fromStdString(manual));
    ASSERT_NE(process, nullptr) << c.opener;
    ASSERT_NE(OpeningNote(), nullptr) << c.opener;
    EXPECT_TRUE(PointerBusy()) << c.opener;
    // Its end (or its failed start) runs the watcher.
    ASSERT_TRUE(RunEventsUntil([] { return OpeningNote() == nullptr; })) << c.opener;
    // The busy pointer is taken down together with the note.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.opener;
    if (c.error) {
      ASSERT_EQ(dialogs.shown.size(), 1u) << c.opener;
      EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("DdeOpen - Error"));
      EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No PDF Viewer installed. Aborting..."));
    } else {
      EXPECT_TRUE(dialogs.shown.empty()) << c.opener;
    }
  }
}

// An opener that looks long for a viewer: the note shows at once, over the
// window that asked, and the window goes on working until the opener ends.
TEST_F(ManualOpenerTest, TheNoteShowsWhileASlowOpenerLooksAndTheWindowGoesOn) {
  // The opener waits on a pipe that the test writes once it has looked.
  const std::string pipe = folder / "viewer_search";
  // mkfifo fails on an existing path, so the FIFO must not exist yet.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string opener = folder / "opener";
  // The script blocks reading one line from the path given as its argument, then exits non-zero,
  // which the watcher reports as no viewer.
  std::ofstream(opener) << "#!/bin/sh\nread found < \"$1\"\nexit 4\n";
  // Replaces the file's permissions with owner read, write and execute, so the script can be run.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  Main().show();
  Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Main(), kTestWaitMs));

  QPointer<QProcess> process = StartWatchedOpener(QString::fromStdString(opener), QString::fromStdString(pipe));
  ASSERT_FALSE(process.isNull());
  QLabel* note = OpeningNote();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QStringLiteral("Opening the manual..."));
  // The note's centre must lie inside the main window's frame.
  EXPECT_TRUE(Main().frameGeometry().contains(note->geometry().center()));
  EXPECT_TRUE(PointerBusy());

  // The window goes on while the opener looks: its events and timers run.
  bool ticked = false;
  QTimer::singleShot(0, &Main(), [&ticked] { ticked = true; });
  // The timer firing while the process still runs shows the event loop is not blocked; the
  // QPointer turns null if the process object is deleted.
  ASSERT_TRUE(RunEventsUntil([&] { return ticked && process && process->state() == QProcess::Running; }));
  EXPECT_EQ(QApplication::activeWindow(), &Main()) << "the note takes no focus";
  EXPECT_TRUE(dialogs.shown.empty());
  ASSERT_NE(OpeningNote(), nullptr);

  // The opener has opened the pipe and ends after one line; the write never meets a closed pipe.
  std::signal(SIGPIPE, SIG_IGN);
  int written = -1;
  ASSERT_TRUE(RunEventsUntil([&] {
    // A non-blocking write-only open of a FIFO fails while no reader has it open, so each retry
    // waits for the script to reach its read.
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;  // the opener has not opened it yet
    written = static_cast<int>(::write(fd, "none\n", 5));
    ::close(fd);
    return true;
  }));
  EXPECT_EQ(written, 5);
  // The error comes only after the script exits, so events run until a dialog appears.
  ASSERT_TRUE(RunEventsUntil([&] { return !dialogs.shown.empty(); }));
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No PDF Viewer installed. Aborting..."));
  EXPECT_EQ(OpeningNote(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ManualOpenerTest, WithoutTheManualNoViewerIsLookedFor) {
  launcher.programs[QStringLiteral("evince")] = QStringLiteral("/usr/bin/evince");
  // With the manual gone, the missing file is reported before any viewer lookup, so neither a
  // start nor a desktop open is tried.
  std::filesystem::remove(manual);
  DdeOpen(nullptr, "39");
  EXPECT_TRUE(launcher.started.empty());
  EXPECT_TRUE(launcher.opened.empty());
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].caption, QStringLiteral("File Not Found"));
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Help file (Manual.pdf) not found."));

  dialogs.shown.clear();
  MainControls(Main()).Help3->trigger();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5123}) << "the Help menu's own message";
}

TEST_F(ManualOpenerTest, F1OpensEachWindowsPageOrSaysItHasNone) {
  launcher.programs[QStringLiteral("evince")] = QStringLiteral("/usr/bin/evince");
  struct Case {
    std::function<QWidget*()> window;
    const char* destination;  // null: "No help for this window."
  } cases[] = {
      {[&] { Main().show(); return static_cast<QWidget*>(&Main()); }, "39"},
      {[&] { Main().ShowSetupWizardPage(SetupWizardStep::Nodes); return PageVariable(PageClass::WizardNodes).data(); }, "60"},
      {[&] { Main().ShowSetupEditorPage(SetupEditorStep::ReplaceNode); return PageVariable(PageClass::QELReplace).data(); }, "44"},
      {[&] { Main().ShowAcousticWizardPage(AcousticWizardStep::Result); return PageVariable(PageClass::AcuResult).data(); }, nullptr},
      {[&] { Main().ShowSetupWizardPage(SetupWizardStep::DemoAtFirstRun); return PageVariable(PageClass::WizardDemo).data(); }, nullptr},
  };
  // Each case shows its window, then F1 goes to the widget it returns; started and dialogs are
  // cleared so each case counts only its own calls.
  for (const Case& c : cases) {
    launcher.started.clear();
    dialogs.shown.clear();
    QWidget* w = c.window();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_F1);
    if (c.destination) {
      ASSERT_EQ(launcher.started.size(), 1u) << c.destination;
      // Index 1 is the first argument after the program, which is the named destination.
      EXPECT_EQ(launcher.started[0][1], QStringLiteral("--named-dest=") + c.destination);
    } else {
      EXPECT_TRUE(launcher.started.empty());
      ASSERT_EQ(dialogs.shown.size(), 1u);
      EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No help for this window."));
    }
  }
  // One name yields an empty destination and an unknown name yields null, two results that callers
  // can tell apart.
  EXPECT_EQ(HelpDestination("TFormQELOrder"), std::string());
  EXPECT_EQ(HelpDestination("TFormNoSuchWindow"), nullptr);
}

}  // namespace
