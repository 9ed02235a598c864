// The phase alignment over the simulated room: the subwoofer's sine and the
// chosen loudspeaker's reach the microphone turned by their distances, their
// delays and a known offset of the subwoofer; the dialog must find the step
// where the two cancel and set the subwoofer half a turn from it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <complex>

#include "calibration/capture_api.h"
#include "calibration/room_capture.h"
#include "engine/models.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/byte_order.h"
#include "engine/node_params.h"
#include "engine/parameter_access.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "sim/room_timing.h"
#include "tests/calibration/tornevale_fixture.h"

namespace {

// Degrees into -180..180.
double Wrapped(double degrees) { return std::remainder(degrees, 360.0); }

// The phase the alignment sets: half a turn from the quietest step.
int32_t ResultOf(int32_t quietest) { return quietest == 0 ? -12 : quietest < 0 ? quietest + 12 : quietest - 12; }

class TornevaleRoomTest : public TornevaleTest {
 protected:
  // The room's capture in place of the scripted one, listening from now on.
  void UseRoom(const SimRoom& room) {
    SimulatedRoomInput input = MakeSimulatedRoomInput(*network, room);
    SetCapture(std::move(input.capture));
  }
  // The node's delay parameter, in seconds.
  double DelaySeconds(int32_t address) {
    const auto delay = network->NodeAt(static_cast<uint8_t>(address))->Parameter(2, kParamDelay);
    return delay && delay->size() >= 3 ? Get24(delay->data()) / 48000.0 : 0.0;
  }
  // Where a node's sine stands at the microphone, degrees, before the room's turn
  // (a node plays its model's processing delay late).
  double ArrivalDegrees(const SimRoom& room, int32_t address, double hz) {
    const uint32_t key = static_cast<uint32_t>(EngineState().NodeKey[address]);
    const double late = GetModelDelay(static_cast<uint8_t>(address));
    return -360.0 * hz * (DelaySeconds(address) + room.NodeFor(key).distanceM / kRoomSpeedOfSound + late) +
           room.PhaseFor(key);
  }
};

TEST_F(TornevaleRoomTest, FindsTheStepWhereThePairCancelsAndSetsTheSubwooferInPhase) {
  lfeSubwoofer = false;
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  ChooseFirstEntries();
  const int32_t sub = AddressOf(kAcuSubKey);
  SimRoom room;
  // Distances that put every offset's best phase at least 3 degrees inside a
  // step, so that the room's noise cannot tip the choice to the neighbour.
  room.nodes[kAcuSubKey] = {2.6, 6.0};
  for (const int32_t key : {kAcuLeftKey, kAcuRightKey, kAcuCentreKey}) room.nodes[static_cast<uint32_t>(key)] = {2.24, 6.0};

  for (const double offset : {0.0, 37.0, 90.0, -135.0, 180.0}) {
    SCOPED_TRACE(offset);
    room.phaseDeg[kAcuSubKey] = offset;
    UseRoom(room);
    SetSelectedNode(sub);
    bool modified = false, apply = false;
    SetSubwooferPhase(0, modified, apply);
    const double hz = EffectiveCrossoverHz(*SubwooferRecordAt(sub));
    const double subAtZero = ArrivalDegrees(room, sub, hz);

    RunCalibration();
    TQELTornevale& d = *dialog;
    ASSERT_TRUE(d.Finish->isEnabled()) << "the run did not finish";
    const int32_t speaker = d.LoudspeakerAddress;
    ASSERT_NE(speaker, 0);
    const double speakerAt = ArrivalDegrees(room, speaker, hz);

    // The quietest step by the sum of the two sines (their sizes do not move it).
    int32_t expected = -12;
    double least = HUGE_VAL;
    for (int32_t step = -12; step <= 12; ++step) {
      const double sum = std::abs(std::polar(1.0, (subAtZero + 15.0 * step) * M_PI / 180) +
                                  std::polar(1.0, speakerAt * M_PI / 180));
      if (sum < least) least = sum, expected = step;
    }
    // Steps -12 and 12 are one phase and give one result.
    EXPECT_EQ(ResultOf(d.MinSweepStep), ResultOf(expected)) << "found step " << d.MinSweepStep;
    const int32_t result = ResultOf(expected);
    EXPECT_EQ(d.Phase[0]->text(), QString::number(15 * result));
    SetSelectedNode(sub);
    EXPECT_EQ(GetSubwooferPhase(), 15 * result);
    // What the node was sent brings the pair within half a step of in phase.
    const double apart = Wrapped(ArrivalDegrees(room, sub, hz) - speakerAt);
    EXPECT_LE(std::abs(apart), 7.5) << "apart " << apart;
  }
}

}  // namespace
