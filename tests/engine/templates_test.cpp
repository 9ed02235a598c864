/*
 * Tests how ApplySystemTemplate rewrites the shared setup header: cable names, types, bass
 * management, channel order and the digital and dual-wire flags. It also tests how that preset
 * decides which position names NextRapidChannelName offers, what MarkRapidChannel writes into a
 * loudspeaker record, what ApplyTemplateToSubwoofer writes into a subwoofer record, and how
 * NextRapidNode and PreviousRapidNode walk the nodes. Everything goes through the one EngineState,
 * so each case applies a preset first, and the marking cases clear the channel marks before they
 * mark. The helpers turn header cables into text and the fixture network's traffic into command
 * lists, so each expectation is a plain comparison. The walk tests end each identification tone
 * with CountDownIdTone ticks before taking the next step.
 */
#include "engine/templates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/channels.h"
#include "engine/id_tone.h"
#include "engine/setup_model.h"
#include "engine/text_field.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using CommandList = std::vector<std::pair<int, int>>;

// Position names handed to every ApplySystemTemplate call; the expected cable texts and offered
// names below are built from them, though "Spare" shows up in cable texts without being in this
// list.
const PositionNames kNames = {"Left Front", "Right Front", "Center Front", "Left Rear", "Right Rear",
                              "Center Rear", "Left Front Extra", "Right Front Extra", "LFE", "Left",
                              "Right", "Left Center", "Right Center", "n13", "n14",
                              "n15", "n16", "n17", "n18", "n19"};
// The five names CreateTemplateGroups picks from; each preset tested below ends up with three of
// them.
const TemplateGroupNames kGroupNames = {"Stereo", "Left", "Right", "Surround", "Rears"};

// One side of a cable as a text: its name, "(unused)" for type 0, "(LFE)" for
// type 2, "BM" when bass managed; "-" for an empty side.
std::string SideText(const char* name, uint8_t type, uint8_t bassManaged) {
  // The header name arrives through a pointer, so the field size is passed explicitly.
  std::string text = GetFieldText(name, 31);
  // Only all three together read as unset: a nameless side of type 2 still yields " (LFE)" rather
  // than "-".
  if (text.empty() && type == 0 && !bassManaged) return "-";
  // The suffixes stack in this order, so a bass-managed LFE side would read "LFE (LFE) BM".
  if (type == 0) text += " (unused)";
  if (type == 2) text += " (LFE)";
  if (bassManaged) text += " BM";
  return text;
}

// Joins side A and side B of slot k, so a cleared slot reads "- / -" and preset 2's single cable
// reads "Left / Right".
std::string CableText(int32_t k) {
  const SetupHeader& h = EngineState().header;
  return SideText(h.channelNamesA[k], h.channelTypeA[k], h.bassManagedA[k]) + " / " +
         SideText(h.channelNamesB[k], h.channelTypeB[k], h.bassManagedB[k]);
}

// All kChannelSlots entries are copied, so entries a preset should have zeroed take part in the
// comparison.
std::vector<int32_t> Order() {
  const auto& o = EngineState().header.channelOrder;
  return {std::begin(o), std::end(o)};
}

// Pads an expected order with zeros up to kChannelSlots: {1, 2} becomes {1, 2, 0, ...}, so a
// leftover 9 from FillHeaderWithJunk or a stale entry from an earlier preset fails the comparison.
std::vector<int32_t> OrderOf(std::vector<int32_t> entries) {
  entries.resize(kChannelSlots, 0);
  return entries;
}

// The names the marking page offers, walked from the first position.
std::vector<std::string> OfferedNames() {
  std::vector<std::string> names;
  std::string text;
  // Each successful call writes a name and moves position past it; the first false ends the list,
  // so marked positions never appear in it.
  for (int32_t position = 0; NextRapidChannelName(text, position);) names.push_back(text);
  return names;
}

// Every cable entry of the header holds something: a preset must leave none of it.
void FillHeaderWithJunk() {
  // Type 2 and bass managed 1 on every side make any slot a preset fails to rewrite read "old A
  // (LFE) BM / old B (LFE) BM" instead of "- / -", and order 9 shows up as a stray entry.
  SetupHeader& h = EngineState().header;
  for (int32_t k = 0; k < kChannelSlots; ++k) {
    SetFieldText(h.channelNamesA[k], "old A");
    SetFieldText(h.channelNamesB[k], "old B");
    h.channelTypeA[k] = h.channelTypeB[k] = 2;
    h.bassManagedA[k] = h.bassManagedB[k] = 1;
    h.channelOrder[k] = 9;
  }
}

