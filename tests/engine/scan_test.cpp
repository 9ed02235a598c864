// Scanning brings each node to its record: the frame sequence each kind gets
// (the nodes expect this order), and what the node then holds.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/discovery.h"
#include "engine/filter_coefficients.h"
#include "engine/link.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "sim/sim_node.h"
#include "tests/engine/fake_transport.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One frame as "command" or "command:b0:b1" with the first payload bytes that tell it apart.
std::string Describe(const SimFrame& f, size_t bytes) {
  // 32 bytes is plenty for a two-digit hex byte with its colon and the terminator.
  char text[32];
  std::snprintf(text, sizeof text, "%02X", f.command);
  std::string out = text;
  for (size_t i = 0; i < bytes && i < f.payload.size(); ++i) {
    std::snprintf(text, sizeof text, ":%02X", f.payload[i]);
    out += text;
  }
  return out;
}

// Every test marks the node at address 5 absent, so only the nodes placed here answer.
class ScanTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    network->NodeAt(5)->present = false;
  }
  // The frames to one address, described.
  std::vector<std::string> FramesTo(int address) const {
    std::vector<std::string> out;
    for (const SimFrame& f : network->Frames()) {
      if (f.address != address) continue;
      // Class writes and the 0x0D, 0x05 and 0x15 frames show their first two payload bytes, which
      // tell the class or slot apart. All other commands show the command alone.
      const size_t bytes = f.command == 0x10 ? 2 : (f.command == 0x0D || f.command == 0x05 || f.command == 0x15) ? 2 : 0;
      out.push_back(Describe(f, bytes));
    }
    return out;
  }
  // Adds one for each frame matching both address and command; a bool adds as 0 or 1.
  int Count(int address, int command) const {
    int n = 0;
    for (const SimFrame& f : network->Frames()) n += f.address == address && f.command == command;
    return n;
  }
  // A record first made by a start-up scan, then the scan that brings the node to it.
  void ScanTwice(uint8_t address, SimNodeKind kind, const char* model, uint32_t key) {
    // The start-up scan builds a default record for the node. EndStartupScan clears the flag and
    // the frames are dropped, so the next scan is the one that writes the record to the node.
    network->PlaceNode(address, SimNodeSpec{kind, model, key});
    EngineState().NodeKey[address] = static_cast<int32_t>(key);
    EngineState().startupScan = 1;
    ScanNetwork();
    EndStartupScan();
    network->ClearFrames();
  }
};

// During the start-up scan every class write has bit 0x80 set in its first byte, so nothing is
// written. The records get a default name of model and key, default filter settings, and the rate
// words the node reports.
TEST_F(ScanTest, StartupScanMakesDefaultRecordsAndOnlyReads) {
  network->PlaceNode(7, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 70});
  network->PlaceNode(9, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 90});
  EngineState().NodeKey[7] = 70;
  EngineState().NodeKey[9] = 90;
  EngineState().startupScan = 1;
  ScanNetwork();
  for (const SimFrame& f : network->Frames()) {
    if (f.command == 0x10) {
      EXPECT_TRUE(f.payload[0] & 0x80) << "parameters are only read";
    }
  }
  ASSERT_EQ(EngineState().threeWay.size(), 1u);
  const LoudspeakerRecord& r = EngineState().threeWay[0];
  EXPECT_EQ(std::string(r.name), "Hapsu [70]");
  // StandingDistance removes the model's processing delay from the stored distance, giving the
  // node's placement of 2 m.
  EXPECT_NEAR(StandingDistance(7, r.distanceM), 2.0, 1e-4) << "it stands 2 m away; the record adds its processing delay";
  EXPECT_EQ(r.hfShelfFreq[0], 4000);
  EXPECT_EQ(r.hfShelfFreq[1], 6000);
  EXPECT_EQ(r.lfShelfFreq[0], 300);
  EXPECT_EQ(r.notchFreq[5], 300);
  EXPECT_EQ(r.notchQ[3], 1.0f);
  EXPECT_EQ(r.hfShelfRate[1], 48000) << "rate words are the node's";
  EXPECT_EQ(r.notchRate[5], 48000);
  EXPECT_EQ(r.notchGain[0], 0.0f) << "settings are defaults, not the node's";
  ASSERT_EQ(EngineState().subwoofers.size(), 1u);
  const SubwooferRecord& s = EngineState().subwoofers[0];
  EXPECT_EQ(s.crossoverHz, 85);
  EXPECT_EQ(s.lfeGainDb, 10);
  EXPECT_EQ(s.lfeBandwidthHz, 120);
  EXPECT_EQ(s.notchFreq[3], 70);
  EXPECT_EQ(EngineState().onlineThreeWay, 1);
  EXPECT_EQ(EngineState().onlineSubwoofers, 1);
}

