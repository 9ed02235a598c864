// The group tree and the channel strips beside the active group's rows:
// what the tree lists, which group is active, and what Solo and Mute send,
// also while nodes come and go.

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/groups.h"
#include "engine/link.h"
#include "engine/text_field.h"
#include "shell/channel_strips.h"
#include "shell/group_tree.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

// Node identifiers of the demo setup's subwoofer and two loudspeakers, used with AddressOf and
// NodeWithIdentifier.
constexpr int32_t kSub = 214001;
constexpr int32_t kLeft = 214051;
constexpr int32_t kRight = 214052;

// The rows under a node.
QStringList Rows(const QTreeWidgetItem* node) {
  QStringList rows;
  // A null node gives an empty list, so a missing active group compares equal to {}.
  for (int i = 0; node && i < node->childCount(); ++i) rows << node->child(i)->text(0);
  return rows;
}

class GroupTreeTest : public MainWindowTest {
 protected:
  QTreeWidgetItem* Root() { return MainControls(Main()).TreeView_Main->topLevelItem(0); }
  QPushButton* SoloButton(int k) { return Main().Strips().SoloButton(k); }
  QPushButton* MuteButton(int k) { return Main().Strips().MuteButton(k); }
  // The analog input enable (bit 2) of a loudspeaker, and a subwoofer slot's side A enable.
  static bool SpeakerEnabled(int32_t key) { return (EngineState().InputEnableState[AddressOf(key)][0] & 4) != 0; }
  // Bit 0 (value 1) of the subwoofer's entry for the given input slot.
  static bool SubSlotEnabled(int slot) { return (EngineState().InputEnableState[AddressOf(kSub)][slot] & 1) != 0; }
  // Strip k and row k of the active group share an index, so each checked Solo maps to the text of
  // its row.
  std::vector<QString> ListedSolos() {
    std::vector<QString> soloed;
    for (int k = 0; k < Main().Strips().Listed(); ++k) {
      if (SoloButton(k)->isChecked()) soloed.push_back(ActiveGroupNode(Main())->child(k)->text(0));
    }
    return soloed;
  }
  // Ticks until the engine counts this many nodes.
  void TickUntilOnline(int count) {
    // At most six polls; each poll compares the sum of the three counts from GetNodeCounts with
    // the count wanted.
    for (int i = 0; i < 6; ++i) {
      int32_t a = 0, b = 0, c = 0;
      GetNodeCounts(a, b, c);
      if (a + b + c == count) return;
      TickThroughPoll();
    }
    // FAIL records a fatal failure and returns from this void helper; the test body goes on.
    FAIL() << "the count never became " << count;
  }

  // Three groups: "Stereo" (Left, Right, LFE), "Fronts" (the Left and Right loudspeakers), "Empty".
  std::string ThreeGroups() {
    return DemoVariant("groups.qel", [] {
      SetupHeader& h = EngineState().header;
      h.groupCount = 3;
      SetFieldText(h.groupNames[1], "Fronts");
      SetFieldText(h.groupNames[2], "Empty");
      // Bit 1 (value 2) puts each of the first two twoWay records into the group at index 1,
      // Fronts, which then lists Left and Right.
      for (int i = 0; i < 2; ++i) EngineState().twoWay[static_cast<size_t>(i)].groupMaskA |= 2;
    });
  }
  // Left played by its loudspeaker only: the subwoofer takes Right and the LFE.
  std::string LeftWithoutSubwoofer() {
    return DemoVariant("left.qel", [] {
      SubwooferRecord& sub = EngineState().subwoofers[0];
      // Taking Left out of the subwoofer's inputs, slot modes, channel bits, group mask and bass
      // management makes its row read "Left" without the [BM] mark.
      sub.inputCable[0] = 0;
      sub.inputSlotModes &= ~1u;
      sub.channelBits &= ~1;
      sub.groupMasks[0][0] = 0;
      EngineState().header.bassManagedA[0] = 0;
    });
  }
};

