// The reflection a measured response carries, found from its bins: against
// the room simulator's own comb, over a loudspeaker's roll-off and modes.

#include "tools/reflection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "sim/room_acoustics.h"
#include "sim/room_timing.h"

namespace {

// The bins vimbra measures on (1.46 Hz apart up to 24 kHz) of a two-way with
// these modes and this reflection, as power.
PowerSpectrum Measured(double extraPathM, double gain, const std::vector<RoomModeAt>& modes) {
  PowerSpectrum s;
  s.binHz = 48000.0 / 32768;
  s.firstBin = 10;
  for (int64_t k = s.firstBin; k < 16384; ++k) {
    const double hz = static_cast<double>(k) * s.binHz;
    std::complex<double> h = NodeOwnResponse(SimNodeKind::TwoWay, 0, hz) * ReflectionResponse(extraPathM, gain, hz);
    for (const RoomModeAt& m : modes) h *= ModeResponse(m, hz);
    s.power.push_back(std::norm(h));
  }
  return s;
}

const std::vector<RoomModeAt> kModes = {{60, 9, 5}, {900, 5, 3}, {1600, 6, 6}, {450, -6, 4}};

TEST(ReflectionTest, FindsTheCombsDelayAndGainOverModes) {
  struct Case {
    double extraPathM, gain;
  };
  for (const Case& c : {Case{0.25, 0.4}, Case{0.30, 0.45}, Case{0.45, -0.5}, Case{1.2, 0.5}, Case{0.8, 0.2}}) {
    SCOPED_TRACE(testing::Message() << c.extraPathM << " m at " << c.gain);
    const Reflection found = FindReflection(Measured(c.extraPathM, c.gain, kModes));
    EXPECT_NEAR(found.delaySeconds, c.extraPathM / kRoomSpeedOfSound, 2e-6);
    EXPECT_NEAR(found.gain, c.gain, 0.03);
  }
}

TEST(ReflectionTest, ModesAndRollOffAloneAreNoReflection) {
  EXPECT_EQ(FindReflection(Measured(0.3, 0, kModes)).gain, 0);
  EXPECT_EQ(FindReflection(Measured(0.3, 0, {})).gain, 0);
  // Too weak to ripple by a dB, or later than a near boundary's: left as it is.
  EXPECT_EQ(FindReflection(Measured(0.3, 0.05, kModes)).gain, 0);
  EXPECT_EQ(FindReflection(Measured(4.0, 0.5, kModes)).gain, 0);
}

}  // namespace