// Uses NodeTest's engine state, network and node helpers as they are.
class TemplatesTest : public NodeTest {};

TEST_F(TemplatesTest, EveryPresetSetsUpItsCabling) {
  // Analog expects digitalAudio and dualWire both false, Single expects digitalAudio alone, and
  // Dual expects both set.
  enum Format { Analog, Single, Dual };
  const std::vector<std::string> surround5 = {"Left Front", "Right Front", "Left Rear", "Right Rear", "Center Front"};
  const std::vector<std::string> stereo = {"Left", "Right"};
  // cables are the expected texts of the used slots in order, order is the nonzero head of
  // channelOrder, and offered lists the names given while no marks are set.
  struct Case {
    int32_t preset;
    Format format;
    std::vector<std::string> cables;
    std::vector<int32_t> order;
    std::vector<std::string> offered;
  } cases[] = {
      {0, Analog, {"Left / -", "Right / -"}, {1, 2}, stereo},
      {1,
       Analog,
       {"Left Front / -", "Right Front / -", "Left Rear / -", "Right Rear / -", "Center Front / -"},
       {1, 5, 2, 4, 3},
       surround5},
      {2, Single, {"Left / Right"}, {1, 2}, stereo},
      {3, Single, {"Left BM / Right BM"}, {1, 2}, stereo},
      {4,
       Single,
       {"Left Front / Right Front", "Left Rear / Right Rear", "Center Front / Spare (unused)"},
       {1, 5, 2, 4, 3},
       surround5},
      {5,
       Single,
       {"Left Front BM / Right Front BM", "Left Rear BM / Right Rear BM", "Center Front BM / LFE (LFE)"},
       {1, 5, 2, 4, 3, 6},
       surround5},
      {6,
       Single,
       {"Left Front BM / Right Front BM", "Left Rear BM / Right Rear BM", "Center Rear BM / Spare (unused)",
        "Center Front BM / LFE (LFE)"},
       {1, 7, 2, 4, 5, 3, 8},
       {"Left Front", "Right Front", "Left Rear", "Right Rear", "Center Rear", "Center Front"}},
      {7,
       Single,
       {"Left Front BM / Right Front BM", "Left Rear BM / Right Rear BM",
        "Left Front Extra BM / Right Front Extra BM", "Center Front BM / LFE (LFE)"},
       {1, 5, 7, 6, 2, 4, 3, 8},
       {"Left Front", "Right Front", "Left Rear", "Right Rear", "Left Front Extra", "Right Front Extra",
        "Center Front"}},
      {8,
       Single,
       {"Left Front BM / Left Center (unused)", "Center Front BM / Right Center (unused)",
        "Right Front BM / Right Rear BM", "Left Rear BM / LFE (LFE)"},
       {1, 3, 5, 6, 7, 8},
       {"Left Front", "Center Front", "Right Front", "Right Rear", "Left Rear"}},
      {9,
       Single,
       {"Left Front BM / Left Center BM", "Center Front BM / Right Center BM", "Right Front BM / Right Rear BM",
        "Left Rear BM / LFE (LFE)"},
       {1, 2, 3, 4, 5, 6, 7, 8},
       {"Left Front", "Left Center", "Center Front", "Right Center", "Right Front", "Right Rear", "Left Rear"}},
      {10, Dual, {"Left / -", "Right / -"}, {1, 2}, stereo},
      {11, Dual, {"Left BM / -", "Right BM / -"}, {1, 2}, stereo},
      {12,
       Dual,
       {"Left Front / -", "Right Front / -", "Left Rear / -", "Right Rear / -", "Center Front / -"},
       {1, 5, 2, 4, 3},
       surround5},
      {13,
       Dual,
       {"Left Front BM / -", "Right Front BM / -", "Left Rear / -", "Right Rear / -", "Center Front BM / -",
        "LFE (LFE) / -"},
       {1, 5, 2, 4, 3, 6},
       surround5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("preset " + std::to_string(c.preset));
    // Each case starts from the same junk header rather than from the previous preset's result, so
    // each preset on its own must clear every slot it does not use.
    FillHeaderWithJunk();
    EngineState().header.dualWire = c.format != Dual;  // the preset must set both flags
    // With no marks, every position of the preset is offered, which is what c.offered lists.
    ClearChannelMarks();
    ASSERT_TRUE(ApplySystemTemplate(c.preset, kNames));
    const SetupHeader& h = EngineState().header;
    EXPECT_EQ(GetSystemTemplate(), c.preset);
    EXPECT_EQ(h.digitalAudio, c.format != Analog);
    EXPECT_EQ(h.dualWire, c.format == Dual);
    const int32_t count = static_cast<int32_t>(c.cables.size());
    // Both counters equal the number of used slots: preset 6 has four cable texts, so cableCount
    // and channelNameCounter must both be 4.
    EXPECT_EQ(h.cableCount, count);
    EXPECT_EQ(h.channelNameCounter, count);
    std::vector<std::string> cables;
    for (int32_t k = 0; k < count; ++k) cables.push_back(CableText(k));
    EXPECT_EQ(cables, c.cables);
    // Every slot past count must come back empty on both sides; the failure message gives the
    // one-based slot number.
    for (int32_t k = count; k < kChannelSlots; ++k) EXPECT_EQ(CableText(k), "- / -") << "cable " << k + 1;
    EXPECT_EQ(Order(), OrderOf(c.order));
    EXPECT_EQ(OfferedNames(), c.offered);
  }
}

TEST_F(TemplatesTest, SwitchingPresetsLeavesNoStaleEntries) {
  // Preset 7 fills eight order entries and preset 6 only seven, so applying 6 after 7 must zero
  // the eighth and keep a single LFE entry.
  ASSERT_TRUE(ApplySystemTemplate(7, kNames));
  ASSERT_TRUE(ApplySystemTemplate(6, kNames));
  EXPECT_EQ(Order(), OrderOf({1, 7, 2, 4, 5, 3, 8}));
  int lfe = 0;
  // Order entries are one-based with 0 meaning none, hence entry - 1 when asking for the display
  // name; each matching entry adds 1 through the bool.
  for (int32_t entry : Order()) lfe += entry != 0 && ChannelDisplayName(entry - 1) == "LFE [LFE]";
  EXPECT_EQ(lfe, 1);

  // Preset 7 puts a bass-managed "Right Front" on the first cable's side B; preset 8 must replace
  // it with an unused "Left Center".
  ASSERT_TRUE(ApplySystemTemplate(7, kNames));
  ASSERT_TRUE(ApplySystemTemplate(8, kNames));
  EXPECT_EQ(Order(), OrderOf({1, 3, 5, 6, 7, 8}));
  EXPECT_EQ(CableText(0), "Left Front BM / Left Center (unused)");

  // Preset 13 uses six slots and preset 2 only one, so slots 2 to 6 must be cleared; the second of
  // them is checked here.
  ASSERT_TRUE(ApplySystemTemplate(13, kNames));
  ASSERT_TRUE(ApplySystemTemplate(2, kNames));
  EXPECT_EQ(CableText(1), "- / -") << "dual wire's second cable is gone";
}

TEST_F(TemplatesTest, PresetIndexesAreChecked) {
  ASSERT_TRUE(ApplySystemTemplate(5, kNames));
  // A snapshot of the header after a valid preset; the rejected indexes 14 and -1 must leave it
  // byte for byte the same and keep 5 as the system template.
  const SetupHeader before = EngineState().header;
  EXPECT_FALSE(ApplySystemTemplate(14, kNames));
  EXPECT_FALSE(ApplySystemTemplate(-1, kNames));
  EXPECT_EQ(GetSystemTemplate(), 5);
  EXPECT_EQ(std::memcmp(&before, &EngineState().header, sizeof before), 0);
}

TEST_F(TemplatesTest, MatchesSystemTemplateCountsTheNodesOnline) {
  // The cases fit one rule: two-way plus three-way must equal the preset's offered positions (5
  // for preset 5, 2 for preset 0, 7 for preset 9), and the subwoofer count must be 1 where the
  // preset has an LFE cable and 0 where it has none. The split between the kinds does not matter,
  // so 3 + 2 matches preset 5 and 5 + 0 matches preset 13.
  struct Case {
    int32_t preset;
    uint8_t twoWay, threeWay, subwoofers;
    bool matches;
  } cases[] = {
      {5, 3, 2, 1, true},  {5, 5, 0, 2, false}, {5, 4, 0, 1, false}, {5, 5, 0, 0, false},
      {0, 1, 1, 0, true},  {0, 2, 0, 1, false}, {9, 0, 7, 1, true},  {13, 5, 0, 1, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ApplySystemTemplate(c.preset, kNames));
    EngineState().onlineTwoWay = c.twoWay;
    EngineState().onlineThreeWay = c.threeWay;
    EngineState().onlineSubwoofers = c.subwoofers;
    EXPECT_EQ(MatchesSystemTemplate(), c.matches)
        << c.preset << ": " << int(c.twoWay) << " + " << int(c.threeWay) << " + " << int(c.subwoofers);
  }
}

TEST_F(TemplatesTest, CreateTemplateGroupsNamesThreeGroups) {
  struct Case {
    int32_t preset;
    // Stereo presets (0, 3, 11) expect Stereo, Left, Right; surround presets (1, 7, 13) expect
    // Surround, Stereo, Rears.
    const char* names[3];
  } cases[] = {
      {0, {"Stereo", "Left", "Right"}},      {3, {"Stereo", "Left", "Right"}},
      {11, {"Stereo", "Left", "Right"}},     {1, {"Surround", "Stereo", "Rears"}},
      {7, {"Surround", "Stereo", "Rears"}},  {13, {"Surround", "Stereo", "Rears"}},
  };
  for (const Case& c : cases) {
    SetupHeader& h = EngineState().header;
    // Stale count and names let the test see CreateTemplateGroups drop the groups beyond three and
    // empty their names.
    h.groupCount = 5;
    for (auto& name : h.groupNames) SetFieldText(name, "old");
    ASSERT_TRUE(ApplySystemTemplate(c.preset, kNames));
    CreateTemplateGroups(kGroupNames);
    EXPECT_EQ(h.groupCount, 3);
    for (int g = 0; g < kMaxGroups; ++g) {
      EXPECT_EQ(GetFieldText(h.groupNames[g]), g < 3 ? c.names[g] : "") << "preset " << c.preset << " group " << g;
    }
    // Creating the groups also selects node 1, whatever was selected before.
    EXPECT_EQ(EngineState().SelectedNode, 1);
  }
}

// --- subwoofer routing ------------------------------------------------------------------

TEST_F(TemplatesTest, ApplyTemplateToSubwooferWritesThePresetsRouting) {
  // cables holds the cable fed to each of the four input slots, with 0 for none. Presets with an
  // LFE cable expect a new bassInputMode: 8 when single wire (5 to 9) and 7 for dual-wire preset
  // 13. Presets 3, 11 and 4 have no LFE cable and keep the 5 the record had. Preset 4 has no
  // bass-managed side at all and expects every routing field at 0.
  struct Case {
    int32_t preset;
    int32_t cables[4];
    int32_t channelBits;
    uint32_t slotModes;
    int32_t masks[8];  // slot 1 A, B; slot 2 A, B; ...
    uint8_t bassInputMode;  // 5: the one the record had
  } cases[] = {
      {3, {1, 0, 0, 0}, 3, 3, {3, 5, 0, 0, 0, 0, 0, 0}, 5},
      {5, {1, 2, 0, 3}, 63, 207, {3, 3, 5, 5, 0, 0, 1, 1}, 8},
      {6, {1, 2, 3, 4}, 223, 223, {3, 3, 5, 5, 1, 0, 1, 1}, 8},
      {7, {1, 2, 3, 4}, 255, 255, {3, 3, 5, 5, 1, 1, 1, 1}, 8},
      {8, {1, 2, 3, 4}, 245, 245, {3, 0, 1, 0, 3, 5, 5, 1}, 8},
      {9, {1, 2, 3, 4}, 255, 255, {3, 1, 1, 1, 3, 5, 5, 1}, 8},
      {11, {1, 2, 0, 0}, 3, 5, {3, 0, 5, 0, 0, 0, 0, 0}, 5},
      {13, {1, 2, 5, 6}, 51, 85, {3, 0, 3, 0, 1, 0, 1, 0}, 7},
      {4, {0, 0, 0, 0}, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 5},
  };
  // One subwoofer at address 20; its record name becomes model and key, "Tovra [300]", whatever it
  // held before.
  AddSub(20, Sub(300, "Tovra"));
  // Frames are cleared once before the loop, so the check at the end covers the routing of every
  // preset.
  network->ClearFrames();
  for (const Case& c : cases) {
    SCOPED_TRACE("preset " + std::to_string(c.preset));
    SubwooferRecord& r = EngineState().subwoofers[0];
    // Every field starts as junk (cables 9, channelBits -1, slot modes 0xFFFF, masks 0x40), so a
    // preset that writes zeros, such as preset 4, shows that it clears them.
    SetFieldText(r.name, "Woofer");
    std::fill(std::begin(r.inputCable), std::end(r.inputCable), 9);
    r.channelBits = -1, r.inputSlotModes = 0xFFFF, r.bassInputMode = 5;
    for (auto& slot : r.groupMasks) slot[0] = slot[1] = 0x40;
    ASSERT_TRUE(ApplySystemTemplate(c.preset, kNames));
    // ApplyTemplateToSubwoofer works on the selected node, here the subwoofer at 20.
    SetSelectedNode(20);
    ApplyTemplateToSubwoofer();
    EXPECT_EQ(GetFieldText(r.name), "Tovra [300]");
    EXPECT_EQ(std::vector<int32_t>(std::begin(r.inputCable), std::end(r.inputCable)),
              std::vector<int32_t>(std::begin(c.cables), std::end(c.cables)));
    EXPECT_EQ(r.channelBits, c.channelBits);
    EXPECT_EQ(r.inputSlotModes, c.slotModes);
    // masks is flattened: entry i is slot i / 2, side i % 2, so entry 5 is slot 2's B mask.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.groupMasks[i / 2][i % 2], c.masks[i]) << "mask " << i;
    EXPECT_EQ(r.bassInputMode, c.bassInputMode);
  }
  EXPECT_TRUE(network->Frames().empty()) << "the routing is sent later";
}

// --- marking -------------------------------------------------------------------------------------

TEST_F(TemplatesTest, MarkRapidChannelSetsChannelInputAndGroups) {
  struct Case {
    int32_t preset;
    const char* name;
    // cable, channelBits, inputMode and the two masks are what the loudspeaker record must hold
    // after marking; mark is the one channelMarks index expected to be set.
    int32_t cable, channelBits, inputMode, maskA, maskB, mark;
  } cases[] = {
      // analog: a cable each, the analog input
      {1, "Left Front", 1, 0x01, 4, 3, 0, 0},
      {1, "Right Rear", 4, 0x08, 4, 5, 0, 3},
      {1, "Center Front", 5, 0x10, 4, 1, 0, 4},
      // dual wire, as analog with the digital input
      {12, "Right Front", 2, 0x02, 1, 3, 0, 1},
      {12, "Left Rear", 3, 0x04, 1, 5, 0, 2},
      {12, "Center Front", 5, 0x10, 1, 1, 0, 4},
      // single wire: side B plays on mask B, and the cable is set as well
      {5, "Right Front", 1, 0x02, 2, 0, 3, 1},
      {5, "Left Rear", 2, 0x04, 1, 5, 0, 2},
      {5, "Center Front", 3, 0x10, 1, 1, 0, 4},
      {8, "Right Rear", 3, 0x20, 2, 0, 5, 5},
      {2, "Left", 1, 0x01, 1, 3, 0, 0},
      {2, "Right", 1, 0x02, 2, 0, 5, 1},
      {11, "Right", 2, 0x02, 1, 5, 0, 1},
  };
  // A three-way loudspeaker at 10 is selected once, and every case marks it again.
  AddSpeaker(10, kKindThreeWay, Speaker(100, "Hapsu"));
  SetSelectedNode(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.preset) + " " + c.name);
    ASSERT_TRUE(ApplySystemTemplate(c.preset, kNames));
    ClearChannelMarks();
    LoudspeakerRecord& r = EngineState().threeWay[0];
    // Both masks start at 0x40, so each case shows which mask the mark writes and that the other
    // is zeroed. In preset 5, Right Front is side B of cable 1, so maskB becomes 3, maskA 0 and
    // inputMode 2. Left Rear is side A of cable 2, giving maskA 5 and inputMode 1.
    r.groupMaskA = r.groupMaskB = 0x40;
    ASSERT_TRUE(MarkRapidChannel(c.name));
    EXPECT_EQ(r.cableNumber, c.cable);
    EXPECT_EQ(r.channelBits, c.channelBits);
    EXPECT_EQ(r.inputMode, c.inputMode);
    EXPECT_EQ(r.groupMaskA, c.maskA);
    EXPECT_EQ(r.groupMaskB, c.maskB);
    // Marking also renames the record after the position.
    EXPECT_EQ(GetFieldText(r.name), c.name);
    // Exactly one position is marked per case, since the marks are cleared before each one.
    for (int p = 0; p < kRapidPositionCount; ++p) EXPECT_EQ(EngineState().channelMarks[p], p == c.mark) << p;
  }
  // The record after the last case; an unknown name and an empty name must both fail and leave it
  // byte for byte unchanged.
  const LoudspeakerRecord kept = EngineState().threeWay[0];
  EXPECT_FALSE(MarkRapidChannel("Nowhere"));
  EXPECT_FALSE(MarkRapidChannel(""));
  EXPECT_EQ(std::memcmp(&kept, &EngineState().threeWay[0], sizeof kept), 0);
}

