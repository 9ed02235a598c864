/*
 * Tests the engine's acoustic wizard against simulated nodes. It covers the node walks
 * (subwoofers, then loudspeakers), subwoofer test-tone routing, phase-channel selection, typed
 * levels, crossover options and room placement compensation. The fixture derives from NodeTest,
 * which supplies EngineState, the simulated nodes added by AddSpeaker and AddSub, Take for the
 * frames sent since the last call, and SetOffline. Walk tests register addresses only in the key
 * and slot tables. The other tests add simulated nodes and check the frames, parameters and last
 * payloads those nodes received. Each test sets the selection directly and reads results back from
 * engine state, records and frames.
 */
#include "engine/acoustic_wizard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "engine/byte_order.h"
#include "engine/groups.h"
#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Single-byte payloads of command 0x2B. LastMode and the expected frames are compared against
// these values.
constexpr uint8_t kNormal = 7, kActive = 4, kIdentify = 12, kIdentifyEnd = 13;

// Adds helpers that write the engine's node tables directly, so each case sets up exactly the
// addresses it needs.
class AcousticWizardTest : public NodeTest {
 protected:
  // Writing SelectedNode directly lets a wizard call start from a chosen address without any
  // selection frames being sent.
  static void Select(int32_t address) { EngineState().SelectedNode = address; }
  static int32_t Selected() { return EngineState().SelectedNode; }

  // A node the engine counts as online, with no simulated node behind it:
  // for the walks, which only read the address table.
  static void Know(uint8_t address, int32_t kind) {
    // Gives each address its own key, for example address 7 gets key 1007.
    const int32_t key = 1000 + address;
    EngineState().NodeKey[address] = key;
    // Subwoofers go into the subwoofer record array. Every other kind goes into the loudspeaker
    // array, with the kind shifted into the upper 16 bits of the first argument.
    const int32_t index = kind == kKindSubwoofer ? AppendSubwooferRecord(Sub(key, "Tovra"))
                                                 : AppendLoudspeakerRecord(kind << 16, Speaker(key, "Mirel"));
    // The walks find the node's kind and record index through this slot.
    EngineState().NodeSlot[address] = MakeSlot(kind, index);
  }
  // Zeroes both tables and clears the records, so each looped case starts without the previous
  // case's nodes.
  static void ForgetAll() {
    std::fill(std::begin(EngineState().NodeKey), std::end(EngineState().NodeKey), 0);
    std::fill(std::begin(EngineState().NodeSlot), std::end(EngineState().NodeSlot), 0);
    ClearRecordArrays();
  }
  static void KnowAll(const std::vector<uint8_t>& subs, const std::vector<uint8_t>& speakers) {
    ForgetAll();
    for (uint8_t a : subs) Know(a, kKindSubwoofer);
    // Odd addresses become three-way and even ones two-way, so address 4 is two-way and 7 is
    // three-way, and the walks cross both loudspeaker kinds.
    for (uint8_t a : speakers) Know(a, a % 2 ? kKindThreeWay : kKindTwoWay);
  }
  // Reads the first byte of the last 0x2B payload. at() throws if the node never received one,
  // which fails the test.
  static uint8_t LastMode(SimNode* node) { return node->lastPayload.at(0x2B).at(0); }
};

// --- walks ---------------------------------------------------------------------------------------

TEST_F(AcousticWizardTest, NextWizardNodeWalksSubwoofersThenLoudspeakers) {
  // The walks here only move the selection, so no traffic is wanted.
  SetOffline(true);
  // Each case gives the known subwoofers and loudspeakers, whether the walk starts at the
  // subwoofers, and the expected order of visits.
  const struct {
    std::vector<uint8_t> subs, speakers;
    bool fromSubwoofers;
    std::vector<int32_t> visits;
  } cases[] = {
      {{3, 124}, {4, 7}, true, {3, 124, 4, 7}},  // the last subwoofer at 124 still turns to the loudspeakers
      {{3, 9}, {4, 124}, true, {3, 9, 4, 124}},  // the last loudspeaker at 124 is visited
      {{}, {4, 7}, true, {4, 7}},
      {{3, 9}, {4, 7}, false, {4, 7}},  // the loudspeaker pass alone
      {{3}, {}, true, {3}},
  };
  for (const auto& c : cases) {
    // Prints the expected visits so a failure shows which case broke.
    SCOPED_TRACE(testing::PrintToString(c.visits));
    KnowAll(c.subs, c.speakers);
    if (c.fromSubwoofers) {
      // Starting here puts the subwoofers first, as the first case visits 3 before any
      // loudspeaker.
      SelectFirstOrLastNode(1);
    } else {
      // This start skips the subwoofer pass: in the fourth case the subwoofers 3 and 9 are never
      // visited.
      ResetWizardNode(1);
    }
    std::vector<int32_t> visits;
    while (NextWizardNode() && visits.size() < 10) visits.push_back(Selected());
    EXPECT_EQ(visits, c.visits);
    // A finished walk leaves walkEnded at 1 and clears the subwoofer-pass flag, whichever pass it
    // ended in.
    EXPECT_EQ(EngineState().walkEnded, 1);
    EXPECT_EQ(EngineState().walkSubwooferPass, 0);
  }
}

