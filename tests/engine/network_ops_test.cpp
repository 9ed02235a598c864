/*
 * Tests the engine's network operations against a simulated node network: storing and recalling
 * acoustic settings, reading node status, resetting, bypassing EQ, interface modes and the
 * session's start and end. The fixture reads back the frames the simulated network recorded,
 * either as short text or as 24-bit level words. Each test can then check what the engine sent, in
 * what order and at what virtual time. RecallAllTest preloads a node's parameter store with
 * distance, delay and level words, runs the recall, and inspects the engine's records.
 */
#include "engine/network_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "sim/sim_node.h"
#include "tests/engine/fake_transport.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs the low 24 bits of v into three big-endian bytes and drops anything above bit 23; 2000
// gives {0x00, 0x07, 0xD0}.
Bytes Word(uint32_t v) { return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
// Scales the linear amplitude of db by 8388607, the largest positive 24-bit signed value,
// truncating toward zero. 0 dB gives 0x7FFFFF, and -6 dB gives about 4204262.
uint32_t LevelWord(double db) { return static_cast<uint32_t>(std::pow(10.0, db / 20.0) * 8388607); }

class NetworkOpsTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    // Every test in this fixture starts with the simulated node at address 5 marked not present.
    network->NodeAt(5)->present = false;
  }
  // Commands one node received, with the time each arrived.
  std::vector<std::pair<uint64_t, std::string>> Timeline() const {
    std::vector<std::pair<uint64_t, std::string>> out;
    for (const SimFrame& f : network->Frames()) {
      char text[32];
      // Each frame becomes "AA>CC" in hex: the target address, then the command byte.
      std::snprintf(text, sizeof text, "%02X>%02X", f.address, f.command);
      std::string t = text;
      // Only these three commands get their first two payload bytes appended. A 0x10 frame to node
      // 7 with payload 02 80 ... reads "07>10:02:80", while other commands show only the command
      // byte.
      if (f.command == 0x10 || f.command == 0x15 || f.command == 0x17) {
        for (size_t i = 0; i < 2 && i < f.payload.size(); ++i) {
          std::snprintf(text, sizeof text, ":%02X", f.payload[i]);
          t += text;
        }
      }
      out.emplace_back(f.timeMs, t);
    }
    return out;
  }
  std::vector<std::string> Commands(int address) const {
    std::vector<std::string> out;
    char prefix[8];
    // Matches the three-character "AA>" prefix and strips it, so "07>10:02:80" yields "10:02:80".
    std::snprintf(prefix, sizeof prefix, "%02X>", address);
    for (const auto& [time, text] : Timeline())
      if (text.starts_with(prefix)) out.push_back(text.substr(3));
    return out;
  }
  // The level words the node received, in order.
  std::vector<uint32_t> Levels(int address) const {
    std::vector<uint32_t> out;
    // Keeps 0x10 frames whose payload starts 01 00 and rebuilds the big-endian word from payload
    // bytes 2 to 4, the inverse of Word.
    for (const SimFrame& f : network->Frames())
      if (f.address == address && f.command == 0x10 && f.payload[0] == 0x01 && f.payload[1] == 0x00)
        out.push_back(f.payload[2] << 16 | f.payload[3] << 8 | f.payload[4]);
    return out;
  }
};

