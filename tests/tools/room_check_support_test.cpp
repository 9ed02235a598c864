// What room_check holds the calibration against: the room's own model of a
// node's timing and level, and the golden rows' comparison.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/room_timing.h"
#include "sim/sim_node.h"
#include "sim/sim_room.h"
#include "tools/golden_rows.h"
#include "tools/room_truth.h"

namespace {

struct TimingCase {
  SimNodeKind kind;
  const char* model;
  uint32_t reportedUs;
  double latencyS, processingS;  // the engine's figures for the model
};

// Every kind and model plays as the engine's model of it counts: the
// older three-ways their fixed figures, the new generation from the latency
// it reports, the older two-way early by its measurement signal only.
TEST(RoomTruthTest, NodesPlayAsTheEnginesModelCountsThem) {
  const TimingCase cases[] = {
      {SimNodeKind::ThreeWay, "Mulen", 10000, 0.0001, 0.00097},
      {SimNodeKind::ThreeWay, "Hulmof", 10000, 0.0001, 0.00123},
      {SimNodeKind::ThreeWay, "Hapsu", 10000, 0.010, 0.00644},
      {SimNodeKind::ThreeWay, "Hapsu", 12000, 0.012, 0.00444},
      {SimNodeKind::TwoWay, "Mirel", 0, -0.0003, 0.0},
      {SimNodeKind::TwoWay, "Holva", 0, 0.0, 0.0},
      {SimNodeKind::Subwoofer, "Tovra", 0, 0.0, 0.0},
  };
  for (const TimingCase& c : cases) {
    SimNode node(SimNodeSpec{c.kind, c.model, 1001}, 5);
    node.Parameters().SetLatencyMicroseconds(c.reportedUs);
    const RoomNodeTiming timing = RoomTimingOf(node);
    EXPECT_NEAR(timing.latencySeconds, c.latencyS, 1e-7) << c.model << " " << c.reportedUs;
    EXPECT_NEAR(timing.processingDelaySeconds, c.processingS, 1e-7) << c.model << " " << c.reportedUs;
    EXPECT_NEAR(timing.SignalLagSeconds(), c.latencyS + c.processingS, 1e-7) << c.model;

    // Its sound reaches the listener its delay, its processing delay and its travel late.
    const uint8_t delay[3] = {0, 0, 96};  // samples: 2 ms
    node.Parameters().Write({2, 0x00}, delay);
    SimRoom room;
    room.nodes[1001] = {3.44, 0.0};
    EXPECT_NEAR(TrueArrivalSeconds(room, node), 0.002 + c.processingS + 0.010, 1e-7) << c.model;
  }
}

// A room file's sensitivity is the node's level in its own level band at one
// master level, whatever its kind: the band levels differ by the
// sensitivities alone, and a mode inside the band adds to it.
TEST(RoomTruthTest, SensitivityIsTheLevelInTheNodesOwnBandForEveryKind) {
  SimRoom room;
  struct Node {
    uint32_t key;
    SimNodeKind kind;
    double sensitivityDb;
    uint8_t crossoverHz;  // a subwoofer's, 0: its default
  };
  const Node nodes[] = {{1, SimNodeKind::TwoWay, 0.0, 0},
                        {2, SimNodeKind::ThreeWay, -4.0, 0},
                        {3, SimNodeKind::Subwoofer, 2.0, 120},
                        {4, SimNodeKind::Subwoofer, -7.5, 0}};
  double reference = 0;
  for (const Node& n : nodes) {
    room.nodes[n.key] = {2.0, n.sensitivityDb};
    SimSignalStart start;
    start.key = n.key;
    start.kind = n.kind;
    if (n.crossoverHz) start.filters[{3, 0x00}] = {0, 0, n.crossoverHz};
    const double levelDb = TrueBandLevelDb(TrueRoomPower(room, start, 1), TrueLevelBand(n.kind)) - n.sensitivityDb;
    if (n.key == 1) reference = levelDb;
    EXPECT_NEAR(levelDb, reference, 0.01) << "node " << n.key;
  }
  room.modes[1].push_back({1000.0, 4.0, {6.0, 6.0, 6.0, 6.0}});
  SimSignalStart start;
  start.key = 1;
  const RoomPowerSpectrum withMode = TrueRoomPower(room, start, 1);
  EXPECT_GT(TrueBandLevelDb(withMode, TrueLevelBand(SimNodeKind::TwoWay)), reference + 0.5);
  // The third-octave curve about that level peaks by the mode, less what the band level took.
  const std::vector<double> hz = {125.0, 1000.0};
  const std::vector<double> curve =
      TrueThirdOctaveDb(withMode, hz, TrueBandLevelDb(withMode, TrueLevelBand(SimNodeKind::TwoWay)));
  EXPECT_GT(curve[1] - curve[0], 3.0);
  EXPECT_LT(curve[1] - curve[0], 6.0);
}

// A loudspeaker's reflection, judged from the room file: below its first
// null its lobe stays in the curve as the formula gives it, about the level
// band's mean power; above it, taking the ripple off leaves the curve the
// node has without the reflection. One whose first null lies among the
// modes leaves nothing to take off.
TEST(RoomTruthTest, RippleAboveTheLobeIsTheReflectionsAboutTheLevelBand) {
  const double extraPathM = 0.35, gain = 0.5;
  SimRoom plain, desk, wall;
  desk.reflections[1] = {extraPathM, gain};
  wall.reflections[1] = {1.9, gain};
  SimSignalStart start;
  start.key = 1;
  const auto curve = [&start](const SimRoom& room, const std::vector<double>& hz) {
    const RoomPowerSpectrum power = TrueRoomPower(room, start, 1);
    return TrueThirdOctaveDb(power, hz, TrueBandLevelDb(power, TrueLevelBand(SimNodeKind::TwoWay)));
  };
  const std::vector<double> hz = {100.0, 300.0, 2000.0, 5000.0, 10000.0};
  const std::vector<double> without = curve(plain, hz), with = curve(desk, hz);
  const std::vector<double> ripple = TrueRippleThirdOctaveDb(desk, 1, hz);
  EXPECT_NEAR(TrueLobeTopHz(desk, 1), 344 / (2 * extraPathM), 1e-6);
  const double turn = 2 * 3.141592653589793 * 100.0 * extraPathM / 344;
  const double lobeDb = 10 * std::log10((1 + gain * gain + 2 * gain * std::cos(turn)) / (1 + gain * gain));
  EXPECT_EQ(ripple[0], 0);
  EXPECT_EQ(ripple[1], 0);
  EXPECT_NEAR(with[0] - without[0], lobeDb, 0.3);
  for (size_t i = 2; i < hz.size(); ++i) EXPECT_NEAR(with[i] - ripple[i], without[i], 0.3) << hz[i] << " Hz";
  EXPECT_EQ(TrueLobeTopHz(wall, 1), 0);
  for (double r : TrueRippleThirdOctaveDb(wall, 1, hz)) EXPECT_EQ(r, 0);
}

TEST(GoldenRowsTest, FiguresCompareWithinTheirWordsTolerance) {
  const GoldenTolerances tolerances = {{}, {0.1}, {}, {1.0, 0.1}};
  const std::string golden = "head er\n7 1.00 | 50/-2.0 60/-1.0\n7 fails: a peak\n";
  struct Case {
    const char* rows;
    bool same;
  };
  const Case cases[] = {
      {"head er\n7 1.00 | 50/-2.0 60/-1.0\n7 fails: a peak\n", true},
      {"head er\n7 1.09 | 51/-2.1 59/-0.9\n7 fails: a peak\n", true},  // within every tolerance
      {"head er\n7 1.20 | 50/-2.0 60/-1.0\n7 fails: a peak\n", false},  // a level moved
      {"head er\n7 1.00 | 50/-2.0 62/-1.0\n7 fails: a peak\n", false},  // the last words' tolerance holds on
      {"head er\n8 1.00 | 50/-2.0 60/-1.0\n7 fails: a peak\n", false},  // an exact word
      {"head er\n7 1.00 | 50/-2.0\n7 fails: a peak\n", false},          // a filter less
      {"head er\n7 1.00 | 50/-2.0 60/-1.0/2.0\n7 fails: a peak\n", false},
      {"head er\n7 1.00 | 50/-2.0 60/-1.0\n", false},  // a failure gone
      {"head er\n7 1.00 | 50/-2.0 60/-1.0\n7 fails: a dip\n", false},
      {"head er\n7 x | 50/-2.0 60/-1.0\n7 fails: a peak\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareGoldenRows(golden, c.rows, tolerances).empty(), c.same) << c.rows;
  EXPECT_NE(CompareGoldenRows(golden, "head er\n7 1.20 | 50/-2.0 60/-1.0\n7 fails: a peak\n", tolerances)
                .find("line 2: expected\n  7 1.00"),
            std::string::npos);
}

}  // namespace
