// The pages the setup wizard starts on: what leaving each one leads to,
// the first run's end, the online counts, the recent setups and the demo.

#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/link.h"
#include "engine/strings.h"
#include "shell/manual_opener.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/wizard_fixture.h"

namespace {

using A = MessageDialogs::Answer;
namespace fs = std::filesystem;

// Leaving a page by Esc, page x current x main window available: the
// question, then the program's end, step 0 or nothing; F1's destination.
TEST_F(WizardTest, LeavingAPageAsksEndsOrReturnsByItsRule) {
  // The recording launcher catches the manual's start at F1 instead of opening a viewer; it is
  // removed again at the end of the test.
  RecordingLauncher launcher;
  SetManualLauncher(&launcher);
  BeginInDemo();
  // A minimal PDF in the data folder gives F1 a manual to open, so pages with a help destination
  // start the launcher.
  WriteFile(GetDataFolder() + "Manual.pdf", "%PDF-1.4\n%%EOF\n");
  struct Case {
    unsigned step;
    PageClass page;
    bool asks;       // the question, while current
    bool alwaysEnds;  // while current, also with the main window available
    bool stepZero;   // while current and the main window available
    const char* help;
  } cases[] = {
      {21, PageClass::WizardNodes, false, false, false, "60"},
      {20, PageClass::WizardWelcome, true, false, false, "20"},
      {8, PageClass::QELLoadList, false, true, false, "60"},
      {7, PageClass::WizardDemo, true, false, true, ""},
      {9, PageClass::WizardIntro, true, false, true, "29"},
  };
  // Five pages, each shown current and not current, with and without the main window: twenty runs,
  // then one F1 check per page.
  for (const Case& c : cases) {
    for (const bool current : {true, false}) {
      for (const bool available : {false, true}) {
        const std::string what = std::string(PageClassName(c.page)) + (current ? " current" : " not current") +
                                 (available ? ", main window available" : ", first run");
        // Each run starts from a hidden main window with no current form, so nothing left by the
        // previous run decides where leaving goes.
        Main().hide();
        Main().SetCurrentForm(nullptr);
        SetMainWindowAvailable(available);
        Main().ShowSetupWizardPage(SetupWizardStep{c.step});
        auto* page = Shown<WizardPage>(c.page);
        ASSERT_NE(page, nullptr) << what;
        // Clearing the current form after the page is shown leaves it visible but not current;
        // such a page neither asks nor ends anything.
        if (!current) Main().SetCurrentForm(nullptr);
        // Keys reach the page before its controls.
        QPushButton* control = page->findChild<QPushButton*>();
        ASSERT_NE(control, nullptr) << what;
        // The end counter and the dialog record are reset so each run's expectations count only
        // its own leaving.
        ends = 0;
        dialogs.shown.clear();

        // Esc and the close box take the same way; each is tried with each answer.
        const auto leave = [&](bool byEsc) {
          if (byEsc) {
            KeyTo(*control, Qt::Key_Escape);
          } else {
            page->close();
          }
        };
        // Only a current page whose case says so asks; e.g. the recent setups page never asks, the
        // demo page asks only while current.
        const bool asks = current && c.asks;
        if (asks) {
          dialogs.answers = {A::No};
          // No is tried by Esc when the main window is available and by the close box otherwise;
          // Yes below uses the other way, so across the two availability runs each way meets each
          // answer.
          leave(available);
          EXPECT_EQ(PageVariable(c.page).data(), page) << what << ": No keeps the page";
          EXPECT_TRUE(page->isVisible()) << what;
          EXPECT_EQ(ends, 0) << what;
        }
        dialogs.shown.clear();
        dialogs.answers = {A::Yes};
        leave(!available);
        // Deleting the closed windows is what clears the page variable checked next; without it
        // the closed page would still be referenced.
        DeleteClosedWindows();
        EXPECT_EQ(PageVariable(c.page).data(), nullptr) << what;
        // Message 4099 appears exactly once when the page asks; a page that does not ask shows no
        // dialog at all.
        EXPECT_EQ(dialogs.Ids(), asks ? std::vector<int32_t>{4099} : std::vector<int32_t>{}) << what;
        // The program ends only from a current page, and then either always (recent setups) or on
        // first run; e.g. the welcome page current with the main window available ends nothing.
        EXPECT_EQ(ends, current && (c.alwaysEnds || !available) ? 1 : 0) << what;
        // Step 0 means the main window comes back visible and becomes the current form; only the
        // demo and introduction pages do this, and only while current with the main window
        // available.
        const bool stepZero = current && available && c.stepZero;
        EXPECT_EQ(Main().isVisible(), stepZero) << what;
        if (stepZero) {
          EXPECT_EQ(Main().CurrentForm(), &Main()) << what;
        }
      }
    }

    // After the twenty runs the page is shown once more to send it F1.
    Main().ShowSetupWizardPage(SetupWizardStep{c.step});
    auto* page = Shown<WizardPage>(c.page);
    ASSERT_NE(page, nullptr);
    launcher.started.clear();
    dialogs.shown.clear();
    KeyTo(*page->findChild<QPushButton*>(), Qt::Key_F1);
    // An empty help string marks a page without a manual destination; e.g. the introduction opens
    // the manual at destination 29.
    if (*c.help) {
      ASSERT_EQ(launcher.started.size(), 1u) << PageClassName(c.page);
      // The launcher's command line must carry the page's named destination.
      EXPECT_TRUE(launcher.started[0].contains(QStringLiteral("--named-dest=") + QLatin1String(c.help)))
          << PageClassName(c.page);
    } else {
      EXPECT_TRUE(launcher.started.empty());
      ASSERT_EQ(dialogs.shown.size(), 1u);
      EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No help for this window."));
    }
    // Clearing the current form first makes the close a plain one, with no question and no end of
    // the program.
    Main().SetCurrentForm(nullptr);
    page->close();
    DeleteClosedWindows();
  }
  SetManualLauncher(nullptr);
}

TEST_F(WizardTest, AtFirstRunCancelOnTheIntroductionEndsTheProgramWithNothingSent) {
  PlaceDemoNodes();
  StartToLoudspeakersOnline();
  Current<TFormWizardNodes>()->ButtonNext->click();
  // The welcome page follows Next only while no wizard has been completed.
  ASSERT_NE(Current<TFormWizardWelcome>(), nullptr) << "no wizard was ever completed";
  Current<TFormWizardWelcome>()->ButtonRun->click();
  auto* intro = Current<TFormWizardIntro>();
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(IsWizardFlowActive());
  EXPECT_TRUE(intro->ButtonCancel->isVisible());
  EXPECT_FALSE(intro->ButtonBack->isVisible());

  // Frames are cleared so the check at the end sees only what cancelling sends.
  network->ClearFrames();
  dialogs.answers = {A::Yes};
  intro->ButtonCancel->click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4099});
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(Main().isVisible());
  // Ending on first run from the introduction sends no control-mode frame.
  EXPECT_TRUE(FramesOf(kCmdControlMode).empty());
}

