/*
 * Exercises group editing on the engine state. Moving, removing and copying a group must carry its
 * name and its membership bit through every record's masks, for online and offline loudspeakers
 * and subwoofers alike. Bit k of a mask is group k+1. The tests also cover mask snapshots, unique
 * names, current-group bounds, channel name parsing, the per-channel iterators and membership by
 * cable side. Activation and subwoofer membership are checked by the 0x0D and 0x2B frames that
 * reach the simulated network, and the channel order window by the header's order table after
 * cancel or accept.
 */
#include "engine/groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/channels.h"
#include "engine/setup_model.h"
#include "engine/text_field.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Masks = std::vector<int32_t>;

// Helpers write records and header fields straight into EngineState() and read frames back from
// the simulated network of NodeTest.
class GroupsTest : public NodeTest {
 protected:
  static void NameGroups(const std::vector<std::string>& names) {
    SetGroupCount(static_cast<int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) SetGroupNameByIndex(names[i], static_cast<int32_t>(i));
  }
  static std::vector<std::string> GroupNames() {
    std::vector<std::string> names;
    std::string name;
    // Reading stops at the first index the getter refuses, and the tests take that as the group
    // count.
    for (int32_t i = 0; GetGroupNameByIndex(name, i); ++i) names.push_back(name);
    return names;
  }
  // A record in the setup whose node is not on the network: no address points at it.
  static void AddOfflineThreeWay(int32_t key, int32_t maskA, int32_t maskB) {
    LoudspeakerRecord r = Speaker(key, "Hapsu");
    r.groupMaskA = maskA, r.groupMaskB = maskB;
    AppendLoudspeakerRecord(kKindWordThreeWay, r);
  }
  static void AddOfflineSub(int32_t key, const Masks& masks) {
    SubwooferRecord r = Sub(key, "Tovra");
    // masks[i] goes to slot i/2 on side i%2, so masks[5] is slot 2, side B.
    for (int i = 0; i < 8; ++i) r.groupMasks[i / 2][i % 2] = masks[i];
    AppendSubwooferRecord(r);
  }
  // Every mask in the setup: two per loudspeaker (two-way, then three-way), eight per subwoofer.
  static Masks AllMasks() {
    Masks out;
    // This order (two-way, then three-way, then subwoofers) is the order of every expected Masks
    // list below. With one record of each kind, that gives 2 + 2 + 8 = 12 entries.
    for (auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
      for (const LoudspeakerRecord& r : *records) out.insert(out.end(), {r.groupMaskA, r.groupMaskB});
    }
    for (const SubwooferRecord& r : EngineState().subwoofers) {
      for (const auto& slot : r.groupMasks) out.insert(out.end(), {slot[0], slot[1]});
    }
    return out;
  }
  // Cables as side A / side B names, in the given format, channel order 1..n.
  static void SetCables(bool digital, bool dualWire, const std::vector<std::pair<const char*, const char*>>& cables) {
    SetupHeader& h = EngineState().header;
    h.digitalAudio = digital, h.dualWire = dualWire;
    h.cableCount = static_cast<int32_t>(cables.size());
    for (size_t k = 0; k < cables.size(); ++k) {
      SetFieldText(h.channelNamesA[k], cables[k].first);
      SetFieldText(h.channelNamesB[k], cables[k].second);
      h.channelTypeA[k] = h.channelTypeB[k] = 1;
    }
    // Entry p holds channel p+1. Channel n is cable (n+1)/2, on side A when n is odd, so 3 is
    // cable 2 side A.
    for (int32_t p = 0; p < ChannelCount(); ++p) h.channelOrder[p] = p + 1;
  }
  // Payload value of each 0x0D frame to an address, in order.
  std::vector<int> RoutingValues(int address) const {
    std::vector<int> out;
    for (const SimFrame& f : network->Frames()) {
      if (f.address == address && f.command == 0x0D) out.push_back(f.payload.at(1));
    }
    return out;
  }
};

// --- moving, removing, copying ------------------------------------------------------------

