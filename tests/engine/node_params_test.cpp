/*
 * Checks how engine calls turn settings into node frames on the simulated network: level, delay
 * and axis words, shelf and notch coefficients, node modes, master gain and Mute All, subwoofer
 * LFE codes, channel usage, demo mode, measurement signals, session reset and 24-bit fixed point.
 * Each test places nodes through the NodeTest fixture, which also gives the engine their keys and
 * records. It then calls one engine function and reads back what the network captured. Payloads
 * filters the captured frames by command, and Word reads the big-endian 24-bit values packed
 * inside a payload.
 */
#include "engine/node_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/byte_order.h"
#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/setup_file.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class NodeParamsTest : public NodeTest {
 protected:
  // Payloads of every frame with the command, in order.
  std::vector<Bytes> Payloads(uint8_t command) const {
    // Frames keep the network's capture order, so index 0 is the first write with that command.
    std::vector<Bytes> out;
    for (const SimFrame& f : network->Frames())
      if (f.command == command) out.push_back(f.payload);
    return out;
  }
  // Three bytes from the given offset, most significant first; for example 0x7F 0xFF 0xFF gives
  // 0x7FFFFF, full scale. The caller must leave at + 2 inside the payload.
  static uint32_t Word(const Bytes& b, size_t at) { return b[at] << 16 | b[at + 1] << 8 | b[at + 2]; }
};

// A level payload is a class byte (1), a parameter byte (0) and one word. The word is the gain
// ratio times 8388607 with the fraction dropped: -20 dB is 0.1 × 8388607 = 838860.7, sent as
// 0x0CCCCC = 838860. A gain above 0 dB, such as 3 dB, is held at full scale 0x7FFFFF.
TEST_F(NodeParamsTest, LevelEncoding) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  struct Case {
    float db;
    uint32_t word;
  } cases[] = {{0.0f, 0x7FFFFF}, {-6.02f, 0x400121}, {-20.0f, 0x0CCCCC}, {3.0f, 0x7FFFFF}};
  for (const Case& c : cases) {
    EXPECT_TRUE(SendNodeLevelTrim(7, c.db));
    const Bytes p = LastPayload();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0], 0x01);
    EXPECT_EQ(p[1], 0x00);
    EXPECT_EQ(Word(p, 2), c.word) << c.db << " dB";
  }
  EXPECT_FALSE(SendNodeLevelTrim(7, std::numeric_limits<float>::quiet_NaN()));
  // The four finite cases each added one command 0x10 frame; the NaN call returns false and adds
  // none.
  EXPECT_EQ(Payloads(0x10).size(), 4u) << "NaN sends nothing";
}

// An inverted cancellation subwoofer sends the negated ratio, so 0 dB becomes -1.0, which is
// 0x800001, the same word EncodeFixed24(-1.0) gives.
TEST_F(NodeParamsTest, CancellationSubwooferLevelIsNegated) {
  SubwooferRecord r = Sub(90, "Tovra");
  r.cancelInverted = 1;
  AddSub(9, r);
  SendNodeLevelTrim(9, 0.0f);
  EXPECT_EQ(Word(LastPayload(), 2), 0x800001u);
}

// The word is the total delay at 48 samples per ms, for example 10 ms is 480 (0x1E0). The total is
// the record's delay plus the header's system offset. When a limit has been read, the offset is
// lowered so the total fits: offset 20 with delay 5 and limit 15 becomes 10, giving 15 ms or 720
// samples. The offset never goes below 0, and the delay itself is never cut, so 30 ms with limit
// 15 still sends 1440. A total below 0 sends 0 but leaves the offset as it was.
TEST_F(NodeParamsTest, DelayEncodingAndTheVideoOffset) {
  LoudspeakerRecord& speaker = AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  SetupHeader& h = EngineState().header;
  struct Case {
    const char* what;
    int8_t offset;
    float delayMs;
    float limitMs;
    uint32_t samples;
    int8_t offsetAfter;
  } cases[] = {
      {"10 ms", 0, 10.0f, 0.0f, 0x0001E0, 0},
      {"offset lowered to the limit", 20, 5.0f, 15.0f, 720, 10},
      {"no limit read yet keeps the offset", 20, 5.0f, 0.0f, 1200, 20},
      {"a negative total goes as 0", -30, 5.0f, 0.0f, 0, -30},
      {"offset never below 0", 20, 30.0f, 15.0f, 1440, 0},
  };
  for (const Case& c : cases) {
    h.systemDelayOffsetMs = c.offset;
    speaker.delayMs = c.delayMs;
    EngineState().delayLimitMs = c.limitMs;
    EXPECT_TRUE(SendNodeDelay(7, false)) << c.what;
    const Bytes p = LastPayload();
    EXPECT_EQ(p[0], 0x02);
    EXPECT_EQ(Word(p, 2), c.samples) << c.what;
    EXPECT_EQ(h.systemDelayOffsetMs, c.offsetAfter) << c.what;
  }
  // The true flag sends a zero word whatever the record holds.
  SendNodeDelay(7, true);
  EXPECT_EQ(Word(LastPayload(), 2), 0u) << "zero flag";
  EXPECT_FALSE(SendNodeDelay(20, false)) << "no record";
}

