// The groups page: the group tree and its clicks, the name field, the
// wizard's group steps and Finish, and the System Setup editor's add, copy
// and edit paths with their Ok and Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "editors/system_setup.h"
#include "editors/wizard_groups.h"
#include "engine/setup_file.h"
#include "shell/group_tree.h"
#include "shell/program_end.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"
#include "shell/window_placement.h"
#include "tests/editors/cabling_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

using Answer = MessageDialogs::Answer;

// Every group bit any record holds, online and offline.
uint32_t AllBits() {
  // ORs both masks of each two-way and three-way record and both entries of each subwoofer slot;
  // with only group 1 in use the result is 1, with groups 1 and 2 it is 3.
  uint32_t bits = 0;
  for (auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
    for (const LoudspeakerRecord& r : *records) bits |= static_cast<uint32_t>(r.groupMaskA | r.groupMaskB);
  }
  for (const SubwooferRecord& r : EngineState().subwoofers) {
    for (const auto& slot : r.groupMasks) bits |= static_cast<uint32_t>(slot[0] | slot[1]);
  }
  return bits;
}

// Every record's masks, to compare before and after.
std::vector<int32_t> AllMasks() {
  // The order is fixed (two-way, then three-way, then subwoofer slots in turn), so two calls can
  // be compared element by element.
  std::vector<int32_t> masks;
  for (auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
    for (const LoudspeakerRecord& r : *records) masks.insert(masks.end(), {r.groupMaskA, r.groupMaskB});
  }
  for (const SubwooferRecord& r : EngineState().subwoofers) {
    for (const auto& slot : r.groupMasks) masks.insert(masks.end(), {slot[0], slot[1]});
  }
  return masks;
}

// Reads the engine header directly; index 0 is the first group, and an unused index reads as "".
std::string GroupNameAt(int32_t index) { return EngineState().header.groupNames[index]; }

}  // namespace

// The cabling fixture with the System Setup editor factory, plus helpers to open the page as a
// wizard step or from the editor, find and click tree nodes, and count frames sent to a node.
class GroupsPageTest : public CablingPagesTest {
 protected:
  void SetUp() override {
    CablingPagesTest::SetUp();
    // The start makes the registered System Setup editor, which the editor paths open the page from.
    SetSystemSetupWindowFactory([]() -> SystemSetupWindow* { return new TFormQELSystemSetup(*FormQELMain); });
  }
  TFormWizardGroups* Page() { return PageOf<TFormWizardGroups>(PageClass::WizardGroups); }

  // The manual wizard's step 18 after the connection summary.
  TFormWizardGroups* OpenWizard(bool demo = false) {
    if (demo) {
      OpenCablingInDemo(Cabling::SingleWire);
    } else {
      OpenCablingOnline(Cabling::SingleWire);
    }
    // rapidSetupFlow 0 with the wizard flow active makes ShowSetupWizardPage open the groups page
    // as the wizard step rather than in editor mode.
    EngineState().rapidSetupFlow = 0;
    SetWizardFlowActive(true);
    Main().ShowSetupWizardPage(SetupWizardStep::Groups);
    return Page();
  }
  // Showing the editor step makes the System Setup window through the factory set in SetUp; the
  // cast result is dereferenced, so that window must exist by now.
  TFormQELSystemSetup& Editor() {
    Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
    return *qobject_cast<TFormQELSystemSetup*>(FormQELSystemSetup.data());
  }
  void OpenEditorOnline() {
    OpenCablingOnline(Cabling::SingleWire);
    // With the wizard flow off, the page later opens from the editor in editor mode.
    SetWizardFlowActive(false);
  }

