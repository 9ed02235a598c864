// The System Setup editor over the main window: its lists from the engine,
// the node actions by row, the cable and group actions with their saves,
// the bypass, the video delay and what closing it does.

#include <QAction>
#include <QLabel>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "editors/loudspeaker_editor.h"
#include "editors/subwoofer_editor.h"
#include "engine/cabling.h"
#include "engine/groups.h"
#include "engine/link.h"
#include "engine/network_ops.h"
#include "engine/password.h"
#include "engine/setup_file.h"
#include "shell/volume_window.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/system_setup_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

// Keys of the single offline two-way and subwoofer that OfflineSetup adds; the list expectations
// spell them out as the captions "Gone 1, Mirel, 500001" and "Gone Sub 1, Tovik, 500002".
constexpr int32_t kOfflineTwoWayKey = 500001;
constexpr int32_t kOfflineSubKey = 500002;

// The row captions the demo's online nodes get, in list order.
const QStringList kOnlineRows = {"Tovik [214001], Tovik, 214001", "Mirel [214051], Mirel, 214051",
                                 "Mirel [214052], Mirel, 214052", "Mirel [214053], Mirel, 214053"};

}  // namespace

// Adds helpers that build setup-file variants in the engine and drive the editor's lists the way a
// user would; each test opens a setup, shows the editor and checks both the widgets and the engine
// state behind them.
class SystemSetupEditorTest : public SystemSetupTest {
 protected:
  // The demo setup with a two-way (playing Left) and a subwoofer whose nodes are not on the network.
  std::string OfflineSetup() {
    // The lambda edits the engine's setup so DemoVariant can produce a variant file; the path it
    // returns is what OpenOnline and OpenInDemo take.
    return DemoVariant("offline.qel", [] {
      // One offline record of each kind, keyed 500001 and 500002.
      AddOfflineRecords(1, 1);
    });
  }
  // Records with keys from 500001 that no simulated node has.
  static void AddOfflineRecords(int twoWay, int subwoofers) {
    // One counter serves both loops, so subwoofer keys continue after the two-way ones: with (26,
    // 4) the two-way records get 500001 to 500026 and the subwoofers 500027 to 500030.
    int32_t key = kOfflineTwoWayKey;
    for (int i = 0; i < twoWay; ++i) {
      // The engine's first two-way record is the template, so every copy keeps its other fields;
      // only the name and key change.
      LoudspeakerRecord r = EngineState().twoWay.at(0);
      // snprintf truncates to the fixed name buffer and always terminates it, so a long index
      // cannot overrun the record.
      std::snprintf(r.name, sizeof r.name, "Gone %d", i + 1);
      r.key = key++;
      AppendLoudspeakerRecord(kKindWordTwoWay, r);
    }
    for (int i = 0; i < subwoofers; ++i) {
      SubwooferRecord r = EngineState().subwoofers.at(0);
      std::snprintf(r.name, sizeof r.name, "Gone Sub %d", i + 1);
      // With exactly one of each, the subwoofer takes kOfflineSubKey; the counter already stands
      // at 500002 after one two-way record, so both branches give the same key there.
      r.key = twoWay == 1 && subwoofers == 1 ? kOfflineSubKey : key;
      // The counter advances for every subwoofer, so their keys stay consecutive and never repeat.
      ++key;
      AppendSubwooferRecord(r);
    }
  }
  // Cables after the demo's three until the table has `count`.
  static void AddCables(int count) {
    // Runs until the engine's count reaches `count`, so a count at or below the current size adds
    // nothing. If an ASSERT fails, the function returns, which also ends the loop instead of
    // spinning on a table that never grows.
    while (GetCableCount() < count) {
      // Each new cable goes at the end of the table, after the demo's three.
      MoveCableCursorToEnd();
      ASSERT_TRUE(AppendCable());
      std::string a, b;
      // The edit texts the engine fills for the new cable are handed straight back, so each cable
      // is assigned the channels the engine itself proposed.
      FillCableEditTexts(a, b);
      ASSERT_TRUE(AssignCableChannel(a, b));
    }
  }
  // Groups named "G1", "G2", ... after the demo's "Stereo" until there are `count`.
  static void AddGroups(int count) {
    // Only slots from the old count up are named: the demo's one group "Stereo" with count 4 gives
    // indices 1 to 3 the names G2, G3 and G4.
    const int32_t from = GetGroupCount();
    SetGroupCount(count);
    for (int32_t i = from; i < count; ++i) SetGroupNameByIndex("G" + std::to_string(i + 1), i);
  }
  static QStringList EngineGroupNames() {
    QStringList names;
    std::string name;
    // Stops at the first index the engine cannot name, so the list holds exactly the groups in
    // table order.
    for (int32_t i = 0; GetGroupNameByIndex(name, i); ++i) names << QString::fromStdString(name);
    return names;
  }
  // Loads a setup file into the engine as a reader would, for its bytes' content.
  static void LoadFile(const std::string& path) {
    // The whole file is read and passed as a byte span, so the reload reflects exactly what was
    // written to disk.
    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(LoadSetupImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                             false),
              SetupLoadError::None);
  }
  // A double click as the mouse gives it: the press records where, in the row's column.
  void DoubleClick(int row, int column) {
    // The handler picks its action from LastMousePos, so the position is set to the cell's centre
    // before the call; Select makes the row current first.
    QTreeWidget* list = SetupEditor().ListViewLS;
    const QRect cell = list->visualRect(list->model()->index(row, column));
    SetupEditor().LastMousePos = cell.center();
    Select(list, row);
    SetupEditor().ListViewLSDblClick();
  }
  // Gives -1 when no row has the caption.
  int RowOf(const QString& caption) const { return Column(SetupEditor().ListViewLS, 0).indexOf(caption); }
  // Node modes 12 and 13 put a node into identify mode.
  std::vector<SimFrame> IdentifyFrames() const {
    std::vector<SimFrame> found;
    // Only node-mode frames whose first payload byte is 12 or 13 count; empty payloads are skipped
    // rather than indexed.
    for (const SimFrame& f : FramesOf(kCmdNodeMode)) {
      if (!f.payload.empty() && (f.payload[0] == 12 || f.payload[0] == 13)) found.push_back(f);
    }
    return found;
  }
};