TEST_F(TemplatesTest, ChannelMarksHideOfferedPositions) {
  ASSERT_TRUE(ApplySystemTemplate(6, kNames));
  // SetChannelMarks marks every position, so nothing is left to offer.
  SetChannelMarks();
  EXPECT_TRUE(OfferedNames().empty());
  ClearChannelMarks();
  // With preset 6, marks 0 and 4 hide Left Front and Center Rear, leaving the other four offered
  // in order.
  EngineState().channelMarks[0] = EngineState().channelMarks[4] = 1;
  EXPECT_EQ(OfferedNames(), (std::vector<std::string>{"Right Front", "Left Rear", "Right Rear", "Center Front"}));
  std::string text = "kept";
  // Starting from 7, 12 or -1 finds no name, and text keeps its old value.
  int32_t position = 7;
  EXPECT_FALSE(NextRapidChannelName(text, position)) << "7 is the LFE";
  EXPECT_FALSE(NextRapidChannelName(text, position = 12));
  EXPECT_FALSE(NextRapidChannelName(text, position = -1));
  EXPECT_EQ(text, "kept");
}

// --- the walk ---------------------------------------------------------------------------------------

// Preset 5 on the network: a subwoofer at 2, loudspeakers at 3..7, the
// marking page just opened.
class RapidWalkTest : public NodeTest {
 protected:
  // Address 5 is two-way and 3, 4, 6 and 7 are three-way, so the network holds five loudspeakers
  // and one subwoofer, as preset 5 expects.
  void SetUp() override {
    NodeTest::SetUp();
    AddSub(2, Sub(300, "Tovra"));
    for (uint8_t a = 3; a <= 7; ++a) AddSpeaker(a, a == 5 ? kKindTwoWay : kKindThreeWay, Speaker(100 + a, "Hapsu"));
    Start(5);
  }
  // Applies the preset and its groups, clears the marks and drops the frames so the next command
  // list starts empty; tests with more nodes call it again.
  void Start(int32_t preset) {
    ASSERT_TRUE(ApplySystemTemplate(preset, kNames));
    CreateTemplateGroups(kGroupNames);
    ClearChannelMarks();
    network->ClearFrames();
  }
  // The polling loop's ticks that end a tone; its frames are dropped.
  void EndTone() {
    // Three CountDownIdTone ticks end a tone; the frames they send are dropped so the next step's
    // commands stand alone.
    for (int i = 0; i < 3; ++i) CountDownIdTone();
    network->ClearFrames();
  }
  // Next, then the first position offered marked for it; its name.
  std::string NextAndMark() {
    // Steps to the next node, marks it with the first name still offered and ends the tone, so
    // repeated calls use up the positions in offered order.
    std::string description, name;
    int32_t position = 0;
    EXPECT_TRUE(NextRapidNode(description));
    EXPECT_TRUE(NextRapidChannelName(name, position));
    EXPECT_TRUE(MarkRapidChannel(name));
    EndTone();
    return name;
  }
  // The loudspeaker record for a node address, as the walk writes it.
  static const LoudspeakerRecord& Record(int32_t address) { return *LoudspeakerRecordAt(address); }
  // The only subwoofer record, the node at address 2.
  static const SubwooferRecord& Subwoofer() { return EngineState().subwoofers[0]; }
};