  static QTreeWidgetItem* Find(TFormWizardGroups& page, const QString& prefix) {
    // QTreeWidgetItemIterator walks depth-first from the top, so "Left" finds the channel node
    // before any of its children; the result is null when no text starts with the prefix.
    for (QTreeWidgetItemIterator it(page.TreeView_Groups); *it; ++it) {
      if ((*it)->text(0).startsWith(prefix)) return *it;
    }
    return nullptr;
  }
  // A mouse click on the node, as the user makes it.
  static void Click(TFormWizardGroups& page, QTreeWidgetItem* node) {
    const QRect rect = page.TreeView_Groups->visualItemRect(node);
    QTest::mouseClick(page.TreeView_Groups->viewport(), Qt::LeftButton, {}, rect.center());
  }
  // Frames to the node's address since `from`.
  size_t FramesTo(int32_t key, size_t from) const {
    // Counts frames sent to the key's address from index `from` on; tests take the frame count
    // before an action and pass it in, so only that action's frames are counted.
    size_t n = 0;
    const auto& frames = network->Frames();
    for (size_t i = from; i < frames.size(); ++i) n += frames[i].address == AddressOf(key) ? 1 : 0;
    return n;
  }
};

// --- wizard ---------------------------------------------------------------------------------

TEST_F(GroupsPageTest, WizardStartsWithEveryNodeInGroupOneAndAddNewGroupDoesTheSameForGroupTwo) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::WizardGroups));
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Group Definition"));
  EXPECT_EQ(page->Edit_GroupName->text(), QStringLiteral("All"));
  EXPECT_EQ(page->Label1->text(), QStringLiteral("[1/1]"));
  EXPECT_EQ(page->ButtonFinish->text(), QStringLiteral("Finish"));
  // Left, Right, Centre, LFE: the subwoofer first, then the loudspeaker.
  QTreeWidgetItem* left = Find(*page, QStringLiteral("Left"));
  ASSERT_NE(left, nullptr);
  ASSERT_EQ(left->childCount(), 2);
  EXPECT_EQ(left->child(0)->text(0), QStringLiteral("Sub 1, Tovik, %1").arg(kCablingSub1Key));
  EXPECT_EQ(GroupTree::NodeImage(left), ImageList::kChannel);
  EXPECT_EQ(GroupTree::NodeImage(left->child(0)), ImageList::kOnlineSubwoofer);
  EXPECT_EQ(GroupTree::NodeImage(left->child(1)), ImageList::kOnlineLoudspeaker);
  EXPECT_EQ(page->RootNode()->childCount(), 4);

  // The frame count before Add, so only the frames the add sends are counted below.
  const size_t before = network->Frames().size();
  page->AddGroup->click();
  EXPECT_EQ(GetGroupCount(), 2);
  EXPECT_EQ(GetCurrentGroup(), 2);
  EXPECT_EQ(page->Edit_GroupName->text(), QStringLiteral("Group 2"));
  EXPECT_EQ(page->Label1->text(), QStringLiteral("[2/2]"));
  // Add New Group puts every node that is in group 1 into group 2 as well, so bit 2 is set on
  // Left's, Centre's and the subwoofer's first slot.
  EXPECT_EQ(LoudspeakerRecordAt(AddressOf(kCablingLeftKey))->groupMaskA & 2, 2);
  EXPECT_EQ(LoudspeakerRecordAt(AddressOf(kCablingCentreKey))->groupMaskA & 2, 2);
  EXPECT_EQ(SubwooferRecordAt(AddressOf(kCablingSub1Key))->groupMasks[0][0] & 2, 2);
  // One toggle per node and channel: 2 frames a loudspeaker, 5 the subwoofer (three channels).
  EXPECT_EQ(FramesTo(kCablingLeftKey, before), 2u);
  // 15 frames to the subwoofer: three channels at 5 frames each. The spare node gets none.
  EXPECT_EQ(FramesTo(kCablingSub1Key, before), 15u);
  EXPECT_EQ(FramesTo(kCablingSpareKey, before), 0u);
}

