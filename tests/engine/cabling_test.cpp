/*
 * Exercises the cable and channel bookkeeping of the engine through the shared engine state: the
 * digital, analog and dual-wire formats, the channel order, cable adds, edits, cancels and
 * deletes, and how loudspeaker and subwoofer records are routed onto cable sides. A node fixture
 * supplies the engine state, a simulated network whose frames are read back by command and
 * address, and helpers that add online and offline node records. Most tests set the format with
 * UseFormat, build cables and records, call one engine entry point, and then compare header
 * fields, record fields, sent payloads or formatted texts. The text tests share a two-cable setup
 * built in CablingTextTest::SetUp.
 */
#include "engine/cabling.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <set>

#include "engine/channels.h"
#include "engine/setup_model.h"
#include "engine/text_field.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Order = std::vector<int32_t>;

// The three audio formats a test can put the header into; UseFormat maps each one onto the
// header's two flags.
enum class Wire { Analog, Single, Dual };

// Fixture helpers that read and write the engine's setup header directly, so each test can build a
// cabling state without going through the cable page.
class CablingTest : public NodeTest {
 protected:
  // All helpers reach the header through this, so they always see the current engine state,
  // including after ResetEngineState.
  static SetupHeader& H() { return EngineState().header; }

  // Sets only the two format flags and leaves cables, names and order alone. This differs from
  // SetSignalType and SetDualWireMode, which the first test shows emptying every cable.
  static void UseFormat(Wire wire) {
    H().digitalAudio = wire != Wire::Analog;
    H().dualWire = wire == Wire::Dual;
  }

  // Cables added as the cable page adds them: default names, every side main.
  static void AddCables(int n) {
    // Each pass appends at the end and asserts that the edit texts were filled (a result of 1), so
    // cable k gets the default names "Channel kA" and "Channel kB".
    for (int i = 0; i < n; ++i) {
      MoveCableCursorToEnd();
      ASSERT_TRUE(AppendCable());
      std::string a, b;
      ASSERT_EQ(FillCableEditTexts(a, b), 1);
    }
  }

  // The channel order up to its last number; a gap shows as a 0 inside.
  static Order OrderNow() {
    // Copies the whole fixed-size order array. Trailing zeros are then dropped, so a packed order
    // compares equal to a short vector, while a zero in the middle stays visible.
    Order order(std::begin(H().channelOrder), std::end(H().channelOrder));
    while (!order.empty() && order.back() == 0) order.pop_back();
    return order;
  }

  // Zeroes the whole array first, so entries past the given order cannot keep numbers from an
  // earlier state.
  static void SetOrder(const Order& order) {
    std::fill(std::begin(H().channelOrder), std::end(H().channelOrder), 0);
    std::copy(order.begin(), order.end(), H().channelOrder);
  }

  // Cable numbers are 1-based, so cable 1 writes slot 0 of both name arrays. Side B defaults to an
  // empty name.
  static void Name(int cable, const char* a, const char* b = "") {
    SetFieldText(H().channelNamesA[cable - 1], a);
    SetFieldText(H().channelNamesB[cable - 1], b);
  }

  // Builds on the fixture's base loudspeaker record and sets the name, cable number, input mode
  // and channel bits a routing test needs.
  static LoudspeakerRecord Speaker(int32_t key, const char* model, const char* name, int32_t cable, int32_t mode,
                                   int32_t bits) {
    LoudspeakerRecord r = NodeTest::Speaker(key, model);
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.cableNumber = cable;
    r.inputMode = mode;
    r.channelBits = bits;
    return r;
  }

  // Builds on the fixture's base subwoofer record, always with the model "Tovra", and sets the
  // four slot cables, the slot mode bits and the channel bits.
  static SubwooferRecord Sub(int32_t key, const char* name, std::array<int32_t, 4> cables, uint32_t modes,
                             int32_t bits) {
    SubwooferRecord r = NodeTest::Sub(key, "Tovra");
    std::strncpy(r.name, name, sizeof r.name - 1);
    std::copy(cables.begin(), cables.end(), r.inputCable);
    r.inputSlotModes = modes;
    r.channelBits = bits;
    return r;
  }

  // Collects the payloads of every recorded frame that matches both command and address, in send
  // order. Tests clear the frames first so that only the call under test counts.
  std::vector<Bytes> Sent(uint8_t command, int address) const {
    std::vector<Bytes> out;
    for (const SimFrame& f : network->Frames())
      if (f.command == command && f.address == address) out.push_back(f.payload);
    return out;
  }

  // The bass input mode carried by the last 0x11 frame to the address.
  int LastLfeMode(int address) const {
    // Returns -1 when no such frame was sent. A test that expects mode 0 therefore also proves
    // that a frame went out.
    const auto sent = Sent(0x11, address);
    return sent.empty() ? -1 : sent.back().at(1) & 0x0F;
  }

  // The order holds each channel in use exactly once, packed at its front.
  static void ExpectOrderMatchesTypes() {
    // First counts the channels whose cable side has a nonzero type. That count must equal the
    // order's length.
    const int32_t channels = ChannelCount();
    int used = 0;
    // Maps each channel index to its cable and side to find its type.
    for (int32_t i = 0; i < channels; ++i) {
      const ChannelLocation at = LocateChannel(i);
      const uint8_t* types = at.side == ChannelSide::A ? H().channelTypeA : H().channelTypeB;
      if (types[at.cable - 1] != 0) ++used;
    }
    // Each entry must lie in 1..channels, appear once and name a used channel. Together with the
    // length check, this means the order holds exactly the used channels with no inner zero.
    const Order order = OrderNow();
    std::set<int32_t> seen;
    for (int32_t number : order) {
      EXPECT_GE(number, 1) << "a gap inside the order";
      EXPECT_LE(number, channels);
      EXPECT_TRUE(seen.insert(number).second) << "channel " << number << " twice";
      if (number >= 1 && number <= channels) {
        const ChannelLocation at = LocateChannel(number - 1);
        const uint8_t* types = at.side == ChannelSide::A ? H().channelTypeA : H().channelTypeB;
        EXPECT_NE(types[at.cable - 1], 0) << "unused channel " << number << " in the order";
      }
    }
    EXPECT_EQ(static_cast<int>(order.size()), used);
  }
};

// --- format and counts ----------------------------------------------------------