TEST_F(RapidWalkTest, NextIdentifiesTheLoudspeakerAndRoutesTheSubwooferPassed) {
  std::string description;
  // The first step selects loudspeaker 3 and passes the subwoofer at 2 on the way.
  ASSERT_TRUE(NextRapidNode(description));
  EXPECT_EQ(GetSelectedNode(), 3);
  EXPECT_EQ(description, "Hapsu [103], Hapsu") << "an unnamed node takes its model and key";
  EXPECT_EQ(Commands(), (CommandList{{3, 0x2B}, {3, 0x05}, {0xFF, 0x1F}})) << "identify, test signal, tone level";
  EXPECT_EQ(network->Frames()[0].payload, Bytes{12});
  // Passing the subwoofer gives it preset 5's routing: channelBits 63, slot modes 207 and bass
  // input mode 8, the same values ApplyTemplateToSubwoofer writes for preset 5, plus its name from
  // model and key.
  EXPECT_EQ(Subwoofer().channelBits, 63);
  EXPECT_EQ(Subwoofer().inputSlotModes, 207u);
  EXPECT_EQ(Subwoofer().bassInputMode, 8);
  EXPECT_EQ(GetFieldText(Subwoofer().name), "Tovra [300]");

  int32_t position = 0;
  std::string name;
  ASSERT_TRUE(NextRapidChannelName(name, position));
  EXPECT_EQ(name, "Left Front");
  // position comes back one past the name found.
  EXPECT_EQ(position, 1);
  ASSERT_TRUE(MarkRapidChannel(name));
  EXPECT_EQ(network->Frames().size(), 3u) << "marking sends nothing";

  EndTone();
  ASSERT_TRUE(NextRapidNode(description));
  EXPECT_EQ(GetSelectedNode(), 4);
  // The next step first ends node 3's identification, then identifies 4, and sends the broadcast
  // tone-level command again.
  EXPECT_EQ(Commands(), (CommandList{{3, 0x2B}, {4, 0x2B}, {4, 0x05}, {0xFF, 0x1F}}));
  EXPECT_EQ(network->Frames()[0].payload, Bytes{7}) << "the node left ends its identification";
}