// "Add New Group" clicked: the new group's name has the keyboard, selected, so
// that typing names the group and Enter takes the name without adding another.
TEST_F(GroupsPageTest, AddNewGroupHandsTheKeyboardToTheNewGroupsName) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  // The page is activated and waited for, since QApplication::focusWidget stays null while no
  // window is active.
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  QTest::mouseClick(page->AddGroup, Qt::LeftButton);
  ASSERT_EQ(GetGroupCount(), 2);
  ASSERT_EQ(QApplication::focusWidget(), page->Edit_GroupName);
  EXPECT_EQ(page->Edit_GroupName->selectedText().toStdString(), "Group 2");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Drums"));
  // Return in the field only renames group 2, so the count stays 2.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(GetGroupCount(), 2);
  EXPECT_EQ(page->RootNode()->text(0), QStringLiteral("Drums"));
  EXPECT_EQ(page->Edit_GroupName->text(), QStringLiteral("Drums"));
}

TEST_F(GroupsPageTest, EveryClickOnAChannelTakesItsNodesOutOrBackInTheFirstToo) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  QTreeWidgetItem* left = Find(*page, QStringLiteral("Left"));
  ASSERT_NE(left, nullptr);
  // Left is not current before the click, so this checks that a first click on it acts too.
  ASSERT_NE(page->TreeView_Groups->currentItem(), left);
  // Masks taken before the clicks, to prove that a second click on Left restores every one of
  // them.
  const std::vector<int32_t> masks = AllMasks();

  const size_t before = network->Frames().size();
  Click(*page, left);
  EXPECT_EQ(page->TreeView_Groups->currentItem(), left);
  EXPECT_EQ(GroupTree::NodeImage(left), ImageList::kChannelOut);
  EXPECT_EQ(GroupTree::NodeImage(left->child(0)), ImageList::kOutSubwoofer);
  EXPECT_EQ(GroupTree::NodeImage(left->child(1)), ImageList::kOutLoudspeaker);
  EXPECT_EQ(LoudspeakerRecordAt(AddressOf(kCablingLeftKey))->groupMaskA & 1, 0);
  EXPECT_EQ(SubwooferRecordAt(AddressOf(kCablingSub1Key))->groupMasks[0][0] & 1, 0);
  EXPECT_EQ(SubwooferRecordAt(AddressOf(kCablingSub1Key))->groupMasks[0][1] & 1, 1);  // Right still plays
  // Taking one channel out sends Left's loudspeaker 2 frames and the subwoofer 5, one channel's
  // worth each.
  EXPECT_EQ(FramesTo(kCablingLeftKey, before), 2u);
  EXPECT_EQ(FramesTo(kCablingSub1Key, before), 5u);
  EXPECT_TRUE(IsGroupNewOrRenamed());

  Click(*page, left);
  EXPECT_EQ(GroupTree::NodeImage(left), ImageList::kChannel);
  EXPECT_EQ(GroupTree::NodeImage(left->child(1)), ImageList::kOnlineLoudspeaker);
  EXPECT_EQ(AllMasks(), masks);

  // Space acts on the current node: the loudspeaker alone.
  page->TreeView_Groups->setCurrentItem(left->child(1));
  QTest::keyClick(page->TreeView_Groups, Qt::Key_Space);
  EXPECT_EQ(GroupTree::NodeImage(left->child(1)), ImageList::kOutLoudspeaker);
  EXPECT_EQ(GroupTree::NodeImage(left), ImageList::kChannel) << "the subwoofer still plays Left";
  // A first click on a node acts as well; with no node left playing the channel its "Ch" turns red.
  Click(*page, left->child(0));
  EXPECT_EQ(GroupTree::NodeImage(left->child(0)), ImageList::kOutSubwoofer);
  EXPECT_EQ(GroupTree::NodeImage(left), ImageList::kChannelOut);
  // With the loudspeaker back in, Left is played again, so its Ch shows normal once more.
  Click(*page, left->child(1));
  EXPECT_EQ(GroupTree::NodeImage(left), ImageList::kChannel);
  // The clicks leave the channel node expanded.
  EXPECT_TRUE(left->isExpanded());
}