TEST_F(CablingTest, FormatSwitchesEmptyEveryCableAndGroupName) {
  // Each case starts from a freshly reset state with three cables, a bass-managed flag on cable 2
  // side A, and two group names at the first and last slots. It then applies one format change and
  // checks which flags flip and whether everything cable-related was wiped.
  struct Case {
    const char* what;
    Wire before;
    std::function<void()> change;
    bool digitalAfter, dualAfter, emptied;
  } cases[] = {
      {"digital to analog", Wire::Single, [] { SetSignalType(true); }, false, false, true},
      {"analog to digital", Wire::Analog, [] { SetSignalType(false); }, true, false, true},
      {"single to dual", Wire::Single, [] { bool d = true, s = false; SetDualWireMode(true, d, s); }, true, true, true},
      {"dual to single", Wire::Dual, [] { bool d = false, s = true; SetDualWireMode(true, d, s); }, true, false, true},
      {"dual kept", Wire::Dual, [] { bool d = true, s = false; SetDualWireMode(true, d, s); }, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reset is needed because an emptying case leaves no cables for the next case.
    ResetEngineState();
    UseFormat(c.before);
    AddCables(3);
    H().bassManagedA[1] = 1;
    H().groupCount = 4;
    SetFieldText(H().groupNames[0], "Stereo");
    SetFieldText(H().groupNames[31], "Surround");
    c.change();
    EXPECT_EQ(H().digitalAudio != 0, c.digitalAfter);
    EXPECT_EQ(H().dualWire != 0, c.dualAfter);
    // In every case the group count survives, even when the names are wiped.
    EXPECT_EQ(H().groupCount, 4) << "the group count stays";
    // Only the "dual kept" case asks for the format already in place, so it keeps its three
    // cables.
    if (!c.emptied) {
      EXPECT_EQ(H().cableCount, 3);
      continue;
    }
    EXPECT_EQ(H().cableCount, 0);
    EXPECT_EQ(EngineState().cableCursor, 0);
    EXPECT_EQ(OrderNow(), Order{});
    // A wipe clears every slot, names, types and bass-managed flags on both sides, as well as the
    // group names, not just the cables that were in use.
    for (int k = 0; k < kChannelSlots; ++k) {
      EXPECT_EQ(H().channelNamesA[k][0], 0);
      EXPECT_EQ(H().channelNamesB[k][0], 0);
      EXPECT_EQ(H().channelTypeA[k] | H().channelTypeB[k] | H().bassManagedA[k] | H().bassManagedB[k], 0);
      EXPECT_EQ(H().groupNames[k][0], 0);
    }
  }
}

TEST_F(CablingTest, AudioModeTextAndReportedWireMode) {
  // Checks the mode text for each format. Calling SetDualWireMode with false only reports the
  // current wire mode into its two flags.
  struct Case {
    Wire wire;
    const char* text;
    bool dual;
  } cases[] = {{Wire::Single, "Audio: Digital (Single Wire)", false},
               {Wire::Dual, "Audio: Digital (Dual Wire)", true},
               {Wire::Analog, "Audio: Analog", false}};
  for (const Case& c : cases) {
    UseFormat(c.wire);
    std::string text;
    GetAudioModeText(text);
    EXPECT_EQ(text, c.text);
    // The flags start as the opposite of the expected answer, so the checks prove they were
    // written.
    bool dual = !c.dual, single = c.dual;
    SetDualWireMode(false, dual, single);
    EXPECT_EQ(dual, c.dual) << c.text;
    EXPECT_EQ(single, !c.dual) << c.text;
  }
}

// With three single-wire cables, the default numbering throws away the stale order (6, 0, 2 and
// repeated 9s) and lists 1..6, two channels a cable.
TEST_F(CablingTest, DefaultChannelNumbersFollowTheCabling) {
  UseFormat(Wire::Single);
  H().cableCount = 3;
  SetOrder({6, 0, 2, 9, 9, 9, 9});
  AssignDefaultChannelNumbers();
  EXPECT_EQ(OrderNow(), (Order{1, 2, 3, 4, 5, 6}));
  // Channel index 3 is the fourth channel. At two channels a cable that is cable 2, side B.
  const ChannelLocation at = LocateChannel(3);
  EXPECT_EQ(at.cable, 2);
  EXPECT_EQ(at.side, ChannelSide::B);

  // In dual wire each cable carries one channel, so the same three cables number 1..3.
  UseFormat(Wire::Dual);
  AssignDefaultChannelNumbers();
  EXPECT_EQ(OrderNow(), (Order{1, 2, 3}));
}

// --- node routing ---------------------------------------------------------------------

TEST_F(CablingTest, LoudspeakerRouting) {
  // Each case sets the types of cable 2's sides, runs one assignment on the selected two-way
  // loudspeaker (which sits on cable 2), and checks the accepted flag, channel bits, input mode,
  // both group masks and the single 0x0D payload.
  struct Case {
    const char* what;
    Wire wire;
    uint8_t typeA, typeB;
    std::function<bool()> assign;
    bool accepted;
    int32_t bits, mode;
    Bytes frame;  // the 0x0D payload
    int32_t maskA, maskB;
  } cases[] = {
      {"analog input", Wire::Analog, 1, 0, AssignLoudspeakerInput, true, 0x2, 4, {0x00, 0x01}, 5, 5},
      {"dual wire input", Wire::Dual, 1, 0, AssignLoudspeakerInput, true, 0x2, 1, {0x09, 0x01}, 5, 5},
      {"single wire refuses the one-channel input", Wire::Single, 1, 1, AssignLoudspeakerInput, false, 0x40, 7, {}, 5, 5},
      {"both sides", Wire::Single, 1, 1, [] { return AssignLoudspeakerChannels(true, true); }, true, 0xC, 3,
       {0x01, 0x03}, 5, 5},
      {"side A only", Wire::Single, 1, 1, [] { return AssignLoudspeakerChannels(true, false); }, true, 0x4, 1,
       {0x01, 0x01}, 5, 0},
      {"side B only", Wire::Single, 2, 1, [] { return AssignLoudspeakerChannels(false, true); }, true, 0x8, 2,
       {0x01, 0x02}, 0, 5},
      {"an unused side is not taken", Wire::Single, 1, 0, [] { return AssignLoudspeakerChannels(true, true); }, true,
       0x4, 1, {0x01, 0x01}, 5, 5},
      {"analog takes side A on the analog input", Wire::Analog, 1, 0,
       [] { return AssignLoudspeakerChannels(true, true); }, true, 0x2, 4, {0x00, 0x01}, 5, 5},
      {"nothing chosen", Wire::Single, 1, 1, [] { return AssignLoudspeakerChannels(false, false); }, true, 0, 0,
       {0x01, 0x00}, 0, 0},
  };
  // The speaker's cable is 2 throughout. In single wire that maps side A to bit 0x4 and side B to
  // bit 0x8, and in analog or dual wire it maps cable 2 to bit 0x2.
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel", "Left", 2, 0, 0));
  SetSelectedNode(7);
  H().cableCount = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseFormat(c.wire);
    H().channelTypeA[1] = c.typeA;
    H().channelTypeB[1] = c.typeB;
    LoudspeakerRecord& r = *LoudspeakerRecordAt(7);
    // Bits 0x40, mode 7 and masks 5 are reset before every case. A refused case must leave exactly
    // these values, and a side that is not asked for has its mask cleared to 0.
    r.channelBits = 0x40;
    r.inputMode = 7;
    r.groupMaskA = r.groupMaskB = 5;
    network->ClearFrames();
    // In the refusing case, a single-wire setup with the one-channel input call, the record stays
    // untouched and no frame is expected.
    EXPECT_EQ(c.assign(), c.accepted);
    EXPECT_EQ(r.channelBits, c.bits);
    EXPECT_EQ(r.inputMode, c.mode);
    EXPECT_EQ(r.groupMaskA, c.maskA);
    EXPECT_EQ(r.groupMaskB, c.maskB);
    const auto sent = Sent(0x0D, 7);
    // An empty expected payload stands for "no frame". Otherwise exactly one 0x0D frame must have
    // been sent.
    EXPECT_EQ(sent.size(), c.frame.empty() ? 0u : 1u);
    if (!sent.empty()) {
      EXPECT_EQ(sent.back(), c.frame);
    }
  }
  // Input mode 1 reads as side A only. Clearing the input then zeroes both the mode and the cable
  // number.
  LoudspeakerRecordAt(7)->inputMode = 1;
  EXPECT_TRUE(LoudspeakerUsesInputA());
  EXPECT_FALSE(LoudspeakerUsesInputB());
  ClearLoudspeakerInput();
  EXPECT_EQ(LoudspeakerRecordAt(7)->inputMode, 0);
  EXPECT_EQ(LoudspeakerRecordAt(7)->cableNumber, 0);
}