TEST_F(NetworkOpsTest, StoreAllAtTheCurrentLevel) {
  LoudspeakerRecord speaker = Speaker(70, "Mirel");
  speaker.level = -3.0f;
  AddSpeaker(7, kKindTwoWay, speaker);
  SubwooferRecord sub = Sub(90, "Tovra");
  sub.level = -6.0f;
  AddSub(9, sub);
  EngineState().currentLevelDb = -20.0f;
  const uint64_t start = clock.NowMs();
  EXPECT_TRUE(StoreAcousticSettings(kBroadcastAddress, true));
  EXPECT_EQ(Commands(7), (std::vector<std::string>{"0D", "10:02:80", "10:02:81", "17:04", "10:01:00", "10:01:00"}));
  EXPECT_EQ(Commands(9), (std::vector<std::string>{"0D", "0D", "0D", "0D", "10:02:80", "17:04", "12", "10:01:00", "10:01:00"}));
  // The first word is the record level plus the current level (-3 + -20 = -23); the second is the
  // record's own level.
  EXPECT_EQ(Levels(7), (std::vector<uint32_t>{LevelWord(-23), LevelWord(-3)}));
  EXPECT_EQ(Levels(9), (std::vector<uint32_t>{LevelWord(-26), LevelWord(-6)}));
  // The store goes to every node at once, and the plain levels 200 ms later.
  uint64_t storeAt = 0, plainAt = 0;
  for (const auto& [time, text] : Timeline()) {
    // Keeps the time of the store broadcast to address FF.
    if (text == "FF>15:17:02") storeAt = time;
  }
  for (const SimFrame& f : network->Frames())
    if (f.address == 7 && f.command == 0x10 && f.payload[0] == 1) plainAt = f.timeMs;
  EXPECT_GE(storeAt, start);
  EXPECT_EQ(plainAt - storeAt, 200u);
  // The node saved the combined -23 dB word, not the plain level sent after the store.
  EXPECT_EQ(network->NodeAt(7)->SavedParameter(1, 0x00), Word(LevelWord(-23))) << "what the node stored";
}

TEST_F(NetworkOpsTest, StoreAnswersFalseForASwitchOffOrASilentNode) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  AddSub(9, Sub(90, "Tovra"));
  EXPECT_TRUE(StoreAcousticSettings(kBroadcastAddress, false));
  EXPECT_TRUE(StoreAcousticSettings(9, false));
  // With node 9's stored switch off, both the broadcast store and the store to node 9 alone fail,
  // and this is counted as switchOff.
  network->NodeAt(9)->SetStoredSwitch(false);
  StoreReport report;
  EXPECT_FALSE(StoreAcousticSettings(kBroadcastAddress, false, &report));
  EXPECT_EQ(report.switchOff, 1);
  EXPECT_EQ(report.notAnswered, 0);
  EXPECT_FALSE(StoreAcousticSettings(9, false));
  EXPECT_TRUE(StoreAcousticSettings(7, false));
  // A persistent Vanish leaves node 7 silent, so its store is counted as notAnswered.
  network->InjectFault(7, SimFault::Vanish, kFaultPersistent);
  EXPECT_FALSE(StoreAcousticSettings(7, false, &report));
  EXPECT_EQ(report.notAnswered, 1);
  // One broadcast reports both kinds of failure at once, each counted once.
  EXPECT_FALSE(StoreAcousticSettings(kBroadcastAddress, false, &report));
  EXPECT_EQ(report.notAnswered, 1) << "the silent node";
  EXPECT_EQ(report.switchOff, 1) << "the subwoofer";
  // With the link offline, the store fails outright.
  SetOffline(true);
  EXPECT_FALSE(StoreAcousticSettings(kBroadcastAddress, false));
}

TEST_F(NetworkOpsTest, AShortStatusReplyIsNoStatus) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  FakeTransport fake;
  SetLinkTransport(&fake);
  ASSERT_TRUE(OpenInterfaceHid());
  // The fake transport answers with two of the four status bytes, so ReadNodeStatus must report
  // failure.
  fake.QueueStream(SimNetwork::FrameReply({0x01, 0x09, 0x01, 0x00}));  // two of four status bytes
  int32_t status[4] = {9, 9, 9, 9};
  int32_t kind = 0;
  EXPECT_FALSE(ReadNodeStatus(7, status, kind));
  // Back on the simulated bus the reply is complete, so the same call succeeds and fills kind and
  // status.
  SetLinkTransport(&*bus);
  EXPECT_TRUE(ReadNodeStatus(7, status, kind));
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(status[0] & 1, 1);
}