// Four groups; an online two-way, an offline three-way and an offline subwoofer
// with memberships in each group, and a bit of group 5 that no move may touch.
class GroupEditTest : public GroupsTest {
 protected:
  void SetUp() override {
    GroupsTest::SetUp();
    NameGroups({"G1", "G2", "G3", "G4"});
    LoudspeakerRecord online = Speaker(100, "Mirel");
    online.groupMaskA = 0b1000, online.groupMaskB = 0b0001;
    AddSpeaker(10, kKindTwoWay, online);
    // Bit 0x10 is group 5, above the count of four, so every edit must leave it as it is.
    AddOfflineThreeWay(200, 0b1010, 0x10 | 0b0100);
    AddOfflineSub(300, {0b0111, 0, 0, 0, 0, 0b1000, 0, 0b1100});
  }
};

// Tracing 4 to 1 on the three-way's mask A: 0b1010 (groups 2, 4) becomes groups 3, 1, which is
// 0b0101. Its mask B keeps 0x10 while group 3 moves to group 4, giving 0x10 | 0b1000.
TEST_F(GroupEditTest, MoveGroupCarriesNamesAndMembershipsInEveryRecord) {
  struct Case {
    int32_t to, from;
    std::vector<std::string> names;
    Masks masks;  // old groups 1, 2, 3, 4 renumbered
  } cases[] = {
      // 4 to 1: 4 -> 1, 1 -> 2, 2 -> 3, 3 -> 4
      {0, 3, {"G4", "G1", "G2", "G3"}, {0b0001, 0b0010, 0b0101, 0x10 | 0b1000, 0b1110, 0, 0, 0, 0, 0b0001, 0, 0b1001}},
      // 1 to 4: 1 -> 4, 2 -> 1, 3 -> 2, 4 -> 3
      {3, 0, {"G2", "G3", "G4", "G1"}, {0b0100, 0b1000, 0b0101, 0x10 | 0b0010, 0b1011, 0, 0, 0, 0, 0b0100, 0, 0b0110}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    const Masks before = AllMasks();
    EngineState().SetupModifiedFlag = 0;
    // The destination comes first, and a successful move sets the setup-modified flag to 1.
    ASSERT_TRUE(MoveGroup(c.to, c.from));
    EXPECT_EQ(GroupNames(), c.names);
    EXPECT_EQ(AllMasks(), c.masks);
    EXPECT_EQ(EngineState().SetupModifiedFlag, 1);
    // A move only rotates the groups between the two indexes, so the reverse move brings back
    // every mask.
    ASSERT_TRUE(MoveGroup(c.from, c.to));  // and back
    EXPECT_EQ(AllMasks(), before);
  }
}

// Removing group 2 drops its bit and shifts the higher groups down one: the subwoofer's 0b0111
// becomes 0b0011, and the online mask A 0b1000 becomes 0b0100.
TEST_F(GroupEditTest, RemoveGroupAtClosesTheGapInEveryRecord) {
  SetActiveGroupIndex(4);
  ASSERT_TRUE(RemoveGroupAt(1));
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"G1", "G3", "G4"}));
  EXPECT_EQ(GetFieldText(EngineState().header.groupNames[3]), "");
  // Group 5's bit sits above the count and is left alone.
  EXPECT_EQ(AllMasks(), (Masks{0b0100, 0b0001, 0b0100, 0x10 | 0b0010, 0b0011, 0, 0, 0, 0, 0b0100, 0, 0b0110}));
  // The active index was set to 4 before the removal and reads 1 afterwards.
  EXPECT_EQ(GetActiveGroupIndex(), 1);
  EXPECT_FALSE(RemoveGroupAt(3)) << "no fourth group any more";
  EXPECT_EQ(GetGroupCount(), 3);
}

// Only group 4's bit is cleared: the three-way's 0b1010 becomes 0b0010, and the subwoofer's 0b1100
// becomes 0b0100. With a count of zero there is no last group, so nothing changes.
TEST_F(GroupEditTest, RemoveLastGroupClearsItsBitAndStopsAtZero) {
  RemoveLastGroup();
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"G1", "G2", "G3"}));
  EXPECT_EQ(AllMasks(), (Masks{0, 0b0001, 0b0010, 0x10 | 0b0100, 0b0111, 0, 0, 0, 0, 0, 0, 0b0100}));
  SetGroupCount(0);
  const Masks kept = AllMasks();
  RemoveLastGroup();
  EXPECT_EQ(GetGroupCount(), 0);
  EXPECT_EQ(AllMasks(), kept);
}