TEST_F(CablingTest, SubwooferSideConnections) {
  // Each case puts one type on one side of one cable, connects a subwoofer slot to that cable,
  // switches the slot's left or right channel, and checks mode bits, channel bits, bass input
  // mode, that side's group mask and bass-managed flag, and the frames sent.
  struct Case {
    const char* what;
    Wire wire;
    int32_t cable;
    uint8_t type;  // of the side connected
    int32_t slot;
    bool right, on;
    uint32_t modesBefore;
    int32_t bitsBefore;
    uint8_t bassBefore;
    uint32_t modes;
    int32_t bits;
    uint8_t bass;
    bool bassManaged;  // the cable side's flag afterwards
  } cases[] = {
      {"single, left on", Wire::Single, 2, 1, 1, false, true, 0, 0, 0, 0x04, 0x4, 0, true},
      {"single, right on", Wire::Single, 2, 1, 1, true, true, 0, 0, 0, 0x08, 0x8, 0, true},
      {"single, LFE right on the LFE input", Wire::Single, 3, 2, 3, true, true, 0, 0, 0, 0x80, 0x20, 8, false},
      {"single, LFE left off", Wire::Single, 1, 2, 3, false, false, 0x40, 0x1, 7, 0, 0, 0, false},
      {"single, an unused side is not taken", Wire::Single, 2, 0, 0, false, true, 0, 0, 0, 0, 0, 0, false},
      {"dual wire, one bit a cable", Wire::Dual, 3, 1, 0, false, true, 0, 0, 0, 0x01, 0x4, 0, true},
      {"analog, two bits a cable", Wire::Analog, 2, 1, 2, false, true, 0, 0, 0, 0x10, 0x4, 0, true},
      {"analog, off", Wire::Analog, 2, 1, 2, false, false, 0x11, 0x5, 0, 0x01, 0x1, 0, false},
  };
  // The subwoofer starts with no cables. Each case rebuilds the record below, so cases do not leak
  // into each other.
  AddSub(9, Sub(90, "Sub", {0, 0, 0, 0}, 0, 0));
  SetSelectedNode(9);
  H().cableCount = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseFormat(c.wire);
    // Only the side under test gets a type; every other side is unused.
    std::memset(H().channelTypeA, 0, sizeof H().channelTypeA);
    std::memset(H().channelTypeB, 0, sizeof H().channelTypeB);
    (c.right ? H().channelTypeB : H().channelTypeA)[c.cable - 1] = c.type;
    SubwooferRecord& r = *SubwooferRecordAt(9);
    r = Sub(90, "Sub", {0, 0, 0, 0}, c.modesBefore, c.bitsBefore);
    r.bassInputMode = c.bassBefore;
    // A nonzero group mask on the switched slot side must be cleared by the channel call, in both
    // the on and off cases.
    r.groupMasks[c.slot][c.right ? 1 : 0] = 3;
    ASSERT_TRUE(SetSubwooferInput(c.slot, c.cable));
    EXPECT_TRUE(SubwooferUsesInput(c.cable));
    // Frames are cleared after the input is set, so only the channel switch's frames are compared.
    network->ClearFrames();
    // Slot mode bits go two per slot: "single, left on" sets 0x04 for slot 1 left, "single, LFE
    // right on the LFE input" sets 0x80 for slot 3 right, and "dual wire, one bit a cable" sets
    // 0x01 for slot 0 left.
    EXPECT_TRUE(c.right ? SetSubwooferRightChannel(c.slot, c.on) : SetSubwooferLeftChannel(c.slot, c.on));
    EXPECT_EQ(r.inputSlotModes, c.modes);
    EXPECT_EQ(r.channelBits, c.bits);
    EXPECT_EQ(r.bassInputMode, c.bass);
    EXPECT_EQ(r.groupMasks[c.slot][c.right ? 1 : 0], 0);
    // Only a type-1 side switched on through slot 0, 1 or 2 is expected to become bass-managed.
    // Turning a side off and the slot-3 case both leave the flag clear.
    EXPECT_EQ((c.right ? H().bassManagedB : H().bassManagedA)[c.cable - 1] != 0, c.bassManaged);
    // Exactly one 0x18 frame is expected, carrying 0x40 followed by the slot modes, high byte
    // first.
    EXPECT_EQ(Sent(0x18, 9), (std::vector<Bytes>{{0x40, static_cast<uint8_t>(c.modes >> 8),
                                                 static_cast<uint8_t>(c.modes)}}));
    EXPECT_EQ(LastLfeMode(9), c.bass);
  }
}

TEST_F(CablingTest, DisconnectSubwooferSlot) {
  // Runs the same disconnects once with the record's nodeFlag clear and once with it set, since
  // that flag decides whether cable 2's bass-managed marks survive.
  for (uint8_t nodeFlag : {0, 1}) {
    SCOPED_TRACE(nodeFlag ? "node flag set" : "node flag clear");
    ResetEngineState();
    UseFormat(Wire::Single);
    H().cableCount = 2;
    // Slots 0, 1 and 3 sit on cables 1, 2 and 2. Modes 0x01, 0x0C and 0x40 mark slot 0 A, slot 1
    // A+B and slot 3 A, and channel bits 0x1 and 0xC mark cable 1 A and cable 2 A+B.
    SubwooferRecord r = Sub(90, "Sub", {1, 2, 0, 2}, 0x01 | 0x0C | 0x40, 0x1 | 0xC);
    r.nodeFlag = nodeFlag;
    r.bassInputMode = 7;
    for (auto& masks : r.groupMasks) masks[0] = masks[1] = 6;
    const int32_t index = AppendSubwooferRecord(r);
    // The record is appended offline and then placed in the offline subwoofer slot, so that it can
    // be selected without a network address.
    EngineState().NodeSlot[kOfflineSubwooferSlot] = MakeSlot(kKindSubwoofer, index);
    SetSelectedNode(kOfflineSubwooferSlot);
    H().bassManagedA[1] = H().bassManagedB[1] = 1;
    H().bassManagedA[0] = 1;

    // Disconnecting slot 1 clears cable 2's bits and slot 1's modes, cable and group masks. Slot 0
    // and its masks stay, and slot 3's 0x40 stays too.
    ASSERT_TRUE(DisconnectSubwooferSlot(1));
    const SubwooferRecord& d = EngineState().subwoofers[0];
    EXPECT_EQ(d.channelBits, 0x1) << "cable 1 stays";
    EXPECT_EQ(d.inputSlotModes, 0x01u | 0x40u);
    EXPECT_EQ(d.inputCable[1], 0);
    EXPECT_EQ(d.groupMasks[1][0] | d.groupMasks[1][1], 0);
    EXPECT_EQ(d.groupMasks[0][0], 6);
    EXPECT_EQ(d.bassInputMode, 7) << "only the LFE input lets the LFE go";
    // With nodeFlag clear both cable-2 marks must drop to 0. With it set at least one stays, so
    // the OR equals 1. Cable 1's mark is untouched either way.
    EXPECT_EQ(H().bassManagedA[1] | H().bassManagedB[1], nodeFlag);
    EXPECT_EQ(H().bassManagedA[0], 1);

    // Only slot 3 releases the bass input mode, and it also drops its 0x40 mode bit.
    ASSERT_TRUE(DisconnectSubwooferSlot(3));
    EXPECT_EQ(d.bassInputMode, 0);
    EXPECT_EQ(d.inputSlotModes, 0x01u);
  }

  // Dual wire gives each cable one bit: cable 1's neighbour bit is cable 2's.
  UseFormat(Wire::Dual);
  // The dual-wire step reuses the record left by the nodeFlag-set pass and overwrites it. Channel
  // bits 0x3 mean cables 1 and 2, one bit each, so disconnecting slot 0 (cable 1) leaves 0x2.
  SubwooferRecord& dual = EngineState().subwoofers[0];
  dual = Sub(90, "Sub", {1, 2, 0, 0}, 0x05, 0x3);
  ASSERT_TRUE(DisconnectSubwooferSlot(0));
  EXPECT_EQ(dual.channelBits, 0x2);
}

// --- cable editing ----------------------------------------------------------------------