class RecallAllTest : public NetworkOpsTest {
 protected:
  // A loudspeaker whose node holds a distance, a delay and a level.
  void Loudspeaker(uint8_t address, int32_t key, uint32_t millimetres, uint32_t samples, double levelDb) {
    AddSpeaker(address, kKindTwoWay, Speaker(key, "Mirel"));
    SimParameterStore& store = network->NodeAt(address)->Parameters();
    store.Write({2, 0x80}, Word(millimetres));
    store.Write({2, 0x00}, Word(samples));
    store.Write({1, 0x00}, Word(LevelWord(levelDb)));
  }
  float DelayOf(int32_t key) const {
    for (const auto& r : EngineState().twoWay)
      if (r.key == key) return r.delayMs;
    // Returns -1 when no two-way record has the key.
    return -1;
  }
};

TEST_F(RecallAllTest, VideoDelayFromDistancesAndDelays) {
  Loudspeaker(7, 70, 2000, 720, 0.0);  // 2 m, 15 ms
  Loudspeaker(8, 80, 5440, 240, -6.0);  // 5.44 m, 5 ms
  float offset = 0;
  int32_t video = -1;
  EXPECT_TRUE(RecallAllAcousticSettings(offset, video));
  // The smaller delay, 5 ms, becomes the video delay and is taken from each record: 15 - 5 = 10
  // and 5 - 5 = 0.
  EXPECT_EQ(video, 5);
  EXPECT_EQ(EngineState().header.systemDelayOffsetMs, 5);
  EXPECT_NEAR(DelayOf(70), 10.0f, 1e-4);
  EXPECT_NEAR(DelayOf(80), 0.0f, 1e-4);
  EXPECT_NEAR(offset, 0.0f, 1e-3) << "the loudest node";
  EXPECT_NEAR(EngineState().twoWay[1].level, -6.0f, 1e-3);
  EXPECT_NEAR(EngineState().twoWay[0].distanceM, 2.0f, 1e-4);
  EXPECT_EQ(EngineState().SetupModifiedFlag, 1);
}

TEST_F(RecallAllTest, VideoDelayStaysWithin0To90) {
  struct Case {
    const char* what;
    uint32_t mmA, samplesA, mmB, samplesB;
    int32_t video;
  } cases[] = {
      {"below 0", 2000, 0, 9000, 0, 0},
      {"above 90", 2000, 200 * 48, 2000, 150 * 48, 90},
  };
  for (const Case& c : cases) {
    // Clears the records so that each case starts from two fresh loudspeakers.
    ClearRecordArrays();
    Loudspeaker(7, 70, c.mmA, c.samplesA, 0.0);
    Loudspeaker(8, 80, c.mmB, c.samplesB, 0.0);
    float offset = 0;
    int32_t video = -1;
    RecallAllAcousticSettings(offset, video);
    EXPECT_EQ(video, c.video) << c.what;
  }
}

TEST_F(RecallAllTest, SubwoofersAloneGiveNoVideoDelay) {
  AddSub(9, Sub(90, "Tovra"));
  // 480 samples is 10 ms, which the subwoofer record must read back as its delay.
  network->NodeAt(9)->Parameters().Write({2, 0x00}, Word(480));
  network->NodeAt(9)->Parameters().Write({1, 0x00}, Word(LevelWord(-2)));
  float offset = 0;
  int32_t video = -1;
  EXPECT_TRUE(RecallAllAcousticSettings(offset, video));
  EXPECT_EQ(video, 0);
  EXPECT_NEAR(EngineState().subwoofers[0].delayMs, 10.0f, 1e-3);
  EXPECT_EQ(EngineState().subwoofers[0].crossoverHz, 85);
}

