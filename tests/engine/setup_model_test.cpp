/*
 * Tests the in-memory setup model held in EngineState. NodeKey and NodeSlot describe online nodes
 * by address, and records sit in per-kind vectors that slots refer to through MakeSlot with a kind
 * and a 1-based index. The tests cover lookup by key across online and offline nodes, record
 * removal with repointing of every slot, text-to-number parsing, bounds-checked access to the
 * selected node's record, small header accessors and wizard path flags. Each test starts from
 * ResetEngineState, appends records, then writes slots directly, so slot indexes must match the
 * record order.
 */
#include "engine/setup_model.h"

#include <gtest/gtest.h>

#include <climits>

#include "engine/state.h"

namespace {

class SetupModelTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngineState(); }

  // Zero-initialised so only the key differs between records. The same holds for Sub.
  static LoudspeakerRecord Speaker(int32_t key) {
    LoudspeakerRecord r{};
    r.key = key;
    return r;
  }
  static SubwooferRecord Sub(int32_t key) {
    SubwooferRecord r{};
    r.key = key;
    return r;
  }
  // An online node: key at the address and its slot pointing at the record.
  static void Online(int address, int32_t key, int32_t kind, int32_t index) {
    EngineState().NodeKey[address] = key;
    EngineState().NodeSlot[address] = MakeSlot(kind, index);
  }
};

TEST_F(SetupModelTest, FindNodeByKey) {
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(11));
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(21));
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(22));
  AppendSubwooferRecord(Sub(31));
  Online(7, 11, kKindTwoWay, 1);
  const int32_t slot7 = EngineState().NodeSlot[7];

  // An online key returns its address and leaves that address's slot untouched.
  EXPECT_EQ(FindNodeByKey(11), 7) << "online: its address";
  EXPECT_EQ(EngineState().NodeSlot[7], slot7);

  // An offline three-way is selected through scratch address 0 with a slot naming its record
  // (index 2). An offline subwoofer uses address 125 instead.
  EXPECT_EQ(FindNodeByKey(22), 0x40001) << "offline three-way";
  EXPECT_EQ(GetSelectedNode(), 0);
  EXPECT_EQ(EngineState().NodeSlot[0], MakeSlot(kKindThreeWay, 2));
  EXPECT_TRUE(IsSelectedThreeWay());

  EXPECT_EQ(FindNodeByKey(31), 0x10001) << "offline subwoofer";
  EXPECT_EQ(GetSelectedNode(), 125);
  EXPECT_TRUE(IsSelectedSubwoofer());

  // Once no address holds the key, the same record is found offline.
  EngineState().NodeKey[7] = 0;  // the two-way went offline
  EXPECT_EQ(FindNodeByKey(11), 0x20001);
  EXPECT_TRUE(IsSelectedTwoWay());

  EXPECT_EQ(FindNodeByKey(99), 0) << "unknown";
  // Key 0 must not match the many addresses whose key is 0.
  EXPECT_EQ(FindNodeByKey(0), 0) << "0 is no key, even where addresses are empty";
}

TEST_F(SetupModelTest, RemoveNodeRecordKeepsOrderAndRepointsEverySlot) {
  for (int32_t key : {101, 102, 103, 104}) AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(key));
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(201));
  Online(2, 104, kKindTwoWay, 4);
  Online(3, 102, kKindTwoWay, 2);   // the one removed, online
  Online(4, 201, kKindThreeWay, 1);  // another kind: untouched
  EngineState().NodeSlot[0] = MakeSlot(kKindTwoWay, 3);  // offline 103 selected via scratch

  // Records after the removed one shift down by one. Slot index 4 becomes 3 and scratch index 3
  // becomes 2, the removed node's slot is cleared, and slots of other kinds stay as they were.
  RemoveNodeRecord(102, kKindWordTwoWay);

  const auto& records = EngineState().twoWay;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].key, 101);
  EXPECT_EQ(records[1].key, 103);
  EXPECT_EQ(records[2].key, 104);
  EXPECT_EQ(EngineState().header.twoWayCount, 3);
  EXPECT_EQ(EngineState().NodeSlot[2], MakeSlot(kKindTwoWay, 3));
  EXPECT_EQ(EngineState().NodeSlot[3], 0) << "the removed node's slot";
  EXPECT_EQ(EngineState().NodeSlot[0], MakeSlot(kKindTwoWay, 2)) << "scratch slot follows its record";
  EXPECT_EQ(EngineState().NodeSlot[4], MakeSlot(kKindThreeWay, 1));
}