// A channel taken out of a group shows its "Ch" red when the tree is built
// again, as the wizard's click left it: in the wizard's Back and in the
// editor's Edit Group after Ok.
class GroupsChannelOutTest : public GroupsPageTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Left and both its nodes show as out, while Right stays a normal channel.
  void ExpectLeftOut(TFormWizardGroups& page) {
    QTreeWidgetItem* left = Find(page, QStringLiteral("Left"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(GroupTree::NodeImage(left), ImageList::kChannelOut);
    ASSERT_EQ(left->childCount(), 2);
    EXPECT_EQ(GroupTree::NodeImage(left->child(0)), ImageList::kOutSubwoofer);
    EXPECT_EQ(GroupTree::NodeImage(left->child(1)), ImageList::kOutLoudspeaker);
    EXPECT_EQ(GroupTree::NodeImage(Find(page, QStringLiteral("Right"))), ImageList::kChannel);
  }
};

TEST_P(GroupsChannelOutTest, AChannelThatNoNodePlaysShowsRedWhenTheTreeIsBuiltAgain) {
  // The parameter picks the path: false runs the wizard, true the editor.
  const bool editorPath = GetParam();
  if (!editorPath) {
    TFormWizardGroups* page = OpenWizard();
    ASSERT_NE(page, nullptr);
    // Left is taken out of group 1, Add moves to group 2, and Back returns to group 1, which
    // builds the tree again.
    Click(*page, Find(*page, QStringLiteral("Left")));
    page->AddGroup->click();
    page->ButtonBack->click();
    ASSERT_EQ(GetCurrentGroup(), 1);
    ExpectLeftOut(*page);
    return;
  }
  OpenEditorOnline();
  TFormQELSystemSetup& editor = Editor();
  editor.EditGroup();
  ASSERT_NE(Page(), nullptr);
  Click(*Page(), Find(*Page(), QStringLiteral("Left")));
  // The Yes is queued before Ok, so the box Ok raises accepts the change; Ok closes the page, and
  // a second Edit Group builds the tree anew.
  dialogs.answers.push_back(Answer::Yes);
  Page()->ButtonFinish->click();
  DeleteClosedWindows();
  ASSERT_EQ(Page(), nullptr);
  editor.EditGroup();
  ASSERT_NE(Page(), nullptr);
  ExpectLeftOut(*Page());
}

INSTANTIATE_TEST_SUITE_P(WizardAndEditor, GroupsChannelOutTest, ::testing::Bool());

TEST_F(GroupsPageTest, ANodeGoneFromTheNetworkIgnoresItsClick) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  QTreeWidgetItem* front = Find(*page, QStringLiteral("Left"))->child(1);
  page->TreeView_Groups->setCurrentItem(front);
  const int address = AddressOf(kCablingLeftKey);
  EngineState().NodeKey[address] = 0;  // as the polling loop drops a node that stopped answering
  const std::vector<int32_t> masks = AllMasks();
  const size_t before = network->Frames().size();
  // A click on the dropped node must change neither its icon nor any mask, and must send no frame.
  Click(*page, front);
  EXPECT_EQ(GroupTree::NodeImage(front), ImageList::kOnlineLoudspeaker);
  EXPECT_EQ(AllMasks(), masks);
  EXPECT_EQ(network->Frames().size(), before);
}

TEST_F(GroupsPageTest, NameFieldRefusesAnotherGroupsNameAndRestoresAnEmptyOne) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  // Add first, so group 2 is current and group 1's name "All" is there to clash with.
  page->AddGroup->click();
  struct Case {
    const char* typed;
    const char* shown;
  };
  // "All" is group 1's name and is refused, an empty name restores the group's name, and "Rears"
  // is taken; each time the field and the tree root must agree.
  for (const Case& c : {Case{"All", "Group 2"}, Case{"", "Group 2"}, Case{"Rears", "Rears"}}) {
    page->Edit_GroupName->setText(QString::fromUtf8(c.typed));
    // The exit handler is called directly so that the typed text is applied.
    page->Edit_GroupNameExit();
    EXPECT_EQ(page->Edit_GroupName->text(), QString::fromUtf8(c.shown)) << c.typed;
    EXPECT_EQ(page->RootNode()->text(0), QString::fromUtf8(c.shown)) << c.typed;
  }
  EXPECT_EQ(GroupNameAt(1), "Rears");
  EXPECT_EQ(GroupNameAt(0), "All");
}