// The node keeps whole millimetres of its distance, processing delay
// included: every kind standing at 2.00 m reads back as 2.00 m, 78.74 inch,
// and a three-way whose processing delay is no whole millimetre is no exception.
TEST_F(RecallAllTest, EveryKindReadsBackWhereItStandsInMetresAndInches) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Hapsu"));
  AddSub(9, Sub(90, "Tovra"));
  // The three-way's processing delay in millimetres must have a fractional part above 0.05 mm, so
  // the truncation to whole millimetres is exercised.
  const double processingMm = ProcessingDelayDistance(8) * 1000.0;
  ASSERT_GT(processingMm - std::floor(processingMm), 0.05) << "a delay the node's millimetres cut";
  for (uint8_t address : {7, 8, 9}) ReadOrWriteNodeDistance(address, false, RecordDistance(address, 2.0));
  float offset = 0;
  int32_t video = -1;
  ASSERT_TRUE(RecallAllAcousticSettings(offset, video));
  for (uint8_t address : {7, 8, 9}) {
    SetSelectedNode(address);
    // Unit 0 shows metres and unit 1 shows inches: 2.00 m / 0.0254 = 78.74 inch.
    for (const auto& [unit, shown] : {std::pair<uint8_t, const char*>{0, "2.00"}, {1, "78.74"}}) {
      EngineState().header.distanceUnit = unit;
      std::string text;
      ASSERT_TRUE(FormatNodeDistance(text));
      EXPECT_EQ(text, shown) << "node " << int(address);
    }
  }
  // Written again, the recalled distance is the millimetres the node held.
  const auto held = network->NodeAt(8)->Parameter(2, 0x80);
  ReadOrWriteNodeDistance(8, false, EngineState().threeWay[0].distanceM);
  EXPECT_EQ(network->NodeAt(8)->Parameter(2, 0x80), held);
  // The farthest a three-way can stand comes back as a distance it can hold.
  ReadOrWriteNodeDistance(8, false, RecordDistance(8, 100.0));
  std::vector<int32_t> unusable;
  ASSERT_TRUE(RecallAllAcousticSettings(offset, video, &unusable));
  EXPECT_TRUE(unusable.empty());
  EXPECT_EQ(EngineState().threeWay[0].distanceM, 50.0f);
}

TEST_F(RecallAllTest, ASilentNodeKeepsItsRecordAndIsLeftOut) {
  Loudspeaker(7, 70, 2000, 720, 0.0);
  Loudspeaker(8, 80, 5440, 240, -6.0);
  LoudspeakerRecord silent = Speaker(90, "Mirel");
  // The silent node carries a large delay and level. The video delay still being 5 shows that
  // recall left it out.
  silent.delayMs = 300;  // would dominate the video delay
  silent.level = 5;
  AddSpeaker(6, kKindTwoWay, silent);
  network->InjectFault(6, SimFault::Vanish, kFaultPersistent);
  const LoudspeakerRecord before = EngineState().twoWay[2];
  float offset = 0;
  int32_t video = -1;
  EXPECT_FALSE(RecallAllAcousticSettings(offset, video));
  EXPECT_EQ(video, 5);
  // The silent node's record is compared byte for byte, so recall must not touch any of its
  // fields.
  EXPECT_EQ(std::memcmp(&EngineState().twoWay[2], &before, sizeof before), 0);
  EXPECT_TRUE(Levels(6).empty()) << "nothing is sent to it";
}

TEST_F(NetworkOpsTest, ResetOneNodeAndAll) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  SetSelectedNode(7);
  // Clears earlier read waits so that only the reset's reads are counted.
  bus->ClearReadWaits();
  uint64_t start = clock.NowMs();
  ResetNetwork(false);
  EXPECT_EQ(Commands(0xFF), (std::vector<std::string>{"04"}));
  EXPECT_EQ(Commands(7), (std::vector<std::string>{"15:31:01"}));
  EXPECT_EQ(bus->ReadWaits(), (std::vector<uint32_t>{1020})) << "one node's reply is read";
  // Resetting only the selected node takes 400 ms of virtual time and one 1020 ms read wait for
  // its reply.
  EXPECT_EQ(clock.NowMs() - start, 400u);
  network->ClearFrames();
  bus->ClearReadWaits();
  start = clock.NowMs();
  ResetNetwork(true);
  // Resetting all sends both commands to the broadcast address, reads no reply, and takes 710 ms.
  EXPECT_EQ(Commands(0xFF), (std::vector<std::string>{"04", "15:31:01"}));
  EXPECT_TRUE(bus->ReadWaits().empty());
  EXPECT_EQ(clock.NowMs() - start, 710u);
}

