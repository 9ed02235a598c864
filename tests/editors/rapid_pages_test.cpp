// The rapid cabling pages over the main window: one subwoofer and five
// two-way loudspeakers on the simulated network (or four, one short of the
// 5.1 preset), the pages led through the setup wizard router.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QProgressBar>
#include <QKeyEvent>
#include <QMouseEvent>

#include "editors/rapid_pages.h"
#include "engine/cabling.h"
#include "engine/groups.h"
#include "engine/id_tone.h"
#include "engine/link.h"
#include "engine/setup_model.h"
#include "engine/templates.h"
#include "shell/manual_opener.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/rapid_fixture.h"

namespace {

using RapidPagesTest = RapidFixture<EditorTest>;

// The preset combo lists fourteen presets, from the analog stereo pair to the digital dual-wire
// 5.1 system. Picking an index writes it straight to the engine's system template; no Next click
// is needed.
TEST_F(RapidPagesTest, PresetPageListsThePresetsAndAppliesTheChoice) {
  OpenRapidOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormRapidSystem* page = PresetPage(0);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::RapidSystem));
  ASSERT_EQ(page->ComboBoxSystems->count(), 14);
  EXPECT_EQ(page->ComboBoxSystems->itemText(0), QStringLiteral("Stereo Pair  [Analog]"));
  EXPECT_EQ(page->ComboBoxSystems->itemText(13), QStringLiteral("5.1 Surround System with Subwoofer  [Digital Dual Wire]"));
  // Before any choice the engine holds template 0, the combo's first entry.
  EXPECT_EQ(GetSystemTemplate(), 0);
  page->ComboBoxSystems->setCurrentIndex(kPreset51);
  EXPECT_EQ(GetSystemTemplate(), kPreset51);
  // Choosing the 5.1 preset also switches the engine to digital cabling.
  EXPECT_TRUE(IsDigitalCabling());
  // On this page the gauge reads step 2 of the wizard's 4.
  EXPECT_EQ(page->Gauge->format(), QStringLiteral("Wizard Progress (2/4)"));

  // Made again, the page shows the engine's preset.
  page->close();
  // close() only schedules the deletion, and DeleteClosedWindows carries it out. The page asked
  // for next is then built anew from the engine state.
  DeleteClosedWindows();
  // Recorded dialogs are cleared so that earlier ones cannot satisfy later checks.
  dialogs.shown.clear();
  EXPECT_EQ(PresetPage(-1)->ComboBoxSystems->currentIndex(), kPreset51);
}

// With the fixture's subwoofer and five loudspeakers the preset matches. The marking page then
// opens with no dialog, the preset's three groups exist in the engine, and the five positions are
// listed in order.
TEST_F(RapidPagesTest, MatchingPresetOpensTheMarkingPageWithItsGroups) {
  OpenRapidOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormRapidMark* mark = MarkPage();
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::RapidMark));
  EXPECT_TRUE(dialogs.shown.empty());
  std::vector<std::string> groups;
  // Group names are read back from the engine by index, so both the set and the order are
  // compared.
  for (int32_t g = 0; g < GetGroupCount(); ++g) {
    std::string name;
    GetGroupNameByIndex(name, g);
    groups.push_back(name);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"Surround", "Stereo", "Rears"}));
  EXPECT_EQ(mark->LabelSystem->text(),
            QStringLiteral("Rapid Cabling Preset: 5.1 Surround System with Subwoofer  [Digital Single Wire]"));
  // The list holds the positions not yet taken, one for each of the five loudspeakers.
  EXPECT_EQ(Positions(*mark->ListBoxLS), (QStringList{"Left Front", "Right Front", "Left Rear", "Right Rear", "Center Front"}));
  EXPECT_EQ(mark->ListBoxLS->currentRow(), 0);
  // The position box's title names the loudspeaker now being marked.
  EXPECT_TRUE(mark->GroupBoxPosition->title().contains(QStringLiteral("Mirel"))) << mark->GroupBoxPosition->title().toStdString();
  // Rows outside the list, one past the end or -1, give an empty string rather than failing.
  EXPECT_EQ(GetListItemText(*mark->ListBoxLS, 5), QString());
  EXPECT_EQ(GetListItemText(*mark->ListBoxLS, -1), QString());
}