// Every mask holding group 3's bit (0b0100) gains group 5's bit 0x10. The subwoofer's 0b0111
// becomes 0x10 | 0b0111, while the online mask B 0b0001 is left unchanged.
TEST_F(GroupEditTest, CopyGroupMembershipAddsTheNewestGroup) {
  NameGroups({"G1", "G2", "G3", "G4", "New"});
  ASSERT_TRUE(CopyGroupMembership(2));  // group 3 into group 5
  EXPECT_EQ(AllMasks(),
            (Masks{0b1000, 0b0001, 0b1010, 0x10 | 0b0100, 0x10 | 0b0111, 0, 0, 0, 0, 0b1000, 0, 0x10 | 0b1100}));
}

// The table holds 32 groups, so 32 and -1 are both refused. A refused read leaves the caller's
// string as it was.
TEST_F(GroupEditTest, OutOfRangeIndexesChangeNothing) {
  const Masks kept = AllMasks();
  EXPECT_FALSE(MoveGroup(32, 0));
  EXPECT_FALSE(MoveGroup(0, -1));
  EXPECT_FALSE(RemoveGroupAt(-1));
  EXPECT_FALSE(CopyGroupMembership(32));
  SetGroupNameByIndex("X", 32);
  std::string name = "kept";
  EXPECT_FALSE(GetGroupNameByIndex(name, 32));
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(AllMasks(), kept);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"G1", "G2", "G3", "G4"}));
}

// Address 10 loses groups 1 and 4 from both masks. The subwoofer slot then reaches the offline
// subwoofer, where only bit 0b0100 goes: 0b0111 becomes 0b0011 and 0b1100 becomes 0b1000. The
// three-way is not touched.
TEST_F(GroupEditTest, ClearNodeGroupBitsReachesOfflineRecordsThroughTheirSlot) {
  ClearNodeGroupBits(10, 0b1001);
  EngineState().NodeSlot[kOfflineSubwooferSlot] = MakeSlot(kKindSubwoofer, 1);
  ClearNodeGroupBits(kOfflineSubwooferSlot, 0b0100);
  EXPECT_EQ(AllMasks(), (Masks{0, 0, 0b1010, 0x10 | 0b0100, 0b0011, 0, 0, 0, 0, 0b1000, 0, 0b1000}));
}

// --- names and the snapshot ------------------------------------------------------------------

TEST_F(GroupsTest, SnapshotRestoresNameAndMasksPastThirtyTwoRecords) {
  // Forty records push the snapshot past 32 records. Mask B is shifted left by 8, so that A and B
  // values of the same record differ.
  NameGroups({"Main", "Rears"});
  SetCurrentGroup(2);
  for (int32_t i = 0; i < 40; ++i) {
    LoudspeakerRecord r = Speaker(1000 + i, "Mirel");
    r.groupMaskA = i, r.groupMaskB = i << 8;
    AppendLoudspeakerRecord(kKindWordTwoWay, r);
  }
  AddOfflineThreeWay(2000, 5, 6);
  AddOfflineSub(3000, {1, 2, 3, 4, 5, 6, 7, 8});
  const Masks kept = AllMasks();
  SnapshotGroupMasks();
  for (auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
    for (LoudspeakerRecord& r : *records) r.groupMaskA = r.groupMaskB = -1;
  }
  EngineState().subwoofers[0].groupMasks[3][1] = 0;
  std::string renamed = "Changed";
  // The rename falls between the snapshot and the restore, and the restore brings back the old
  // name as well as the masks.
  ASSERT_TRUE(SetUniqueGroupName(renamed));
  RestoreGroupMasks();
  EXPECT_EQ(AllMasks(), kept);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Main", "Rears"}));
}