// --- the loudspeaker list ------------------------------------------------------------------------

TEST_F(SystemSetupEditorTest, ListsTheOnlineNodesThenTheOfflineRecordsUnderTheirHeading) {
  // Online nodes come from the simulated network, and OfflineSetup adds records with no node
  // behind them.
  PlaceDemoNodes();
  OpenOnline(OfflineSetup());
  TFormQELSystemSetup& e = ShowEditor();

  EXPECT_EQ(e.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - System Setup Editor"));
  QTreeWidget* ls = e.ListViewLS;
  EXPECT_EQ(ls->headerItem()->text(0), QStringLiteral("Loudspeaker"));
  EXPECT_EQ(ls->headerItem()->text(1), QStringLiteral("Stored Settings Switch"));
  EXPECT_EQ(ls->headerItem()->text(2), QStringLiteral("Channels Reproduced"));
  const QStringList offline = {"Offline Loudspeakers:", "Gone Sub 1, Tovik, 500002", "Gone 1, Mirel, 500001"};
  // Order: the online rows, then the heading, then the offline records. The offline subwoofer
  // comes before the offline two-way even though it was appended after it.
  EXPECT_EQ(Column(ls, 0), kOnlineRows + offline);
  // Online rows show their read status, the heading shows nothing, and offline rows show "-".
  EXPECT_EQ(Column(ls, 1), (QStringList{"ON", "ON", "ON", "ON", "", "-", "-"}));
  EXPECT_EQ(Column(ls, 2), (QStringList{"Left, Right, LFE", "Left", "Right", "-None", "", "Left, Right, LFE", "Left"}));
  // In list order, the Tovik subwoofer rows carry 0x10000, the Mirel two-way rows 0x20000 and the
  // heading 0.
  EXPECT_EQ(e.RowNodeKinds, (std::vector<int32_t>{0x10000, 0x20000, 0x20000, 0x20000, 0, 0x10000, 0x20000}));
  EXPECT_TRUE(ls->topLevelItem(4)->icon(0).isNull()) << "the heading row has no image";
  EXPECT_EQ(Column(e.ListViewCable, 0), (QStringList{"Left [BM]", "Right [BM]", "LFE [LFE]"}));
  EXPECT_EQ(Column(e.ListViewGroup, 0), QStringList{"Stereo"});

  // The first row is selected, its node the engine's and identified.
  EXPECT_EQ(e.SelectedNodeRowText(), kOnlineRows[0]);
  // Opening selects row 0, so the engine's selected node is the address of serial 214001, and that
  // node gets the last identify frame.
  EXPECT_EQ(GetSelectedNode(), AddressOf(214001));
  ASSERT_FALSE(IdentifyFrames().empty());
  EXPECT_EQ(IdentifyFrames().back().address, AddressOf(214001));

  // What the replace window reads of an offline row.
  Select(ls, 6);
  EXPECT_EQ(e.SelectedNodeRowText(), QStringLiteral("Gone 1, Mirel, 500001"));
  EXPECT_EQ(e.SelectedNodeRowKind(), 0x20000);
  // An offline record has no address, so the engine's selected node is 0.
  EXPECT_EQ(GetSelectedNode(), 0);
}

TEST_F(SystemSetupEditorTest, TheHeadingRowSelectsNoNodeAndIdentifiesNothing) {
  PlaceDemoNodes();
  OpenOnline(OfflineSetup());
  TFormQELSystemSetup& e = ShowEditor();
  // An online row is selected first so that the change to 0 can be seen, and the frames are
  // cleared so that only frames caused by selecting the heading are counted.
  Select(e.ListViewLS, 1);
  ASSERT_NE(GetSelectedNode(), 0);
  network->ClearFrames();

  Select(e.ListViewLS, RowOf("Offline Loudspeakers:"));
  EXPECT_EQ(GetSelectedNode(), 0) << "key 0 names no node";
  EXPECT_TRUE(IdentifyFrames().empty());
  EXPECT_EQ(e.SelectedNodeRowKind(), 0);
}

TEST_F(SystemSetupEditorTest, AStatusThatCannotBeReadShowsADash) {
  // Demo mode reads no status.
  OpenInDemo(Fixture("demo.qel"));
  EXPECT_EQ(Column(ShowEditor().ListViewLS, 1), (QStringList{"-", "-", "-", "-"}));
  // Restart separates the demo-mode half from the online half.
  Restart();

  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  // Only the node with serial 214052, the third row, stops answering, so only its status shows
  // "-".
  network->InjectFault(static_cast<uint8_t>(AddressOf(214052)), SimFault::DropReply, kFaultPersistent);
  EXPECT_EQ(Column(ShowEditor().ListViewLS, 1), (QStringList{"ON", "ON", "-", "ON"}));
}

TEST_F(SystemSetupEditorTest, SeventyRowsKeepTheirKinds) {
  // 35 two-way and 4 subwoofers online, 26 two-way and 4 subwoofers offline.
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", 214001});
  // Four subwoofers (214001 to 214004) and 35 two-way nodes (214051 to 214085) are placed online.
  for (uint32_t i = 0; i < 3; ++i) network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", 214002 + i});
  for (uint32_t i = 0; i < 35; ++i) network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 214051 + i});
  const std::string path = DemoVariant("many.qel", [] {
    LoudspeakerRecord two = EngineState().twoWay.at(0);
    two.channelBits = 0;
    // The demo already holds 214051 to 214053, so this adds 214054 to 214085, 32 records, for 35
    // online two-way records in all.
    for (int32_t k = 214054; k < 214051 + 35; ++k) {
      two.key = k;
      std::snprintf(two.name, sizeof two.name, "Mirel [%d]", k);
      AppendLoudspeakerRecord(kKindWordTwoWay, two);
    }
    SubwooferRecord sub = EngineState().subwoofers.at(0);
    // Serials 214002 to 214004 join the demo's 214001, giving four online subwoofer records.
    for (int32_t k = 214002; k < 214005; ++k) {
      sub.key = k;
      std::snprintf(sub.name, sizeof sub.name, "Tovik [%d]", k);
      AppendSubwooferRecord(sub);
    }
    AddOfflineRecords(26, 4);
  });
  OpenOnline(path);
  TFormQELSystemSetup& e = ShowEditor();

  // 4 + 35 online, 1 heading, then 4 + 26 offline gives 70 rows.
  ASSERT_EQ(e.ListViewLS->topLevelItemCount(), 70);
  ASSERT_EQ(e.RowNodeKinds.size(), 70u);
  // The expected kinds are built in list order: subwoofers, two-way, heading 0, offline
  // subwoofers, offline two-way.
  std::vector<int32_t> kinds(4, 0x10000);
  kinds.insert(kinds.end(), 35, 0x20000);
  kinds.push_back(0);
  kinds.insert(kinds.end(), 4, 0x10000);
  kinds.insert(kinds.end(), 26, 0x20000);
  EXPECT_EQ(e.RowNodeKinds, kinds);

  // Rows 0 to 38 are online, 39 is the heading, 40 to 43 are offline subwoofers and 44 to 69
  // offline two-way, so row 65 is an offline two-way record.
  Select(e.ListViewLS, 65);
  EXPECT_EQ(e.SelectedNodeRowKind(), 0x20000);
  EXPECT_TRUE(e.ButtonRemove->isEnabled());
  EXPECT_TRUE(e.ButtonDisplay->isEnabled());
  EXPECT_FALSE(e.ButtonEditInput->isEnabled());
}