TEST_F(RapidWalkTest, MarkingEveryLoudspeakerUsesUpThePositions) {
  const std::vector<std::string> expected = {"Left Front", "Right Front", "Left Rear", "Right Rear", "Center Front"};
  std::vector<std::string> marked;
  // Each mark takes the first name still offered, so the five names come in preset 5's offered
  // order.
  for (int i = 0; i < 5; ++i) marked.push_back(NextAndMark());
  EXPECT_EQ(marked, expected);
  struct Expected {
    // Pairs of nodes share a cable of preset 5: 3 and 4 are sides A and B of cable 1 (inputMode 1
    // with maskA 3, inputMode 2 with maskB 3), 5 and 6 share cable 2, and 7 is side A of cable 3.
    int32_t address, cable, channelBits, inputMode, maskA, maskB;
  } records[] = {{3, 1, 0x01, 1, 3, 0}, {4, 1, 0x02, 2, 0, 3}, {5, 2, 0x04, 1, 5, 0}, {6, 2, 0x08, 2, 0, 5},
                 {7, 3, 0x10, 1, 1, 0}};
  for (const Expected& e : records) {
    const LoudspeakerRecord& r = Record(e.address);
    EXPECT_EQ(r.cableNumber, e.cable) << e.address;
    EXPECT_EQ(r.channelBits, e.channelBits) << e.address;
    EXPECT_EQ(r.inputMode, e.inputMode) << e.address;
    EXPECT_EQ(r.groupMaskA, e.maskA) << e.address;
    EXPECT_EQ(r.groupMaskB, e.maskB) << e.address;
  }
  EXPECT_TRUE(OfferedNames().empty());

  std::string description = "kept";
  // Past the last loudspeaker the step fails, the selection moves to 125 and description is left
  // as it was.
  EXPECT_FALSE(NextRapidNode(description));
  EXPECT_EQ(GetSelectedNode(), 125);
  EXPECT_EQ(description, "kept");
  EXPECT_EQ(Commands(), (CommandList{{7, 0x2B}})) << "only the last node's identification ends";
}

