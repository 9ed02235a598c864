// Where a node stands against what its record keeps: the one rule the
// import, the wizard pages and the editors share.

#include "engine/node_distance.h"

#include <gtest/gtest.h>

#include "engine/discovery.h"
#include "engine/monitoring.h"
#include "engine/setup_model.h"
#include "tests/engine/node_fixture.h"

namespace {

class NodeDistanceTest : public NodeTest {};

// Three-way "Hapsu" at 3 whose node reports 10 ms latency: 20 - 10 - 3.56 ms
// of processing, 2.215 m; two-way at 4 and a subwoofer at 6 have none.
TEST_F(NodeDistanceTest, TheRecordAddsTheProcessingDelayAndTheUserNeverSeesANegativeDistance) {
  AddSpeaker(3, kKindThreeWay, Speaker(1001, "Hapsu"));
  AddSpeaker(4, kKindTwoWay, Speaker(1002, "Mirel"));
  AddSub(6, Sub(1003, "Tovik"));
  const double processing = 0.00644 * 344.0;
  EXPECT_NEAR(ProcessingDelayDistance(3), processing, 1e-3);
  const struct {
    int32_t address;
    double standing;
    double record;
  } cases[] = {
      {3, 2.6, 2.6 + processing}, {3, 0.0, processing}, {3, 60.0, 50.0}, {3, -1.0, processing},
      {4, 2.6, 2.6},              {4, -1.0, 0.0},       {6, 3.0, 3.0},    {6, 51.0, 50.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "address " << c.address << " at " << c.standing);
    const float record = RecordDistance(c.address, c.standing);
    EXPECT_NEAR(record, c.record, 1e-3);
    const double shown = StandingDistance(c.address, record);
    EXPECT_NEAR(shown, std::clamp(c.standing, 0.0, 50.0 - (c.address == 3 ? processing : 0.0)), 1e-3);
  }
  // A record below the processing delay (an old file, a factory node) shows 0, never "-0.22".
  EXPECT_EQ(StandingDistanceText(3, 2.0f), "0.00");
  EngineState().header.distanceUnit = 1;
  EXPECT_EQ(StandingDistanceText(4, 2.54f), "100.00");
  EXPECT_NEAR(TypedDistanceMetres(100.0), 2.54, 1e-9);
  EXPECT_NEAR(DistanceAsDelay(DelayAsDistance(1.4535)), 1.4535, 1e-9);
}

// A loudspeaker met for the first time stands 2 m away, whatever its model.
TEST_F(NodeDistanceTest, ANewLoudspeakerShowsTwoMetres) {
  network->PlaceNode(3, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 2001});
  network->PlaceNode(4, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 2002});
  EngineState().NodeKey[3] = 2001;
  EngineState().NodeKey[4] = 2002;
  for (uint8_t address : {3, 4}) {
    SCOPED_TRACE(static_cast<int>(address));
    if (address == 3) {
      AddLoudspeakerThreeWay(address);
    } else {
      AddLoudspeakerTwoWay(address);
    }
    SetSelectedNode(address);
    std::string shown;
    ASSERT_TRUE(FormatNodeDistance(shown));
    EXPECT_EQ(shown, "2.00");
  }
}

}  // namespace