// Four loudspeakers are one short of the 5.1 preset. Next then shows dialog 4632, leaves the
// preset page current, builds no marking page and sends no frame.
TEST_F(RapidPagesTest, TooFewLoudspeakersKeepThePresetPage) {
  OpenRapidOnline(4);
  ASSERT_FALSE(HasFatalFailure());
  TFormRapidSystem* page = PresetPage();
  ASSERT_NE(page, nullptr);
  // The frame count is taken before Next to show that the refused step sends nothing.
  const size_t frames = network->Frames().size();
  page->ButtonNext->click();
  DeleteClosedWindows();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4632});
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::RapidSystem));
  EXPECT_EQ(PageVariable(PageClass::RapidMark), nullptr);
  EXPECT_EQ(network->Frames().size(), frames);
}

TEST_F(RapidPagesTest, MarkingWalksOverEveryLoudspeakerAndBack) {
  OpenRapidOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormRapidMark* mark = MarkPage();
  ASSERT_NE(mark, nullptr);
  // Each loudspeaker takes the first position left; a double click is Next too.
  for (int i = 0; i < 5; ++i) {
    ToneOver();
    ASSERT_TRUE(IsCurrentPage(Main(), PageClass::RapidMark)) << i;
    EXPECT_EQ(mark->ListBoxLS->count(), 5 - i);
    // On the third pass the step comes from a double click on the first row. It is sent to the
    // viewport as press, release, double click, release, the order of a real double click.
    if (i == 2) {
      QListWidgetItem* item = mark->ListBoxLS->item(0);
      const QPoint at = mark->ListBoxLS->visualItemRect(item).center();
      QWidget* viewport = mark->ListBoxLS->viewport();
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &click);
      }
    } else {
      mark->ButtonNext->click();
    }
    // After the fifth step the router moves on to the connection summary.
    DeleteClosedWindows();
  }
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardConnectionResult));

  // Back from the summary: only the last loudspeaker's position is free again.
  Main().ShowSetupWizardPage(SetupWizardStep::RapidMarkBackward);
  DeleteClosedWindows();
  // The marking page is looked up again through its page variable rather than through the earlier
  // pointer.
  mark = PageOf<TFormRapidMark>(PageClass::RapidMark);
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::RapidMark));
  EXPECT_EQ(Positions(*mark->ListBoxLS), QStringList{"Center Front"});

  // Back over the first loudspeaker: the preset page.
  for (int i = 0; i < 5; ++i) {
    // The tone is let run out before each click, because the page's buttons do nothing while it
    // plays, as the next test shows.
    ToneOver();
    mark->ButtonBack->click();
    DeleteClosedWindows();
  }
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::RapidSystem));
  EXPECT_TRUE(dialogs.shown.empty());
}

// The router's first Next finds no loudspeaker: the summary follows at once and stays current.
TEST_F(RapidPagesTest, NoLoudspeakerGoesStraightToTheSummary) {
  // Zero loudspeakers are placed on the network, so the router has nothing to mark.
  OpenRapidOnline(0);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(PresetPage(), nullptr);
  Main().ShowSetupWizardPage(SetupWizardStep::RapidMarkForward);
  DeleteClosedWindows();
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardConnectionResult));
  EXPECT_EQ(PageVariable(PageClass::RapidMark), nullptr);
  // The program does not end; the summary simply stays current.
  EXPECT_EQ(ends, 0);
}

TEST_F(RapidPagesTest, ButtonsWaitForTheToneAndClosingResetsEveryNode) {
  OpenRapidOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormRapidMark* mark = MarkPage();
  ASSERT_NE(mark, nullptr);
  const QString first = mark->GroupBoxPosition->title();
  ToneOver();
  // ID starts the tone. Next, Back and Cancel clicked while it plays are ignored: the same page
  // stays, with the same title, five positions and no dialog.
  mark->ButtonID->click();
  ASSERT_TRUE(IsIdToneOn());
  mark->ButtonNext->click();
  mark->ButtonBack->click();
  mark->ButtonCancel->click();
  DeleteClosedWindows();
  ASSERT_EQ(PageOf<TFormRapidMark>(PageClass::RapidMark), mark);
  EXPECT_EQ(mark->GroupBoxPosition->title(), first);
  EXPECT_EQ(mark->ListBoxLS->count(), 5);
  EXPECT_TRUE(dialogs.shown.empty());

  // The page holds the master level: the ticks send none of their own.
  ToneOver();
  // The master-gain frames are counted before three timer ticks, which must add none while the
  // page is open.
  const size_t gains = FramesOf(kCmdMasterGain).size();
  for (int i = 0; i < 3; ++i) Main().Timer_RaceTimer();
  EXPECT_EQ(FramesOf(kCmdMasterGain).size(), gains);

  // With no position chosen, Next leaves the loudspeaker where it is, unmarked.
  mark->ListBoxLS->setCurrentRow(-1);
  mark->ButtonNext->click();
  EXPECT_EQ(mark->GroupBoxPosition->title(), first);
  EXPECT_EQ(mark->ListBoxLS->count(), 5);

  // Cancel asks 4099; Yes closes and every node leaves its mode. Then the
  // main window, or at first run the end of the program.
  SetMainWindowAvailable(true);
  // Yes is queued as the answer to the Cancel confirmation, 4099.
  dialogs.answers.push_back(FakeDialogs::Answer::Yes);
  // The node-mode frames are counted before Cancel, so the frames it adds can be found.
  const size_t modes = FramesOf(kCmdNodeMode).size();
  mark->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4099});
  EXPECT_EQ(PageVariable(PageClass::RapidMark), nullptr);
  const std::vector<SimFrame> after = FramesOf(kCmdNodeMode);
  ASSERT_GT(after.size(), modes);
  // The last mode frame goes to address 0xFF, the address used to reset every node at once.
  EXPECT_EQ(after.back().address, 0xFF);
  // With the main window available, it becomes current again and the program keeps running.
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_EQ(ends, 0);
}