// The check runs against every other group's name. On a clash the caller's text is overwritten
// with the current group's stored name.
TEST_F(GroupsTest, SetUniqueGroupNameRefusesAnotherGroupsName) {
  NameGroups({"Stereo", "Rears", ""});
  SetCurrentGroup(2);
  std::string name = "Stereo";
  EXPECT_FALSE(SetUniqueGroupName(name));
  EXPECT_EQ(name, "Rears") << "the caller's text goes back to the current name";
  name = "Rears";
  EXPECT_TRUE(SetUniqueGroupName(name)) << "its own name is no clash";
  name = "Tête-à-tête";
  EXPECT_TRUE(SetUniqueGroupName(name));
  EXPECT_EQ(GroupNames()[1], "Tête-à-tête");
  // Stored at most 40 characters; the caller sees what was stored.
  name = std::string(40, 'x') + "yz";
  EXPECT_TRUE(SetUniqueGroupName(name));
  // Truncation to 40 characters happens before the clash check, which is why a different
  // 42-character text can clash with group 2's stored name.
  EXPECT_EQ(name, std::string(40, 'x'));
  SetCurrentGroup(1);
  name = std::string(40, 'x') + "other";
  EXPECT_FALSE(SetUniqueGroupName(name)) << "stores like group 2's name";
  EXPECT_EQ(name, "Stereo");
}

// An empty name is filled with the prefix and the current group's one-based number, and that text
// is stored. A current group of 0 means there is none, so the call fails.
TEST_F(GroupsTest, GetGroupNameNamesAnUnnamedGroup) {
  NameGroups({"Stereo", "", ""});
  SetCurrentGroup(3);
  std::string name;
  ASSERT_TRUE(GetGroupName("Group ", name));
  EXPECT_EQ(name, "Group 3");
  EXPECT_EQ(GroupNames()[2], "Group 3") << "stored";
  SetCurrentGroup(1);
  ASSERT_TRUE(GetGroupName("Group ", name));
  EXPECT_EQ(name, "Stereo");
  SetCurrentGroup(0);
  EXPECT_FALSE(GetGroupName("Group ", name));
}

// 32 is the last valid group, so "next" stays there. A value of 33 leaves no current group. The
// count is clamped to 32, and a group can be added only while the count is below 32.
TEST_F(GroupsTest, CurrentGroupStaysWithinTheTable) {
  SetCurrentGroup(32);
  SelectNextGroup();
  EXPECT_EQ(GetCurrentGroup(), 32);
  SetCurrentGroup(0);
  SelectNextGroup();
  EXPECT_EQ(GetCurrentGroup(), 1) << "no current group: next is the first";
  SetCurrentGroup(33);
  EXPECT_EQ(GetCurrentGroup(), 0);
  SetGroupCount(31);
  EXPECT_TRUE(CanAddGroup());
  SetGroupCount(32);
  EXPECT_FALSE(CanAddGroup());
  SetGroupCount(33);
  EXPECT_EQ(GetGroupCount(), 32);
}

// --- channels ------------------------------------------------------------------------------

TEST_F(GroupsTest, ParseChannelDisplayNameStripsOnlyTheTrailingMark) {
  // One trailing " [BM]" or " [LFE]" mark is stripped before the name is matched, so a bracketed
  // part of the name itself survives. A second mark makes the lookup fail.
  SetCables(true, false, {{"Left", "Sub [near]"}, {"Centre", "LFE"}});
  struct Case {
    const char* text;
    bool found;
    ChannelSide side;
    int32_t cable;
  } cases[] = {
      {"Sub [near] [BM]", true, ChannelSide::B, 1}, {"Sub [near]", true, ChannelSide::B, 1},
      {"Left [LFE]", true, ChannelSide::A, 1},      {"LFE [LFE]", true, ChannelSide::B, 2},
      {"Centre", true, ChannelSide::A, 2},          {"Sub", false, ChannelSide::A, 0},
      {"Left [BM] [BM]", false, ChannelSide::A, 0}, {"", false, ChannelSide::A, 0},
  };
  for (const Case& c : cases) {
    ChannelSide side = ChannelSide::A;
    int32_t cable = 0;
    EXPECT_EQ(ParseChannelDisplayName(c.text, side, cable), c.found) << c.text;
    if (!c.found) continue;
    EXPECT_EQ(side, c.side) << c.text;
    EXPECT_EQ(cable, c.cable) << c.text;
  }
}