TEST_F(GroupTreeTest, WhatTheTreeLists) {
  struct Case {
    const char* what;
    std::function<std::string()> setup;
    QStringList groups;
    QStringList activeRows;  // the rows of the active group, also the strips shown
  } cases[] = {
      {"demo: a channel of a subwoofer and a loudspeaker is listed once",
       [this] { return Fixture("demo.qel"); }, {"Stereo"}, {"Left [BM]", "Right [BM]", "LFE [LFE]"}},
      {"no groups", [this] { return DemoVariant("none.qel", [] { EngineState().header.groupCount = 0; }); }, {}, {}},
      {"three groups", [this] { return ThreeGroups(); }, {"Stereo", "Fronts", "Empty"},
       {"Left [BM]", "Right [BM]", "LFE [LFE]"}},
  };
  for (const Case& c : cases) {
    // Restart gives each case a fresh main window, so no tree or strips carry over from the
    // previous setup.
    Restart();
    OpenInDemo(c.setup());
    ASSERT_NE(Root(), nullptr) << c.what;
    EXPECT_EQ(Root()->text(0), QStringLiteral("Groups")) << c.what;
    EXPECT_EQ(Rows(Root()), c.groups) << c.what;
    if (c.groups.isEmpty()) {
      EXPECT_EQ(ActiveGroupNode(Main()), nullptr) << c.what;
    } else {
      ASSERT_EQ(ActiveGroupNode(Main()), Root()->child(0)) << c.what;
      EXPECT_TRUE(ActiveGroupNode(Main())->isExpanded()) << c.what;
    }
    EXPECT_EQ(Rows(ActiveGroupNode(Main())), c.activeRows) << c.what;
    EXPECT_EQ(Main().Strips().Listed(), c.activeRows.size()) << c.what;
    // Of the 32 strip panels, only the first Listed ones are shown.
    for (int k = 0; k < 32; ++k) {
      EXPECT_EQ(!Main().Strips().Panel(k)->isHidden(), k < c.activeRows.size()) << c.what << k;
    }
  }
  // The group no node plays has no rows; activating it hides every strip.
  QTreeWidgetItem* empty = Root()->child(2);
  EXPECT_EQ(empty->childCount(), 0);
  MainControls(Main()).TreeView_Main->setCurrentItem(empty);
  Main().TreeView_MainClick(true, empty);
  EXPECT_EQ(ActiveGroupNode(Main()), empty);
  // The active group index is 1-based: the third group gives 3.
  EXPECT_EQ(GetActiveGroupIndex(), 3);
  EXPECT_EQ(MainControls(Main()).PanelCaption->text(), QStringLiteral("Empty"));
  EXPECT_EQ(Main().Strips().Listed(), 0);
  EXPECT_FALSE(Root()->child(0)->isExpanded()) << "the old group folds";
}

TEST_F(GroupTreeTest, RootAndActiveGroupStayOpenAndTheKeysWalkAndActivate) {
  OpenInDemo(ThreeGroups());
  QTreeWidget* tree = MainControls(Main()).TreeView_Main;
  QTreeWidgetItem* stereo = Root()->child(0);
  QTreeWidgetItem* fronts = Root()->child(1);
  // Both collapse requests are undone, as the next checks show.
  Root()->setExpanded(false);
  stereo->setExpanded(false);
  EXPECT_TRUE(Root()->isExpanded());
  EXPECT_TRUE(stereo->isExpanded());
  EXPECT_EQ(Main().Strips().Listed(), 3) << "the strips stay beside the rows";
  tree->setCurrentItem(stereo);
  tree->setCurrentItem(Root());
  // Asking to select the root leaves the previous item, stereo, current.
  EXPECT_EQ(tree->currentItem(), stereo) << "the root cannot be selected";

  // A Solo set before the group change, to show below that the change releases it.
  SoloButton(0)->click();
  tree->setCurrentItem(fronts);
  tree->setFocus();
  EXPECT_EQ(GroupTree::NodeImage(fronts), GroupTree::kImageGroup);
  Key(Qt::Key_Right);
  EXPECT_EQ(ActiveGroupNode(Main()), fronts) << "Right on an inactive group activates it";
  EXPECT_EQ(GroupTree::NodeImage(fronts), GroupTree::kImageActiveGroup);
  EXPECT_EQ(GroupTree::NodeImage(stereo), GroupTree::kImageGroup);
  EXPECT_EQ(GetActiveGroupIndex(), 2);
  EXPECT_EQ(Rows(fronts), (QStringList{"Left [BM]", "Right [BM]"}));
  EXPECT_EQ(Main().Strips().Listed(), 2);
  EXPECT_FALSE(SoloButton(0)->isChecked()) << "a group change plays all";
  Key(Qt::Key_Right);
  EXPECT_EQ(tree->currentItem(), fronts->child(0)) << "elsewhere Right goes down";
  Key(Qt::Key_Left);
  EXPECT_EQ(tree->currentItem(), fronts) << "Left goes up";
}

