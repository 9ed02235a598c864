/*
 * Checks the record editing operations. These cover distance entry and its display texts, identify
 * frames by group, the connection editor's copy-and-commit round trip, and node replacement. Each
 * test places nodes through NodeTest, selects one where the operation works on the selection, and
 * checks both the stored records and the frames the simulated network captured.
 */
#include "engine/record_ops.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/node_fixture.h"

namespace {

class RecordOpsTest : public NodeTest {};

// DistanceEditKey returns 1 when Enter stores a distance, 255 when the text is refused or Esc is
// pressed, and 0 for any other key. Inches convert at 0.0254 m, so 100 becomes 2.54 m. Values are
// held between 0 and 50 m. The three-way model adds its processing delay as distance: 1.23 ms ×
// 344 m/s = 0.42312 m, and a negative entry stops at that amount.
TEST_F(RecordOpsTest, DistanceEntry) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));      // no processing delay
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Hulmof"));  // 1.23 ms = 0.42312 m
  const float hulmof = 0.00123f * 344.0f;
  struct Case {
    const char* what;
    uint8_t address;
    uint8_t inches;
    const char* text;
    char key;
    int result;
    float metres;  // stored, or -1 for unchanged
  } cases[] = {
      {"metres", 7, 0, "3.5", kKeyEnter, 1, 3.5f},
      {"inches", 7, 1, "100", kKeyEnter, 1, 2.54f},
      {"above 50", 7, 0, "80", kKeyEnter, 1, 50.0f},
      {"negative", 7, 0, "-3", kKeyEnter, 1, 0.0f},
      {"model delay added", 8, 0, "2", kKeyEnter, 1, 2.0f + hulmof},
      {"negative never below the model delay", 8, 0, "-1", kKeyEnter, 1, hulmof},
      {"not a number", 7, 0, "2m", kKeyEnter, 255, -1},
      {"Esc", 7, 0, "4", kKeyEscape, 255, -1},
      {"another key goes on", 7, 0, "4", '4', 0, -1},
  };
  for (const Case& c : cases) {
    SetSelectedNode(c.address);
    EngineState().header.distanceUnit = c.inches;
    LoudspeakerRecord* r = SelectedLoudspeakerRecord();
    // -1 is a value entry never stores, so a -1 still present afterwards shows the record was left
    // unchanged.
    r->distanceM = -1;
    char key = c.key;
    EXPECT_EQ(DistanceEditKey(c.text, key), c.result) << c.what;
    EXPECT_NEAR(r->distanceM, c.metres, 1e-5) << c.what;
  }
  // A comma key is turned into '.' in place and counts as a key that goes on, returning 0.
  char comma = ',';
  EXPECT_EQ(DistanceEditKey("1", comma), 0);
  EXPECT_EQ(comma, '.');
}

// The delay text is the selected node's lag behind the farthest one. Node 8 stands 1 m nearer than
// node 7, so it lags by 1 / 344 s ≈ 2.91 ms. In inches, 2 m / 0.0254 = 78.74.
TEST_F(RecordOpsTest, DistanceTextsShowTheEnteredDistance) {
  LoudspeakerRecord far = Speaker(70, "Mirel");
  LoudspeakerRecord near = Speaker(80, "Mirel");
  far.distanceM = 3.0f;
  near.distanceM = 2.0f;
  AddSpeaker(7, kKindTwoWay, far);
  AddSpeaker(8, kKindTwoWay, near);
  SetSelectedNode(8);
  std::string distance, delay;
  bool preview = false, apply = false;
  FillDistanceTexts(distance, delay, preview, apply);
  EXPECT_EQ(distance, "2.00");
  EXPECT_EQ(delay, "2.91") << "1 m nearer: 1/344 s later";
  EXPECT_TRUE(preview && apply);
  EngineState().header.distanceUnit = 1;
  FillDistanceTexts(distance, delay, preview, apply);
  EXPECT_EQ(distance, "78.74");
}

// groupMaskB bit 1 is group 2, so only active group 2 sends mode 12 (identify, active). Active
// groups 0 and 1 send 13, and the node is recorded as the identified one in every case.
TEST_F(RecordOpsTest, IdentifyListNodeTellsGroupMembership) {
  LoudspeakerRecord r = Speaker(70, "Mirel");
  r.groupMaskB = 0x2;  // group 2
  AddSpeaker(7, kKindTwoWay, r);
  struct Case {
    int32_t activeGroup;
    uint8_t mode;
  } cases[] = {{0, 13}, {1, 13}, {2, 12}};
  for (const Case& c : cases) {
    EngineState().activeGroup = c.activeGroup;
    IdentifyListNode(7);
    EXPECT_EQ(LastPayload(), std::vector<uint8_t>{c.mode}) << "group " << c.activeGroup;
  }
  EXPECT_EQ(EngineState().identifiedNode, 7);
}

// The broadcast command 0x2B with the address clears every identify, then the selected node alone
// gets mode 12.
TEST_F(RecordOpsTest, IdentifyNodeClearsAllThenMarksTheSelected) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  SetSelectedNode(7);
  IdentifyNode();
  ASSERT_EQ(Commands().size(), 2u);
  EXPECT_EQ(Commands()[0], std::make_pair(0xFF, 0x2B));
  EXPECT_EQ(network->Frames()[0].payload, std::vector<uint8_t>{7});
  EXPECT_EQ(LastPayload(), std::vector<uint8_t>{12});
}