TEST_F(WizardTest, NewRunsTheWizardAndCancelReturnsToTheMainWindow) {
  PlaceDemoNodes();
  StartToLoudspeakersOnline();
  Main().ShowSetupWizardPage(SetupWizardStep::Main);
  // Opening a setup file from the main step makes the main window available before New starts the
  // wizard.
  ASSERT_TRUE(Main().OpenSetupFileByName(Fixture("demo.qel")));
  Main().MakeNewSetup();
  auto* intro = Current<TFormWizardIntro>();
  ASSERT_NE(intro, nullptr) << "online: the introduction";
  EXPECT_FALSE(Main().isVisible());
  EXPECT_TRUE(IsMainWindowAvailable());
  EXPECT_TRUE(intro->ButtonCancel->isVisible()) << "the main window started it: no Back";

  dialogs.answers = {A::Yes};
  intro->ButtonCancel->click();
  // With the main window available, Yes to Cancel returns to it instead of ending the program.
  EXPECT_EQ(ends, 0);
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm(), &Main());
}

TEST_F(WizardTest, LoudspeakersOnlineCountsFollowTheTicksAndNextLeadsByTheWizardMark) {
  for (const bool completed : {false, true}) {
    // Restart gives the second pass fresh state, so the completed mark of one pass cannot reach
    // the other.
    Restart();
    PlaceDemoNodes();
    StartToLoudspeakersOnline();
    if (completed) MarkWizardCompleted();
    auto* page = Current<TFormWizardNodes>();
    // Before the first tick the page shows 0 mains.
    EXPECT_EQ(page->LabelMains->text(), QStringLiteral("0"));
    Main().Timer_RaceTimer();
    EXPECT_EQ(page->LabelMains->text(), QStringLiteral("3"));
    EXPECT_EQ(page->LabelSubs->text(), QStringLiteral("1"));

    // A loudspeaker switched off: the count follows once the loop has given it up.
    network->SetNodePresent(static_cast<uint8_t>(AddressOf(214051)), false);
    // At most 20 poll ticks, stopping as soon as the count moves; if it never moves, the loop ends
    // and the next expectation fails.
    for (int tick = 0; tick < 20 && page->LabelMains->text() == QStringLiteral("3"); ++tick) TickThroughPoll();
    EXPECT_EQ(page->LabelMains->text(), QStringLiteral("2"));
    EXPECT_EQ(page->LabelSubs->text(), QStringLiteral("1"));

    network->ClearFrames();
    page->ButtonNext->click();
    // Next sends exactly one node-mode frame, the same in both passes; only the page that follows
    // depends on the completed mark.
    const std::vector<SimFrame> modes = FramesOf(kCmdNodeMode);
    ASSERT_EQ(modes.size(), 1u) << completed;
    EXPECT_EQ(modes[0].address, 0xFF);
    EXPECT_EQ(modes[0].payload, std::vector<uint8_t>{7}) << "no flag set";
    // With the mark the recent setups page follows, without it the welcome page.
    if (completed) {
      EXPECT_NE(Current<TFormQELLoadList>(), nullptr);
    } else {
      EXPECT_NE(Current<TFormWizardWelcome>(), nullptr);
    }
    DeleteClosedWindows();
    EXPECT_EQ(PageVariable(PageClass::WizardNodes).data(), nullptr);
    EXPECT_EQ(ends, 0);
  }
}