// With channel order entry 0 set to 3, list position 0 is channel 3 (Centre, cable 2 side A).
// channelBits bit n-1 marks channel n.
TEST_F(GroupsTest, ChannelIteratorsListThePlayersAndAddThemToTheCurrentGroup) {
  SetCables(true, false, {{"Left", "Right"}, {"Centre", "LFE"}});
  EngineState().header.channelOrder[0] = 3;  // Centre first: cable 2 side A
  NameGroups({"One", "Two"});
  SetCurrentGroup(2);
  LoudspeakerRecord centre = Speaker(100, "Mirel");
  SetFieldText(centre.name, "C");
  centre.channelBits = 1 << 2;
  AddSpeaker(10, kKindTwoWay, centre);
  LoudspeakerRecord left = Speaker(101, "Mirel");
  left.channelBits = 1 << 0;
  AddSpeaker(11, kKindTwoWay, left);
  SubwooferRecord sub = Sub(300, "Tovra");
  SetFieldText(sub.name, "S");
  sub.inputCable[0] = 1, sub.inputCable[1] = 2;
  sub.channelBits = 1 << 2;  // cable 2 side A
  sub.groupMasks[1][0] = 0b10;
  AddSub(12, sub);

  std::string row;
  bool member = true;
  int32_t address = 2;
  // The address works as a cursor. After a hit it points one past the node found, here 10 to 11.
  // When nothing more is found it goes back to 2.
  ASSERT_TRUE(NextLoudspeakerOnChannel(0, row, member, false, address));
  EXPECT_EQ(row, "C, Mirel, 100");
  EXPECT_FALSE(member);
  EXPECT_EQ(address, 11);
  EXPECT_FALSE(NextLoudspeakerOnChannel(0, row, member, false, address)) << "11 plays Left only";
  EXPECT_EQ(address, 2);
  // With the add flag set, the node found joins the current group (group 2, bit 0b10) on its
  // channel's side A, and it is reported as a member.
  ASSERT_TRUE(NextLoudspeakerOnChannel(0, row, member, true, address));
  EXPECT_TRUE(member);
  EXPECT_EQ(EngineState().twoWay[0].groupMaskA, 0b10);
  EXPECT_EQ(EngineState().twoWay[0].groupMaskB, 0);

  address = 2;
  // The subwoofer matches through slot 2, whose input is cable 2 and whose side A mask already
  // holds group 2.
  ASSERT_TRUE(NextSubwooferOnChannel(0, row, member, false, address));
  EXPECT_EQ(row, "S, Tovra, 300");
  EXPECT_TRUE(member) << "slot 2 takes cable 2";
  EXPECT_EQ(address, 13);
  EXPECT_FALSE(NextSubwooferOnChannel(1, row, member, false, address = 2)) << "channel 2 is cable 1 side B";
  EngineState().header.channelOrder[5] = 0;
  EXPECT_FALSE(NextLoudspeakerOnChannel(5, row, member, true, address = 2)) << "an empty entry";
  EXPECT_FALSE(NextLoudspeakerOnChannel(32, row, member, true, address = 2));
}

// The current group is 3, which is bit 0b100. In the digital single-wire format, each side's mask
// is changed on its own. In the analogue or dual-wire format, only mask A takes the change and
// mask B is cleared on both add and remove.
TEST_F(GroupsTest, LoudspeakerMembershipBySideAndFormat) {
  struct Case {
    bool digital, dualWire;
    ChannelSide side;
    int32_t addedA, addedB, removedA, removedB;
  } cases[] = {
      {true, false, ChannelSide::A, 0b101, 0b010, 0b001, 0b110},
      {true, false, ChannelSide::B, 0b001, 0b110, 0b101, 0b010},
      {false, false, ChannelSide::A, 0b101, 0, 0b001, 0},  // one channel per cable: mask B goes
      {true, true, ChannelSide::A, 0b101, 0, 0b001, 0},
  };
  AddSpeaker(10, kKindTwoWay, Speaker(100, "Mirel"));
  SetGroupCount(3);
  SetCurrentGroup(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.digital) + std::to_string(c.dualWire) + (c.side == ChannelSide::A ? "A" : "B"));
    SetCables(c.digital, c.dualWire, {{"L", "R"}});
    LoudspeakerRecord& r = EngineState().twoWay[0];
    r.groupMaskA = 0b001, r.groupMaskB = 0b010;
    AddLoudspeakerToGroup(10, c.side);
    EXPECT_EQ(r.groupMaskA, c.addedA);
    EXPECT_EQ(r.groupMaskB, c.addedB);
    r.groupMaskA |= 0b100;
    r.groupMaskB |= 0b100;
    RemoveLoudspeakerFromGroup(10, c.side);
    EXPECT_EQ(r.groupMaskA, c.removedA);
    EXPECT_EQ(r.groupMaskB, c.removedB);
  }
}