// Enter in the name field renames only: Finish, the page's default, stays
// untouched, so no Save As opens and the page stays current.
TEST_F(GroupsPageTest, EnterInTheNameFieldRenamesWithoutFinishing) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  // Finish is the page's default button, so an Enter key reaching the page would press it; the
  // loop checks that the field handles the key itself.
  ASSERT_TRUE(page->ButtonFinish->isDefault());
  // Both keys rename group 1 in turn; the second name, "Rears", is the one that remains.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    page->Edit_GroupName->setFocus();
    page->Edit_GroupName->setText(key == Qt::Key_Return ? QStringLiteral("Fronts") : QStringLiteral("Rears"));
    QTest::keyClick(page->Edit_GroupName, key);
    EXPECT_EQ(page->RootNode()->text(0), page->Edit_GroupName->text()) << key;
    EXPECT_EQ(Page(), page) << key;
    EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardGroups)) << key;
    EXPECT_TRUE(files.folders.empty()) << "no Save As";
    EXPECT_TRUE(dialogs.shown.empty());
  }
  EXPECT_EQ(GroupNameAt(0), "Rears");
}

// Back from group 1 and the summary's Next show the page again: the groups beyond 1 leave no trace.
TEST_F(GroupsPageTest, ShowingThePageAgainDropsTheBitsAndNamesOfTheGroupsBeyondOne) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  page->AddGroup->click();
  page->Edit_GroupName->setText(QStringLiteral("Fronts"));
  page->AddGroup->click();
  ASSERT_EQ(GetGroupCount(), 3);
  // After the two adds, groups 2 and 3 hold bits 2 and 4, at least one of them set.
  ASSERT_NE(AllBits() & 6u, 0u);
  // Two Backs reach group 1, where Finish reads "Next Group >"; the third Back is answered Yes and
  // leaves for the connection summary page.
  page->ButtonBack->click();
  page->ButtonBack->click();
  EXPECT_EQ(page->ButtonFinish->text(), QStringLiteral("Next Group >"));
  dialogs.answers.push_back(Answer::Yes);
  page->ButtonBack->click();
  DeleteClosedWindows();
  // The Yes queued above answered the box with this id.
  EXPECT_EQ(dialogs.Ids().back(), 4117);
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::WizardConnectionResult));

  // Showing the page again keeps only group 1: the count is 1, AllBits is 1, and the names at
  // indexes 1 and 2 are cleared.
  Main().ShowSetupWizardPage(SetupWizardStep::Groups);
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(GetGroupCount(), 1);
  EXPECT_EQ(AllBits(), 1u);
  EXPECT_EQ(GroupNameAt(1), "");
  EXPECT_EQ(GroupNameAt(2), "");
  // A copy of group 1 holds exactly its members.
  SetGroupCount(2);
  CopyGroupMembership(0);
  for (int32_t mask : AllMasks()) EXPECT_EQ(mask & 2 ? 1 : 0, mask & 1) << mask;
}

TEST_F(GroupsPageTest, AddNewGroupOnAnEarlierGroupDropsTheLaterOnes) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  page->AddGroup->click();
  page->AddGroup->click();
  page->ButtonBack->click();
  page->ButtonBack->click();
  ASSERT_EQ(GetCurrentGroup(), 1);
  // Add from group 1 drops groups 2 and 3 and makes a new group 2, so the count is 2 and the bits
  // are 1 and 2, giving AllBits 3.
  page->AddGroup->click();
  EXPECT_EQ(GetGroupCount(), 2);
  EXPECT_EQ(AllBits(), 3u);
  EXPECT_EQ(page->Label1->text(), QStringLiteral("[2/2]"));
}