class RecentSetupsTest : public WizardTest {
 protected:
  // Demo mode with the recent list given, then the page.
  TFormQELLoadList* OpenPage(const std::vector<std::string>& entries) {
    BeginInDemo();
    WriteRecentList(entries);
    Main().ShowSetupWizardPage(SetupWizardStep::RecentSetups);
    return Current<TFormQELLoadList>();
  }
  static QStringList Rows(const TFormQELLoadList& page) {
    QStringList rows;
    for (int i = 0; i < page.ListBox->count(); ++i) rows << page.ListBox->item(i)->text();
    return rows;
  }
  // The demo setup under that name in Setup Files.
  std::string Setup(const std::string& name) {
    // Each call writes a fresh copy of the demo setup, so the path it returns names a file that
    // loads.
    const std::string to = SetupFiles() + "/" + name;
    WriteFile(to, DemoBytes());
    return to;
  }
  static std::string DemoBytes() { return ReadBytes(std::string(QEL_SHELL_FIXTURES) + "/demo.qel"); }
};

TEST_F(RecentSetupsTest, MissingFilesLeaveTheListWhichIsWrittenBack) {
  const std::string c = Setup("c.qel"), d = Setup("d.qel"), e = Setup("e.qel");
  const std::string gone1 = SetupFiles() + "/gone1.qel", gone2 = SetupFiles() + "/gone2.qel";
  TFormQELLoadList* page = OpenPage({gone1, gone2, c, d, e});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Rows(*page), (QStringList{QString::fromStdString(c), QString::fromStdString(d), QString::fromStdString(e)}));
  // The list keeps its five slots: existing entries move to the front and the freed slots become
  // empty strings, {gone1, gone2, c, d, e} becoming {c, d, e, "", ""}.
  EXPECT_EQ(ReadRecentList(), (std::vector<std::string>{c, d, e, "", ""}));
  EXPECT_EQ(page->ListBox->currentRow(), 0);
  EXPECT_EQ(page->LabelFile->text().toStdString(), c);
  // Changing the current row changes the file label to that row's path.
  page->ListBox->setCurrentRow(2);
  EXPECT_EQ(page->LabelFile->text().toStdString(), e);
}