TEST_F(GroupTreeTest, StepActiveGroupStopsAtTheEnds) {
  OpenInDemo(ThreeGroups());
  // Starting from group 1, a step below the first stays at 1, and steps past the third stay at 3.
  const std::pair<int, int> steps[] = {{-1, 1}, {+1, 2}, {+1, 3}, {+1, 3}, {-1, 2}};
  for (const auto& [direction, group] : steps) {
    Main().StepActiveGroup(direction);
    EXPECT_EQ(GetActiveGroupIndex(), group) << direction;
    EXPECT_EQ(ActiveGroupNode(Main()), Root()->child(group - 1));
    EXPECT_TRUE(ActiveGroupNode(Main())->isExpanded());
  }
  EXPECT_FALSE(Root()->child(2)->isExpanded());
  // Once the setup editor page is showing, StepActiveGroup changes nothing.
  Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  Main().StepActiveGroup(-1);
  EXPECT_EQ(GetActiveGroupIndex(), 2) << "only from the main or compact window";
}

TEST_F(GroupTreeTest, SoloThenMuteReleasesTheSoloAndSendsEveryNode) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  ASSERT_EQ(Main().Strips().Listed(), 3);
  // Clears earlier traffic so that only the frames caused by the click are checked.
  network->ClearFrames();
  SoloButton(0)->click();
  EXPECT_TRUE(SpeakerEnabled(kLeft));
  EXPECT_FALSE(SpeakerEnabled(kRight));
  EXPECT_TRUE(SubSlotEnabled(0)) << "the subwoofer's Left input";
  EXPECT_FALSE(SubSlotEnabled(1));
  EXPECT_FALSE(SubSlotEnabled(3)) << "the LFE input";
  std::set<int> addressed;
  for (const SimFrame& f : FramesOf(kCmdNodeMode)) addressed.insert(f.address);
  // The set holds every node PlaceDemoNodes placed, including a fourth beyond the three named
  // constants.
  EXPECT_EQ(addressed, (std::set<int>{AddressOf(kSub), AddressOf(kLeft), AddressOf(kRight), AddressOf(214053)}))
      << "every node's mode goes out";
  EXPECT_FALSE(FramesOf(kCmdInputRouting).empty());

  network->ClearFrames();
  // Mutes strip 1, the Right row.
  MuteButton(1)->click();
  EXPECT_FALSE(SoloButton(0)->isChecked()) << "a Mute releases every Solo";
  EXPECT_TRUE(SpeakerEnabled(kLeft));
  EXPECT_FALSE(SpeakerEnabled(kRight));
  EXPECT_TRUE(SubSlotEnabled(3)) << "the LFE plays again";
  EXPECT_FALSE(FramesOf(kCmdNodeMode).empty());

  // The reset also releases the Mute.
  Main().ResetSoloMuteClick();
  EXPECT_FALSE(MuteButton(1)->isChecked());
}