// The exact frame order a three-way node receives in a normal scan. It differs from the two-way
// one by the extra class 1 parameter 0xFF write, two more notch pairs and a closing 0x3B.
TEST_F(ScanTest, ThreeWayNewGenerationSequence) {
  ScanTwice(7, SimNodeKind::ThreeWay, "Hapsu", 70);
  ScanNetwork();
  const std::vector<std::string> expected = {
      "22", "17", "22", "10:C2:00", "05:06:80", "10:01:00", "10:02:00", "10:02:03", "10:02:80", "10:02:81",
      "10:01:FF", "0D:01:00", "10:06:81", "10:06:82", "10:06:01", "10:06:02", "10:07:01", "10:07:01", "10:07:02",
      "10:07:02", "10:07:03", "10:07:03", "10:07:04", "10:07:04", "10:07:05", "10:07:05", "10:07:06", "10:07:06", "3B"};
  EXPECT_EQ(FramesTo(7), expected);
  EXPECT_EQ(Count(0xFF, 0x04), 124) << "before the scan and after every address";
}

TEST_F(ScanTest, TwoWaySequence) {
  ScanTwice(7, SimNodeKind::TwoWay, "Mirel", 70);
  ScanNetwork();
  const std::vector<std::string> expected = {
      "22", "17", "22", "10:C2:00", "05:06:80", "10:01:00", "10:02:00", "10:02:03", "10:02:80", "10:02:81",
      "0D:01:00", "10:06:81", "10:06:82", "10:06:01", "10:06:02", "10:07:01", "10:07:01", "10:07:02", "10:07:02",
      "10:07:03", "10:07:03", "10:07:04", "10:07:04"};
  EXPECT_EQ(FramesTo(7), expected);
}

// A subwoofer's scan polls the presence of other nodes with command 0x08 partway through its own
// sequence, so the speaker at address 3 gets exactly one poll.
TEST_F(ScanTest, SubwooferSequencePollsPresenceInside) {
  AddSpeaker(3, kKindTwoWay, Speaker(30, "Mirel"));  // another node: pinged by the subwoofer's scan
  ScanTwice(9, SimNodeKind::Subwoofer, "Tovra", 90);
  network->ClearFrames();
  ScanNode(9);
  const std::vector<std::string> expected = {
      "22", "17", "15:31:01", "08", "22", "10:C2:00", "11", "10:03:00", "10:02:00", "10:02:81", "10:02:80",
      "10:01:00", "16", "10:08:00", "10:05:01", "10:05:02", "10:05:03", "10:05:04", "0D:11:00", "0D:21:00",
      "0D:31:00", "0D:41:00", "2B", "18"};
  EXPECT_EQ(FramesTo(9), expected);
  EXPECT_EQ(Count(3, 0x08), 1) << "the presence poll inside a subwoofer's scan";
}

TEST_F(ScanTest, TheNodeHoldsItsRecordAfterTheScan) {
  ScanTwice(7, SimNodeKind::ThreeWay, "Hapsu", 70);
  LoudspeakerRecord& r = EngineState().threeWay[0];
  r.level = -6.0f;
  r.delayMs = 3.5f;
  r.distanceM = 4.25f;
  r.placementFlags = 0x201;
  r.hfShelfFreq[1] = 7000;
  r.hfShelfGain[1] = -2.5f;
  r.notchFreq[4] = 450;
  r.notchGain[4] = -4.0f;
  r.notchQ[4] = 3.0f;
  r.extraGainDb = 12;
  ScanNetwork();
  const SimNode& node = *network->NodeAt(7);
  const auto word = [&](uint8_t cls, uint8_t address) {
    const auto v = node.Parameter(cls, address);
    return v ? static_cast<uint32_t>((*v)[0] << 16 | (*v)[1] << 8 | (*v)[2]) : 0xFFFFFFFFu;
  };
  // The node's words after the scan follow from the record. The level is the ratio times 8388607;
  // 3.5 ms is 3.5 × 48 = 168 samples; 4.25 m is 4250; and the placement flags are passed through
  // as 0x201.
  EXPECT_EQ(word(1, 0x00), static_cast<uint32_t>(std::pow(10.0, -6.0 / 20) * 8388607));
  EXPECT_EQ(word(2, 0x00), 168u);
  EXPECT_EQ(word(2, 0x80), 4250u);
  EXPECT_EQ(word(2, 0x81), 0x201u);
  EXPECT_EQ(word(1, 0xFF), 2u);
  // The filter parameters must equal, byte for byte, the coefficient blocks computed from the
  // record's settings.
  const auto shelf = ShelfCoefficients(Hz(7000), -2.5, 48000);
  EXPECT_EQ(node.Parameter(6, 130), Bytes(shelf->begin(), shelf->end()));
  const auto notch = NotchCoefficients(Hz(450), -4.0, 3.0, 48000, true);
  EXPECT_EQ(node.Parameter(7, 5), Bytes(notch->begin(), notch->end()));
}