TEST_F(RapidPagesTest, ClosingAtFirstRunEndsTheProgram) {
  OpenRapidOnline();
  ASSERT_FALSE(HasFatalFailure());
  // With no main window, the close is treated as a first run.
  SetMainWindowAvailable(false);
  TFormRapidSystem* preset = PresetPage();
  ASSERT_NE(preset, nullptr);
  // No: the page stays.
  preset->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(PageOf<TFormRapidSystem>(PageClass::RapidSystem), preset);
  // The second Cancel, answered Yes, closes the page and, with no main window, ends the program
  // exactly once.
  dialogs.answers.push_back(FakeDialogs::Answer::Yes);
  preset->ButtonCancel->click();
  DeleteClosedWindows();
  // Each Cancel asked the same question, 4099.
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4099, 4099}));
  EXPECT_EQ(PageVariable(PageClass::RapidSystem), nullptr);
  EXPECT_EQ(ends, 1);
}

TEST_F(RapidPagesTest, DemoModeSendsNothing) {
  OpenRapidInDemo();
  ASSERT_FALSE(HasFatalFailure());
  // The frame count taken here must be unchanged at the end: demo mode sends nothing for ID, Next
  // or closing.
  const size_t frames = network->Frames().size();
  TFormRapidMark* mark = MarkPage();
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
  mark->ButtonID->click();
  // In demo mode ID starts no tone, so Next takes a position at once and four rows remain.
  EXPECT_FALSE(IsIdToneOn());
  mark->ButtonNext->click();
  DeleteClosedWindows();
  EXPECT_EQ(mark->ListBoxLS->count(), 4);
  // The close is answered Yes, and the page is gone afterwards.
  dialogs.answers.push_back(FakeDialogs::Answer::Yes);
  mark->close();
  DeleteClosedWindows();
  EXPECT_EQ(PageVariable(PageClass::RapidMark), nullptr);
  EXPECT_EQ(network->Frames().size(), frames);
}

// F1 on either page opens the manual at the rapid cabling chapter.
TEST_F(RapidPagesTest, F1OpensTheManual) {
  OpenRapidOnline();
  ASSERT_FALSE(HasFatalFailure());
  // A minimal PDF is written so that a manual file exists to be opened.
  WriteFile(GetDataFolder() + "Manual.pdf", "%PDF-1.4\n%%EOF\n");
  RecordingLauncher launcher;
  // The recording launcher takes the place of the real one, so launches are recorded instead of
  // started. It is unset before the checks so that it does not outlive this local.
  SetManualLauncher(&launcher);
  TFormRapidSystem* preset = PresetPage();
  ASSERT_NE(preset, nullptr);
  QKeyEvent onPreset(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(preset->ComboBoxSystems, &onPreset);
  TFormRapidMark* mark = MarkPage();
  ASSERT_NE(mark, nullptr);
  QKeyEvent onMark(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(mark->ListBoxLS, &onMark);
  SetManualLauncher(nullptr);
  // There is one launch for each page, and each asks for named destination 29.
  ASSERT_EQ(launcher.started.size(), 2u);
  for (const QStringList& started : launcher.started) EXPECT_TRUE(started.contains(QStringLiteral("--named-dest=29")));
}

}  // namespace