TEST_F(SetupModelTest, RemoveNodeRecordOfAnUnknownKeyChangesNothing) {
  AppendSubwooferRecord(Sub(31));
  Online(9, 31, kKindSubwoofer, 1);
  // Neither an unknown key nor the right key under the wrong kind changes the records, the count
  // or the slot.
  RemoveNodeRecord(77, kKindWordSubwoofer);
  RemoveNodeRecord(31, kKindWordTwoWay);  // right key, wrong kind
  EXPECT_EQ(EngineState().subwoofers.size(), 1u);
  EXPECT_EQ(EngineState().header.subwooferCount, 1);
  EXPECT_EQ(EngineState().NodeSlot[9], MakeSlot(kKindSubwoofer, 1));
}

TEST_F(SetupModelTest, RemoveNodeRecordHasNoFiftyRecordLimit) {
  for (int32_t key = 1; key <= 120; ++key) AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(key));
  Online(100, 120, kKindThreeWay, 120);
  // 120 records: removing the first moves the slot of the last from index 120 to 119.
  RemoveNodeRecord(1, kKindWordThreeWay);
  EXPECT_EQ(EngineState().threeWay.size(), 119u);
  EXPECT_EQ(EngineState().NodeSlot[100], MakeSlot(kKindThreeWay, 119));
}