TEST_F(CablingTest, RandomEditsKeepTheOrderCompactAndUnique) {
  // Runs 300 random edits for each format and each of three fixed seeds, and checks the order
  // invariant after every step. The seeds make any failure repeatable.
  for (Wire wire : {Wire::Single, Wire::Dual, Wire::Analog}) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      ResetEngineState();
      UseFormat(wire);
      std::mt19937 random(seed);
      // Maps a raw generator value into 0..n-1 by remainder. pick(3) therefore yields the types 0,
      // 1 and 2.
      const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
      for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE("wire " + std::to_string(static_cast<int>(wire)) + ", seed " + std::to_string(seed) +
                     ", step " + std::to_string(step));
        const int count = H().cableCount;
        int32_t typeA = 0, typeB = 0;
        std::string a, b;
        // Draws one of four actions: values 1 and 2 both change a type, so type edits come up
        // twice as often as adds or deletes.
        switch (pick(4)) {
          case 0:  // a new cable, kept or cancelled
            MoveCableCursorToEnd();
            BeginNewCableWizard();
            if (AppendCable()) {
              FillCableEditTexts(a, b);
              BeginCableEdit(typeA, typeB);
              // A new cable may get a random side-B type and is then cancelled one time in three,
              // which tests both the append path and the take-back path.
              if (pick(2)) SetRightChannelType(pick(3));
              if (pick(3) == 0) CancelCableEdit();
            }
            break;
          case 1:  // a type changed, kept or cancelled
          case 2:
            if (count == 0) break;
            // Picks an existing cable at random; the cursor is 1-based.
            SetCableCursor(1 + pick(count));
            BeginEditCableWizard();
            BeginCableEdit(typeA, typeB);
            if (pick(2)) {
              SetLeftChannelType(pick(3));
            } else {
              SetRightChannelType(pick(3));
            }
            if (pick(2)) {
              CancelCableEdit();
            } else {
              AssignCableChannel("", "");
            }
            break;
          default:
            // Deletes a random existing cable, which must renumber the later cables' channels in
            // the order.
            if (count > 0) RenumberCablesAfterDelete(1 + pick(count));
        }
        ExpectOrderMatchesTypes();
        // Stops at the first broken step so that one bug does not repeat for the remaining
        // hundreds of steps.
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(CablingTest, SideAUnusedLeavesTheOrderAndComesBackAtItsEnd) {
  // Turning cable 2 side A (channel 3) unused removes 3 from the order and packs it to {1, 2, 4,
  // 5, 6}. The setter returns false in both calls of this test, yet still applies the type.
  UseFormat(Wire::Single);
  AddCables(3);
  SetCableCursor(2);
  BeginEditCableWizard();
  EXPECT_FALSE(SetLeftChannelType(0));
  EXPECT_EQ(OrderNow(), (Order{1, 2, 4, 5, 6}));
  EXPECT_EQ(H().channelTypeA[1], 0);
  // The unused change alone counts as a change for the edit in progress.
  EXPECT_TRUE(IsNewCableOrChanged());
  H().bassManagedA[1] = 1;
  // Giving side A a type again appends 3 at the end, not back at position 2. It also clears the
  // bass-managed mark that was set just before.
  EXPECT_FALSE(SetLeftChannelType(1));
  EXPECT_EQ(OrderNow(), (Order{1, 2, 4, 5, 6, 3}));
  EXPECT_EQ(H().bassManagedA[1], 0) << "a new type clears the bass-managed mark";
}

TEST_F(CablingTest, AGapIsFilledBeforeTheOrderGrows) {
  // Cable 1 with side B unused leaves {1}. Adding cable 2 puts its channels 3 and 4 right after 1,
  // with no zero where channel 2 used to stand.
  UseFormat(Wire::Single);
  AddCables(1);
  SetCableCursor(1);
  SetRightChannelType(0);
  EXPECT_EQ(OrderNow(), Order{1});
  AddCables(1);
  EXPECT_EQ(OrderNow(), (Order{1, 3, 4}));
}

TEST_F(CablingTest, CancellingANewCableTakesItBack) {
  // The order {3, 4, 1, 2} is a reordering of two cables. The new cable's default names use its
  // number, 3.
  UseFormat(Wire::Single);
  AddCables(2);
  SetOrder({3, 4, 1, 2});
  MoveCableCursorToEnd();
  BeginNewCableWizard();
  ASSERT_TRUE(AppendCable());
  std::string a, b;
  FillCableEditTexts(a, b);
  EXPECT_EQ(a, "Channel 3A");
  EXPECT_EQ(b, "Channel 3B");
  int32_t typeA, typeB;
  BeginCableEdit(typeA, typeB);
  SetRightChannelType(0);
  // Cancelling the new cable, even after its side-B type was changed, must restore the cable
  // count, cursor, name counter and order, and clear the third slot's name and type.
  CancelCableEdit();
  EXPECT_EQ(H().cableCount, 2);
  EXPECT_EQ(EngineState().cableCursor, 2);
  EXPECT_EQ(H().channelNameCounter, 2);
  EXPECT_EQ(OrderNow(), (Order{3, 4, 1, 2}));
  EXPECT_EQ(H().channelNamesA[2][0], 0);
  EXPECT_EQ(H().channelTypeA[2], 0);
}

// The editor's Add Cable: the page fills (and copies) for the last cable,
// then adds the new one and fills again. Even an order with a gap, as a file
// may hold, comes back entry for entry.
TEST_F(CablingTest, CancellingANewCableGivesBackTheOrderOfBeforeTheAdd) {
  // The stored order has a gap at position 2, as a loaded file might. The new cable's channels 5
  // and 6 go into the gap and onto the end, giving {3, 4, 5, 1, 2, 6}.
  UseFormat(Wire::Single);
  AddCables(2);
  SetOrder({3, 4, 0, 1, 2});
  // Snapshots the full array, zeros included, so the check after the cancel proves the gap came
  // back too, not only the numbers.
  const std::vector<int32_t> before(std::begin(H().channelOrder), std::end(H().channelOrder));
  SetCableCursor(2);
  BeginNewCableWizard();
  int32_t typeA = 0, typeB = 0;
  std::string a, b;
  // Fills and begins an edit for cable 2 before the append, as the page does. The cancel must then
  // undo the append, not that earlier edit.
  FillCableEditTexts(a, b);
  BeginCableEdit(typeA, typeB);
  ASSERT_TRUE(AppendCable());
  FillCableEditTexts(a, b);
  BeginCableEdit(typeA, typeB);
  ASSERT_EQ(OrderNow(), (Order{3, 4, 5, 1, 2, 6})) << "the new cable's channels fill the gap first";
  CancelCableEdit();
  EXPECT_EQ(H().cableCount, 2);
  EXPECT_EQ(std::vector<int32_t>(std::begin(H().channelOrder), std::end(H().channelOrder)), before);
}

TEST_F(CablingTest, CancellingAnExistingCableRestoresItAll) {
  // Cable 1 starts with an LFE side A, and a subwoofer takes both of cable 1's sides on slot 3
  // with bass input side A. The edit below then replaces the LFE with a main channel.
  UseFormat(Wire::Single);
  AddCables(2);
  // Cable 1: the LFE on side A and a bass-managed main channel on side B, both on the LFE input.
  H().channelTypeA[0] = kChannelLfe;
  H().bassManagedB[0] = 1;
  AddSub(9, Sub(90, "Sub", {0, 0, 0, 1}, 0x40 | 0x80, 0x1 | 0x2));
  SubwooferRecordAt(9)->bassInputMode = kBassInputSideA;

  SetCableCursor(1);
  BeginEditCableWizard();
  std::string a, b;
  FillCableEditTexts(a, b);
  int32_t typeA = 0, typeB = 0;
  // Beginning the edit reports cable 1's current types: LFE on side A and main on side B.
  ASSERT_TRUE(BeginCableEdit(typeA, typeB));
  EXPECT_EQ(typeA, kChannelLfe);
  EXPECT_EQ(typeB, kChannelMain);
  SetLeftChannelType(kChannelMain);
  // Applying the main type drops the subwoofer's bass input to 0 (and sends it), marks side A
  // bass-managed, and renames both sides.
  ASSERT_TRUE(AssignCableChannel("Centre", "Spare"));
  EXPECT_EQ(SubwooferRecordAt(9)->bassInputMode, 0) << "the LFE went away";
  EXPECT_EQ(LastLfeMode(9), 0);
  EXPECT_EQ(H().bassManagedA[0], 1);

  network->ClearFrames();
  // The cancel must put back the types, both bass-managed flags, the default names and the
  // subwoofer's bass input side A, and must send that mode again, as LastLfeMode shows.
  CancelCableEdit();
  EXPECT_EQ(H().channelTypeA[0], kChannelLfe);
  EXPECT_EQ(H().channelTypeB[0], kChannelMain);
  EXPECT_EQ(H().bassManagedA[0], 0);
  EXPECT_EQ(H().bassManagedB[0], 1);
  EXPECT_EQ(GetFieldText(H().channelNamesA[0]), "Channel 1A");
  EXPECT_EQ(GetFieldText(H().channelNamesB[0]), "Channel 1B");
  EXPECT_EQ(SubwooferRecordAt(9)->bassInputMode, kBassInputSideA);
  EXPECT_EQ(LastLfeMode(9), kBassInputSideA);
  EXPECT_EQ(OrderNow(), (Order{1, 2, 3, 4}));
}

TEST_F(CablingTest, SeventeenthCableIsRefused) {
  // Sixteen cables fill the limit: the page position reads "16/16", adding is refused, and the
  // order holds 32 channels, two a cable.
  UseFormat(Wire::Single);
  AddCables(16);
  std::string name = "Cable ", position;
  bool canAdd = true;
  FormatCablePosition(name, position, canAdd);
  EXPECT_EQ(name, "Cable 16");
  EXPECT_EQ(position, "16/16");
  EXPECT_FALSE(canAdd);
  MoveCableCursorToEnd();
  EXPECT_FALSE(AppendCable());
  EXPECT_EQ(H().cableCount, 16);
  EXPECT_EQ(H().channelNameCounter, 16);
  EXPECT_EQ(OrderNow().size(), 32u);
  // The last cable's next step returns 1, the value CursorStepsAndThePageBefore also gets when
  // stepping past the last cable.
  EXPECT_EQ(NextCable(), 1);
}

TEST_F(CablingTest, CursorStepsAndThePageBefore) {
  // Steps the cursor over two cables in a digital and an analog format; only stepping before cable
  // 1 differs between them.
  for (Wire wire : {Wire::Single, Wire::Analog}) {
    UseFormat(wire);
    H().cableCount = 2;
    SetCableCursor(1);
    EXPECT_EQ(NextCable(), 0);
    EXPECT_EQ(EngineState().cableCursor, 2);
    EXPECT_EQ(NextCable(), 1);
    // Going back from cable 2 returns 0. Going back from cable 1 returns 1 in single wire and 2 in
    // analog, and in both the cursor lands on 0, the page before the cables.
    EXPECT_EQ(PreviousCable(), 0);
    EXPECT_EQ(PreviousCable(), wire == Wire::Analog ? 2 : 1);
    EXPECT_EQ(EngineState().cableCursor, 0);
    // At cursor 0, AppendCable only moves to cable 1. The count stays 2.
    EXPECT_TRUE(AppendCable()) << "moves to cable 1";
    EXPECT_EQ(H().cableCount, 2);
    EXPECT_EQ(EngineState().cableCursor, 1);
  }
}

TEST_F(CablingTest, DeletingACableMovesEverythingAboveDown) {
  // Deletes cable 2 of three and checks that cable 3's names, flags, order numbers, loudspeaker
  // and subwoofer references all move down to cable 2.
  struct Case {
    const char* what;
    Wire wire;
    Order orderBefore, orderAfter;
    int32_t speakerBitsBefore, speakerBitsAfter, speakerMode;
    int32_t subBitsBefore, subBitsAfter;
  } cases[] = {
      // Cable 3 side B is channel 6 (bit 5); the subwoofer has cables 1 (A) and 3 (A, B).
      {"single wire", Wire::Single, {5, 6, 1, 2, 3, 4}, {3, 4, 1, 2}, 0x20, 0x8, 2, 0x31, 0xD},
      // One bit a cable for both.
      {"dual wire", Wire::Dual, {3, 1, 2}, {2, 1}, 0x4, 0x2, 1, 0x5, 0x3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEngineState();
    UseFormat(c.wire);
    // For single wire: order {5, 6, 1, 2, 3, 4} loses cable 2's channels 3 and 4, then 5 and 6
    // shift to 3 and 4, giving {3, 4, 1, 2}. Speaker bit 0x20 (channel 6) becomes 0x8 (channel 4),
    // and the sub's 0x31 (cable 1 A, cable 3 A+B) becomes 0xD.
    AddCables(3);
    // For dual wire: {3, 1, 2} becomes {2, 1}, speaker bit 0x4 becomes 0x2, and the sub's 0x5
    // (cables 1 and 3) becomes 0x3.
    SetOrder(c.orderBefore);
    H().bassManagedA[2] = 1;
    AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(70, "Hapsu", "Right", 3, c.speakerMode, c.speakerBitsBefore));
    AppendSubwooferRecord(Sub(90, "Sub", {1, 3, 0, 0}, 0x1 | 0xC, c.subBitsBefore));
    // A cable counts as in use when a record references it: cable 1 by the sub, cable 3 by both
    // records, cable 2 by neither.
    EXPECT_TRUE(IsCableInUse(1));
    EXPECT_FALSE(IsCableInUse(2));
    EXPECT_TRUE(IsCableInUse(3));

    ASSERT_TRUE(RenumberCablesAfterDelete(2));
    EXPECT_EQ(H().cableCount, 2);
    EXPECT_EQ(EngineState().cableCursor, 2);
    EXPECT_EQ(GetFieldText(H().channelNamesA[1]), "Channel 3A");
    EXPECT_EQ(H().bassManagedA[1], 1);
    // The vacated third slot is left empty of names, types and bass-managed flags.
    EXPECT_EQ(H().channelNamesA[2][0], 0);
    EXPECT_EQ(H().channelTypeA[2] | H().bassManagedA[2], 0);
    const LoudspeakerRecord& speaker = EngineState().threeWay[0];
    EXPECT_EQ(speaker.cableNumber, 2);
    EXPECT_EQ(speaker.channelBits, c.speakerBitsAfter);
    const SubwooferRecord& sub = EngineState().subwoofers[0];
    EXPECT_EQ(sub.inputCable[0], 1);
    EXPECT_EQ(sub.inputCable[1], 2);
    EXPECT_EQ(sub.channelBits, c.subBitsAfter);
    EXPECT_EQ(OrderNow(), c.orderAfter);
  }
}

TEST_F(CablingTest, LfeOnCable1) {
  // Makes cable 1 side A an LFE while three online subwoofers and one offline subwoofer reference
  // cable 1 in various slots. It checks that only normal-slot references to cable 1 are removed,
  // and that the sub with cable 1 on slot 3 takes the LFE.
  UseFormat(Wire::Single);
  AddCables(2);
  H().channelTypeA[0] = kChannelMain;
  AddSub(9, Sub(90, "Front", {1, 2, 0, 0}, 0x05, 0x1 | 0x4));
  AddSub(10, Sub(100, "Rear", {2, 1, 1, 0}, 0x04 | 0x10, 0x4 | 0x1));
  AddSub(11, Sub(110, "Deep", {2, 0, 0, 1}, 0x01, 0x4));
  AppendSubwooferRecord(Sub(120, "Away", {1, 0, 0, 0}, 0x01, 0x1));  // offline
  // The selection is set to node 11 and must be restored after the assignment walks the other
  // records.
  SetSelectedNode(11);
  SetCableCursor(1);
  BeginEditCableWizard();
  // The setter returns true here, which the message ties to an online subwoofer having cable 1 on
  // a normal input.
  EXPECT_TRUE(SetLeftChannelType(kChannelLfe)) << "an online subwoofer has cable 1 on a normal input";
  network->ClearFrames();
  ASSERT_TRUE(AssignCableChannel("", ""));

  const auto& subs = EngineState().subwoofers;
  // "Front" loses slot 0 (cable 1) and its bit 0x1, and keeps slot 1 on cable 2 with bit 0x4.
  EXPECT_EQ(subs[0].inputCable[0], 0);
  EXPECT_EQ(subs[0].inputCable[1], 2);
  EXPECT_EQ(subs[0].channelBits, 0x4);
  EXPECT_EQ(subs[1].inputCable[1], 0) << "the first slot on cable 1";
  EXPECT_EQ(subs[1].inputCable[2], 1) << "a second one stays";
  EXPECT_EQ(subs[3].inputCable[0], 0) << "offline records too";
  // "Deep" has cable 1 on slot 3, so its bass input becomes side A and a 0x11 frame reports it.
  // "Front" gets no 0x11 frame.
  EXPECT_EQ(subs[2].inputCable[3], 1);
  EXPECT_EQ(subs[2].bassInputMode, kBassInputSideA);
  EXPECT_EQ(LastLfeMode(11), kBassInputSideA);
  EXPECT_TRUE(Sent(0x11, 9).empty());
  EXPECT_EQ(H().bassManagedA[0], 0);
  EXPECT_EQ(GetSelectedNode(), 11) << "the selection is put back";

  network->ClearFrames();
  // Making side A unused again drops Deep's bass input back to 0 and sends that.
  SetLeftChannelType(kChannelUnused);
  AssignCableChannel("", "");
  EXPECT_EQ(subs[2].bassInputMode, 0);
  EXPECT_EQ(LastLfeMode(11), 0);
}

TEST_F(CablingTest, MainTypeMarksBassManagementAndUnusedSideFreesLoudspeakers) {
  // Cable 2 is shared by a subwoofer (slot 0 A, bit 0x4) and a two-way speaker on both sides (mode
  // 3, bits 0xC).
  UseFormat(Wire::Single);
  AddCables(2);
  AddSub(9, Sub(90, "Sub", {2, 0, 0, 0}, 0x01, 0x4));
  AddSpeaker(20, kKindTwoWay, Speaker(200, "Mirel", "Left", 2, 3, 0xC));
  SetCableCursor(2);
  // Assigning with the cursor on cable 2 marks its main side A as bass-managed. Side B stays
  // unmarked, and its empty name keeps "Channel 2B".
  ASSERT_TRUE(AssignCableChannel("Left", ""));
  EXPECT_EQ(H().bassManagedA[1], 1);
  EXPECT_EQ(H().bassManagedB[1], 0);
  EXPECT_EQ(GetFieldText(H().channelNamesA[1]), "Left");
  EXPECT_EQ(GetFieldText(H().channelNamesB[1]), "Channel 2B") << "an empty name keeps the stored one";

  // With side A unused, the sub loses bit 0x4, and the speaker keeps only side B: bits 0x8, mode
  // 2, sent as one 0x0D frame.
  SetLeftChannelType(kChannelUnused);
  network->ClearFrames();
  AssignCableChannel("", "");
  EXPECT_EQ(SubwooferRecordAt(9)->channelBits, 0);
  EXPECT_EQ(LoudspeakerRecordAt(20)->channelBits, 0x8);
  EXPECT_EQ(LoudspeakerRecordAt(20)->inputMode, 2);
  EXPECT_EQ(Sent(0x0D, 20), (std::vector<Bytes>{{0x01, 0x02}}));
  EXPECT_EQ(H().bassManagedA[1], 0);
}

TEST_F(CablingTest, DemoModeChangesRecordsAndSendsNothing) {
  // In offline mode the assignments still update the sub's bass input and the speaker's bits and
  // mode (0x3 and 3 for both sides of cable 1), but no frame reaches the network.
  UseFormat(Wire::Single);
  AddCables(1);
  AddSub(9, Sub(90, "Sub", {0, 0, 0, 1}, 0, 0));
  AddSpeaker(20, kKindTwoWay, Speaker(200, "Mirel", "Left", 1, 0, 0));
  SetOffline(true);
  network->ClearFrames();
  SetCableCursor(1);
  SetRightChannelType(kChannelLfe);
  AssignCableChannel("", "");
  SetSelectedNode(20);
  AssignLoudspeakerChannels(true, true);
  EXPECT_EQ(SubwooferRecordAt(9)->bassInputMode, kBassInputSideB);
  EXPECT_EQ(LoudspeakerRecordAt(20)->channelBits, 0x3);
  EXPECT_EQ(LoudspeakerRecordAt(20)->inputMode, 3);
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(CablingTest, ChannelNameTakenByAnotherCable) {
  // Fourteen analog cables, with cable 14 renamed "Sub Feed" and cable 2's names emptied. Name
  // checks are made from the cursor's cable, whose own name does not count.
  UseFormat(Wire::Analog);
  AddCables(14);
  Name(14, "Sub Feed");
  Name(2, "");
  SetCableCursor(3);
  EXPECT_TRUE(IsChannelNameTaken("Sub Feed"));
  EXPECT_TRUE(IsChannelNameTaken("Channel 13A"));
  EXPECT_FALSE(IsChannelNameTaken("Channel 3A")) << "its own name";
  // An empty name is never reported as taken, even though cable 2 now has empty names.
  EXPECT_FALSE(IsChannelNameTaken("")) << "an empty name is never taken";
  EXPECT_FALSE(IsChannelNameTaken("Channel 15A"));
  SetCableCursor(14);
  EXPECT_FALSE(IsChannelNameTaken("Sub Feed"));
}

TEST_F(CablingTest, CableInputsOfASubwooferSlot) {
  // Slot 1 of the sub is on cable 2 with mode 0x08 and bit 0x8, which is its side B.
  AddSub(9, Sub(90, "Sub", {0, 2, 0, 0}, 0x08, 0x8));
  SetSelectedNode(9);
  H().cableCount = 2;
  Name(2, "Left", "Right");
  H().channelTypeA[1] = kChannelMain;
  H().channelTypeB[1] = kChannelMain;
  struct Case {
    Wire wire;
    bool dualFlag;
    bool takenB, usedB;
    const char* nameB;
  } cases[] = {{Wire::Single, false, true, true, "Right"}, {Wire::Analog, true, false, false, ""}};
  for (const Case& c : cases) {
    UseFormat(c.wire);
    H().dualWire = c.dualFlag;
    bool takenA, takenB, usedA, usedB;
    std::string nameA, nameB;
    // Side A is used and named "Left" but not taken, since mode 0x08 holds only side B.
    ASSERT_TRUE(GetSubwooferCableInputs(takenA, takenB, usedA, usedB, nameA, nameB, 2, 1));
    EXPECT_FALSE(takenA);
    EXPECT_TRUE(usedA);
    EXPECT_EQ(nameA, "Left");
    EXPECT_EQ(takenB, c.takenB);
    EXPECT_EQ(usedB, c.usedB);
    EXPECT_EQ(nameB, c.nameB);
  }
}

TEST_F(CablingTest, NodeNamesAndRapidDescriptions) {
  // The selected node is the two-way "Left", so its own name is not reported as taken, while the
  // three-way's "Centre" is.
  AddSpeaker(20, kKindTwoWay, Speaker(200, "Mirel", "Left", 0, 0, 0));
  AddSub(30, Sub(300, "", {0, 0, 0, 0}, 0, 0));
  AddSpeaker(40, kKindThreeWay, Speaker(400, "Hapsu", "Centre", 0, 0, 0));
  SetSelectedNode(20);
  EXPECT_TRUE(IsNodeNameTaken("Centre"));
  EXPECT_FALSE(IsNodeNameTaken("Left")) << "its own name";
  // A name that is free is written straight into the selected node's record, as the next line's
  // check shows.
  EXPECT_FALSE(IsNodeNameTaken("Front Left"));
  EXPECT_EQ(GetFieldText(LoudspeakerRecordAt(20)->name), "Front Left");
  EXPECT_FALSE(IsNodeNameTaken(""));
  EXPECT_EQ(GetFieldText(LoudspeakerRecordAt(20)->name), "Front Left") << "an empty entry keeps the name";

  std::string text;
  SetSelectedNode(30);
  // The sub has an empty name, so its description is built from the model and key, "Tovra [300],
  // Tovra". Address 41 holds no record and returns false.
  ASSERT_TRUE(DescribeRapidNode(text));
  EXPECT_EQ(text, "Tovra [300], Tovra");
  SetSelectedNode(40);
  ASSERT_TRUE(DescribeRapidNode(text));
  EXPECT_EQ(text, "Centre, Hapsu");
  SetSelectedNode(41);
  EXPECT_FALSE(DescribeRapidNode(text));
}

TEST_F(CablingTest, OutOfRangeValuesChangeNothing) {
  // Each call gets a value outside its valid range or a state it cannot act on. Every one must
  // return false and leave the header, the first subwoofer record and the network untouched.
  UseFormat(Wire::Single);
  AddCables(2);
  // The sub's slot 0 holds cable 17, past the cable limit, so even a valid slot number fails on
  // it.
  AddSub(9, Sub(90, "Sub", {17, 0, 0, 0}, 0x01, 0x1));
  SetSelectedNode(9);
  std::string text;
  int32_t address = 2, index = 0;
  const std::pair<const char*, std::function<bool()>> calls[] = {
      {"ResetCable(32)", [] { return ResetCable(32); }},
      {"ResetCable(-1)", [] { return ResetCable(-1); }},
      {"delete cable 0", [] { return RenumberCablesAfterDelete(0); }},
      {"delete cable 3 of 2", [] { return RenumberCablesAfterDelete(3); }},
      {"slot 4", [] { return SetSubwooferInput(4, 1); }},
      {"cable 17", [] { return SetSubwooferInput(1, 17); }},
      {"a slot holding cable 17", [] { return SetSubwooferLeftChannel(0, true); }},
      {"slot -1", [] { return SetSubwooferRightChannel(-1, true); }},
      {"in use 17", [] { return IsCableInUse(17); }},
      {"order position 32", [&] { return FormatChannelName(32, text); }},
      {"cable names of index 2", [&] { return FormatCableChannelNames(text, 2); }},
      {"description of index -1", [&] { return CableDescription(text, -1); }},
      {"channel index 32", [&] { return NextConnectionRow(address, 32, text); }},
      {"type 3", [] { return SetLeftChannelType(3); }},
      {"cursor past the count",
       [] {
         SetCableCursor(3);
         return AssignCableChannel("X", "Y") || SetLeftChannelType(1);
       }},
      {"no channel at position 31",
       [&] {
         int32_t position = 31;
         return NextChannelIndex(position, index);
       }},
  };
  // Snapshots are taken once, before all calls, and compared byte by byte after each call. This
  // catches any partial write made before a call returns false.
  const SetupHeader header = H();
  const SubwooferRecord sub = EngineState().subwoofers[0];
  for (const auto& [what, call] : calls) {
    EXPECT_FALSE(call()) << what;
    EXPECT_EQ(std::memcmp(&header, &H(), sizeof header), 0) << what;
    EXPECT_EQ(std::memcmp(&sub, &EngineState().subwoofers[0], sizeof sub), 0) << what;
  }
  EXPECT_TRUE(network->Frames().empty());
}

// --- list texts -----------------------------------------------------------------------------

class CablingTextTest : public CablingTest {
 protected:
  // Two single-wire cables: Left/Right and Centre/LFE. Every side is main except cable 2 B, which
  // is LFE, and Left is bass-managed. The default order is {1, 2, 3, 4}.
  void SetUp() override {
    CablingTest::SetUp();
    UseFormat(Wire::Single);
    H().cableCount = 2;
    Name(1, "Left", "Right");
    Name(2, "Centre", "LFE");
    H().channelTypeA[0] = H().channelTypeB[0] = H().channelTypeA[1] = kChannelMain;
    H().channelTypeB[1] = kChannelLfe;
    H().bassManagedA[0] = 1;
    AssignDefaultChannelNumbers();
  }
};

TEST_F(CablingTextTest, NodeChannelTexts) {
  // Appends one offline two-way record per case and formats its channels by the address computed
  // from the kind word and the list size. A cable of 0 or above the count gives "-" whatever bits
  // are set.
  struct SpeakerCase {
    const char* what;
    Wire wire;
    int32_t cable, mode, bits;
    const char* text;
  } speakers[] = {
      {"mode 1", Wire::Single, 1, 1, 0x1, "Left"},
      {"mode 2", Wire::Single, 1, 2, 0x2, "Right"},
      {"mode 3", Wire::Single, 1, 3, 0x3, "Left, Right"},
      {"no input", Wire::Single, 1, 0, 0, "-"},
      {"analog input", Wire::Analog, 2, 4, 0x2, "Centre"},
      {"dual wire side A", Wire::Dual, 1, 1, 0x1, "Left"},
      {"cable 0 with channel bits", Wire::Single, 0, 3, 0x3, "-"},
      {"cable above the count", Wire::Single, 3, 3, 0x30, "-"},
  };
  for (const SpeakerCase& c : speakers) {
    UseFormat(c.wire);
    // Records accumulate across cases, so the address uses the latest list size to reach the
    // record just added.
    AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(1, "Mirel", "L", c.cable, c.mode, c.bits));
    std::string text;
    FormatNodeChannels(kKindWordTwoWay + static_cast<int32_t>(EngineState().twoWay.size()) - 1, text);
    EXPECT_EQ(text, c.text) << c.what;
  }

  // Subwoofer texts list slots in order, side A before side B. Cables {2, 1, 0, 2} with modes
  // 0x01, 0x0C and 0x80 give Centre, then Left and Right, then slot 3's side B, LFE.
  struct SubCase {
    const char* what;
    Wire wire;
    std::array<int32_t, 4> cables;
    uint32_t modes;
    const char* text;
  } subs[] = {
      {"slot order, A before B", Wire::Single, {2, 1, 0, 2}, 0x01 | 0x0C | 0x80, "Centre, Left, Right, LFE"},
      {"only side A outside single wire", Wire::Dual, {1, 2, 0, 0}, 0x0F, "Left, Centre"},
      {"nothing taken", Wire::Single, {1, 0, 0, 0}, 0, "-None-"},
      {"cable 0 with modes set", Wire::Single, {0, 0, 0, 0}, 0xFF, "-None-"},
      {"cable above the count", Wire::Single, {3, 0, 0, 0}, 0x03, "-None-"},
  };
  for (const SubCase& c : subs) {
    UseFormat(c.wire);
    const int32_t index = AppendSubwooferRecord(Sub(2, "S", c.cables, c.modes, 0xFF));
    std::string text;
    JoinSubwooferChannels(kKindWordSubwoofer + index - 1, text);
    EXPECT_EQ(text, c.text) << c.what;
    FormatNodeChannels(kKindWordSubwoofer + index - 1, text);
    EXPECT_EQ(text, c.text) << c.what << " (as a node's channels)";
  }
  std::string text;
  // An address with no record formats as "-", while a subwoofer without channels formats as
  // "-None-".
  FormatNodeChannels(77, text);
  EXPECT_EQ(text, "-") << "an address without a record";
}

TEST_F(CablingTextTest, ChannelAndCableTexts) {
  std::string text;
  // Positions index the order. Position 0 holds channel 1 (Left, bass-managed, so "[BM]"),
  // position 3 holds channel 4 (LFE, "[LFE]"), and a main channel without the flag has no suffix.
  ASSERT_TRUE(FormatChannelName(0, text));
  EXPECT_EQ(text, "Left [BM]");
  ASSERT_TRUE(FormatChannelName(3, text));
  EXPECT_EQ(text, "LFE [LFE]");
  ASSERT_TRUE(FormatChannelName(1, text));
  EXPECT_EQ(text, "Right");

  // Position 1 now holds 0, so formatting it fails and clears the text.
  SetOrder({4, 0, 1});  // a stored order with a gap
  EXPECT_FALSE(FormatChannelName(1, text));
  EXPECT_EQ(text, "");
  std::vector<int32_t> walked;
  // The walk yields the positions that hold a channel, 0 and 2, and passes over the zero at
  // position 1.
  for (int32_t position = 0, index = 0; NextChannelIndex(position, index);) walked.push_back(index);
  EXPECT_EQ(walked, (std::vector<int32_t>{0, 2}));

  struct Case {
    Wire wire;
    const char* description0;
    const char* description1;
    const char* names1;
  } cases[] = {{Wire::Single, "Left, Right [BM, x]", "Centre, LFE [x, LFE]", "Centre, LFE"},
               {Wire::Analog, "Left [BM]", "Centre [x]", "Centre"}};
  for (const Case& c : cases) {
    UseFormat(c.wire);
    ASSERT_TRUE(CableDescription(text, 0));
    EXPECT_EQ(text, c.description0);
    ASSERT_TRUE(CableDescription(text, 1));
    EXPECT_EQ(text, c.description1);
    EXPECT_FALSE(CableDescription(text, 2));
    ASSERT_TRUE(FormatCableChannelNames(text, 1));
    EXPECT_EQ(text, c.names1);
  }
  // An unused side is shown as "-".
  H().channelTypeA[0] = kChannelUnused;
  H().bassManagedA[0] = 0;
  ASSERT_TRUE(CableDescription(text, 0));
  EXPECT_EQ(text, "Left [-]");
}

TEST_F(CablingTextTest, ConnectionTextsWalkTheCables) {
  // Each row holds the result of one FormatConnectionTexts call: the texts and channel indexes of
  // both sides, with -1 where a side has no channel.
  struct Row {
    bool more;
    std::string textA, textB;
    int32_t channelA, channelB;
    bool operator==(const Row&) const = default;
  };
  // With cable 2 side A unused, its row shows "-" and -1 for that side.
  H().channelTypeA[1] = kChannelUnused;
  struct Case {
    Wire wire;
    std::vector<Row> rows;
  } cases[] = {
      {Wire::Single, {{true, "Left [BM]", "Right [x]", 0, 1}, {true, "-", "LFE [LFE]", -1, 3}, {false, "-", "-", -1, -1}}},
      {Wire::Dual, {{true, "Left [BM]", "-", 0, -1}, {true, "-", "-", -1, -1}, {false, "-", "-", -1, -1}}},
  };
  for (const Case& c : cases) {
    UseFormat(c.wire);
    // Starting the pass puts the cursor before cable 1, and each call advances it by one. After
    // the last cable the call returns false with both sides empty.
    BeginSubwooferPass();
    for (size_t i = 0; i < c.rows.size(); ++i) {
      SCOPED_TRACE("cable " + std::to_string(i + 1));
      Row row{};
      row.more = FormatConnectionTexts(row.textA, row.textB, row.channelA, row.channelB);
      EXPECT_EQ(EngineState().cableCursor, static_cast<int32_t>(i) + 1);
      EXPECT_EQ(row, c.rows[i]) << row.textA << " | " << row.textB << " | " << row.channelA << " | " << row.channelB;
    }
  }
}

TEST_F(CablingTextTest, LoudspeakerListFollowsTheChannelOrder) {
  // Channel 3 (cable 2 A) first; the order's gap is passed by.
  SetOrder({3, 0, 1, 2});
  AddSpeaker(20, kKindTwoWay, Speaker(200, "Mirel", "Front L", 1, 1, 0x1));
  AddSpeaker(22, kKindTwoWay, Speaker(220, "Mirel", "Spare", 0, 0, 0));
  AddSpeaker(23, kKindTwoWay, Speaker(230, "Mirel", "Front R", 1, 2, 0x2));
  AddSpeaker(21, kKindThreeWay, Speaker(210, "Hapsu", "Centre", 2, 1, 0x4));
  AddSpeaker(24, kKindThreeWay, Speaker(240, "Hapsu", "Both", 1, 3, 0x3));
  AddSub(9, Sub(90, "Sub", {1, 0, 0, 0}, 0x1, 0x1));
  // This record is appended without an online address, and the walk below never lists it.
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(250, "Mirel", "Offline", 1, 1, 0x1));

  // The listed marks are reset before the walk, since they are what keeps a speaker from being
  // listed twice.
  ResetListedMarks();
  std::vector<std::string> rows, channels;
  int32_t address = 2, position = 0;
  std::string row, text;
  while (NextLoudspeakerListRow(address, position, row, text)) {
    rows.push_back(row);
    channels.push_back(text);
    // Guards against a walk that never returns false.
    ASSERT_LT(rows.size(), 10u);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Centre, Hapsu, 210", "Front L, Mirel, 200", "Both, Hapsu, 240",
                                            "Front R, Mirel, 230", "Spare, Mirel, 220"}));
  EXPECT_EQ(channels, (std::vector<std::string>{"Centre", "Left", "Left, Right", "Right", "-"}));
  EXPECT_FALSE(NextLoudspeakerListRow(address, position, row, text));

  address = 2;
  ASSERT_TRUE(NextSubwooferListRow(address, row, text));
  EXPECT_EQ(row, "Sub, Tovra, 90");
  EXPECT_EQ(text, "Left");
  // The sub list advances the address past the row's node, 9, to 10.
  EXPECT_EQ(address, 10);
  EXPECT_FALSE(NextSubwooferListRow(address, row, text));
}

