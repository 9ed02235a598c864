/*
 * Tests the per-model rules: which names are supported or new generation, setup-wide checks over
 * loudspeaker records, the list of unsupported names, fixed and node-reported latency and delay,
 * the extra-gain write and the sleep setting. The NodeTest fixture supplies a simulated network
 * whose frames, faults and clock the tests inspect. AddSpeaker and AddSub add a record with a node
 * behind it. AppendLoudspeakerRecord adds only a record, which these tests treat as an offline
 * loudspeaker.
 */
#include "engine/models.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/network_ops.h"
#include "tests/engine/node_fixture.h"

namespace {

TEST(ModelRules, EveryNameAndItsColumns) {
  struct Row {
    const char* name;
    bool supported, newGeneration;
  } rows[] = {
      {"Tovra", true, false},  {"Tovik", true, false},  {"Tovel", true, false},  {"Mirel", true, false},
      {"Marel", true, false},  {"Mulen", true, false},  {"Hulmof", true, false}, {"Mulek", true, true},
      {"Hulmod", true, true},  {"Maros", true, true},   {"Miros", true, true},   {"Hapsu", true, true},
      {"Hapsur", true, true},  {"Hesta", true, true},   {"Hestar", true, true},  {"Hinku", true, true},
      {"Hinkur", true, true},  {"Holva", true, true},   {"Holvar", true, true},  {"Hulmo", true, true},
      {"Hulmor", true, true},  {"Hyrsa", true, true},   {"Hyrsar", true, true},  {"Pesko", true, true},
      {"Peskon", true, true},  {"Nubi", true, true},    {"Nuda", true, true},    {"Nufe", true, true},
      {"Nugar", true, true},   {"Nuwe", true, true},    {"Nuwer", true, true},   {"Nuka", true, true},
      {"Nuzo", true, true},    {"Nubel", false, false}, {"Nudal", false, false}, {"Nufel", false, false},
  };
  // Each name is also tried with its first letter lower-cased and with a trailing space, and both
  // forms must be rejected.
  for (const Row& r : rows) {
    EXPECT_EQ(IsSupportedModel(r.name), r.supported) << r.name;
    EXPECT_EQ(IsNewGenerationModel(r.name), r.newGeneration) << r.name;
    std::string lower = r.name;
    // Adding 'a' - 'A' lower-cases an ASCII capital, and every name in the table starts with one.
    lower[0] = static_cast<char>(lower[0] + ('a' - 'A'));
    EXPECT_FALSE(IsSupportedModel(lower)) << lower << ": names compare exactly";
    EXPECT_FALSE(IsSupportedModel(std::string(r.name) + " ")) << r.name;
  }
}

class ModelsTest : public NodeTest {};

TEST_F(ModelsTest, SetupWideRules) {
  // Records accumulate until ClearRecordArrays, so each check sees every record added since the
  // last clear.
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(1, "Hapsu"));
  EXPECT_FALSE(SetupHasOldModel());
  EXPECT_TRUE(SetupHasNewGenerationModel());
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(2, "Marel"));
  EXPECT_TRUE(SetupHasOldModel()) << "a Marel alone is enough";
  ClearRecordArrays();
  // Nudal fails IsNewGenerationModel by name, so here the three-way record kind is what makes the
  // setup count.
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(3, "Nudal"));
  EXPECT_TRUE(SetupHasNewGenerationModel()) << "counted as new generation in a setup";
  ClearRecordArrays();
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(4, "Hapsu"));
  EXPECT_FALSE(SetupHasNewGenerationModel()) << "only three-way records count";
}

TEST_F(ModelsTest, UnsupportedModelsAreListedOnceAndAtMostTen) {
  std::string text;
  // An empty list returns false.
  EXPECT_FALSE(ListUnsupportedModels(text));
  AddUnsupportedModel("Zed");
  AddUnsupportedModel("Zed");
  EXPECT_TRUE(ListUnsupportedModels(text));
  EXPECT_EQ(text, "Zed ");
  // Twelve more names after Zed would make thirteen distinct ones. Only the first ten are listed,
  // each followed by one space.
  for (int i = 0; i < 12; ++i) AddUnsupportedModel("Z" + std::to_string(i));
  ListUnsupportedModels(text);
  EXPECT_EQ(text, "Zed Z0 Z1 Z2 Z3 Z4 Z5 Z6 Z7 Z8 ");
}