// Steps back from loudspeaker 4, the first loudspeaker. Whether the walk turns to the subwoofers
// depends on header.digitalAudio.
TEST_F(AcousticWizardTest, PreviousWizardNodeBeforeTheFirstLoudspeaker) {
  SetOffline(true);
  KnowAll({3, 9}, {4, 7});

  EngineState().header.digitalAudio = 0;
  ResetWizardNode(1);
  Select(4);
  EXPECT_FALSE(PreviousWizardNode()) << "analog cabling ends the walk";
  // Even though the walk ends, the subwoofer-pass flag is left at 1 and the selection rests at
  // 125.
  EXPECT_EQ(Selected(), 125);
  EXPECT_EQ(EngineState().walkSubwooferPass, 1);

  EngineState().header.digitalAudio = 1;
  ResetWizardNode(1);
  Select(4);
  // With digital audio the backward walk enters the subwoofers from the highest address, 9, and
  // then goes to 3.
  ASSERT_TRUE(PreviousWizardNode()) << "digital cabling goes on with the subwoofers";
  EXPECT_EQ(Selected(), 9);
  EXPECT_EQ(EngineState().walkSubwooferPass, 1);
  ASSERT_TRUE(PreviousWizardNode());
  EXPECT_EQ(Selected(), 3);
  EXPECT_FALSE(PreviousWizardNode());
  // Stepping back past 3 ends the walk at 125 and, unlike the analog case, clears the subwoofer
  // pass.
  EXPECT_EQ(Selected(), 125);
  EXPECT_EQ(EngineState().walkSubwooferPass, 0);
  EXPECT_EQ(EngineState().walkEnded, 1);
}

// Loudspeakers 4 and 124 are known but never visited by either subwoofer walk. ResetNodeWalkToEnd
// makes the backward walk begin at 9.
TEST_F(AcousticWizardTest, SubwooferWalksSkipLoudspeakers) {
  SetOffline(true);
  KnowAll({3, 9}, {4, 124});
  ResetWizardNode(1);
  std::vector<int32_t> visits;
  while (NextWizardSubwoofer() && visits.size() < 10) visits.push_back(Selected());
  EXPECT_EQ(visits, (std::vector<int32_t>{3, 9}));
  ResetNodeWalkToEnd();
  visits.clear();
  while (PreviousWizardSubwoofer() && visits.size() < 10) visits.push_back(Selected());
  EXPECT_EQ(visits, (std::vector<int32_t>{9, 3}));
}

// Uses real simulated nodes. The first step selects 4 and sends nothing. The second step moves to
// 6 and sends only kNormal to 4, the node being left.
TEST_F(AcousticWizardTest, TheNodeLeftGoesBackToNormal) {
  AddSpeaker(4, kKindTwoWay, Speaker(104, "Mirel"));
  AddSpeaker(6, kKindTwoWay, Speaker(106, "Mirel"));
  ResetWizardNode(1);
  ASSERT_TRUE(NextWizardNode());
  EXPECT_TRUE(Take().empty());
  ASSERT_TRUE(NextWizardNode());
  EXPECT_EQ(Take(), (std::vector<Frame>{{4, 0x2B, {kNormal}}}));
}