// A subwoofer send is two class 2 writes: the delay, then the phase at parameter 0x81. The delay
// is held at 341 ms, so 400 ms goes as 341 × 48 = 16368 samples.
TEST_F(NodeParamsTest, SubwooferDelayWithPhaseAndItsLimit) {
  SubwooferRecord r = Sub(90, "Tovra");
  r.delayMs = 400;
  SubwooferRecord& sub = AddSub(9, r);
  SendNodeDelay(9, false);
  auto delays = Payloads(0x10);
  ASSERT_EQ(delays.size(), 2u) << "the delay, then the phase";
  EXPECT_EQ(Word(delays[0], 2), 16368u) << "limited to 341 ms";
  EXPECT_EQ(delays[1], (Bytes{0x02, 0x81, 0, 0, 0}));

  network->ClearFrames();
  sub.delayMs = 0;
  sub.phaseDeg = -90;
  // With the crossover counted as 85 Hz, -90° adds a quarter period: 0.25 / 85 s ≈ 2.941 ms,
  // rounded to 141 samples. The phase word then carries 1 in its first byte and 90 in its last,
  // where 0° sent three zero bytes.
  sub.crossoverHz = 0;  // never set: counts as 85 Hz, not a division by zero
  SendNodeDelay(9, false);
  delays = Payloads(0x10);
  const double expectedMs = 0.25 / 85 * 1000;
  EXPECT_EQ(Word(delays[0], 2), static_cast<uint32_t>(std::floor(expectedMs * 48 + 0.5)));
  EXPECT_EQ(delays[1], (Bytes{0x02, 0x81, 1, 0, 90}));
}

// The axis word is 24-bit two's complement (-2 gives 0xFFFFFE) at parameter 0x03. The three-way
// model and the subwoofer refuse it and send nothing at all.
TEST_F(NodeParamsTest, AxisEncoding) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  EXPECT_TRUE(SendNodePhase(7, -2));
  EXPECT_EQ(Word(LastPayload(), 2), 0xFFFFFEu);
  EXPECT_EQ(LastPayload()[1], 0x03);
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Mulek"));  // vertical axis option
  AddSub(9, Sub(90, "Tovra"));
  network->ClearFrames();
  EXPECT_FALSE(SendNodePhase(8, 4));
  EXPECT_FALSE(SendNodePhase(9, 4));
  EXPECT_TRUE(network->Frames().empty());
}

// A shelf payload is 14 bytes: class 6, the filter address, then the A, rate, G and B words. At 0
// dB gain, G is 0x3FFFFF.
TEST_F(NodeParamsTest, ShelfCoefficients) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  ASSERT_TRUE(SendShelfFilter(7, 129, Hz(4000), 0.0f, 48000));
  Bytes p = LastPayload();
  ASSERT_EQ(p.size(), 14u);
  EXPECT_EQ(p[0], 0x06);
  EXPECT_EQ(p[1], 129);
  EXPECT_EQ(Word(p, 2), 0xB61964u) << "A";
  EXPECT_EQ(Word(p, 5), 48000u) << "rate word";
  EXPECT_EQ(Word(p, 8), 0x3FFFFFu) << "G";
  EXPECT_EQ(Word(p, 11), 0x6882F4u) << "B";
  // At 16 kHz and a 48 kHz rate, k is held at -0.9999999, so A is 0x800002 instead of the -1.0
  // word 0x800001.
  ASSERT_TRUE(SendShelfFilter(7, 129, Hz(16000), 0.0f, 48000));
  EXPECT_EQ(Word(LastPayload(), 2), 0x800002u) << "k held at -0.9999999";
}