TEST_F(CablingTextTest, ConnectionRowsGoSubwoofersTwoWayThreeWay) {
  // Rows for a channel come subwoofers first, then two-way, then three-way, whatever the
  // addresses. The three-way "Wide" at address 3 comes last.
  AddSpeaker(3, kKindThreeWay, Speaker(30, "Hapsu", "Wide", 1, 3, 0x3));
  AddSpeaker(20, kKindTwoWay, Speaker(200, "Mirel", "Front L", 1, 1, 0x1));
  AddSpeaker(21, kKindTwoWay, Speaker(210, "Mirel", "Front R", 1, 2, 0x2));
  AddSub(40, Sub(400, "Sub A", {1, 0, 0, 0}, 0x1, 0x1));
  AddSub(41, Sub(410, "Sub B", {1, 0, 0, 0}, 0x2, 0x2));
  // Sub C has no slot on cable 1 but has bit 0x1, and it is listed under channel 0, so the channel
  // bits decide the rows.
  AddSub(42, Sub(420, "Sub C", {0, 0, 0, 0}, 0, 0x1));  // bits without a slot: the bits decide

  const auto rows = [](int32_t channel) {
    std::vector<std::string> out;
    // Each walk restarts the subwoofer pass and starts at address 2. The loop is capped at ten
    // rows so a walk that never ends still fails.
    ResumeSubwooferPass();
    int32_t address = 2;
    std::string row;
    while (NextConnectionRow(address, channel, row) && out.size() < 10) out.push_back(row);
    EXPECT_FALSE(NextConnectionRow(address, channel, row)) << "stays at the end";
    return out;
  };
  EXPECT_EQ(rows(0), (std::vector<std::string>{"Sub A, Tovra, 400", "Sub C, Tovra, 420", "Front L, Mirel, 200",
                                               "Wide, Hapsu, 30"}));
  EXPECT_EQ(rows(1), (std::vector<std::string>{"Sub B, Tovra, 410", "Front R, Mirel, 210", "Wide, Hapsu, 30"}));
  EXPECT_EQ(rows(2), std::vector<std::string>{});

  // In dual wire, channel index 1 is cable 2, which uses bit 1 (0x2) for subs and speakers alike,
  // so the same bits give the same rows.
  UseFormat(Wire::Dual);  // channel 1 is cable 2: subwoofer bit 1, loudspeaker bit 1
  EXPECT_EQ(rows(1), (std::vector<std::string>{"Sub B, Tovra, 410", "Front R, Mirel, 210", "Wide, Hapsu, 30"}));
}