TEST_F(GroupsPageTest, NextGroupAdvancesAtThirtyTwoGroups) {
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  // kMaxGroups - 1 adds on top of the first group reach the maximum; the checks below show that
  // this is group 32.
  for (int i = 1; i < kMaxGroups; ++i) page->AddGroup->click();
  ASSERT_EQ(GetGroupCount(), kMaxGroups);
  // At the maximum, the Add button is disabled.
  EXPECT_FALSE(page->AddGroup->isEnabled());
  page->ButtonBack->click();
  ASSERT_EQ(GetCurrentGroup(), 31);
  // From group 31, Finish acts as Next Group and moves to 32, where its text reads Finish again.
  page->ButtonFinish->click();
  EXPECT_EQ(GetCurrentGroup(), 32);
  EXPECT_EQ(page->ButtonFinish->text(), QStringLiteral("Finish"));
  EXPECT_EQ(GetGroupCount(), kMaxGroups);
  // Add stops there: the tree is only rebuilt.
  page->AddGroupClick(true);
  EXPECT_EQ(GetGroupCount(), kMaxGroups);
  EXPECT_EQ(GetCurrentGroup(), 32);
}

class GroupsFinishTest : public GroupsPageTest, public ::testing::WithParamInterface<bool> {};

// Online and in demo mode.
TEST_P(GroupsFinishTest, FinishSavesThenOpensTheFileAndGoesToTheAcousticChoice) {
  const bool demo = GetParam();
  TFormWizardGroups* page = OpenWizard(demo);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetGroupCount(), 1);
  const std::string target = SetupFiles() + "/groups.qel";
  const size_t frames = network->Frames().size();
  // The frame count before Finish, to show below that a cancelled Save As sends none.
  page->ButtonFinish->click();  // Save As cancelled
  DeleteClosedWindows();
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::WizardGroups));
  // The cancelled Save As writes no file, sends no frame and leaves the page current.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(network->Frames().size(), frames);

  // Queuing a path makes the next Save As answer with it.
  files.saves.push_back(target);
  page->ButtonFinish->click();
  DeleteClosedWindows();
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardToAcoustic));
  EXPECT_EQ(GetSetupFilePath(), target);
  EXPECT_TRUE(IsWizardCompleted());
  // Finish also writes w.bin in the System folder next to the setup files, holding the single byte
  // 1.
  EXPECT_EQ(ReadBytes((std::filesystem::path(SetupFiles()).parent_path() / "System" / "w.bin").string()),
            std::string(1, '\1'));
}

INSTANTIATE_TEST_SUITE_P(OnlineAndDemo, GroupsFinishTest, ::testing::Bool());

// Closing the current page: with the main window group 1 plays and the window shows; at first run the program ends.
class GroupsCloseTest : public GroupsPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GroupsCloseTest, ClosingTheCurrentWizardPage) {
  const bool mainWindow = GetParam();
  TFormWizardGroups* page = OpenWizard();
  ASSERT_NE(page, nullptr);
  SetMainWindowAvailable(mainWindow);
  int ended = 0;
  // A local end counter stands in for the program end, so the case without a main window does not
  // end the test; it is cleared before the checks.
  SetProgramEnd([&ended] { ++ended; });
  page->AddGroup->click();
  // The active group is set to 2, so the close can be seen resetting it to 1 when a main window is
  // available.
  SetActiveGroupIndex(2);
  // The first Cancel is answered No and keeps the page; the second is answered Yes and closes it,
  // so the same box id is shown twice.
  dialogs.answers.push_back(Answer::No);
  page->ButtonCancel->click();
  ASSERT_EQ(Page(), page);  // No keeps the page
  dialogs.answers.push_back(Answer::Yes);
  page->ButtonCancel->click();
  DeleteClosedWindows();
  SetProgramEnd({});
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4099, 4099}));
  EXPECT_EQ(Page(), nullptr);
  // With a main window, group 1 plays and the main window becomes current; without one, the
  // program end is called once and the active group stays 2.
  EXPECT_EQ(ended, mainWindow ? 0 : 1);
  EXPECT_EQ(GetActiveGroupIndex(), mainWindow ? 1 : 2);
  if (mainWindow) {
    EXPECT_TRUE(Main().CurrentForm() == &Main());
  }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, GroupsCloseTest, ::testing::Bool());