TEST_F(SetupModelTest, TextToLong) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"123456", 123456},   {"  -42xyz", -42},      {"+7", 7},        {"abc", 0},
               {"", 0},              {"2147483647", INT32_MAX}, {"99999999999999", INT32_MAX},
               {"-2147483648", INT32_MIN}, {"-99999999999999", INT32_MIN}};
  // Leading blanks and a sign are accepted and parsing stops at the first non-digit. No digits
  // give 0, and values beyond int32 saturate at INT32_MAX or INT32_MIN.
  for (const Case& c : cases) EXPECT_EQ(TextToLong(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(SetupModelTest, ParseNodeKeyFromText) {
  struct Case {
    const char* text;
    int32_t key;
  } cases[] = {
      {"Left [123456], Hapsu, 123456", 123456},
      {"9123456", 123456},  // no blank: every character but the first
      {"name 123456789012345678", INT32_MAX},  // 14 characters taken, saturated
      {" 77", 77},
      {"x", 0},
      {"", 0},
  };
  // The key is read from the text after the last blank. With no blank, the first character is
  // skipped.
  for (const Case& c : cases) EXPECT_EQ(ParseNodeKeyFromText(c.text), c.key) << '"' << c.text << '"';
}

TEST_F(SetupModelTest, FindNodeAddressByText) {
  EngineState().NodeKey[12] = 555;
  // The key parsed from the text is looked up among node addresses; no match gives 0.
  EXPECT_EQ(FindNodeAddressByText("Sub, Tovra, 555"), 12);
  EXPECT_EQ(FindNodeAddressByText("Sub, Tovra, 556"), 0);
  EXPECT_EQ(FindNodeAddressByText("no number"), 0) << "key 0 never matches an empty address";
}

TEST_F(SetupModelTest, NodeKeyAtReadsOnlyNodeAddresses) {
  for (int a : {0, 2, 124, 125}) EngineState().NodeKey[a] = 1000 + a;
  EXPECT_EQ(NodeKeyAt(2), 1002);
  EXPECT_EQ(NodeKeyAt(124), 1124);
  EXPECT_EQ(NodeKeyAt(3), 0) << "no node answers there";
  // 0 and 125 stand for the offline records; the others lie outside the table.
  for (int a : {-1, 0, 1, 125, 126, INT_MAX}) EXPECT_EQ(NodeKeyAt(a), 0) << a;
}

TEST_F(SetupModelTest, CableHasLfeChannel) {
  // A channel type of 2 marks LFE, and cable numbers are 1-based into channelTypeA and
  // channelTypeB. Slot 0 reports LFE from either side, slot 2 from side B here, and slot 3 reports
  // false for this cable. Cables outside 1..32 give false.
  EngineState().header.channelTypeB[1] = 2;  // cable 2, side B is LFE
  EngineState().header.channelTypeA[31] = 2;
  struct Case {
    int32_t cable, slot;
    bool lfe;
  } cases[] = {{2, 0, true}, {2, 2, true}, {2, 3, false}, {1, 0, false},
               {32, 0, true}, {0, 0, false}, {33, 0, false}, {-1, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(CableHasLfeChannel(c.cable, c.slot), c.lfe) << c.cable << "/" << c.slot;
}

TEST_F(SetupModelTest, SelectedRecordAccessIsBoundsChecked) {
  AppendSubwooferRecord(Sub(31));
  EngineState().subwoofers[0].inputCable[2] = 3;
  EngineState().subwoofers[0].nodeFlag = 1;
  EngineState().NodeSlot[5] = MakeSlot(kKindSubwoofer, 1);
  EngineState().NodeSlot[6] = MakeSlot(kKindSubwoofer, 2);  // past the array
  EngineState().NodeSlot[7] = MakeSlot(kKindTwoWay, 0);     // index 0
  EngineState().NodeSlot[8] = kKindWordUnsupported;

  SetSelectedNode(5);
  EXPECT_TRUE(IsSelectedSubwoofer());
  EXPECT_TRUE(GetSubwooferFlag());
  EXPECT_EQ(GetSubwooferInput(2), 3);
  // Input indexes outside the record's range read 0.
  EXPECT_EQ(GetSubwooferInput(4), 0);
  EXPECT_EQ(GetSubwooferInput(-1), 0);
  EXPECT_EQ(GetLoudspeakerCable(), 0) << "a subwoofer has no loudspeaker cable";

  // An index past the end, index 0, an unsupported slot word and addresses outside the table all
  // give no kind, no flag, input 0 and an ignored cable setter.
  for (int32_t address : {6, 7, 8, 126, -1, 1000}) {
    SetSelectedNode(address);
    EXPECT_FALSE(IsSelectedSubwoofer() || IsSelectedTwoWay() || IsSelectedThreeWay()) << address;
    EXPECT_FALSE(GetSubwooferFlag()) << address;
    EXPECT_EQ(GetSubwooferInput(2), 0) << address;
    SetLoudspeakerCable(4);  // no record: does nothing
    EXPECT_EQ(GetLoudspeakerCable(), 0) << address;
  }
}

TEST_F(SetupModelTest, LoudspeakerCableAndSmallAccessors) {
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(11));
  EngineState().NodeSlot[3] = MakeSlot(kKindTwoWay, 1);
  SetSelectedNode(3);
  SetLoudspeakerCable(4);
  EXPECT_EQ(GetLoudspeakerCable(), 4);

  int32_t unit = 5;
  // A stored unit of 5 reads back as 1 from the header, and the get direction writes the header
  // value into unit.
  GetOrSetDistanceUnit(true, unit);
  EXPECT_EQ(EngineState().header.distanceUnit, 1);
  unit = 0;
  GetOrSetDistanceUnit(false, unit);
  EXPECT_EQ(unit, 1);

  EngineState().header.cableCount = 15;
  EXPECT_FALSE(IsCableTableFull());
  // The cable table counts as full at 16 cables.
  EngineState().header.cableCount = 16;
  EXPECT_TRUE(IsCableTableFull());

  // Storing the startup volume also marks the setup as modified.
  StoreStartupVolume(-80);
  EXPECT_EQ(GetStartupVolume(), -80);
  EXPECT_EQ(EngineState().SetupModifiedFlag, 1);

  // Argument 1 selects address 1 and starts the subwoofer pass. Argument 0 selects 125 and clears
  // both walk flags.
  SelectFirstOrLastNode(1);
  EXPECT_EQ(GetSelectedNode(), 1);
  EXPECT_EQ(EngineState().walkSubwooferPass, 1);
  EngineState().walkEnded = 1;
  SelectFirstOrLastNode(0);
  EXPECT_EQ(GetSelectedNode(), 125);
  EXPECT_EQ(EngineState().walkSubwooferPass, 0);
  EXPECT_EQ(EngineState().walkEnded, 0);
}

TEST_F(SetupModelTest, WizardPaths) {
  // Each Begin call sets its own path and clears the flags of the other paths, as the checks after
  // each call show.
  BeginNewCableWizard();
  EXPECT_TRUE(IsNewCableOrChanged());
  EXPECT_FALSE(IsEditingExistingCable());
  BeginEditCableWizard();
  EXPECT_FALSE(IsNewCableOrChanged());
  EXPECT_TRUE(IsEditingExistingCable());
  EngineState().wizardPaths.CableChanged = 1;
  EXPECT_TRUE(IsNewCableOrChanged());

  BeginAddGroupWizard();
  EXPECT_TRUE(IsAddGroupWizard() && IsGroupNewOrRenamed());
  BeginEditGroupWizard();
  EXPECT_TRUE(IsEditGroupWizard());
  EXPECT_FALSE(IsAddGroupWizard() || IsGroupNewOrRenamed());
  MarkWizardGroupNamed();
  EXPECT_TRUE(IsGroupNewOrRenamed());
  BeginCopyGroupWizard();
  EXPECT_TRUE(IsCopyGroupWizard() && IsGroupNewOrRenamed());
  EXPECT_FALSE(IsEditGroupWizard() || EngineState().wizardPaths.GroupNamed);

  MarkWizardChannelAssigned();
  // Starting the connections path clears a channel assignment marked earlier.
  BeginConnectionsWizard();
  EXPECT_EQ(EngineState().wizardPaths.ConnectionsPath, 1);
  EXPECT_EQ(EngineState().wizardPaths.ChannelAssigned, 0);
}

}  // namespace