TEST_F(SystemSetupEditorTest, TheNodeActionsFollowTheRowType) {
  // Each case gives a row caption, the cabling mode, and whether the edit buttons, the display
  // button and the remove button should be enabled.
  struct Case {
    const char* row;
    bool digital;
    bool editing, display, remove;
  };
  // A subwoofer can be edited only with digital cabling, and only offline records can be removed.
  const Case cases[] = {
      {"Mirel [214051], Mirel, 214051", false, true, true, false},   // online loudspeaker
      {"Gone 1, Mirel, 500001", false, false, true, true},          // offline
      {"Offline Loudspeakers:", false, false, false, false},        // heading
      {"Tovik [214001], Tovik, 214001", false, false, false, false},  // subwoofer, analog cabling
      {"Tovik [214001], Tovik, 214001", true, true, true, false},     // subwoofer, digital cabling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + (c.digital ? " digital" : " analog"));
    Restart();
    PlaceDemoNodes();
    OpenOnline(OfflineSetup());
    // The cabling mode is set in the engine before ShowEditor, so the editor reads it when it
    // shows.
    EngineState().header.digitalAudio = c.digital ? 1 : 0;
    TFormQELSystemSetup& e = ShowEditor();
    Select(e.ListViewLS, RowOf(c.row));
    EXPECT_EQ(e.ButtonEditInput->isEnabled(), c.editing);
    EXPECT_EQ(e.ButtonEditAcoustic->isEnabled(), c.editing);
    EXPECT_EQ(e.ButtonDisplay->isEnabled(), c.display);
    EXPECT_EQ(e.ButtonRemove->isEnabled(), c.remove);
  }
}

TEST_F(SystemSetupEditorTest, ADoubleClickActsByItsColumn) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  ShowEditor();
  // Row 1, the first Mirel two-way node.
  const int loudspeaker = RowOf(kOnlineRows[1]);

  // The stored-settings column does nothing.
  DoubleClick(loudspeaker, 1);
  // A double click in the stored-settings column shows no dialog and leaves the editor as the
  // current form.
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(Main().CurrentForm(), static_cast<QWidget*>(FormQELSystemSetup.data()));

  // The channels column asks first, then opens the connections page.
  dialogs.answers = {MessageDialogs::Answer::No};
  DoubleClick(loudspeaker, 2);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4114});
  EXPECT_EQ(PageVariable(PageClass::WizardConnections).data(), nullptr);
  dialogs.answers = {MessageDialogs::Answer::Yes};
  DoubleClick(loudspeaker, 2);
  EXPECT_NE(PageVariable(PageClass::WizardConnections).data(), nullptr);
  // Closing the pages takes the editor away as current form, so the next lines show it and make it
  // current again before the last double click.
  DeleteAllPages();

  // The loudspeaker column opens the editor of the node's kind, identified.
  FormQELSystemSetup->show();
  Main().SetCurrentForm(FormQELSystemSetup.data());
  network->ClearFrames();
  DoubleClick(loudspeaker, 0);
  EXPECT_NE(qobject_cast<TFormQELMonitorSetup*>(PageVariable(PageClass::QELMonitorSetup).data()), nullptr);
  ASSERT_FALSE(IdentifyFrames().empty());
  EXPECT_EQ(IdentifyFrames().front().address, AddressOf(214051));
}