// Writes and reads back through the simulated node. Frequency and gain come back within small
// tolerances, and Q within about 1%. The subwoofer filter reads back a 6000 rate word.
TEST_F(ScanTest, RoundTripsThroughTheNode) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  AddSub(9, Sub(90, "Tovra"));
  Hz f;
  int32_t rate = 0;
  float gain = 0, q = 0;
  ASSERT_TRUE(SendShelfFilter(7, 129, Hz(5000), -3.25f, 48000));
  ASSERT_TRUE(ReadFilterSetA(7, 129, f, gain, rate));
  EXPECT_NEAR(f.value(), 5000, 1);
  EXPECT_NEAR(gain, -3.25f, 0.001f);
  EXPECT_EQ(rate, 48000);
  ASSERT_TRUE(SendNotchFilter(7, 3, Hz(1250), -7.5f, 4.0f, 48000));
  ASSERT_TRUE(ReadFilterSetB(7, 3, f, gain, q, rate));
  EXPECT_NEAR(f.value(), 1250, 1);
  EXPECT_NEAR(gain, -7.5f, 0.001f);
  EXPECT_NEAR(q, 4.0f, 0.04f);
  ASSERT_TRUE(SendSubwooferFilter(9, 2, Hz(45), -5.0f, 2.0f));
  ASSERT_TRUE(ReadFilterSetB(9, 2, f, gain, q, rate));
  EXPECT_NEAR(f.value(), 45, 1);
  EXPECT_NEAR(gain, -5.0f, 0.001f);
  EXPECT_NEAR(q, 2.0f, 0.02f);
  EXPECT_EQ(rate, 6000);
  ASSERT_TRUE(SendNodePhase(7, 0)) << "Hapsu has the axis parameter";
  AddSpeaker(6, kKindTwoWay, Speaker(60, "Mirel"));
  SendNodePhase(6, -2);
  EXPECT_EQ(ReadNodeAxis(6), -1);
}

// A dropped reply, and a reply carrying 3 of the 12 data bytes, both return false and leave every
// output as it was. The delay read reports no value, and its plain form falls back to 0. The real
// transport is restored last so later tests use the simulated bus.
TEST_F(ScanTest, AFailedOrShortReadLeavesTheValues) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  Hz f(11);
  int32_t rate = 22;
  float gain = 33, q = 44;
  network->InjectFault(7, SimFault::DropReply);
  EXPECT_FALSE(ReadFilterSetB(7, 1, f, gain, q, rate));
  FakeTransport fake;
  SetLinkTransport(&fake);
  ASSERT_TRUE(OpenInterfaceHid());
  fake.QueueStream(SimNetwork::FrameReply({0x01, 0x09, 0x12, 0x34, 0x56}));  // 3 of 12 data bytes
  EXPECT_FALSE(ReadFilterSetA(7, 1, f, gain, rate));
  EXPECT_EQ(f, Hz(11));
  EXPECT_EQ(rate, 22);
  EXPECT_EQ(gain, 33);
  EXPECT_EQ(q, 44);
  fake.QueueStream(SimNetwork::FrameReply({0x01, 0x09, 0x12}));
  EXPECT_FALSE(TryReadNodeDelay(7, false).has_value());
  EXPECT_EQ(ReadNodeDelay(7, false), 0.0f);
  SetLinkTransport(&*bus);
}

TEST_F(ScanTest, SubwooferDelayReadBackTakesPhaseOver180) {
  SubwooferRecord r = Sub(90, "Tovra");
  r.phaseDeg = 90;
  r.crossoverHz = 100;
  AddSub(9, r);
  // 480 samples at 48 per ms is 10 ms.
  WriteParameter24(9, 2, kParamDelay, 480);  // 10 ms
  // (90 / 180) / 100 s = 5 ms off, where the send used 360.
  EXPECT_FLOAT_EQ(ReadNodeDelay(9, false), 5.0f);
  EngineState().subwoofers[0].phaseDeg = -90;
  EXPECT_FLOAT_EQ(ReadNodeDelay(9, false), 10.0f - (-5.0f + 10.0f));
  EXPECT_FLOAT_EQ(ReadNodeDelay(9, true), 15.0f - 5.0f) << "the limit (720 samples) read the same way";
}

// With redirect on and bass input 8, the status reports the redirect flag as 16, the input mode as
// 8 and a mode code of 7.
TEST_F(ScanTest, SubwooferStatusReportsTheFlagAs16) {
  SubwooferRecord r = Sub(90, "Tovra");
  r.lfeRedirect = 1;
  r.bassInputMode = 8;
  AddSub(9, r);
  SendSubwooferLfeMode(9);
  int32_t status[4] = {};
  ASSERT_TRUE(ReadSubwooferStatus(9, status));
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(status[1], 16);
  EXPECT_EQ(status[2], 8);
  EXPECT_EQ(status[3], 7);
}

}  // namespace