TEST_F(RecentSetupsTest, DeleteFromListRemovesTheEntryOfTheRowAcrossAHole) {
  const std::string c = Setup("c.qel"), d = Setup("d.qel"), e = Setup("e.qel");
  TFormQELLoadList* page = OpenPage({c, "", d, e, ""});
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(Rows(*page).size(), 3);
  // Rows skip the empty entries, so row 1 is d although d sits in entry 2.
  page->ListBox->setCurrentRow(1);  // d, entry 2
  page->ButtonDelete->click();
  EXPECT_EQ(Rows(*page), (QStringList{QString::fromStdString(c), QString::fromStdString(e)}));
  // The entries after d move up one and an empty slot is added at the end, while the earlier hole
  // stays: {c, "", d, e, ""} becomes {c, "", e, "", ""}.
  EXPECT_EQ(ReadRecentList(), (std::vector<std::string>{c, "", e, "", ""}));
  // After the delete the label shows the first row again.
  EXPECT_EQ(page->LabelFile->text().toStdString(), c);
  // Deleting from the list leaves the setup file itself on disk.
  EXPECT_TRUE(fs::exists(d)) << "only the entry goes";
}

TEST_F(RecentSetupsTest, LoadAndDisplayRefuseWhatCannotBeOpenedAndThePageStays) {
  std::string truncated = DemoBytes();
  // Cutting the last 10 bytes keeps the file's start but leaves it incomplete.
  truncated.resize(truncated.size() - 10);
  struct Case {
    const char* name;
    int32_t id;
    bool display;  // Display refuses it too (a truncated file has the magic)
  } cases[] = {{"vanishing.qel", 5122, true}, {"setup.Qel", 5128, true}, {"nomagic.qel", 5128, true},
               {"truncated.qel", 5128, false}};
  for (const Case& c : cases) {
    // Each case starts from a restart, so a refused load in one case cannot leave state for the
    // next.
    Restart();
    WriteFile(SetupFiles() + "/truncated.qel", truncated);
    Setup("setup.Qel");
    WriteFile(SetupFiles() + "/nomagic.qel", std::string(5000, 'x'));
    Setup("vanishing.qel");
    const std::string path = SetupFiles() + "/" + c.name;
    TFormQELLoadList* page = OpenPage({path});
    ASSERT_NE(page, nullptr) << c.name;
    ASSERT_EQ(page->LabelFile->text().toStdString(), path) << c.name;
    // The vanishing file is removed only after the page has listed it, so it is the load itself
    // that meets a missing file, answered with 5122.
    if (c.id == 5122) fs::remove(path);
    // The wizard flow is marked active so the check below can show that a refusal leaves it
    // untouched.
    SetWizardFlowActive(true);
    for (QPushButton* button : {page->ButtonLoad, page->ButtonDisplay}) {
      if (button == page->ButtonDisplay && !c.display) continue;
      dialogs.shown.clear();
      button->click();
      ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{c.id}) << c.name;
      // The refusal's text carries the path after a line break.
      EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("\n") + QString::fromStdString(path))) << c.name;
      EXPECT_EQ(Main().CurrentForm(), page) << c.name;
      EXPECT_TRUE(page->isVisible()) << c.name;
      EXPECT_EQ(GetSetupFilePath(), "") << c.name;
      EXPECT_TRUE(IsWizardFlowActive()) << c.name << ": the page is as it was";
      EXPECT_FALSE(Main().isVisible()) << c.name;
    }
  }
}