// --- the setup model's lookups over channels and nodes -------------------------------------

class SetupModelChannelsTest : public CablingTextTest {};

TEST_F(SetupModelChannelsTest, FindChannelByName) {
  // The lookup returns the channel index of a channel in the order whose display name matches,
  // suffix included. "Centre" is channel 3, index 2.
  SetOrder({3, 0, 1, 2});
  EXPECT_EQ(FindChannelByName("Centre"), 2);
  EXPECT_EQ(FindChannelByName("Left [BM]"), 0) << "the display name";
  EXPECT_EQ(FindChannelByName("Right"), 1);
  // A bare "Left" does not match, because the display name carries " [BM]".
  EXPECT_EQ(FindChannelByName("Left"), -1);
  EXPECT_EQ(FindChannelByName("Nowhere"), -1);
  EXPECT_EQ(FindChannelByName("LFE [LFE]"), -1) << "channel 4 is not in the order";
  EXPECT_EQ(FindChannelByName(""), -1);
}

TEST_F(SetupModelChannelsTest, DescribeNodeForReplaceWalksUnconnectedNodesOfAKind) {
  // Walks the nodes of one kind whose channel bits are empty. "Front R", with bits 0x2, is passed
  // over. "New R" is listed even though its cable 1, mode 1 still produces the channel text
  // "Left".
  AddSpeaker(20, kKindTwoWay, Speaker(200, "Mirel", "New L", 0, 0, 0));
  AddSpeaker(21, kKindTwoWay, Speaker(210, "Mirel", "Front R", 1, 2, 0x2));
  AddSpeaker(22, kKindTwoWay, Speaker(220, "Mirel", "New R", 1, 1, 0));
  AddSpeaker(23, kKindThreeWay, Speaker(230, "Hapsu", "New C", 0, 0, 0));
  AddSub(30, Sub(300, "New Sub", {0, 0, 0, 0}, 0, 0));

  const auto walk = [](int32_t kindWord) {
    std::vector<std::string> out;
    std::string text, channels;
    // The walk starts at address 2, and after each row the position is one past the address that
    // was described and selected.
    int32_t position = 2;
    while (DescribeNodeForReplace(text, channels, kindWord, position) && out.size() < 10) {
      out.push_back(text + " | " + channels);
      EXPECT_EQ(GetSelectedNode(), position - 1) << "the node described is selected";
    }
    return out;
  };
  EXPECT_EQ(walk(kKindWordTwoWay), (std::vector<std::string>{"New L, Mirel, 200 | -", "New R, Mirel, 220 | Left"}));
  EXPECT_EQ(walk(kKindWordThreeWay), (std::vector<std::string>{"New C, Hapsu, 230 | -"}));
  EXPECT_EQ(walk(kKindWordSubwoofer), (std::vector<std::string>{"New Sub, Tovra, 300 | -None-"}));
}