TEST_F(GroupsTest, SubwooferMembershipSendsItsInputs) {
  SetCables(true, false, {{"L", "R"}, {"C", "LFE"}});
  NameGroups({"One", "Two"});
  SetCurrentGroup(2);
  SubwooferRecord sub = Sub(300, "Tovra");
  sub.inputCable[0] = 1, sub.inputCable[1] = 2, sub.inputCable[3] = 2;
  AddSub(20, sub);
  network->ClearFrames();

  // Only the first slot with cable 2 (slot 2) gains group 2 on side B. Slot 4 also has cable 2 but
  // stays clear.
  AddSubwooferToGroup(20, 2, ChannelSide::B);
  EXPECT_EQ(EngineState().subwoofers[0].groupMasks[1][1], 0b10) << "the first slot with cable 2";
  EXPECT_EQ(EngineState().subwoofers[0].groupMasks[3][1], 0);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{20, 0x0D}, {20, 0x0D}, {20, 0x0D}, {20, 0x0D}, {20, 0x2B}}));
  // Each of the four slots gets a 0x0D frame, and only slot 2 carries side B's value.
  EXPECT_EQ(RoutingValues(20), (std::vector<int>{0, 2, 0, 0}));
  EXPECT_EQ(LastPayload(), Bytes{4}) << "playing";

  network->ClearFrames();
  RemoveSubwooferFromGroup(20, 2, ChannelSide::B);
  EXPECT_EQ(EngineState().subwoofers[0].groupMasks[1][1], 0);
  EXPECT_EQ(RoutingValues(20), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(LastPayload(), Bytes{7}) << "idle";

  network->ClearFrames();
  AddSubwooferToGroup(20, 3, ChannelSide::A);
  EXPECT_TRUE(network->Frames().empty()) << "no slot takes cable 3";
}

// --- activation ---------------------------------------------------------------------------------

TEST_F(GroupsTest, ActivateGroupSendsEveryNodeItsInputsAndReportsBassManagement) {
  // Group 2 is active. Address 10 is in it on side A, address 11 only in group 1 on side B, the
  // subwoofer on both sides of cable 1, and the offline three-way has no address.
  SetCables(true, false, {{"L", "R"}});
  NameGroups({"One", "Two"});
  LoudspeakerRecord in = Speaker(100, "Mirel");
  in.inputMode = 1, in.groupMaskA = 0b10;
  AddSpeaker(10, kKindTwoWay, in);
  LoudspeakerRecord out = Speaker(101, "Hapsu");
  out.inputMode = 2, out.groupMaskB = 0b01;
  AddSpeaker(11, kKindThreeWay, out);
  SubwooferRecord sub = Sub(300, "Tovra");
  sub.inputCable[0] = 1, sub.groupMasks[0][0] = sub.groupMasks[0][1] = 0b10;
  AddSub(12, sub);
  AddOfflineThreeWay(400, 0b10, 0b10);
  SetActiveGroupIndex(2);
  network->ClearFrames();

  EXPECT_FALSE(ActivateGroup()) << "no bass-managed channel";
  // Each online node gets its 0x0D frame or frames and then one 0x2B frame, in address order. The
  // offline record gets no frames.
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{10, 0x0D}, {10, 0x2B}, {11, 0x0D}, {11, 0x2B}, {12, 0x0D},
                                                          {12, 0x0D}, {12, 0x0D}, {12, 0x0D}, {12, 0x2B}}));
  EXPECT_EQ(RoutingValues(10), (std::vector<int>{1}));
  EXPECT_EQ(RoutingValues(11), (std::vector<int>{0}));
  EXPECT_EQ(RoutingValues(12), (std::vector<int>{3, 0, 0, 0}));
  const auto mode = [&](int address) {
    for (const SimFrame& f : network->Frames())
      if (f.address == address && f.command == 0x2B) return int(f.payload.at(0));
    return -1;
  };
  // Both members get mode 4, and address 11, which is not in the group, gets 7.
  EXPECT_EQ(mode(10), 4);
  EXPECT_EQ(mode(11), 7);
  EXPECT_EQ(mode(12), 4);

  EngineState().header.bassManagedB[0] = 1;
  // With a bass-managed mark on cable 1's side B, the activation reports true.
  EXPECT_TRUE(ActivateGroup());
  EngineState().header.bassManagedB[0] = 0;
  EngineState().header.bassManagedA[1] = 1;
  EXPECT_FALSE(ActivateGroup()) << "a flag past the cable count is no cable of the setup";
}