TEST_F(RecentSetupsTest, EnterOrSpaceLoadsTheSelectedSetupAndOpensTheMainWindow) {
  for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    Restart();
    const std::string c = Setup("c.qel"), d = Setup("d.qel");
    TFormQELLoadList* page = OpenPage({c, d});
    ASSERT_NE(page, nullptr) << key;
    SetWizardFlowActive(true);
    // The second row is chosen so the load is seen to take the selected entry, d, and not the
    // first.
    page->ListBox->setCurrentRow(1);
    KeyTo(*page->ListBox, key);
    // Loading closes the page; deleting the closed windows clears its page variable, checked
    // below.
    DeleteClosedWindows();
    EXPECT_EQ(GetSetupFilePath(), d) << key;
    EXPECT_FALSE(IsWizardFlowActive()) << key;
    EXPECT_EQ(Main().CurrentForm(), &Main()) << key;
    EXPECT_TRUE(Main().isVisible()) << key;
    EXPECT_EQ(PageVariable(PageClass::QELLoadList).data(), nullptr) << key;
    EXPECT_EQ(ends, 0) << key;
    EXPECT_TRUE(dialogs.shown.empty()) << key;
  }
}

TEST_F(RecentSetupsTest, DisplayHidesThePageWhileTheReportIsOpen) {
  const std::string c = Setup("c.qel");
  TFormQELLoadList* page = OpenPage({c});
  ASSERT_NE(page, nullptr);
  bool pageHidden = false;
  QString shownClass;
  // A zero-delay timer runs inside the modal event loop that the click opens, so it sees the page
  // while the report is showing; accepting the report lets the click return.
  QTimer::singleShot(0, [&] {
    pageHidden = !page->isVisible();
    if (auto* report = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      shownClass = report->windowTitle();
      report->accept();
    }
  });
  page->ButtonDisplay->click();
  EXPECT_TRUE(pageHidden);
  EXPECT_EQ(shownClass, QStringLiteral("Korvena Ambrevalint Virelan - Setup Content"));
  // Once the report is closed the page is visible again and is still the current form.
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(Main().CurrentForm(), page);
}

TEST_F(RecentSetupsTest, BrowseTakesOnlyASetupFile) {
  const std::string c = Setup("c.qel");
  TFormQELLoadList* page = OpenPage({c});
  ASSERT_NE(page, nullptr);
  const std::string notes = SetupFiles() + "/notes.txt";
  WriteFile(notes, "notes");
  const std::string other = SetupFiles() + "/elsewhere.qel";
  WriteFile(other, ReadBytes(c));
  // The file dialog hands back notes.txt on the first Browse and elsewhere.qel on the second.
  files.opens = {notes, other};
  page->ButtonBrowse->click();
  ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{5128});
  // The text file is refused with message 5128 followed by its path, and the label keeps the
  // earlier choice.
  EXPECT_EQ(dialogs.shown[0].text, QString::fromStdString(LoadStr(5128) + "\n" + notes));
  EXPECT_EQ(page->LabelFile->text().toStdString(), c);
  page->ButtonBrowse->click();
  EXPECT_EQ(page->LabelFile->text().toStdString(), other);
  // Both Browse calls open the dialog in the setup files folder.
  EXPECT_EQ(files.folders, (std::vector<std::string>{GetSetupFilesFolder(), GetSetupFilesFolder()}));
}

TEST_F(RecentSetupsTest, RunWizardLeadsToTheDemoPageAndMarksTheWizardFlow) {
  TFormQELLoadList* page = OpenPage({});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->ListBox->count(), 0);
  // The flow is cleared first so that its being active afterwards can only come from the button.
  SetWizardFlowActive(false);
  page->ButtonWizard->click();
  DeleteClosedWindows();
  EXPECT_NE(Current<TFormWizardDemo>(), nullptr);
  EXPECT_TRUE(IsWizardFlowActive());
  EXPECT_EQ(PageVariable(PageClass::QELLoadList).data(), nullptr);
  EXPECT_EQ(ends, 0);
}