TEST_F(SystemSetupEditorTest, ANodeDroppedDuringTheQuestionIsNotEdited) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  TFormQELSystemSetup& e = ShowEditor();
  Select(e.ListViewLS, RowOf(kOnlineRows[2]));
  dialogs.answers = {MessageDialogs::Answer::Yes};
  // The polling loop rebuilds the list while the box is open: another row's node is selected.
  dialogs.during = [&e] {
    if (GetSelectedNode() != 0) Select(e.ListViewLS, 1);
  };
  e.EditInput();
  // After Yes, a second dialog follows in place of the connections page, because the node asked
  // about is no longer the one selected.
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4114, 4609}));
  EXPECT_EQ(PageVariable(PageClass::WizardConnections).data(), nullptr);
}

// --- cables ------------------------------------------------------------------------------------------

TEST_F(SystemSetupEditorTest, AFullCableTableRefusesAnotherCable) {
  // Sixteen cables fill the table.
  OpenInDemo(DemoVariant("cables16.qel", [] { AddCables(16); }));
  TFormQELSystemSetup& e = ShowEditor();
  EXPECT_EQ(e.ListViewCable->topLevelItemCount(), 16);
  EXPECT_FALSE(e.ButtonAddCable->isEnabled());
  // The menu's first action is still reachable while the button is disabled, and triggering it is
  // refused with a dialog instead of opening the cables page.
  ASSERT_EQ(e.PopupMenuCable->actions().at(0)->text(), QStringLiteral("Add New Audio Cable"));
  e.PopupMenuCable->actions().at(0)->trigger();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4628});
  EXPECT_EQ(PageVariable(PageClass::WizardCables).data(), nullptr);
}

TEST_F(SystemSetupEditorTest, ACableInUseIsNotDeleted) {
  OpenInDemo(Fixture("demo.qel"));
  TFormQELSystemSetup& e = ShowEditor();
  // Cable 0, "Left [BM]", is one of the demo's cables in use, so its delete button is disabled.
  Select(e.ListViewCable, 0);
  EXPECT_FALSE(e.ButtonDeleteCable->isEnabled());
  // The Delete key goes on regardless of the button.
  e.ListViewCable->setFocus();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(e.ListViewCable, &del);
  // The key path shows a dialog instead of deleting, and the demo's three cables remain.
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4608});
  EXPECT_EQ(GetCableCount(), 3);
}

TEST_F(SystemSetupEditorTest, DeletingAnUnusedCableWritesTheFileAtOnceProtectedOrNot) {
  // Restart gives each pass a fresh engine and file.
  for (const bool isProtected : {false, true}) {
    SCOPED_TRACE(isProtected ? "protected" : "not protected");
    Restart();
    const std::string path = DemoVariant("spare.qel", [isProtected] {
      AddCables(4);
      if (isProtected) {
        // An ASSERT in the lambda returns only from the lambda, not from the test.
        ASSERT_TRUE(SetPassword("studio"));
      }
    });
    OpenInDemo(path);
    // The file's bytes are kept to show that the delete wrote the file at once.
    const std::string before = ReadBytes(path);
    TFormQELSystemSetup& e = ShowEditor();
    Select(e.ListViewCable, 3);
    EXPECT_TRUE(e.ButtonDeleteCable->isEnabled());
    dialogs.answers = {MessageDialogs::Answer::Yes};
    e.ButtonDeleteCable->click();
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4101});
    EXPECT_EQ(e.ListViewCable->topLevelItemCount(), 3);
    EXPECT_NE(ReadBytes(path), before);
    // The save clears the modified flag.
    EXPECT_EQ(EngineState().SetupModifiedFlag, 0);
    // Reloading from disk shows that the written file has three cables and still has or lacks the
    // password.
    LoadFile(path);
    EXPECT_EQ(GetCableCount(), 3);
    EXPECT_EQ(IsPasswordSet(), isProtected);
  }
}

TEST_F(SystemSetupEditorTest, AFailedSaveAfterADeleteKeepsTheSetupModified) {
  const std::string folder = SetupFiles() + "/gone";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/spare.qel";
  // The setup lives in a subfolder so that the folder can later be replaced by a plain file at the
  // same path.
  std::filesystem::rename(DemoVariant("spare.qel", [] { AddCables(4); }), path);
  OpenInDemo(path);
  ASSERT_EQ(GetSetupFilePath(), path);
  // The folder becomes a file: nothing can be written there.
  std::filesystem::remove_all(folder);
  WriteFile(folder, "not a folder");
  TFormQELSystemSetup& e = ShowEditor();
  Select(e.ListViewCable, 3);
  dialogs.answers = {MessageDialogs::Answer::Yes};
  e.DeleteCable();
  // Two dialogs: the question answered Yes, then an error for the failed write.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].kind, MessageDialogs::Kind::Error);
  // The failed save leaves the setup marked modified.
  EXPECT_EQ(EngineState().SetupModifiedFlag, 1);
}

// --- groups -------------------------------------------------------------------------------------------

TEST_F(SystemSetupEditorTest, TheLastGroupStays) {
  OpenInDemo(Fixture("demo.qel"));
  TFormQELSystemSetup& e = ShowEditor();
  // "Stereo" is the demo's only group, so deleting it is refused with a dialog.
  Select(e.ListViewGroup, 0);
  e.ButtonDeleteGroup->click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4630});
  EXPECT_EQ(GetGroupCount(), 1);
}

