/*
 * Checks the identification tone on a fixture holding one loudspeaker and one subwoofer. Each test
 * selects a node through the engine state, calls the start, stop or count-down entry points, and
 * compares the frames collected by Take() with exact expected frames. The tone is ended by ticks
 * of CountDownIdTone or by StopPlayingIdTone, and its stop frames go to the node that started it.
 */
#include "engine/id_tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "engine/groups.h"
#include "engine/link.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A two-way loudspeaker and a subwoofer (input 1 on cable 1, both sides in
// group 1, its own slot modes 0x0003), group 1 active.
class IdToneTest : public NodeTest {
 protected:
  static constexpr uint8_t kSpeaker = 10, kSub = 20;

  void SetUp() override {
    NodeTest::SetUp();
    AddSpeaker(kSpeaker, kKindTwoWay, Speaker(100, "Mirel"));
    SubwooferRecord sub = Sub(200, "Tovra");
    // These values come back when the tone ends: slot modes 0x0003 reappear as the trailing bytes
    // 0x00, 0x03 of the restoring 0x18 frame in SubwooferFramesWithTheBypassOn.
    sub.inputCable[0] = 1, sub.inputSlotModes = 0x0003;
    sub.groupMasks[0][0] = sub.groupMasks[0][1] = 1;
    AddSub(kSub, sub);
    // With group 1 active, the sub's group 1 masks decide its restored routing: input 1 gets 3 and
    // the other three 0x0D frames get 0.
    SetActiveGroupIndex(1);
  }

  // Broadcast frame 0x1F carrying a 24-bit word, most significant byte first: 0x008A2E becomes
  // {0x00, 0x8A, 0x2E}, and Gain(0) is the silencing frame both stops send first.
  static Frame Gain(uint32_t word) {
    return {kBroadcastAddress, 0x1F, {uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)}};
  }
  // Command 0x05 of a subwoofer sine at 85 Hz (the frequency goes as its phase step).
  static Frame Sine(uint8_t level) {
    // The step fills the last three payload bytes, big-endian. The level is payload byte 3, so
    // Sine(0) is the same frame with only the level cleared, which is what the stop sends.
    const uint32_t step = TestSignalPhaseStep(85);
    return {kSub, 0x05, {0, 0x40, 0, level, 0x7F, 0xFF, 0xFF, uint8_t(step >> 16), uint8_t(step >> 8), uint8_t(step)}};
  }
  // StartIdTone reads this field to choose its target, so a test can point it at any address,
  // including ones with no node behind them.
  void Select(int32_t address) { EngineState().SelectedNode = address; }
};

TEST_F(IdToneTest, LoudspeakerFrames) {
  Select(kSpeaker);
  // Start order is identify, test signal, gain. The stop reverses the idea: gain to zero first,
  // then identify end, then the signal with level 0.
  StartIdTone();
  EXPECT_TRUE(IsIdToneOn());
  EXPECT_EQ(Take(), (std::vector<Frame>{
                        {kSpeaker, 0x2B, {12}},             // identify
                        {kSpeaker, 0x05, {4, 0x80, 0, 3}},  // test signal
                        Gain(0x008A2E),                     // -95 steps: -47.5 dB
                    }));
  // StopIdTone sends the stop frames but leaves the on flag set, as the last check shows; only the
  // count-down or StopPlayingIdTone clears it.
  StopIdTone();
  EXPECT_EQ(Take(), (std::vector<Frame>{
                        Gain(0),
                        {kSpeaker, 0x2B, {13}},  // identify end
                        {kSpeaker, 0x05, {4, 0x80, 0, 0}},
                    }));
  EXPECT_TRUE(IsIdToneOn()) << "the count-down ends it";
}

TEST_F(IdToneTest, SubwooferFramesWithTheBypassOn) {
  // With the bypass on, the tone turns it off after the sine. The stop turns it back on and then
  // restores the sub's slot modes, its four routing frames and command 0x2B with 4.
  EngineState().bypassOn = 1;
  Select(kSub);
  StartIdTone();
  EXPECT_EQ(Take(), (std::vector<Frame>{
                        {kSub, 0x0D, {0x11, 3}},           // input 1, both sides
                        {kSub, 0x18, {0x80, 0, 0}},
                        {kSub, 0x2B, {12}},
                        Gain(0x0147AE),                    // -80 steps: -40 dB
                        Sine(3),
                        {kSub, 0x2D, {0}},                 // bypass off for the tone
                    }));
  StopIdTone();
  EXPECT_EQ(Take(), (std::vector<Frame>{
                        Gain(0),
                        {kSub, 0x2B, {13}},
                        Sine(0),
                        {kSub, 0x2D, {1}},                 // and on again
                        {kSub, 0x18, {0x40, 0x00, 0x03}},  // its own slot modes
                        {kSub, 0x0D, {0x11, 3}},           // its routing in group 1
                        {kSub, 0x0D, {0x21, 0}},
                        {kSub, 0x0D, {0x31, 0}},
                        {kSub, 0x0D, {0x41, 0}},
                        {kSub, 0x2B, {4}},
                    }));
}