// Cases: from 7 with loudspeakers 4 and 7 it wraps to 4; with 7 alone it reselects 7; with no
// loudspeaker it returns false and keeps the selection.
TEST_F(AcousticWizardTest, NextSplCalibrationNodeMakesAtMostOneRound) {
  const struct {
    const char* what;
    std::vector<uint8_t> subs, speakers;
    int32_t selected;
    bool found;
    int32_t after;
  } cases[] = {
      {"wraps to the first loudspeaker", {3}, {4, 7}, 7, true, 4},
      {"the only loudspeaker again", {}, {7}, 7, true, 7},
      {"none online", {3}, {}, 3, false, 3},
      {"none from the start of the walk", {}, {}, 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KnowAll(c.subs, c.speakers);
    Select(c.selected);
    EXPECT_EQ(NextSplCalibrationNode(true), c.found);
    EXPECT_EQ(Selected(), c.after);
  }

  // The online count and a two-way slot at 8 both suggest a loudspeaker, but NodeKey[8] is zero.
  // The search must still report none.
  SCOPED_TRACE("the online counts say two loudspeakers, the key table none");
  KnowAll({3}, {});
  EngineState().onlineTwoWay = 2;
  EngineState().NodeSlot[8] = MakeSlot(kKindTwoWay, 1);  // a slot whose node has gone
  Select(3);
  EXPECT_FALSE(NextSplCalibrationNode(true));
}

// --- subwoofer test tone -----------------------------------------------------------------------

class AcousticWizardToneTest : public AcousticWizardTest {
 protected:
  // kSub gets input cables 1 and 2 and has input 1 side A in group 1. kOtherSub is a second
  // subwoofer that the tests expect to stay unaffected.
  static constexpr uint8_t kSub = 3, kOtherSub = 9;
  void SetUp() override {
    AcousticWizardTest::SetUp();
    SubwooferRecord sub = Sub(300, "Tovra");
    sub.inputCable[0] = 1, sub.inputCable[1] = 2;
    sub.groupMasks[0][0] = 1;  // input 1 side A in group 1
    AddSub(kSub, sub);
    AddSub(kOtherSub, Sub(900, "Tovra"));
    // Drops the frames sent while adding the nodes, so each test's Take sees only its own.
    network->ClearFrames();
  }
  // Command 0x05 of a test tone from the subwoofer at 85 Hz.
  static Frame Tone(uint8_t selector, uint8_t mask) {
    // Tones other than the sine carry seven bytes. The fourth byte is the channel mask.
    if (selector != 0) return {kSub, 0x05, {selector, 0x40, 0, mask, 0x7F, 0xFF, 0xFF}};
    // The sine adds the 85 Hz phase step as three bytes, high byte first.
    const uint32_t step = TestSignalPhaseStep(85);
    return {kSub, 0x05, {0, 0x40, 0, mask, 0x7F, 0xFF, 0xFF, uint8_t(step >> 16), uint8_t(step >> 8), uint8_t(step)}};
  }
  // Command 0x0D sets one routing byte of the subwoofer to a value.
  static Frame Route(uint8_t routing, uint8_t value) { return {kSub, 0x0D, {routing, value}}; }
};

// Entry 0 resets routings 0x11 through 0x41, sets the mode, plays the sine with an empty mask and
// then flashes the node with kIdentify.
TEST_F(AcousticWizardToneTest, EntryZeroRestoresTheRoutingAndPlaysNothing) {
  Select(kSub);
  RouteSubwooferTestSignal(kSub, 0, kSubwooferSine);
  EXPECT_EQ(Take(), (std::vector<Frame>{
                        Route(0x11, 0), Route(0x21, 0), Route(0x31, 0), Route(0x41, 0),  // no active group
                        {kSub, 0x2B, {kNormal}},
                        Tone(0, 0),
                        {kSub, 0x2B, {kIdentify}},
                    }));

  SCOPED_TRACE("in the active group its input is enabled: it keeps playing and does not flash");
  SetActiveGroupIndex(1);
  // Discards the frames sent by SetActiveGroupIndex.
  Take();
  RouteSubwooferTestSignal(kSub, 0, kSubwooferSine);
  // With group 1 active, input 1 side A's routing 0x11 is restored to 1, the mode is kActive and
  // no kIdentify follows.
  EXPECT_EQ(Take(), (std::vector<Frame>{
                        Route(0x11, 1), Route(0x21, 0), Route(0x31, 0), Route(0x41, 0),
                        {kSub, 0x2B, {kActive}},
                        Tone(0, 0),
                    }));
}

// With input 1's enable state at 2, the default routing goes out, then 0x11 is cleared, then low
// pink noise (selector 1) plays with an empty mask and no mode frame follows.
TEST_F(AcousticWizardToneTest, SoloOrMuteStopsANodeThatPlaysNothing) {
  EngineState().InputEnableState[kSub][1] = 2;
  RouteSubwooferTestSignal(kSub, 0, kSubwooferLowPinkNoise);
  EXPECT_EQ(Take(), (std::vector<Frame>{
                        Route(0x11, 1), Route(0x21, 0), Route(0x31, 0), Route(0x41, 0),  // default routing
                        Route(0x11, 0),
                        Tone(1, 0),
                    }));
}

// The channel comes from the address kSub, not the selection. Slot code 4 gives mask 0x08 and
// routing 0x21 set to 2, and the selection stays at kOtherSub.
TEST_F(AcousticWizardToneTest, RoutesTheChannelOfTheAddressNotOfTheSelection) {
  Select(kOtherSub);
  EngineState().SubwooferChannelSlots[2] = 4;  // input 2, side B
  RouteSubwooferTestSignal(kSub, 2, kSubwooferLowPinkNoise);
  EXPECT_EQ(Take(), (std::vector<Frame>{
                        Route(0x11, 1), Route(0x21, 0), Route(0x31, 0), Route(0x41, 0),
                        Route(0x11, 0),
                        Tone(1, 8),
                        {kSub, 0x2B, {kIdentify}},
                        Route(0x21, 2),
                    }));
  EXPECT_EQ(Selected(), kOtherSub);

  SCOPED_TRACE("indexes past the list and codes outside 1..8 play nothing");
  // Code 9 in slot 3 and the indexes 129 and -1 all yield high pink noise (selector 2) with an
  // empty mask as the sixth frame. The ASSERT_GE makes frames[5] safe to read.
  EngineState().SubwooferChannelSlots[3] = 9;
  for (int32_t index : {3, 129, -1}) {
    RouteSubwooferTestSignal(kSub, index, kSubwooferHighPinkNoise);
    const std::vector<Frame> frames = Take();
    ASSERT_GE(frames.size(), 6u);
    EXPECT_EQ(frames[5], Tone(2, 0));
  }

  SCOPED_TRACE("nothing while an editor loads");
  // While an editor is loading, the call sends no frame at all.
  EngineState().AcousticSettingsLoading = 1;
  RouteSubwooferTestSignal(kSub, 2, kSubwooferLowPinkNoise);
  EXPECT_TRUE(Take().empty());
}

// The phase page plays the subwoofer's input 1 channel (cable k, side A or
// B) on the loudspeakers that play it: speaker 4 plays exactly that channel,
// speaker 6 every other one.
TEST_F(AcousticWizardToneTest, SelectPhaseChannelFindsTheLoudspeakersOfTheChannel) {
  AddSpeaker(4, kKindTwoWay, Speaker(400, "Mirel"));
  AddSpeaker(6, kKindTwoWay, Speaker(600, "Mirel"));
  enum Cabling { kSingle, kDual, kAnalog };
  // Every combination of cabling, cable and side is checked against both loudspeakers.
  for (Cabling cabling : {kSingle, kDual, kAnalog}) {
    for (int32_t cable : {1, 2, 7, 16}) {
      for (bool sideB : {false, true}) {
        SCOPED_TRACE(testing::Message() << "cabling " << cabling << " cable " << cable << " side B " << sideB);
        EngineState().header.digitalAudio = cabling != kAnalog;
        EngineState().header.dualWire = cabling == kDual;
        EngineState().subwoofers[0].inputCable[0] = cable;
        // Slot 1 holds code 1 for side A and 2 for side B of input 1's cable.
        EngineState().SubwooferChannelSlots[1] = sideB ? 2 : 1;
        // Single-wire digital uses two bits per cable, dual-wire and analog one. For example,
        // cable 7 side B on single wire gives bit 13, mask 0x2000.
        const int bit = cabling == kSingle ? 2 * (cable - 1) + sideB : cable - 1;
        const uint32_t mask = 1u << bit;
        EngineState().twoWay[0].channelBits = static_cast<int32_t>(mask);
        // Speaker 6 gets every bit except the channel's, so it must not be chosen.
        EngineState().twoWay[1].channelBits = static_cast<int32_t>(~mask);
        Select(kSub);
        SelectPhaseChannel(1);

        const uint8_t dual = cabling == kDual ? 0x08 : 0;
        // The routing expected on speaker 4: analog 0x00 with 1, dual 0x09 with 1, single 0x01
        // with the side code.
        const SimRouting played = cabling == kAnalog ? SimRouting{0x00, 1}
                                  : cabling == kDual ? SimRouting{0x09, 1}
                                                     : SimRouting{0x01, uint8_t(sideB ? 2 : 1)};
        EXPECT_EQ(network->NodeAt(4)->Routing(0), played);
        // The other loudspeaker keeps routing 0x01 (plus 0x08 when dual-wire) with value 0, and is
        // set to kNormal.
        EXPECT_EQ(network->NodeAt(6)->Routing(0), (SimRouting{uint8_t(0x01 | dual), 0}));
        EXPECT_EQ(LastMode(network->NodeAt(4)), kActive);
        EXPECT_EQ(LastMode(network->NodeAt(6)), kNormal);
        EXPECT_EQ(LastMode(network->NodeAt(kSub)), kActive);
        EXPECT_EQ(LastMode(network->NodeAt(kOtherSub)), kNormal);
        // Playing a channel sets the master level to -80.
        EXPECT_EQ(EngineState().masterLevel, -80);
      }
    }
  }

  SCOPED_TRACE("entry 0 silences");
  // Entry 0 turns the master level off and ends the identify on the subwoofer.
  SelectPhaseChannel(0);
  EXPECT_EQ(EngineState().masterLevel, kLevelOff);
  EXPECT_EQ(LastMode(network->NodeAt(kSub)), kIdentifyEnd);
}

// --- level and reference pages --------------------------------------------------------------------

TEST_F(AcousticWizardTest, EveryTypedOneDecimalLevelGivesItsStep) {
  LoudspeakerRecord& speaker = AddSpeaker(4, kKindTwoWay, Speaker(400, "Mirel"));
  Select(4);
  // Each call only stores the level while offline, so 301 levels need no network traffic.
  SetOffline(true);  // stored only: 301 levels need no network
  std::vector<std::string> wrong;
  for (int32_t tenths = 0; tenths <= 300; ++tenths) {
    const std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    char key = kKeyEnter;
    ASSERT_EQ(EnterNodeLevel(text, key), kKeyTaken) << text;
    // The level is stored as a cut. A value stored a hair above -0.3 would truncate to -2 tenths
    // and be recorded as wrong.
    if (static_cast<int32_t>(speaker.level * 10.0f) != -tenths) wrong.push_back(text);
  }
  SetOffline(false);
  // gtest builds the message only on failure, so wrong.front() is never read when the list is
  // empty.
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " texts, the first " << wrong.front();
}

TEST_F(AcousticWizardTest, EnterNodeLevelTakesTypedCuts) {
  LoudspeakerRecord& speaker = AddSpeaker(4, kKindTwoWay, Speaker(400, "Mirel"));
  SubwooferRecord& sub = AddSub(3, Sub(300, "Tovra"));
  Select(4);

  std::string text;
  // The key is passed by reference and may be rewritten. Typing "3,5" builds "3.5", so the comma
  // comes back as a dot.
  for (char typed : std::string("3,5")) {
    char key = typed;
    EXPECT_EQ(EnterNodeLevel(text, key), kKeyPassed);
    text += key;
  }
  EXPECT_EQ(text, "3.5");
  char key = kKeyEnter;
  // Enter stores -3.5 and sends 10^(-3.5/20) as a 24-bit fixed-point value, high byte first, to
  // parameter 0x00 of block 1.
  EXPECT_EQ(EnterNodeLevel(text, key), kKeyTaken);
  EXPECT_EQ(speaker.level, -3.5f);
  EXPECT_EQ(static_cast<int32_t>(speaker.level * 10.0f), -35);
  const uint32_t sent = EncodeFixed24(std::pow(10.0, -3.5 / 20));
  EXPECT_EQ(network->NodeAt(4)->Parameter(1, 0x00), (Bytes{uint8_t(sent >> 16), uint8_t(sent >> 8), uint8_t(sent)}));

  const struct {
    const char* text;
    char key;
    int32_t result;
    int32_t address;
    float level;  // of the node's record afterwards
  } cases[] = {
      {"12.25", kKeyEnter, kKeyTaken, 4, -12.2f},  // tenths, the rest dropped
      {"-0", kKeyEnter, kKeyTaken, 4, 0.0f},
      {"45", kKeyEnter, kKeyTaken, 4, -30.0f},  // the level pages end at -30 dB
      {"nan", kKeyEnter, kKeyRewrite, 4, -30.0f},
      {"inf", kKeyEnter, kKeyRewrite, 4, -30.0f},
      {"1e1", kKeyEnter, kKeyRewrite, 4, -30.0f},
      {"", kKeyEnter, kKeyRewrite, 4, -30.0f},
      {"6", kKeyEscape, kKeyRewrite, 4, -30.0f},
      {"6", 'x', kKeyPassed, 4, -30.0f},
      {"6", kKeyEnter, kKeyTaken, 3, -6.0f},  // the phase page's subwoofer keeps it too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Select(c.address);
    char k = c.key;
    EXPECT_EQ(EnterNodeLevel(c.text, k), c.result);
    // Address 3 is the subwoofer, so its record is checked instead of the loudspeaker's.
    EXPECT_FLOAT_EQ(c.address == 3 ? sub.level : speaker.level, c.level);
  }
}

TEST_F(AcousticWizardTest, SelectLevelNodeSkipsTheReferenceAndCarriesTheSignal) {
  AddSpeaker(4, kKindTwoWay, Speaker(400, "Mirel"));
  AddSpeaker(6, kKindThreeWay, Speaker(600, "Hapsu"));
  LoudspeakerRecord r = Speaker(800, "Mirel");
  std::strcpy(r.name, "Left");
  r.level = -2.5f;
  AddSpeaker(8, kKindTwoWay, r);
  // Address 6 becomes the reference, which SelectLevelNode steps over in both directions.
  EngineState().LowestNodeAddress = 6;
  EngineState().TestSignalNodeAddress = 4;  // the calibrating node plays
  Select(4);

  std::string text;
  AcousticLevelStep step;
  // Stepping forward from 4 skips 6 and lands on 8. It reports "name, model, key", and the step
  // comes from the record's level, -2.5 dB giving -25 tenths.
  ASSERT_TRUE(SelectLevelNode(text, step, 1));
  EXPECT_EQ(Selected(), 8);
  EXPECT_EQ(text, "Left, Mirel, 800");
  EXPECT_EQ(step.tenths(), -25);
  EXPECT_EQ(EngineState().TestSignalNodeAddress, 8);
  // The test signal moves from 4 to 8: node 4 gets an empty mask, node 8 gets mask 3 and
  // kIdentify.
  EXPECT_EQ(network->NodeAt(4)->lastPayload.at(0x05), (Bytes{4, 0x80, 0, 0}));
  EXPECT_EQ(network->NodeAt(8)->lastPayload.at(0x05), (Bytes{4, 0x80, 0, 3}));
  EXPECT_EQ(LastMode(network->NodeAt(8)), kIdentify);

  ASSERT_TRUE(SelectLevelNode(text, step, -1)) << "back past the reference at 6";
  EXPECT_EQ(Selected(), 4);
  // Stepping back from 4 finds no earlier node, returns false and keeps 4 selected.
  EXPECT_FALSE(SelectLevelNode(text, step, -1));
  EXPECT_EQ(Selected(), 4);
  EXPECT_EQ(network->NodeAt(4)->lastPayload.at(0x05), (Bytes{4, 0x80, 0, 0}));
  EXPECT_EQ(LastMode(network->NodeAt(6)), kNormal);
}

// Crossover 85 Hz maps to step 7, 150 Hz to 20, and LFE 120 Hz to 14. Redirect and gain step 1 are
// reported only when bassInputMode is nonzero.
TEST_F(AcousticWizardTest, CrossoverOptionsFollowTheLfeInput) {
  SubwooferRecord& sub = AddSub(3, Sub(300, "Tovra"));
  Select(3);
  const struct {
    int32_t crossoverHz, lfeHz;
    uint8_t bassInput, redirect;
    int8_t gainDb;
    int32_t crossoverStep, lfeStep;
    bool redirectOut;
    int32_t gainStep;
  } cases[] = {
      {85, 120, 7, 1, 10, 7, 14, true, 1},
      {85, 120, 0, 1, 10, 7, 14, false, 0},  // no LFE input: no redirect, no gain
      {150, 120, 8, 0, 10, 20, 14, false, 1},  // the editor's 150 Hz is not held to the page's list
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crossoverHz);
    sub.crossoverHz = c.crossoverHz, sub.lfeBandwidthHz = c.lfeHz, sub.bassInputMode = c.bassInput;
    sub.lfeRedirect = c.redirect, sub.lfeGainDb = c.gainDb;
    int32_t crossover = -1, lfe = -1, gain = -1;
    // The outputs start opposite to or away from the expected values, so a call that left them
    // untouched would fail.
    bool redirect = !c.redirectOut;
    ASSERT_TRUE(GetSubwooferCrossoverOptions(crossover, lfe, redirect, gain));
    EXPECT_EQ(crossover, c.crossoverStep);
    EXPECT_EQ(lfe, c.lfeStep);
    EXPECT_EQ(redirect, c.redirectOut);
    EXPECT_EQ(gain, c.gainStep);
  }
  Select(4);
  int32_t crossover = 0, lfe = 0, gain = 0;
  bool redirect = false;
  // No subwoofer record exists at 4, so the call returns false.
  EXPECT_FALSE(GetSubwooferCrossoverOptions(crossover, lfe, redirect, gain)) << "not a subwoofer";
}