TEST_F(RapidWalkTest, BackUnassignsAndClearsTheRouting) {
  for (int i = 0; i < 5; ++i) NextAndMark();
  std::string description;
  // The walk is first run off the end, leaving the selection at 125.
  ASSERT_FALSE(NextRapidNode(description));
  network->ClearFrames();

  // Stepping back from the end reselects 7 and undoes its mark: the record's routing is zeroed and
  // Center Front is offered again.
  ASSERT_TRUE(PreviousRapidNode(description));
  EXPECT_EQ(GetSelectedNode(), 7);
  EXPECT_EQ(description, "Hapsu [107], Hapsu");
  EXPECT_EQ(Commands(), (CommandList{{7, 0x2B}, {7, 0x05}, {0xFF, 0x1F}})) << "no identification ends at 125";
  const LoudspeakerRecord& r = Record(7);
  EXPECT_EQ(r.cableNumber, 0);
  EXPECT_EQ(r.channelBits, 0);
  EXPECT_EQ(r.inputMode, 0);
  EXPECT_EQ(r.groupMaskA, 0);
  EXPECT_EQ(r.groupMaskB, 0);
  EXPECT_EQ(OfferedNames(), (std::vector<std::string>{"Center Front"}));
  EndTone();

  // Each further step back unmarks one more node, so once 3 is reached all five names are offered.
  for (int32_t a = 6; a >= 3; --a) {
    ASSERT_TRUE(PreviousRapidNode(description));
    EXPECT_EQ(GetSelectedNode(), a);
    EndTone();
  }
  EXPECT_EQ(OfferedNames().size(), 5u);
  EXPECT_EQ(Subwoofer().channelBits, 63) << "not passed yet";
  // The step back past 3 fails, selects the subwoofer at 2 and clears its routing except
  // bassInputMode, which stays 8.
  ASSERT_FALSE(PreviousRapidNode(description));
  EXPECT_EQ(GetSelectedNode(), 2);
  EXPECT_EQ(Commands(), (CommandList{{3, 0x2B}})) << "the subwoofer passed hears nothing";
  const SubwooferRecord& s = Subwoofer();
  EXPECT_EQ(std::vector<int32_t>(std::begin(s.inputCable), std::end(s.inputCable)), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(s.channelBits, 0);
  EXPECT_EQ(s.inputSlotModes, 0u);
  for (const auto& slot : s.groupMasks) EXPECT_EQ(slot[0] | slot[1], 0);
  EXPECT_EQ(s.bassInputMode, 8) << "kept";
}

TEST_F(RapidWalkTest, Preset7FullyMarkedOffersNothingUntilSteppedBack) {
  AddSpeaker(8, kKindTwoWay, Speaker(108, "Mirel"));
  AddSpeaker(9, kKindTwoWay, Speaker(109, "Mirel"));
  Start(7);
  // Seven loudspeakers, at 3 to 9, use up preset 7's seven offered names.
  for (int i = 0; i < 7; ++i) NextAndMark();
  EXPECT_TRUE(OfferedNames().empty());
  std::string description;
  ASSERT_FALSE(NextRapidNode(description));
  EXPECT_EQ(Subwoofer().channelBits, 255) << "preset 7's routing";
  // One step back from the end frees only the name node 9 took, the last one offered, Center
  // Front.
  ASSERT_TRUE(PreviousRapidNode(description));
  EXPECT_EQ(GetSelectedNode(), 9);
  EXPECT_EQ(OfferedNames(), (std::vector<std::string>{"Center Front"}));
}

TEST_F(RapidWalkTest, OfflineTheWalkChangesRecordsOnly) {
  // Offline, records, marks and the subwoofer routing change as they do online, but no tone starts
  // and no frame is sent.
  SetOffline(true);
  std::string description;
  ASSERT_TRUE(NextRapidNode(description));
  EXPECT_FALSE(IsIdToneOn());
  EXPECT_EQ(Subwoofer().channelBits, 63);
  ASSERT_TRUE(MarkRapidChannel("Left Front"));
  ASSERT_TRUE(NextRapidNode(description));
  // Going back from 4 to 3 undoes 3's mark, so its channelMarks entry and channelBits return to 0.
  ASSERT_TRUE(PreviousRapidNode(description));
  EXPECT_EQ(GetSelectedNode(), 3);
  EXPECT_EQ(EngineState().channelMarks[0], 0);
  EXPECT_EQ(Record(3).channelBits, 0);
  ASSERT_FALSE(PreviousRapidNode(description));
  EXPECT_EQ(Subwoofer().channelBits, 0);
  EXPECT_TRUE(network->Frames().empty());
}

}  // namespace