TEST_F(GroupTreeTest, AVanishedNodeNeverHandsItsSoloToAnotherChannel) {
  PlaceDemoNodes();
  OpenOnline(LeftWithoutSubwoofer());
  ASSERT_EQ(Rows(ActiveGroupNode(Main())), (QStringList{"Left", "Right [BM]", "LFE [LFE]"}));
  SoloButton(1)->click();
  // Left disappears, so the engine's node count drops from 4 to 3.
  network->NodeWithIdentifier(kLeft)->present = false;
  TickUntilOnline(3);
  ASSERT_EQ(Rows(ActiveGroupNode(Main())), (QStringList{"Right [BM]", "LFE [LFE]"}));
  // Right moves from row 1 to row 0 and the LFE takes row 1; the Solo follows Right's channel, not
  // strip index 1.
  EXPECT_EQ(ListedSolos(), std::vector<QString>{"Right [BM]"}) << "the Solo stays with Right";
  EXPECT_TRUE(SpeakerEnabled(kRight));
  EXPECT_TRUE(SubSlotEnabled(1));
  EXPECT_FALSE(SubSlotEnabled(3)) << "the LFE stays off";
}

TEST_F(GroupTreeTest, OnlyListedChannelsCountAndAReturningNodeGetsItsSoloBack) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  SoloButton(2)->click();  // the LFE, played by the subwoofer alone
  EXPECT_FALSE(SpeakerEnabled(kLeft));
  network->NodeWithIdentifier(kSub)->present = false;
  // With the subwoofer gone, the LFE row it alone played disappears, and with it the only Solo.
  TickUntilOnline(3);
  ASSERT_EQ(Rows(ActiveGroupNode(Main())), (QStringList{"Left [BM]", "Right [BM]"}));
  EXPECT_TRUE(ListedSolos().empty());
  EXPECT_TRUE(SpeakerEnabled(kLeft)) << "no Solo shown, nothing silenced";
  EXPECT_TRUE(SpeakerEnabled(kRight));

  // Powered again, it comes back without an address.
  network->NodeWithIdentifier(kSub)->present = true;
  // Address 0: the node returns unaddressed and must be found again by its identifier.
  network->NodeWithIdentifier(kSub)->address = 0;
  TickUntilOnline(4);
  ASSERT_EQ(Rows(ActiveGroupNode(Main())), (QStringList{"Left [BM]", "Right [BM]", "LFE [LFE]"}));
  // The Solo was kept per channel, so the returning LFE row shows it again and Left is silenced
  // once more.
  EXPECT_EQ(ListedSolos(), std::vector<QString>{"LFE [LFE]"}) << "kept per channel";
  EXPECT_FALSE(SpeakerEnabled(kLeft));
}

TEST_F(GroupTreeTest, ARowThatNamesNoChannelActsOnNone) {
  PlaceDemoNodes();
  OpenOnline(Fixture("demo.qel"));
  MuteButton(0)->click();
  ASSERT_FALSE(SpeakerEnabled(kLeft));
  ActiveGroupNode(Main())->child(0)->setText(0, QStringLiteral("Nowhere"));
  // Renaming the row to a name that matches no channel and reloading the strips gives strip 0 no
  // channel.
  Main().ScrollBar_GroupsChange();
  EXPECT_EQ(Main().Strips().ChannelOf(0), ChannelStrips::kNoChannel);
  // A strip with no channel has Tag 0; strip 1, on channel 1, has Tag 2.
  EXPECT_EQ(Main().Strips().Panel(0)->property("Tag").toInt(), 0);
  EXPECT_EQ(Main().Strips().ChannelOf(1), 1);
  EXPECT_EQ(Main().Strips().Panel(1)->property("Tag").toInt(), 2);
  SoloButton(0)->click();
  // A Solo on a row with no channel lifts no Mute and enables nothing.
  EXPECT_FALSE(SpeakerEnabled(kLeft)) << "channel 0 is not the soloed row: Left stays muted";
  EXPECT_FALSE(SpeakerEnabled(kRight)) << "a Solo is down";
}

}  // namespace