// --- channel order window --------------------------------------------------------------------------

class ChannelOrderTest : public GroupsTest {
 protected:
  // With three cables there are six channels. [BM] comes from bassManagedA[0] on L, and [LFE]
  // comes from channel type 2 on cable 2's side B.
  void SetUp() override {
    GroupsTest::SetUp();
    SetCables(true, false, {{"L", "R"}, {"C", "Sub"}, {"X", "Y"}});
    SetupHeader& h = EngineState().header;
    h.bassManagedA[0] = 1;
    h.channelTypeB[1] = 2;
    // Entry 1 is empty, and entry 5 (channel 6, Y) is cleared, so X and Y do not appear in the
    // list.
    const int32_t order[] = {3, 0, 1, 2, 4};
    std::copy(std::begin(order), std::end(order), h.channelOrder);
    h.channelOrder[5] = 0;
  }
  static std::vector<int32_t> Order() {
    const auto& o = EngineState().header.channelOrder;
    return {std::begin(o), std::end(o)};
  }
  // What the window lists when it opens.
  static std::vector<std::string> Open() {
    SetChannelOrderChanged(false);
    std::vector<std::string> items;
    std::string text;
    for (int32_t position = 0; NextChannelOrderEntry(text, position);) items.push_back(text);
    return items;
  }
  // The window's rewrite after a drop: every list position in turn.
  static void Rewrite(const std::vector<std::string>& items) {
    for (size_t i = 0; i < items.size(); ++i) ASSERT_TRUE(MoveChannel(items[i], static_cast<int32_t>(i)));
  }
};

TEST_F(ChannelOrderTest, OpeningListsTheNonEmptyEntriesWithTheirMarks) {
  EXPECT_EQ(Open(), (std::vector<std::string>{"C", "L [BM]", "R", "Sub [LFE]"}));
  std::string text;
  ASSERT_TRUE(FormatOrderChannelName(3, text));
  EXPECT_EQ(text, "Sub [LFE]");
  EXPECT_FALSE(FormatOrderChannelName(32, text));
  EXPECT_FALSE(MoveChannel("Nothing", 0));
  EXPECT_FALSE(MoveChannel("C", 32));
  EXPECT_FALSE(MoveChannel("C", 4)) << "the list has four items";
}

// With the changed flag still false, finishing restores every entry and leaves the setup
// unmodified.
TEST_F(ChannelOrderTest, CancelPutsBackEveryEntry) {
  const std::vector<int32_t> before = Order();
  Open();
  Rewrite({"Sub [LFE]", "R", "L [BM]", "C"});
  EXPECT_EQ(Order()[0], 4);
  FinishChannelOrderEdit();
  EXPECT_EQ(Order(), before);
  EXPECT_EQ(EngineState().SetupModifiedFlag, 0);
}

TEST_F(ChannelOrderTest, AcceptKeepsTheOrderAndMarksTheSetupModified) {
  Open();
  Rewrite({"Sub [LFE]", "R", "L [BM]", "C"});
  // The four list positions map to entries 0, 2, 3 and 4 in turn. Sub (4), R (2), L (1) and C (3)
  // therefore give {4, 0, 2, 1, 3}.
  SetChannelOrderChanged(true);
  FinishChannelOrderEdit();
  // The list positions land on the entries that held channels: the gap stays, no channel doubles.
  EXPECT_EQ(Order(), (std::vector<int32_t>{4, 0, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(EngineState().SetupModifiedFlag, 1);
}

}  // namespace