// --- placement ----------------------------------------------------------------------------------

LoudspeakerRecord ShapedSpeaker(int32_t key, const char* model) {
  LoudspeakerRecord r{};
  r.key = key;
  std::strncpy(r.model, model, sizeof r.model - 1);
  for (int i = 0; i < 8; ++i) {
    r.lfShelfFreq[i] = 100, r.lfShelfGain[i] = -2.0f, r.hfShelfFreq[i] = 5000, r.hfShelfGain[i] = -2.0f;
    r.notchFreq[i] = 500, r.notchGain[i] = -3.0f, r.notchQ[i] = 2.0f;
    r.lfShelfRate[i] = r.hfShelfRate[i] = r.notchRate[i] = 48000;
  }
  return r;
}

TEST_F(AcousticWizardTest, SetRoomCompensationsOnTheRecord) {
  LoudspeakerRecord& r = AddSpeaker(4, kKindTwoWay, ShapedSpeaker(400, "Mirel"));
  Select(4);
  bool modified = false, apply = false;
  // With false, the call works on the stored record: it writes the flags 0x10001 and the desktop
  // notch (160 Hz, -4 dB, Q 1.3) into notch 2. The wall setting puts -3 dB at 252 Hz on the first
  // LF shelf.
  SetRoomCompensations(false, kDesktopCompensation | kLocationWall, modified, apply);
  EXPECT_EQ(r.placementFlags, 0x10001);
  EXPECT_EQ(r.notchFreq[1], 160);
  EXPECT_FLOAT_EQ(r.notchGain[1], -4.0f);
  EXPECT_FLOAT_EQ(r.notchQ[1], 1.3f);
  EXPECT_EQ(r.lfShelfFreq[0], 252);
  EXPECT_FLOAT_EQ(r.lfShelfGain[0], -3.0f);
  for (float gain : {r.lfShelfGain[1], r.hfShelfGain[0], r.notchGain[0], r.notchGain[2], r.notchGain[3]}) {
    EXPECT_EQ(gain, 0.0f);
  }
  EXPECT_FLOAT_EQ(r.hfShelfGain[1], -2.0f);
  // Notches 1 to 4 are flattened while notch 5 keeps its shape.
  EXPECT_FLOAT_EQ(r.notchGain[4], -3.0f) << "a two-way node has four notches";
  // The flags go to block 2 parameter 0x81 as three bytes, high byte first. The record path does
  // not set modified or apply.
  EXPECT_EQ(network->NodeAt(4)->Parameter(2, 0x81), (Bytes{0x01, 0x00, 0x01}));
  EXPECT_TRUE(network->NodeAt(4)->Parameter(7, 2).has_value()) << "the desktop notch goes out at once";
  EXPECT_FALSE(modified || apply);

  SCOPED_TRACE("manual EQ keeps every filter but the desktop notch");
  r = ShapedSpeaker(400, "Mirel");
  SetRoomCompensations(false, kLocationManualEq, modified, apply);
  LoudspeakerRecord expected = ShapedSpeaker(400, "Mirel");
  expected.placementFlags = kLocationManualEq;
  expected.notchFreq[1] = 160, expected.notchGain[1] = 0.0f, expected.notchQ[1] = 1.3f;
  // Manual EQ changes only the flags and notch 2, whose frequency and Q are set with a gain of 0.
  // The memcmp checks every other field is unchanged.
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

TEST_F(AcousticWizardTest, SetRoomCompensationsOnTheWorkingCopy) {
  LoudspeakerRecord& r = AddSpeaker(7, kKindThreeWay, ShapedSpeaker(700, "Hapsu"));
  const LoudspeakerRecord stored = r;
  Select(7);
  // With true, the call edits the three-way edit buffer instead of the record.
  EditBuffer& copy = EngineState().editThreeWay;
  const auto shape = [&copy] {
    for (int i = 0; i < 8; ++i) {
      copy.lfShelfFreq[i] = 100, copy.lfShelfGain[i] = -2.0f, copy.hfShelfGain[i] = -2.0f;
      copy.notchFreq[i] = 500, copy.notchGain[i] = -3.0f, copy.notchQ[i] = 2.0f;
    }
    copy.placementFlags = kDesktopCompensation;
  };
  // shape() restores the filters before each call, so the results do not depend on the earlier
  // call.
  shape();
  bool modified = false, apply = false;
  // Corner plus screen gives the flags 0x102 and -6 dB at 252 Hz. Notches 1 to 6 are flattened,
  // while notch 7 and the second HF shelf keep their shape.
  SetRoomCompensations(true, kLocationCorner | kScreenCompensation, modified, apply);
  EXPECT_EQ(copy.placementFlags, 0x102);
  EXPECT_EQ(copy.lfShelfFreq[0], 252);
  EXPECT_FLOAT_EQ(copy.lfShelfGain[0], -6.0f);
  EXPECT_FLOAT_EQ(copy.hfShelfGain[1], -2.0f) << "a screen setting keeps the second HF shelf";
  for (int i : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(copy.notchGain[i], 0.0f) << "notch " << i + 1;
  EXPECT_FLOAT_EQ(copy.notchGain[6], -3.0f);
  // The working-copy path marks the settings modified and asks for Apply, while the stored record
  // keeps its value.
  EXPECT_TRUE(modified && apply);
  EXPECT_EQ(EngineState().AcousticSettingsModified, 1);
  EXPECT_EQ(network->NodeAt(7)->Parameter(2, 0x81), (Bytes{0x00, 0x01, 0x02}));
  EXPECT_TRUE(network->NodeAt(7)->Parameter(7, 6).has_value()) << "the working copy is sent";
  EXPECT_FLOAT_EQ(r.lfShelfGain[0], stored.lfShelfGain[0]) << "the record waits for Apply";

  SCOPED_TRACE("without a screen setting the second HF shelf goes flat too; the desktop notch comes");
  shape();
  SetRoomCompensations(true, kDesktopCompensation, modified, apply);
  EXPECT_EQ(copy.hfShelfGain[1], 0.0f);
  EXPECT_EQ(copy.notchFreq[1], 160);
  EXPECT_FLOAT_EQ(copy.notchGain[1], -4.0f);

  SCOPED_TRACE("while the editor loads: stored, not sent, not marked");
  shape();
  // While loading, the wall shelf is still written to the copy, but nothing is sent and nothing is
  // marked.
  EngineState().AcousticSettingsLoading = 1;
  EngineState().AcousticSettingsModified = 0;
  modified = apply = false;
  // Clears the earlier frames so the later check sees only this call's output.
  Take();
  SetRoomCompensations(true, kLocationWall, modified, apply);
  EXPECT_FLOAT_EQ(copy.lfShelfGain[0], -3.0f);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(modified || apply);
  EXPECT_EQ(EngineState().AcousticSettingsModified, 0);
}

TEST_F(AcousticWizardTest, ClearDesktopCompensationKeepsTheDraggedNotch) {
  AddSpeaker(7, kKindThreeWay, ShapedSpeaker(700, "Hapsu"));
  AddSpeaker(4, kKindTwoWay, ShapedSpeaker(400, "Mirel"));
  AddSub(3, Sub(300, "Tovra"));
  // The user dragged the desktop notch while the box was still checked.
  const auto dragged = [](EditBuffer& copy, int32_t flags) {
    copy.placementFlags = flags;
    copy.notchFreq[1] = 120, copy.notchGain[1] = -6.0f, copy.notchQ[1] = 4.0f;
    return copy;
  };
  const struct {
    int32_t address;
    int32_t flags;
    bool loading, offline;
    bool sends, marked;
  } cases[] = {
      {7, kDesktopCompensation | kLocationManualEq, false, false, true, true},
      {4, kDesktopCompensation | kScreenEmulation | kLocationWall, false, false, true, true},
      {7, kDesktopCompensation, true, false, false, false},  // loading: stored only
      {7, kDesktopCompensation, false, true, false, true},   // demo mode: stored and marked
      {7, kLocationCorner, false, false, false, false},      // the bit was clear: nothing to do
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "node " << c.address << " flags 0x" << std::hex << c.flags);
    Select(c.address);
    EditBuffer& copy = c.address == 7 ? EngineState().editThreeWay : EngineState().editTwoWay;
    EditBuffer expected = dragged(copy, c.flags);
    // Clearing the desktop compensation must remove only that bit.
    expected.placementFlags &= ~kDesktopCompensation;
    EngineState().AcousticSettingsLoading = c.loading ? 1 : 0;
    EngineState().AcousticSettingsModified = 0;
    // Offline is set per case and restored right after the call, so later cases and teardown run
    // online.
    SetOffline(c.offline);
    Take();
    bool modified = false, apply = false;
    ClearDesktopCompensation(modified, apply);
    SetOffline(false);
    EngineState().AcousticSettingsLoading = 0;
    EXPECT_EQ(std::memcmp(&copy, &expected, sizeof copy), 0) << "only the bit goes; notch 1 stays as dragged";
    std::vector<Frame> frames = Take();
    // The expected flags word, three bytes with the high byte first.
    const std::vector<uint8_t> flagsWord{uint8_t(expected.placementFlags >> 16), uint8_t(expected.placementFlags >> 8),
                                         uint8_t(expected.placementFlags)};
    EXPECT_EQ(!frames.empty(), c.sends) << testing::PrintToString(frames);
    for (const Frame& f : frames) EXPECT_EQ(f.address, c.address) << "the flags go to the edited node alone";
    if (c.sends) {
      EXPECT_EQ(network->NodeAt(static_cast<uint8_t>(c.address))->Parameter(2, 0x81), flagsWord);
      // The dragged notch stays in the copy but is not resent.
      EXPECT_FALSE(network->NodeAt(static_cast<uint8_t>(c.address))->Parameter(7, 2).has_value())
          << "notch 1 is not sent";
    }
    // Offline still marks the change, loading does not, and a clear bit leaves everything
    // unmarked.
    EXPECT_EQ(modified && apply, c.marked);
    EXPECT_EQ(EngineState().AcousticSettingsModified, c.marked ? 1 : 0);
  }

  SCOPED_TRACE("a subwoofer has no placement");
  // A selected subwoofer sends nothing and marks nothing.
  Select(3);
  bool modified = false, apply = false;
  ClearDesktopCompensation(modified, apply);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(modified || apply);
}

TEST_F(AcousticWizardTest, DemoModeStoresAndSendsNothing) {
  LoudspeakerRecord& r = AddSpeaker(4, kKindTwoWay, ShapedSpeaker(400, "Mirel"));
  AddSub(3, Sub(300, "Tovra"));
  // Offline, every wizard call below must store its result yet send no frame.
  SetOffline(true);
  Take();
  Select(4);
  char key = kKeyEnter;
  EXPECT_EQ(EnterNodeLevel("2", key), kKeyTaken);
  bool modified = false, apply = false;
  SetRoomCompensations(false, kLocationCorner, modified, apply);
  EngineState().SubwooferChannelSlots[1] = 1;
  Select(3);
  SelectPhaseChannel(1);
  SetTestSignalNode(false, false);
  EndAcousticWizard();
  EXPECT_FLOAT_EQ(r.level, -2.0f);
  EXPECT_FLOAT_EQ(r.lfShelfGain[0], -6.0f);
  // SetTestSignalNode left the test signal on the selected subwoofer at address 3.
  EXPECT_EQ(EngineState().TestSignalNodeAddress, 3);
  EXPECT_TRUE(Take().empty());
}

}  // namespace