// A notch payload is 20 bytes: class 7, the address, then the K1, rate, G, W, S1 and S2 words. It
// is written twice with identical coefficients, first with G at 0 and then with the real gain.
TEST_F(NodeParamsTest, NotchSendsGainZeroThenTheGain) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  ASSERT_TRUE(SendNotchFilter(7, 1, Hz(1000), -6.0f, 2.0f, 48000));
  const auto writes = Payloads(0x10);
  ASSERT_EQ(writes.size(), 2u);
  for (const Bytes& p : writes) {
    ASSERT_EQ(p.size(), 20u);
    EXPECT_EQ(p[0], 0x07);
    EXPECT_EQ(Word(p, 2), 0x811857u) << "K1";
    EXPECT_EQ(Word(p, 5), 48000u);
    EXPECT_EQ(Word(p, 11), 0x77E293u) << "W";
    EXPECT_EQ(Word(p, 14), 0x10B514u) << "S1";
    EXPECT_EQ(Word(p, 17), 0x2CD9B9u) << "S2";
  }
  EXPECT_EQ(Word(writes[0], 8), 0u);
  EXPECT_EQ(Word(writes[1], 8), 0x201373u) << "G";
}

// A zero or unusable rate word, a NaN gain, a zero or NaN Q, or a Q so small that the W
// coefficient would pass 1 all return false. None of them sends a frame.
TEST_F(NodeParamsTest, FiltersRefuseWhatWouldMakeNoCoefficients) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(SendShelfFilter(7, 1, Hz(300), 0.0f, 0)) << "rate word never read";
  EXPECT_FALSE(SendShelfFilter(7, 1, Hz(300), 0.0f, 999));
  EXPECT_FALSE(SendShelfFilter(7, 1, Hz(300), nan, 48000));
  EXPECT_FALSE(SendNotchFilter(7, 1, Hz(1000), 0.0f, 1.0f, 0));
  EXPECT_FALSE(SendNotchFilter(7, 1, Hz(1000), 0.0f, 0.0f, 48000)) << "Q 0";
  EXPECT_FALSE(SendNotchFilter(7, 1, Hz(1000), 0.0f, nan, 48000));
  EXPECT_FALSE(SendNotchFilter(7, 1, Hz(1000), 0.0f, 0.03f, 48000)) << "a band so wide |w| passes 1";
  EXPECT_TRUE(network->Frames().empty());
}

// The mode is one payload byte chosen from active, silenced, identify and the global Mute All.
// Identify gives 12 or 13 by activity, and silenced gives 3. Active gives 4, or 18 under Mute All.
// Inactive gives 7, or 3 under Mute All.
TEST_F(NodeParamsTest, NodeModes) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  struct Case {
    bool active, silenced, identify, muteAll;
    uint8_t mode;
  } cases[] = {
      {true, false, true, false, 12},  {false, false, true, false, 13}, {false, true, false, false, 3},
      {true, false, false, false, 4},  {true, false, false, true, 18},  {false, false, false, false, 7},
      {false, false, false, true, 3},
  };
  for (const Case& c : cases) {
    EngineState().muteAll = c.muteAll;
    SetNodeMode(7, c.active, c.silenced, c.identify);
    EXPECT_EQ(LastPayload(), Bytes{c.mode}) << int(c.mode);
  }
  // Read waits are cleared first, so any wait seen after the broadcast would have come from it.
  bus->ClearReadWaits();
  SetNodeMode(kBroadcastAddress, false, false, false);
  EXPECT_TRUE(bus->ReadWaits().empty()) << "no reply is read after a broadcast";
  network->ClearFrames();
  SetNodeMode(30, true, false, false);
  EXPECT_TRUE(network->Frames().empty()) << "an address without a node";
}

// The master gain goes to the broadcast address as a bare word with no class or parameter bytes;
// 0.5 becomes 0x3FFFFF. Muting sends a zero word at once, and unmuting sends nothing until the
// next level.
TEST_F(NodeParamsTest, MasterGainAndMuteAll) {
  SendMasterVolumeGain(0.5f);
  EXPECT_EQ(network->Frames().back().address, kBroadcastAddress);
  EXPECT_EQ(Word(LastPayload(), 0), 0x3FFFFFu);
  uint8_t state = 0;
  ToggleMute(state);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(Word(LastPayload(), 0), 0u) << "Mute All sends 0 at once";
  const size_t frames = network->Frames().size();
  ToggleMute(state);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(network->Frames().size(), frames) << "unmuting waits for the next level";
}