TEST_F(ModelsTest, LatencyAndDelayByModel) {
  AddSpeaker(6, kKindTwoWay, Speaker(60, "Mirel"));
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hulmof"));
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Mulen"));
  AddSub(9, Sub(90, "Tovra"));
  // Older models have fixed values in seconds. Mirel has a negative latency and no delay, Hulmof
  // has 0.1 ms latency and 1.23 ms delay, Mulen has 0.97 ms delay, and the Tovra subwoofer has no
  // latency.
  EXPECT_FLOAT_EQ(GetModelLatency(6), -0.0003f);
  EXPECT_FLOAT_EQ(GetModelLatency(7), 0.0001f);
  EXPECT_FLOAT_EQ(GetModelDelay(7), 0.00123f);
  EXPECT_FLOAT_EQ(GetModelDelay(8), 0.00097f);
  EXPECT_EQ(GetModelDelay(6), 0.0f);
  EXPECT_EQ(GetModelLatency(9), 0.0f);
  EXPECT_TRUE(network->Frames().empty()) << "fixed values ask nothing";
}

TEST_F(ModelsTest, ExtraGainSteps) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Mulen"));
  struct Case {
    int32_t db;
    uint8_t step;
  } cases[] = {{20, 3}, {-6, 0}, {6, 1}, {12, 2}, {18, 3}, {100, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(SendExtraGain(7, c.db), 0);
    // The expected payloads differ between cases only in their final byte.
    EXPECT_EQ(LastPayload(), (std::vector<uint8_t>{0x01, 0xFF, 0, 0, c.step})) << c.db;
  }
  network->ClearFrames();
  // Mulen is not new generation, so SendExtraGain returns 0 without sending any frame.
  EXPECT_EQ(SendExtraGain(8, 6), 0) << "not new generation: nothing to do";
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(ModelsTest, ASilentNodeDoesNotStopTheOthers) {
  AddSpeaker(6, kKindThreeWay, Speaker(60, "Hapsu"));
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Hesta"));
  // kFaultPersistent keeps node 7 silent for the whole test rather than for one transaction.
  network->InjectFault(7, SimFault::Vanish, kFaultPersistent);
  // The result is -1 because node 7 failed, but the loop carries on to the nodes after it.
  EXPECT_EQ(SetExtraGainAll(12), -1);
  int writes8 = 0;
  // Counts the 0x10 writes addressed to node 8. Exactly one shows that the loop went past the
  // silent node.
  for (const SimFrame& f : network->Frames()) writes8 += f.address == 8 && f.command == 0x10;
  EXPECT_EQ(writes8, 1) << "the node after the silent one still got its gain";
  // Every three-way record stores 12 dB, the silent node's included, so the records follow the
  // request even where the write failed.
  for (const auto& r : EngineState().threeWay) EXPECT_EQ(r.extraGainDb, 12);
}

TEST_F(ModelsTest, ExtraGainSkipsANodeWhoseLastTransactionFailed) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  // The dropped reply makes the ping's transaction fail, and SendExtraGain checks that outcome
  // before sending anything.
  network->InjectFault(7, SimFault::DropReply);
  SendPing(7);
  ReceiveReply();
  // Clearing here leaves only what SendExtraGain sends for the emptiness check below.
  network->ClearFrames();
  EXPECT_EQ(SendExtraGain(7, 6), -1);
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(ModelsTest, SetExtraGainAllResults) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  // The results are as follows. 0 means every three-way node took the gain. -1 means a record has
  // no reachable node. -2 means all writes succeeded but the setup also holds an older model. In
  // offline mode the result is 0, and the records are still updated.
  EXPECT_EQ(SetExtraGainAll(6), 0);
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(71, "Hapsu"));  // offline
  EXPECT_EQ(SetExtraGainAll(6), -1);
  ClearRecordArrays();
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Hapsu"));
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(81, "Mirel"));
  EXPECT_EQ(SetExtraGainAll(6), -2) << "done, older models present";
  SetOffline(true);
  EXPECT_EQ(SetExtraGainAll(18), 0);
  EXPECT_EQ(EngineState().threeWay[0].extraGainDb, 18) << "the records change in demo mode too";
}