// CopyRecordToEditor flattens groupMasks[3][1] to scratch index 7 (3 × 2 + 1). It stores nodeFlag
// as 1, steps the selection back one address and sets the subwoofer walk pass.
// CommitRecordBySerial writes the scratch back and restores the header's bass-managed flags from
// the copy. For an online subwoofer it then sends commands 0x11 and 0x16.
TEST_F(RecordOpsTest, ConnectionScratchRoundTrip) {
  SubwooferRecord s = Sub(90, "Tovra");
  s.inputCable[0] = 2;
  s.groupMasks[3][1] = 0x10;
  s.nodeFlag = 7;
  s.channelBits = 0xC;
  AddSub(9, s);
  EngineState().header.bassManagedA[1] = 1;
  SetSelectedNode(9);
  CopyRecordToEditor();
  EXPECT_EQ(GetSelectedNode(), 8) << "the next walk step selects it again";
  EXPECT_EQ(EngineState().walkSubwooferPass, 1);
  ConnectionScratch& c = EngineState().connection;
  EXPECT_EQ(c.groupMasks[7], 0x10);
  EXPECT_EQ(c.nodeFlag, 1);
  c.inputCables[1] = 3;
  c.channelBits = 0x30;
  EngineState().header.bassManagedA[1] = 0;
  SetSelectedNode(9);
  network->ClearFrames();
  CommitRecordBySerial("");
  const SubwooferRecord& after = EngineState().subwoofers[0];
  EXPECT_EQ(after.inputCable[1], 3);
  EXPECT_EQ(after.channelBits, 0x30);
  EXPECT_EQ(after.nodeFlag, 1);
  EXPECT_EQ(EngineState().header.bassManagedA[1], 1) << "restored from the copy";
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{9, 0x11}, {9, 0x16}}));

  // An offline record is found by the key at the end of the text, and nothing is sent.
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(555, "Mirel"));
  // With selection at an address without a node, the record is found by its key, and its first
  // input cable becomes cableNumber.
  c.inputCables[0] = 4;
  SetSelectedNode(30);
  network->ClearFrames();
  CommitRecordBySerial("555");
  EXPECT_EQ(EngineState().twoWay[0].cableNumber, 4);
  EXPECT_TRUE(network->Frames().empty());
}

// Both calls name a key with no record, one for the new key and one for the old, so the table, the
// keys and the network all stay as they were.
TEST_F(RecordOpsTest, ReplaceNodeWithAMissingRecordChangesNothing) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  ReplaceNode(70, 71, kKindWordTwoWay);
  ReplaceNode(69, 70, kKindWordTwoWay);
  ASSERT_EQ(EngineState().twoWay.size(), 1u);
  EXPECT_EQ(EngineState().twoWay[0].key, 70);
  EXPECT_TRUE(network->Frames().empty());
}

// The old record keeps its settings but takes the new key and name, the duplicate record is
// dropped, and the node's slot points at the surviving record. The node is then written from it:
// -9 dB is 10^(-0.45) × 8388607 ≈ 2976390.4, sent as 0x2D6A86.
TEST_F(RecordOpsTest, AReplacementNodeTakesTheOldSettings) {
  network->NodeAt(5)->present = false;
  LoudspeakerRecord old = Speaker(70, "Hapsu");
  old.level = -9.0f;
  old.notchGain[0] = -3.0f;
  std::strcpy(old.name, "Centre");
  AppendLoudspeakerRecord(kKindWordThreeWay, old);  // the old node is gone
  LoudspeakerRecord fresh = Speaker(71, "Hapsu");
  std::strcpy(fresh.name, "Hapsu [71]");
  AddSpeaker(7, kKindThreeWay, fresh);  // its replacement
  SetSelectedNode(7);
  ReplaceNode(70, 71, kKindWordThreeWay);
  ASSERT_EQ(EngineState().threeWay.size(), 1u);
  const LoudspeakerRecord& r = EngineState().threeWay[0];
  EXPECT_EQ(r.key, 71);
  EXPECT_EQ(r.level, -9.0f) << "the old settings";
  EXPECT_EQ(std::string(r.name), "Hapsu [71]") << "the new identity";
  EXPECT_EQ(SlotIndex(EngineState().NodeSlot[7]), 1);
  const auto level = network->NodeAt(7)->Parameter(1, 0x00);
  ASSERT_TRUE(level.has_value()) << "the node was brought to the old record";
  EXPECT_EQ(*level, (std::vector<uint8_t>{0x2D, 0x6A, 0x86})) << "-9 dB";
}

// For a subwoofer only one command 0x03 frame goes to the node, and a single record remains,
// holding the new key.
TEST_F(RecordOpsTest, AReplacedSubwooferOnlyForgetsItsAddress) {
  AppendSubwooferRecord(Sub(90, "Tovra"));
  AddSub(9, Sub(91, "Tovra"));
  SetSelectedNode(9);
  network->ClearFrames();
  ReplaceNode(90, 91, kKindWordSubwoofer);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{9, 0x03}}));
  ASSERT_EQ(EngineState().subwoofers.size(), 1u);
  EXPECT_EQ(EngineState().subwoofers[0].key, 91);
}

}  // namespace