// The second payload byte packs the computed bassModeCode in its high nibble and bassInputMode in
// its low one. For example, code 7 with input 8 gives 0x78, and code 8 with input 7 gives 0x87.
TEST_F(NodeParamsTest, SubwooferLfeModeCodes) {
  SubwooferRecord& sub = AddSub(9, Sub(90, "Tovra"));
  struct Case {
    uint8_t dualWire, redirect, bassInput;
    int8_t lfeGain;
    uint8_t code;
    Bytes payload;
  } cases[] = {
      {0, 1, 8, 10, 7, {0x03, 0x78}}, {0, 1, 7, 0, 8, {0x01, 0x87}},
      {0, 0, 7, 10, 0, {0x02, 0x07}}, {1, 1, 7, 10, 5, {0x03, 0x57}},
      {1, 1, 0, 10, 0, {0x01, 0x00}},
  };
  for (const Case& c : cases) {
    EngineState().header.dualWire = c.dualWire;
    sub.lfeRedirect = c.redirect;
    sub.bassInputMode = c.bassInput;
    sub.lfeGainDb = c.lfeGain;
    SendSubwooferLfeMode(9);
    EXPECT_EQ(sub.bassModeCode, c.code);
    EXPECT_EQ(LastPayload(), c.payload);
  }
}

// Without dual wire each cable takes two bits: bit 2i is cable i+1 on side A and bit 2i+1 is side
// B. In 0x80000005, bit 0 is cable 1 A, bit 2 is cable 2 A and bit 31 is cable 16 B, so the 32-bit
// word can never reach cables 17 to 32.
TEST_F(NodeParamsTest, ChannelUsageIgnoresBitsPastTheWord) {
  SubwooferRecord r = Sub(90, "Tovra");
  r.channelBits = static_cast<int32_t>(0x80000005u);  // cable 1 A, cable 2 A, cable 16 B
  AddSub(9, r);
  SetupHeader& h = EngineState().header;
  for (int i = 0; i < 32; ++i) h.channelTypeA[i] = h.channelTypeB[i] = 1;
  UpdateChannelUsage();
  EXPECT_EQ(h.bassManagedA[0], 1);
  EXPECT_EQ(h.bassManagedB[0], 0);
  EXPECT_EQ(h.bassManagedA[1], 1);
  EXPECT_EQ(h.bassManagedB[15], 1);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(h.bassManagedA[i] + h.bassManagedB[i], 0) << "cable " << i + 1;
  // In 0x80000005, bit 2 then marks cable 3 and bit 31 marks cable 32, both on side A.
  h.dualWire = 1;  // one channel per cable: bit i
  UpdateChannelUsage();
  EXPECT_EQ(h.bassManagedA[2], 1);
  EXPECT_EQ(h.bassManagedA[31], 1);
}

// In offline (demo) mode, sends and mode changes put nothing on the network. Reads return fixed
// defaults: 0 delay, 0 sensitivity, an 85 Hz crossover and a 120 Hz LFE frequency.
TEST_F(NodeParamsTest, DemoModeSendsNothingAndReadsGiveTheirDefaults) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  AddSub(9, Sub(90, "Tovra"));
  SetOffline(true);
  SendNodeLevelTrim(7, 0);
  SendNodeDelay(7, false);
  SetNodeMode(7, true, false, false);
  SendMasterVolumeGain(1.0f);
  SendShelfFilter(7, 1, Hz(300), 0, 48000);
  SendSubwooferLfeMode(9);
  EXPECT_EQ(ReadNodeDelay(7, false), 0.0f);
  EXPECT_EQ(ReadSensitivity(7), 0.0f);
  EXPECT_EQ(ReadSubwooferCrossover(9), 85);
  EXPECT_EQ(ReadSubwooferLfeFrequency(9), 120);
  EXPECT_TRUE(network->Frames().empty());
}