TEST_F(ModelsTest, NewGenerationDelayComesFromTheNode) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  struct Case {
    uint32_t micros;
    float delay, latency;
  } cases[] = {{10000, 0.00644f, 0.01f}, {20000, 0.0f, 0.02f}};
  for (const Case& c : cases) {
    network->NodeAt(7)->SetLatencyMicroseconds(c.micros);
    EXPECT_NEAR(GetModelDelay(7), c.delay, 1e-7) << c.micros;
    EXPECT_NEAR(GetModelLatency(7), c.latency, 1e-7) << c.micros;
  }
  // Two dropped replies make both reads below fail, and each then returns 0.
  network->InjectFault(7, SimFault::DropReply, 2);
  EXPECT_EQ(GetModelDelay(7), 0.0f) << "a failed read";
  EXPECT_EQ(GetModelLatency(7), 0.0f);
  // With the node key cleared there is no node to ask, and the delay falls back to a fixed 1.23
  // ms.
  EngineState().NodeKey[7] = 0;
  EXPECT_FLOAT_EQ(GetModelDelay(7), 0.00123f) << "without a node";
}

TEST_F(ModelsTest, SleepSettingRecallsWritesStoresAndBringsBack) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  // The fixture's clock is read before and after the call to measure the wait inside SetUqxSleep.
  const uint64_t start = clock.NowMs();
  EXPECT_EQ(SetUqxSleep(2), 0);
  EXPECT_EQ(EngineState().muteAll, 0) << "mute restored";
  std::vector<std::string> order;
  // Labels the frames: any 0x1F frame as the gain. Among node 7's frames, a 0x15 with byte 1 equal
  // to 3 is the recall and any other 0x15 the store; a 0x10 write to 02 85 is the sleep value; a
  // 0x22 is identify.
  for (const SimFrame& f : network->Frames()) {
    if (f.command == 0x1F) order.push_back("gain");
    if (f.address != 7) continue;
    if (f.command == 0x15) order.push_back(f.payload[1] == 3 ? "recall" : "store");
    if (f.command == 0x10 && f.payload[0] == 0x02 && f.payload[1] == 0x85) order.push_back("sleep");
    if (f.command == 0x22) order.push_back("identify");
  }
  // Only the first five labelled frames must follow this order; any later frames are not checked.
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
            (std::vector<std::string>{"gain", "recall", "sleep", "store", "identify"}));
  // The node saved the sleep value 2 as that parameter's three bytes.
  EXPECT_EQ(network->NodeAt(7)->SavedParameter(2, 0x85), (std::vector<uint8_t>{0, 0, 2}));
  EXPECT_GE(clock.NowMs() - start, 100u) << "100 ms after the recall";
}

TEST_F(ModelsTest, SleepSettingResults) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(71, "Mirel"));
  // -2 means done with an older two-way record present. Adding an offline three-way record then
  // turns the result into -1.
  EXPECT_EQ(SetUqxSleep(1), -2) << "done, an older model present";
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(72, "Hapsu"));  // offline
  EXPECT_EQ(SetUqxSleep(1), -1);
  EngineState().muteAll = 1;
  network->ClearFrames();
  SetUqxSleep(1);
  EXPECT_EQ(EngineState().muteAll, 1) << "mute stays as the user left it";
  SetOffline(true);
  // Offline mode returns 0.
  EXPECT_EQ(SetUqxSleep(1), 0);
}

}  // namespace