TEST_F(SystemSetupEditorTest, CopyingTheThirtyFirstGroupNamesTheCopyAndFillsTheTable) {
  OpenInDemo(DemoVariant("groups31.qel", [] { AddGroups(31); }));
  TFormQELSystemSetup& e = ShowEditor();
  EXPECT_TRUE(e.ButtonCopyGroup->isEnabled());
  Select(e.ListViewGroup, 0);
  e.ButtonCopyGroup->click();
  // The copy is named from the new count: 31 groups give "Group 32", as 2 give "Group 3" below.
  EXPECT_EQ(Column(e.ListViewGroup, 0).value(31), QStringLiteral("Group 32"));
  EXPECT_EQ(EngineGroupNames().value(31), QStringLiteral("Group 32"));
  // 32 groups fill the table, so neither Add nor Copy stays enabled.
  EXPECT_FALSE(e.ButtonAddGroup->isEnabled());
  EXPECT_FALSE(e.ButtonCopyGroup->isEnabled());
  EXPECT_EQ(e.NewGroupPending, 1);
  // The current group is numbered from one: list index 31 is group 32.
  EXPECT_EQ(GetCurrentGroup(), 32);
  EXPECT_NE(PageVariable(PageClass::WizardGroups).data(), nullptr) << "the groups page edits the copy";
}

TEST_F(SystemSetupEditorTest, ADroppedGroupTakesTheDropRowsPlace) {
  OpenInDemo(DemoVariant("groups4.qel", [] { AddGroups(4); }));
  TFormQELSystemSetup& e = ShowEditor();
  // Moves row 3 to row 0: G4 goes first and the others shift down one.
  e.ListViewGroupDragDrop(3, 0);
  const QStringList moved = {"G4", "Stereo", "G2", "G3"};
  EXPECT_EQ(Column(e.ListViewGroup, 0), moved);
  EXPECT_EQ(EngineGroupNames(), moved);
  EXPECT_EQ(e.ListViewGroup->currentItem()->text(0), QStringLiteral("G4"));
  // The drop leaves no drag marked as under way.
  EXPECT_FALSE(e.GroupDragging);
}

TEST_F(SystemSetupEditorTest, TheGroupsPageDropsOnlyTheCopyItHasNotFinished) {
  const std::string path = DemoVariant("groups2.qel", [] { AddGroups(2); });
  OpenInDemo(path);
  TFormQELSystemSetup& e = ShowEditor();
  Select(e.ListViewGroup, 0);
  e.CopyGroup();
  ASSERT_EQ(EngineGroupNames(), (QStringList{"Stereo", "G2", "Group 3"}));
  // The groups page's editing was cancelled: the copy goes without a question.
  e.RemoveGroup(true);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(EngineGroupNames(), (QStringList{"Stereo", "G2"}));
  EXPECT_EQ(Column(e.ListViewGroup, 0), (QStringList{"Stereo", "G2"}));
  EXPECT_EQ(e.NewGroupPending, 0);
  // Nothing pending: the page's call drops nothing.
  e.RemoveGroup(true);
  EXPECT_EQ(GetGroupCount(), 2);
}

TEST_F(SystemSetupEditorTest, DeleteAfterAFinishedCopyAsksAndRemovesTheSelectedGroup) {
  const std::string path = DemoVariant("groups2.qel", [] { AddGroups(2); });
  OpenInDemo(path);
  TFormQELSystemSetup& e = ShowEditor();
  Select(e.ListViewGroup, 1);
  // Copying G2, row 1, adds "Group 3".
  e.CopyGroup();
  // The groups page finished the copy: it clears the byte; the engine's copy path stays set.
  e.NewGroupPending = 0;
  ASSERT_TRUE(IsCopyGroupWizard());
  // The pages are closed and the editor is made current again so that the Delete key reaches it as
  // in normal use.
  DeleteAllPages();
  FormQELSystemSetup->show();
  Main().SetCurrentForm(FormQELSystemSetup.data());
  const std::string before = ReadBytes(path);

  Select(e.ListViewGroup, 0);
  dialogs.answers = {MessageDialogs::Answer::Yes};
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(e.ListViewGroup, &del);
  // With no copy pending, Delete asks first, then removes the selected group, "Stereo", and saves
  // the file at once.
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4115});
  EXPECT_EQ(EngineGroupNames(), (QStringList{"G2", "Group 3"}));
  EXPECT_EQ(Column(e.ListViewGroup, 0), (QStringList{"G2", "Group 3"}));
  EXPECT_NE(ReadBytes(path), before) << "saved at once";
}

// --- bypass -----------------------------------------------------------------------------------------------

TEST_F(SystemSetupEditorTest, BypassSilencesTheFiltersChangeAndRestoresTheLevel) {
  for (const bool muteAll : {false, true}) {
    SCOPED_TRACE(muteAll ? "Mute All on" : "Mute All off");
    Restart();
    PlaceDemoNodes();
    OpenOnline(Fixture("demo.qel"));
    if (muteAll) MainControls(Main()).ButtonMute->click();
    TFormQELSystemSetup& e = ShowEditor();
    network->ClearFrames();

    // Turning bypass on changes the button caption.
    e.BypassEq->click();
    EXPECT_EQ(e.BypassEq->text(), QStringLiteral("Bypassed"));
    // The order of gain and filter frames.
    std::vector<char> order;
    for (const SimFrame& f : network->Frames()) {
      const char c = f.command == kCmdMasterGain ? 'g' : f.command == kCmdParameterAccess ? 'f' : 0;
      // Consecutive frames of the same command collapse into one letter, so g g f f f g becomes g,
      // f, g; other commands are ignored.
      if (c && (order.empty() || order.back() != c)) order.push_back(c);
    }
    // Without Mute All the gain is changed, the filters are sent and the gain is restored. With
    // Mute All only the filters and then one gain follow.
    const std::vector<char> expected = muteAll ? std::vector<char>{'f', 'g'} : std::vector<char>{'g', 'f', 'g'};
    EXPECT_EQ(order, expected);
    const std::vector<SimFrame> gains = FramesOf(kCmdMasterGain);
    ASSERT_FALSE(gains.empty());
    // The last gain is 0 only while Mute All is on, and the engine keeps Mute All as it was.
    EXPECT_EQ(GainOf(gains.back()) == 0, muteAll);
    EXPECT_EQ(EngineState().muteAll, muteAll ? 1 : 0);

    // Hiding ends the bypass: the filters come back.
    network->ClearFrames();
    // Hiding the editor turns the bypass off and sends the filters again.
    e.hide();
    EXPECT_FALSE(e.BypassEq->isChecked());
    EXPECT_EQ(e.BypassEq->text(), QStringLiteral("Bypass"));
    EXPECT_FALSE(FramesOf(kCmdParameterAccess).empty());
  }
}