TEST_F(SetupModelChannelsTest, DescribeNodeForSetupWalksOfflineRecordsByKind) {
  // Walks only the offline records, subwoofers first, then two-way, then three-way. The online
  // node 20 is skipped.
  AddSpeaker(20, kKindTwoWay, Speaker(200, "Mirel", "Online", 1, 1, 0x1));
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(600, "Mirel", "Away L", 1, 1, 0x1));
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(700, "Hapsu", "Away C", 0, 1, 0x1));
  AppendSubwooferRecord(Sub(500, "Away Sub", {2, 0, 0, 0}, 0x1, 0x4));
  AppendSubwooferRecord(Sub(510, "Away Sub 2", {0, 0, 0, 0}, 0, 0));
  SetSelectedNode(20);
  // Saved so the test can check that the offline subwoofer slot is put back after the walk.
  const int32_t scratch = EngineState().NodeSlot[kOfflineSubwooferSlot];

  std::vector<std::string> rows;
  std::vector<int32_t> kinds;
  int32_t position = 0, kindWord = 0;
  std::string text, channels;
  while (DescribeNodeForSetup(position, kindWord, text, channels) && rows.size() < 10) {
    rows.push_back(text + " | " + channels);
    kinds.push_back(kindWord);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"Away Sub, Tovra, 500 | Centre", "Away Sub 2, Tovra, 510 | -None-",
                                            "Away L, Mirel, 600 | Left", "Away C, Hapsu, 700 | -"}));
  EXPECT_EQ(kinds, (std::vector<int32_t>{kKindWordSubwoofer, kKindWordSubwoofer, kKindWordTwoWay, kKindWordThreeWay}));
  // Further calls keep returning false. The selection returns to node 20 and the offline slot to
  // its saved value.
  EXPECT_FALSE(DescribeNodeForSetup(position, kindWord, text, channels)) << "stays at the end";
  EXPECT_EQ(GetSelectedNode(), 20);
  EXPECT_EQ(EngineState().NodeSlot[kOfflineSubwooferSlot], scratch);
}

}  // namespace