// --- editor paths ---------------------------------------------------------------------------

TEST_F(GroupsPageTest, EditThenCancelPutsBackEveryMaskAndTheName) {
  OpenEditorOnline();
  TFormQELSystemSetup& editor = Editor();
  // Masks taken before the edit, so the test can prove that Cancel puts every one of them back.
  const std::vector<int32_t> masks = AllMasks();
  editor.EditGroup();
  TFormWizardGroups* page = Page();
  ASSERT_NE(page, nullptr);
  // The editor hides while the page is open, and the page is in editor mode: Finish reads Ok, and
  // Add and Back are hidden.
  EXPECT_FALSE(editor.isVisible());
  EXPECT_TRUE(page->EditorMode());
  EXPECT_EQ(page->ButtonFinish->text(), QStringLiteral("Ok"));
  EXPECT_FALSE(page->AddGroup->isVisible());
  EXPECT_FALSE(page->ButtonBack->isVisible());
  // A channel click and a rename both change state that Cancel must undo: the masks, the name
  // "All" and the single group.
  Click(*page, Find(*page, QStringLiteral("Left")));
  page->Edit_GroupName->setText(QStringLiteral("Renamed"));
  page->Edit_GroupNameExit();
  ASSERT_NE(AllMasks(), masks);
  page->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(AllMasks(), masks);
  EXPECT_EQ(GroupNameAt(0), "All");
  EXPECT_EQ(GetGroupCount(), 1);
}