// --- video delay ----------------------------------------------------------------------------------------

TEST_F(SystemSetupEditorTest, TheVideoDelayShowsWhatTheEngineKept) {
  struct Case {
    float limitMs;
    int shown;
    QString tip;
  };
  // With no limit the field's maximum of 90 holds; a 15 ms limit clamps 90 down to 15 and shows
  // the tip.
  for (const Case& c : {Case{0.0f, 90, QString()}, Case{15.0f, 15, QStringLiteral("Maximum VDC 15ms")}}) {
    SCOPED_TRACE(c.limitMs);
    Restart();
    PlaceDemoNodes();
    OpenOnline(Fixture("demo.qel"));
    TFormQELSystemSetup& e = ShowEditor();
    // The field's own maximum stays 90 whatever the limit; the limit is applied when a value is
    // set.
    EXPECT_EQ(e.SpinEditDelay->maximum(), 90);
    EngineState().delayLimitMs = c.limitMs;
    e.SpinEditDelay->setValue(90);
    EXPECT_EQ(e.SpinEditDelay->value(), c.shown);
    EXPECT_EQ(e.SpinEditDelay->toolTip(), c.tip);
    // The limit is said beside the field, not only in a tip.
    EXPECT_EQ(e.LabelDelayLimit->isVisibleTo(&e), !c.tip.isEmpty());
    EXPECT_EQ(e.LabelDelayLimit->text(), c.tip);
    int32_t stored = -1;
    // Called with false, this fills `stored` with the engine's delay, which matches what the field
    // shows.
    SetVideoDelay(false, stored);
    EXPECT_EQ(stored, c.shown);
    EXPECT_TRUE(dialogs.shown.empty());
  }
}

// Typed keys, as a user types them: a number beyond the field is taken as its bound, and the limit is said.
TEST_F(SystemSetupEditorTest, ATypedVideoDelayBeyondTheFieldTakesTheBoundAndSaysIt) {
  struct Case {
    float limitMs;
    const char* typed;
    Qt::Key leave;
    int shown;
    QString said;
  };
  // Typing 120 with no limit takes the field's bound of 90 and says so. With a 15 ms limit, both
  // 120 and 40 end at 15. Tab and Enter each end the edit.
  for (const Case& c : {Case{0.0f, "40", Qt::Key_Enter, 40, QString()},
                        Case{0.0f, "120", Qt::Key_Enter, 90, QStringLiteral("Maximum VDC 90ms")},
                        Case{0.0f, "120", Qt::Key_Tab, 90, QStringLiteral("Maximum VDC 90ms")},
                        Case{15.0f, "120", Qt::Key_Enter, 15, QStringLiteral("Maximum VDC 15ms")},
                        Case{15.0f, "40", Qt::Key_Tab, 15, QStringLiteral("Maximum VDC 15ms")}}) {
    SCOPED_TRACE(std::string(c.typed) + (c.leave == Qt::Key_Tab ? " Tab" : " Enter") + " limit " +
                 std::to_string(c.limitMs));
    Restart();
    PlaceDemoNodes();
    OpenOnline(Fixture("demo.qel"));
    TFormQELSystemSetup& e = ShowEditor();
    EngineState().delayLimitMs = c.limitMs;
    // The window must be active for the simulated keys to reach the focused field.
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    e.SpinEditDelay->setFocus();
    // Selecting everything first makes the typed digits replace the old value.
    e.SpinEditDelay->selectAll();
    QTest::keyClicks(e.SpinEditDelay, QString::fromLatin1(c.typed));
    // Every key reached the field: none was dropped as it was typed.
    EXPECT_EQ(e.SpinEditDelay->text(), QString::fromLatin1(c.typed));
    QTest::keyClick(e.SpinEditDelay, c.leave);
    if (c.leave == Qt::Key_Tab) {
      EXPECT_NE(e.focusWidget(), e.SpinEditDelay) << "Tab left the field";
    }
    EXPECT_EQ(e.SpinEditDelay->value(), c.shown);
    // The field's text is rewritten to the bound, not left as typed.
    EXPECT_EQ(e.SpinEditDelay->text(), QString::number(c.shown));
    EXPECT_EQ(e.LabelDelayLimit->isVisibleTo(&e), !c.said.isEmpty());
    EXPECT_EQ(e.LabelDelayLimit->text(), c.said);
    int32_t stored = -1;
    SetVideoDelay(false, stored);
    EXPECT_EQ(stored, c.shown);
    // The same number again changes nothing and still says the limit.
    e.SpinEditDelay->selectAll();
    QTest::keyClicks(e.SpinEditDelay, QString::fromLatin1(c.typed));
    QTest::keyClick(e.SpinEditDelay, Qt::Key_Enter);
    EXPECT_EQ(e.LabelDelayLimit->text(), c.said);
  }
}

// --- window ------------------------------------------------------------------------------------------------

