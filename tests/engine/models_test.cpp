#include "engine/models.h"

#include <gtest/gtest.h>

#include <string>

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
  for (const Row& r : rows) {
    EXPECT_EQ(IsSupportedModel(r.name), r.supported) << r.name;
    EXPECT_EQ(IsNewGenerationModel(r.name), r.newGeneration) << r.name;
    std::string lower = r.name;
    lower[0] = static_cast<char>(lower[0] + ('a' - 'A'));
    EXPECT_FALSE(IsSupportedModel(lower)) << lower << ": names compare exactly";
    EXPECT_FALSE(IsSupportedModel(std::string(r.name) + " ")) << r.name;
  }
}

class ModelsTest : public NodeTest {};

TEST_F(ModelsTest, SetupWideRules) {
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(1, "Hapsu"));
  EXPECT_FALSE(SetupHasOldModel());
  EXPECT_TRUE(SetupHasNewGenerationModel());
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(2, "Marel"));
  EXPECT_TRUE(SetupHasOldModel()) << "a Marel alone is enough";
  ClearRecordArrays();
  AppendLoudspeakerRecord(kKindWordThreeWay, Speaker(3, "Nudal"));
  EXPECT_TRUE(SetupHasNewGenerationModel()) << "counted as new generation in a setup";
  ClearRecordArrays();
  AppendLoudspeakerRecord(kKindWordTwoWay, Speaker(4, "Hapsu"));
  EXPECT_FALSE(SetupHasNewGenerationModel()) << "only three-way records count";
}

TEST_F(ModelsTest, UnsupportedModelsAreListedOnceAndAtMostTen) {
  std::string text;
  EXPECT_FALSE(ListUnsupportedModels(text));
  AddUnsupportedModel("Zed");
  AddUnsupportedModel("Zed");
  EXPECT_TRUE(ListUnsupportedModels(text));
  EXPECT_EQ(text, "Zed ");
  for (int i = 0; i < 12; ++i) AddUnsupportedModel("Z" + std::to_string(i));
  ListUnsupportedModels(text);
  EXPECT_EQ(text, "Zed Z0 Z1 Z2 Z3 Z4 Z5 Z6 Z7 Z8 ");
}

TEST_F(ModelsTest, LatencyAndDelayByModel) {
  AddSpeaker(6, kKindTwoWay, Speaker(60, "Mirel"));
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hulmof"));
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Mulen"));
  AddSub(9, Sub(90, "Tovra"));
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
    EXPECT_EQ(LastPayload(), (std::vector<uint8_t>{0x01, 0xFF, 0, 0, c.step})) << c.db;
  }
  network->ClearFrames();
  EXPECT_EQ(SendExtraGain(8, 6), 0) << "not new generation: nothing to do";
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(ModelsTest, ASilentNodeDoesNotStopTheOthers) {
  AddSpeaker(6, kKindThreeWay, Speaker(60, "Hapsu"));
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  AddSpeaker(8, kKindThreeWay, Speaker(80, "Hesta"));
  network->InjectFault(7, SimFault::Vanish, kFaultPersistent);
  EXPECT_EQ(SetExtraGainAll(12), -1);
  int writes8 = 0;
  for (const SimFrame& f : network->Frames()) writes8 += f.address == 8 && f.command == 0x10;
  EXPECT_EQ(writes8, 1) << "the node after the silent one still got its gain";
  for (const auto& r : EngineState().threeWay) EXPECT_EQ(r.extraGainDb, 12);
}

TEST_F(ModelsTest, ExtraGainSkipsANodeWhoseLastTransactionFailed) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
  network->InjectFault(7, SimFault::DropReply);
  SendPing(7);
  ReceiveReply();
  network->ClearFrames();
  EXPECT_EQ(SendExtraGain(7, 6), -1);
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(ModelsTest, SetExtraGainAllResults) {
  AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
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

}  // namespace