// The group count before the add: the add reaches 2 and 32 groups.
class GroupsAddCancelTest : public GroupsPageTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(GroupsAddCancelTest, AddThenCancelRemovesExactlyTheAddedGroup) {
  const int32_t existing = GetParam();
  OpenEditorOnline();
  // The starting count of 1 or 31 makes the add reach 2 or 32 groups.
  SetGroupCount(existing);
  TFormQELSystemSetup& editor = Editor();
  editor.AddGroup();
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(GetGroupCount(), existing + 1);
  EXPECT_FALSE(editor.isVisible());
  // The editor stays the current form while the page shows over it.
  EXPECT_TRUE(Main().CurrentForm() == static_cast<QWidget*>(&editor));
  EXPECT_EQ(Page()->Edit_GroupName->text(), QStringLiteral("Group %1").arg(existing + 1));
  // The new group's bit is 1 << existing, so 1 << 31 when 31 groups exist; after Cancel that bit
  // and the name at that index are gone, and group 1 is active.
  EXPECT_NE(AllBits() & (1u << existing), 0u);
  Page()->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(Page(), nullptr);
  EXPECT_EQ(GetGroupCount(), existing);
  EXPECT_EQ(AllBits() & (1u << existing), 0u);
  EXPECT_EQ(GroupNameAt(existing), "");
  EXPECT_EQ(GetActiveGroupIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, GroupsAddCancelTest, ::testing::Values(1, 31));

TEST_F(GroupsPageTest, CopyThenCancelRemovesTheCopyAndCopyThenOkSavesIt) {
  OpenEditorOnline();
  TFormQELSystemSetup& editor = Editor();
  // CopyGroup adds the copy as group 2 and opens the page on it.
  editor.CopyGroup();
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(GetGroupCount(), 2);
  Page()->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(GetGroupCount(), 1);
  EXPECT_EQ(AllBits(), 1u);
  // After Cancel the pending flag reads 0 and IsEditGroupWizard still holds.
  EXPECT_EQ(editor.NewGroupPending, 0);
  EXPECT_TRUE(IsEditGroupWizard());

  editor.CopyGroup();
  ASSERT_NE(Page(), nullptr);
  // The prompt count before Ok; Ok on the copy must add no prompt caption.
  const int prompts = static_cast<int>(this->prompts.captions.size());
  dialogs.answers.push_back(Answer::Yes);
  Page()->ButtonFinish->click();
  DeleteClosedWindows();
  // Yes answered the box with this id; the copy is kept as group 2 and is the active group.
  EXPECT_EQ(dialogs.Ids().back(), 4354);
  EXPECT_EQ(Page(), nullptr);
  EXPECT_EQ(GetGroupCount(), 2);
  EXPECT_EQ(GetActiveGroupIndex(), 2);
  EXPECT_EQ(editor.NewGroupPending, 0);
  EXPECT_EQ(static_cast<int>(this->prompts.captions.size()), prompts);
  // The saved copy is an ordinary group now: Delete asks.
  dialogs.answers.push_back(Answer::No);
  // RemoveGroup on the kept copy raises a box; the No answer keeps both groups.
  editor.RemoveGroup();
  EXPECT_EQ(dialogs.Ids().back(), 4115);
  EXPECT_EQ(GetGroupCount(), 2);
}

TEST_F(GroupsPageTest, OkOnAnUntouchedEditClosesWithoutAsking) {
  OpenEditorOnline();
  TFormQELSystemSetup& editor = Editor();
  editor.EditGroup();
  ASSERT_NE(Page(), nullptr);
  const size_t shown = dialogs.shown.size();
  // Nothing was changed, so Ok closes the page without showing any box.
  Page()->ButtonFinish->click();
  DeleteClosedWindows();
  EXPECT_EQ(Page(), nullptr);
  EXPECT_EQ(dialogs.shown.size(), shown);
}

TEST_F(GroupsPageTest, MovingThePageOverTheEditorDocksTheVolumeWindowBesideIt) {
  OpenEditorOnline();
  Editor().EditGroup();
  TFormWizardGroups* page = Page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(FormQELVolume);
  // The move leaves room on the page's left, and processing events lets the volume window follow
  // it.
  page->move(page->pos() + QPoint(300, 30));  // room on the left for the volume window
  QCoreApplication::processEvents();
  // The volume frame's left plus its width meets the page frame's left edge, and the two tops
  // align.
  EXPECT_EQ(FormQELVolume->frameGeometry().left() + FormQELVolume->frameGeometry().width(), page->frameGeometry().left());
  EXPECT_EQ(FormQELVolume->frameGeometry().top(), page->frameGeometry().top());
}

// Opened from an editor near the screen's right edge, the page and the volume
// window at its left are moved in together.
TEST_F(GroupsPageTest, OpensWholeOnTheScreenWithTheVolumeWindowDocked) {
  OpenEditorOnline();
  const QRect area = AvailableArea(Main());
  // The main window is placed 60 pixels from the area's right edge, so a page opened beside it
  // would stick out of the screen.
  Main().move(area.right() - 60, area.top());
  QCoreApplication::processEvents();
  Editor().EditGroup();
  QCoreApplication::processEvents();
  TFormWizardGroups* page = Page();
  ASSERT_NE(page, nullptr);
  const QRect volume = FormQELVolume->frameGeometry();
  const QRect frame = page->frameGeometry();
  // Both frames together lie inside the available area; QRect::right is left + width - 1, so the
  // volume window's right + 1 is the page's left edge.
  EXPECT_TRUE(area.contains(volume.united(frame))) << frame.x() << "," << frame.y();
  EXPECT_EQ(volume.right() + 1, frame.left());
  EXPECT_EQ(volume.top(), frame.top());
}