TEST_F(SystemSetupEditorTest, ClosingReturnsToTheMainWindowAndKeepsTheEditor) {
  OpenInDemo(Fixture("demo.qel"));
  TFormQELSystemSetup& e = ShowEditor();
  // The main window is hidden first so that Back can be seen to show it again.
  Main().hide();
  // The QPointer turns null if the editor is deleted, which the ASSERT below would catch.
  QPointer<SystemSetupWindow> kept = FormQELSystemSetup;
  e.ButtonBack->click();
  ASSERT_TRUE(kept);
  EXPECT_FALSE(e.isVisible());
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm(), static_cast<QWidget*>(&Main()));

  // Not the current page: a close request changes nothing.
  e.show();
  e.close();
  EXPECT_TRUE(e.isVisible());
  EXPECT_EQ(Main().CurrentForm(), static_cast<QWidget*>(&Main()));
}

TEST_F(SystemSetupEditorTest, F1OpensTheManualAtItsPage) {
  // The launcher records the command lines it is given instead of opening a viewer.
  RecordingLauncher launcher;
  SetManualLauncher(&launcher);
  OpenInDemo(Fixture("demo.qel"));
  TFormQELSystemSetup& e = ShowEditor();
  // A minimal PDF named as the manual in the data folder gives F1 a file to open.
  WriteFile(GetDataFolder() + "Manual.pdf", "%PDF-1.4\n%%EOF\n");
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(e.ListViewLS, &f1);
  // The launcher is removed before the ASSERTs, so an early return cannot leave it installed.
  SetManualLauncher(nullptr);
  ASSERT_EQ(launcher.started.size(), 1u);
  // The command line carries the named destination of the manual's page for this editor.
  EXPECT_TRUE(launcher.started[0].contains(QStringLiteral("--named-dest=43")));
}

TEST_F(SystemSetupEditorTest, AVanishedNodeStaysSelectedAsItsOfflineRecord) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  TFormQELSystemSetup& e = ShowEditor();
  Select(e.ListViewLS, 2);
  ASSERT_EQ(e.SelectedNodeRowText(), kOnlineRows[2]);
  // AddressOf returns an int; the network takes the address as one byte.
  const int gone = AddressOf(214052);
  network->SetNodePresent(static_cast<uint8_t>(gone), false);
  network->ClearFrames();
  // The polling loop notices the node is gone within a few ticks and refreshes the list.
  for (int i = 0; i < 50 && e.ListViewLS->topLevelItem(2)->text(0) == kOnlineRows[2]; ++i) TickThroughPoll();
  // Its record stays, now offline, and its row text with it.
  ASSERT_EQ(Column(e.ListViewLS, 0),
            (QStringList{kOnlineRows[0], kOnlineRows[1], kOnlineRows[3], "Offline Loudspeakers:", kOnlineRows[2]}));
  // The selection follows the record to row 4.
  EXPECT_EQ(e.ListViewLS->currentItem(), e.ListViewLS->topLevelItem(4));
  EXPECT_EQ(GetSelectedNode(), 0);
  EXPECT_TRUE(e.ButtonRemove->isEnabled());
  // No node on the network is identified for the row (the gone one may be, until it is missed).
  for (const SimFrame& f : IdentifyFrames()) EXPECT_EQ(f.address, gone);
}

TEST_F(SystemSetupEditorTest, MovingKeepsTheVolumeWindowBeside) {
  OpenInDemo(Fixture("demo.qel"));
  TFormQELSystemSetup& e = ShowEditor();
  FormQELVolume->show();
  e.move(600, 200);
  // frameGeometry's right edge is inclusive, so right + 1 equal to left means the volume window
  // sits directly against the editor.
  EXPECT_EQ(FormQELVolume->frameGeometry().right() + 1, e.frameGeometry().left());
  EXPECT_EQ(FormQELVolume->frameGeometry().top(), e.frameGeometry().top());
  EXPECT_EQ(Main().CurrentForm(), static_cast<QWidget*>(&e));
}

TEST_F(SystemSetupEditorTest, TheMenusOfferWhatTheSelectionAllows) {
  PlaceDemoNodes();
  OpenOnline(OfflineSetup());
  TFormQELSystemSetup& e = ShowEditor();
  QStringList groupItems;
  for (const QAction* a : e.PopupMenuGroup->actions()) groupItems << a->text();
  EXPECT_EQ(groupItems, (QStringList{"Add New Group", "Edit Selected Group", "Copy Selected Group", "Delete Selected Group", "Cancel"}));
  // The loudspeaker menu pops up on online nodes only.
  Select(e.ListViewLS, RowOf("Gone 1, Mirel, 500001"));
  // On an offline row the menu does not appear.
  e.PopupLoudspeakerMenu(e.mapToGlobal(QPoint(10, 10)));
  EXPECT_FALSE(e.PopupMenuLS->isVisible());
  Select(e.ListViewLS, RowOf(kOnlineRows[1]));
  e.PopupLoudspeakerMenu(e.mapToGlobal(QPoint(10, 10)));
  EXPECT_TRUE(e.PopupMenuLS->isVisible());
  e.PopupMenuLS->hide();
  // The cable menu stands at a fixed place from the window's corner.
  e.PopupCableMenu();
  EXPECT_TRUE(e.PopupMenuCable->isVisible());
  // The cable menu opens 200 pixels right and 80 pixels down from the editor's frame corner,
  // wherever the mouse is.
  EXPECT_EQ(e.PopupMenuCable->pos(), e.frameGeometry().topLeft() + QPoint(200, 80));
  EXPECT_TRUE(e.MenuDeleteCable->isEnabled());
  e.PopupMenuCable->hide();
}