TEST_F(IdToneTest, SubwooferWithTheBypassOffLeavesItAlone) {
  Select(kSub);
  StartIdTone();
  StopIdTone();
  // Without the bypass neither start nor stop may touch it, so no frame with command 0x2D may
  // appear.
  for (const Frame& f : Take()) EXPECT_NE(f.command, 0x2D) << f;
}

TEST_F(IdToneTest, StopsOnTheThirdTick) {
  Select(kSpeaker);
  StartIdTone();
  Take();
  // The first two ticks send nothing and keep the tone on. The third sends the three stop frames
  // and clears both the flag and IdToneTicks. A fourth finds nothing to stop.
  CountDownIdTone();
  CountDownIdTone();
  EXPECT_TRUE(IsIdToneOn());
  EXPECT_TRUE(Take().empty());
  CountDownIdTone();
  EXPECT_FALSE(IsIdToneOn());
  EXPECT_EQ(EngineState().IdToneTicks, 0);
  EXPECT_EQ(Take().size(), 3u) << "the stop";
  CountDownIdTone();
  EXPECT_TRUE(Take().empty()) << "nothing plays any more";
}

TEST_F(IdToneTest, StartsOnlyWhereItMay) {
  struct Case {
    const char* what;
    int32_t selected;
    bool offline;
  } cases[] = {
      {"demo mode", kSpeaker, true},
      {"an address without a key", 5, false},
      {"a scratch slot", 0, false},
  };
  for (const Case& c : cases) {
    // Each case must refuse the start without sending anything: offline, address 5 (no node was
    // added there), and address 0. OfflineFlag is cleared afterwards so the last part can start a
    // tone.
    EngineState().OfflineFlag = c.offline;
    Select(c.selected);
    StartIdTone();
    EXPECT_FALSE(IsIdToneOn()) << c.what;
    EXPECT_TRUE(Take().empty()) << c.what;
  }
  EngineState().OfflineFlag = 0;
  Select(kSpeaker);
  StartIdTone();
  Take();
  Select(kSub);
  StartIdTone();
  // Once a tone plays, a second start of either kind sends nothing, even for another node.
  StartSubwooferIdTone();
  EXPECT_TRUE(Take().empty()) << "a second start while the tone plays";
}

TEST_F(IdToneTest, TheStopReachesTheToneNodeAfterTheSelectionMoved) {
  Select(kSub);
  StartIdTone();
  Take();
  // The selection moves before the tone runs out, yet every stop frame must go to the sub that
  // started it, and none to the newly selected speaker.
  Select(kSpeaker);
  for (int tick = 0; tick < 3; ++tick) CountDownIdTone();
  const std::vector<Frame> stop = Take();
  ASSERT_FALSE(stop.empty());
  for (const Frame& f : stop) EXPECT_NE(f.address, kSpeaker) << f;
  EXPECT_NE(std::find(stop.begin(), stop.end(), Frame{kSub, 0x2B, {13}}), stop.end());
  EXPECT_NE(std::find(stop.begin(), stop.end(), Sine(0)), stop.end());
}

TEST_F(IdToneTest, StopPlayingIdToneEndsItAtOnce) {
  // With nothing playing this sends nothing. Mid-tone it sends the stop frames at once and zeroes
  // the tick count, so a new start is accepted without waiting out the count-down.
  StopPlayingIdTone();
  EXPECT_TRUE(Take().empty()) << "nothing plays";
  Select(kSpeaker);
  StartIdTone();
  CountDownIdTone();
  Take();
  StopPlayingIdTone();
  EXPECT_FALSE(IsIdToneOn());
  EXPECT_EQ(EngineState().IdToneTicks, 0);
  EXPECT_EQ(Take(), (std::vector<Frame>{Gain(0), {kSpeaker, 0x2B, {13}}, {kSpeaker, 0x05, {4, 0x80, 0, 0}}}));
  StartIdTone();
  EXPECT_TRUE(IsIdToneOn()) << "a new tone may start";
}

}  // namespace