TEST_F(NetworkOpsTest, BypassAllEqLeavesTheRecords) {
  LoudspeakerRecord speaker = Speaker(70, "Mirel");
  speaker.level = -4;
  speaker.notchGain[0] = -6;
  AddSpeaker(7, kKindTwoWay, speaker);
  SubwooferRecord sub = Sub(90, "Tovra");
  sub.rollOff = 4;
  sub.notchGain[2] = -3;
  AddSub(9, sub);
  const LoudspeakerRecord speakerBefore = EngineState().twoWay[0];
  const SubwooferRecord subBefore = EngineState().subwoofers[0];
  BypassAllEq(true);
  // While bypassed, node 7 receives the 0 dB word 0x7FFFFF in place of its -4 dB level.
  EXPECT_EQ(Levels(7), (std::vector<uint32_t>{0x7FFFFF}));
  EXPECT_EQ(network->NodeAt(9)->Parameter(8, 0x00), (Bytes{0, 0, 0}));
  BypassAllEq(false);
  EXPECT_EQ(Levels(7).back(), LevelWord(-4));
  // Restoring writes the subwoofer parameter's last byte as -2, which is 0xFE in two's complement.
  EXPECT_EQ(network->NodeAt(9)->Parameter(8, 0x00), (Bytes{0, 0, static_cast<uint8_t>(-2)}));
  // Bypass and restore change only the nodes; the records must stay identical byte for byte.
  EXPECT_EQ(std::memcmp(&EngineState().twoWay[0], &speakerBefore, sizeof speakerBefore), 0);
  EXPECT_EQ(std::memcmp(&EngineState().subwoofers[0], &subBefore, sizeof subBefore), 0);
}

TEST_F(NetworkOpsTest, InterfaceModesAndVideoDelay) {
  SetInterfaceMode2(true);
  SetInterfaceMode2(false);
  SetInterfaceMode1(true);
  std::vector<Bytes> values;
  for (const SimFrame& f : network->Frames())
    if (f.address == 1 && f.command == 0x2D) values.push_back(f.payload);
  // The three calls send 33, 32 and 17 to address 1; the two mode-2 calls differ only in bit 0.
  EXPECT_EQ(values, (std::vector<Bytes>{{33}, {32}, {17}}));
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  EngineState().delayLimitMs = 15;
  int32_t delay = 40;
  // The requested 40 ms is lowered in place to the 15 ms limit, and the setup is marked modified.
  SetVideoDelay(true, delay);
  EXPECT_EQ(delay, 15) << "lowered to fit the delay limit";
  EXPECT_EQ(EngineState().SetupModifiedFlag, 1);
}

TEST_F(NetworkOpsTest, SessionStartAndEnd) {
  static int opened, closed;  // static: the hooks are plain function pointers
  opened = closed = 0;
  // The open hook counts each call and reports success.
  SetKnobSessionHooks([] { return ++opened > 0; }, [] { ++closed; });
  EngineState().muteAll = 1;
  EngineState().unsupportedModelCount = 3;
  // Starting a session clears muteAll and the unsupported-model count, sets startupScan and sends
  // 0x1F last.
  StartEngineSession();
  EXPECT_EQ(EngineState().muteAll, 0);
  EXPECT_EQ(EngineState().startupScan, 1);
  EXPECT_EQ(EngineState().unsupportedModelCount, 0);
  EXPECT_EQ(network->Frames().back().command, 0x1F);
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  // Ending a session broadcasts 0x17, closes the interface, empties the records and calls each
  // hook exactly once.
  EndEngineSession();
  EXPECT_EQ(network->Frames().back().address, 0xFF);
  EXPECT_EQ(network->Frames().back().command, 0x17);
  EXPECT_FALSE(IsInterfaceOpen());
  EXPECT_TRUE(EngineState().twoWay.empty());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  // Clears the hooks so that later tests do not call into these lambdas.
  SetKnobSessionHooks(nullptr, nullptr);
}

}  // namespace