TEST_F(SystemSetupEditorTest, ChoosingAGroupMakesItActiveOnlyWhileTheEditorIsCurrent) {
  OpenInDemo(DemoVariant("groups2.qel", [] { AddGroups(2); }));
  TFormQELSystemSetup& e = ShowEditor();
  // Group numbers here are one-based: row 0 is active group 1.
  ASSERT_EQ(GetActiveGroupIndex(), 1);
  Main().SetCurrentForm(&Main());
  // While the main window is current, choosing row 1 leaves the active group unchanged.
  Select(e.ListViewGroup, 1);
  EXPECT_EQ(GetActiveGroupIndex(), 1);
  Main().SetCurrentForm(&e);
  // Row 0 is chosen first so that choosing row 1 is a real change.
  Select(e.ListViewGroup, 0);
  Select(e.ListViewGroup, 1);
  EXPECT_EQ(GetActiveGroupIndex(), 2);
  // The editor keeps the zero-based row (1) while the engine's active group is 2.
  EXPECT_EQ(e.SelectedGroupIndex, 1);
}

TEST_F(SystemSetupEditorTest, AGroupDropFromElsewhereMovesNothing) {
  OpenInDemo(DemoVariant("groups4.qel", [] { AddGroups(4); }));
  TFormQELSystemSetup& e = ShowEditor();
  Select(e.ListViewGroup, 3);
  // The data the list itself would drag for row 3.
  std::unique_ptr<QMimeData> rows(e.ListViewGroup->model()->mimeData({e.ListViewGroup->model()->index(3, 0)}));
  const QPoint onFirst = e.ListViewGroup->visualItemRect(e.ListViewGroup->topLevelItem(0)).center();
  // No drag of this list is under way: the drop comes from another window.
  QDropEvent drop(onFirst, Qt::MoveAction, rows.get(), Qt::LeftButton, Qt::NoModifier);
  // The drop lands on row 0, but no drag began in this list, so neither the list nor the engine
  // changes order.
  QApplication::sendEvent(e.ListViewGroup->viewport(), &drop);
  EXPECT_EQ(EngineGroupNames(), (QStringList{"Stereo", "G2", "G3", "G4"}));
  EXPECT_EQ(Column(e.ListViewGroup, 0), (QStringList{"Stereo", "G2", "G3", "G4"}));
}

TEST_F(SystemSetupEditorTest, APressBelowTheRowsSelectsTheLastRow) {
  OpenInDemo(DemoVariant("groups4.qel", [] { AddGroups(4); }));
  TFormQELSystemSetup& e = ShowEditor();
  for (QTreeWidget* list : {e.ListViewCable, e.ListViewGroup}) {
    SCOPED_TRACE(list->objectName().toStdString());
    Select(list, 0);
    // A point three pixels above the viewport's bottom, which lies below the three cables and the
    // four groups.
    const QPoint below(10, list->viewport()->height() - 3);
    ASSERT_EQ(list->itemAt(below), nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, below, list->viewport()->mapToGlobal(below), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A press on empty space makes the last row current rather than clearing the selection.
    QApplication::sendEvent(list->viewport(), &press);
    EXPECT_EQ(list->currentItem(), list->topLevelItem(list->topLevelItemCount() - 1));
  }
}

TEST_F(SystemSetupEditorTest, ShowingReadsTheVideoDelayWithoutChangingTheSetup) {
  OpenInDemo(DemoVariant("delay.qel", [] {
    int32_t delayMs = 20;
    // Called with true, this stores 20 ms in the setup written to the variant file.
    SetVideoDelay(true, delayMs);
  }));
  ASSERT_EQ(EngineState().SetupModifiedFlag, 0);
  TFormQELSystemSetup& e = ShowEditor();
  EXPECT_EQ(e.SpinEditDelay->value(), 20);
  // Leaving the field with the value unchanged hands nothing over.
  emit e.SpinEditDelay->editingFinished();
  EXPECT_EQ(EngineState().SetupModifiedFlag, 0);
}

TEST_F(SystemSetupEditorTest, EnteringTheListIdentifiesTheSelectedNodeAgain) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  TFormQELSystemSetup& e = ShowEditor();
  Select(e.ListViewLS, RowOf(kOnlineRows[2]));
  network->ClearFrames();
  // A menu closing over the list is no entering.
  QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
  QApplication::sendEvent(e.ListViewLS, &back);
  EXPECT_TRUE(IdentifyFrames().empty());
  // Tab focus sends exactly one identify frame, to the node of row 2.
  QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(e.ListViewLS, &tab);
  ASSERT_EQ(IdentifyFrames().size(), 1u);
  EXPECT_EQ(IdentifyFrames()[0].address, AddressOf(214052));
}

TEST_F(SystemSetupEditorTest, TheLoudspeakerColumnOpensTheEditorOfTheNodesKind) {
  struct Case {
    QString row;
    PageClass editor;
  };
  // A Mirel two-way row opens the monitor setup page; the Tovik subwoofer row opens the subwoofer
  // setup page.
  for (const Case& c : {Case{kOnlineRows[1], PageClass::QELMonitorSetup}, Case{kOnlineRows[0], PageClass::QELSubwooferSetup}}) {
    SCOPED_TRACE(c.row.toStdString());
    Restart();
    PlaceDemoNodes();
    OpenOnline(Fixture("demo.qel"));
    ShowEditor();
    DoubleClick(RowOf(c.row), 0);
    ASSERT_NE(PageVariable(c.editor).data(), nullptr);
    EXPECT_TRUE(PageVariable(c.editor)->isVisible());
    // The editor is hidden while the page it opened is shown.
    EXPECT_FALSE(FormQELSystemSetup->isVisible()) << "hidden while its page is open";
  }
}