// The node at address 5 is marked absent before the speaker and a 60 Hz subwoofer are added.
TEST_F(NodeParamsTest, MeasurementSignalsAndTheirReset) {
  network->NodeAt(5)->present = false;
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  SubwooferRecord sub = Sub(90, "Tovra");
  sub.crossoverHz = 60;
  AddSub(9, sub);
  SetSelectedNode(7);
  PrepareMeasurementSignal(false);
  // Preparing the speaker's signal first writes to the subwoofer (commands 0x11, 0x16 and one 0x10
  // write to class 3), then sends command 0x05 to the speaker. The true flag sends only the
  // speaker's 0x05, with a last byte of 0 instead of 3.
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{9, 0x11}, {9, 0x16}, {9, 0x10}, {7, 0x05}}));
  EXPECT_EQ(Payloads(0x10).back(), (Bytes{0x03, 0x00, 0, 0, 120}));
  EXPECT_EQ(LastPayload(), (Bytes{5, 0x80, 0, 3}));
  network->ClearFrames();
  PrepareMeasurementSignal(true);
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{7, 0x05}}));
  EXPECT_EQ(LastPayload(), (Bytes{5, 0x80, 0, 0}));
  network->ClearFrames();
  SetSelectedNode(9);
  // Resetting the selected subwoofer's test signal sends a full-scale word and also puts its
  // record's crossover back to 85 Hz from 60.
  ResetTestSignal();
  EXPECT_EQ(LastPayload(), (Bytes{0, 0x40, 0, 0, 0x7F, 0xFF, 0xFF}));
  EXPECT_EQ(EngineState().subwoofers[0].crossoverHz, 85);
  network->ClearFrames();
  ResetSelectedNodeRouting();
  // Routing reset sends four 0x0D frames, one per input slot 0x11 to 0x41, with only the first
  // enabled.
  EXPECT_EQ(Payloads(0x0D), (std::vector<Bytes>{{0x11, 1}, {0x21, 0}, {0x31, 0}, {0x41, 0}}));
}

// ResetSessionState clears the session fields and the slots of real node addresses, but not slot
// 0. It clears OfflineFlag only while a start-up scan is marked. GetOrSetReferenceLevel with true
// stores the level and marks the setup modified; with false it returns that level and reports it
// as calibrated.
TEST_F(NodeParamsTest, SessionReset) {
  auto& s = EngineState();
  s.delayLimitMs = 12;
  s.onlineTwoWay = 3;
  s.lastOnlineTotal = 3;
  s.saveMark = 1;
  s.identifiedNode = 7;
  s.IdToneOn = 1;
  s.IdToneTicks = 2;
  s.dimOffsetSteps = -40;
  s.activeGroup = 2;
  s.header.distanceUnit = 1;
  s.NodeSlot[7] = MakeSlot(kKindTwoWay, 1);
  s.NodeSlot[0] = MakeSlot(kKindTwoWay, 1);
  s.OfflineFlag = 1;
  ResetSessionState();
  EXPECT_EQ(s.OfflineFlag, 1) << "demo mode stays outside the start-up scan";
  EXPECT_EQ(s.delayLimitMs + s.onlineTwoWay + s.lastOnlineTotal + s.saveMark + s.identifiedNode + s.IdToneOn +
                s.IdToneTicks + s.dimOffsetSteps + s.activeGroup + s.header.distanceUnit + s.NodeSlot[7],
            0);
  EXPECT_NE(s.NodeSlot[0], 0) << "the scratch slot is not a node's";
  s.startupScan = 1;
  ResetSessionState();
  EXPECT_EQ(s.OfflineFlag, 0);
  float level = 85.0f;
  uint8_t notCalibrated = 0;
  GetOrSetReferenceLevel(true, level, notCalibrated);
  EXPECT_EQ(s.SetupModifiedFlag, 1);
  level = 0;
  notCalibrated = 1;
  GetOrSetReferenceLevel(false, level, notCalibrated);
  EXPECT_EQ(level, 85.0f);
  EXPECT_EQ(notCalibrated, 0);
}

// Encoding scales by 8388607 and drops the fraction toward zero. -0.5 gives -4194303, which is
// 0xC00001 in 24-bit two's complement, and -1.0 gives 0x800001.
TEST_F(NodeParamsTest, FixedPoint) {
  EXPECT_EQ(EncodeFixed24(1.0), 0x7FFFFFu);
  EXPECT_EQ(EncodeFixed24(-1.0), 0x800001u);
  EXPECT_EQ(EncodeFixed24(-0.5), 0xC00001u);
  EXPECT_DOUBLE_EQ(DecodeFixed24(0x7FFFFF), 1.0);
  // The nodes' read-back rule, kept as it is: (v & 0x7FFFFF) / 8388607 - 1.
  EXPECT_DOUBLE_EQ(DecodeFixed24(0x800001), 1.0 / 8388607 - 1.0);
}

}  // namespace