TEST_F(WizardTest, TheDemoPageBuildsTheVirtualLoudspeakersChosen) {
  BeginInDemo();
  Main().ShowSetupWizardPage(SetupWizardStep::Demo);
  auto* demo = Current<TFormWizardDemo>();
  ASSERT_NE(demo, nullptr);
  // The highest values the spin boxes allow.
  demo->SpinLoudspeakers->setValue(25);
  demo->SpinSubwoofers->setValue(5);
  demo->ButtonNext->click();
  EXPECT_EQ(EngineState().twoWay.size(), 25u);
  // The demo page builds every loudspeaker as two-way.
  EXPECT_TRUE(EngineState().threeWay.empty());
  EXPECT_EQ(EngineState().subwoofers.size(), 5u);
  EXPECT_NE(Current<TFormWizardIntro>(), nullptr);

  // Shown again, the page starts from the engine's counts.
  Main().ShowSetupWizardPage(SetupWizardStep::Demo);
  demo = Current<TFormWizardDemo>();
  ASSERT_NE(demo, nullptr);
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  // The loudspeaker spin box takes the engine's two-way count clamped to its own range of 1 to 25.
  EXPECT_EQ(demo->SpinLoudspeakers->value(), std::clamp(twoWay, 1, 25));
  EXPECT_EQ(demo->SpinSubwoofers->value(), subwoofers);
}

std::pair<QPushButton*, QPushButton*> BackAndCancel(WizardPage& page) {
  // qobject_cast gives null for other page classes; for those both buttons are null and the
  // assertion below fails.
  if (auto* demo = qobject_cast<TFormWizardDemo*>(&page)) return {demo->ButtonBack, demo->ButtonCancel};
  if (auto* intro = qobject_cast<TFormWizardIntro*>(&page)) return {intro->ButtonBack, intro->ButtonCancel};
  return {nullptr, nullptr};
}

// Back goes to recent setups only after a finished wizard and when the main
// window did not start the wizard; else Cancel stands in its place.
TEST_F(WizardTest, BackOfTheDemoPageAndTheIntroductionFollowsTheWizardMarkAndTheMainWindow) {
  BeginInDemo();
  struct Case {
    unsigned step;
    PageClass page;
    bool offline;
    PageClass back;
  } cases[] = {{7, PageClass::WizardDemo, true, PageClass::QELLoadList},
               {9, PageClass::WizardIntro, true, PageClass::WizardDemo},
               {9, PageClass::WizardIntro, false, PageClass::QELLoadList}};
  // Three cases, each with the completed mark off and on and the main window unavailable and
  // available: twelve combinations.
  for (const Case& c : cases) {
    for (const bool completed : {false, true}) {
      for (const bool available : {false, true}) {
        const std::string what = std::string(PageClassName(c.page)) + (c.offline ? " demo" : " online") +
                                 (completed ? " completed" : "") + (available ? " available" : "");
        // Removing w.bin from the system folder drops the completed mark before each combination,
        // so only MarkWizardCompleted sets it.
        fs::remove(GetSystemFolder() + "w.bin");
        if (completed) MarkWizardCompleted();
        SetMainWindowAvailable(available);
        SetOffline(c.offline);
        Main().ShowSetupWizardPage(SetupWizardStep{c.step});
        auto* page = Shown<WizardPage>(c.page);
        ASSERT_NE(page, nullptr) << what;
        const auto [backButton, cancelButton] = BackAndCancel(*page);
        ASSERT_NE(backButton, nullptr) << what;
        // Back is allowed only with the mark set and no main window; e.g. completed with the main
        // window available shows Cancel instead.
        const bool allowed = completed && !available;
        EXPECT_EQ(backButton->isVisible(), allowed) << what;
        EXPECT_EQ(backButton->isEnabled(), allowed) << what;
        EXPECT_EQ(cancelButton->isVisible(), !allowed) << what;
        if (allowed) {
          backButton->click();
          DeleteClosedWindows();
          EXPECT_EQ(PageVariable(c.page).data(), nullptr) << what;
          // Back leads from the demo page to recent setups, from the introduction offline to the
          // demo page, and online to recent setups.
          EXPECT_EQ(PageClassOf(Main().CurrentForm()), std::optional<PageClass>(c.back)) << what;
        }
        // All pages are deleted and the current form cleared, so the next combination opens its
        // page afresh.
        DeleteAllPages();
        Main().SetCurrentForm(nullptr);
      }
    }
  }
  EXPECT_EQ(ends, 0);
}

}  // namespace
