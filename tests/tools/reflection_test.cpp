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

// The lobe ends at the first null (an inverted reflection's at the quarter
// turn, where its cancellation ends); a comb whose first null lies among the
// modes has no lobe to tell from its ripple: the whole is ordinary response.
TEST(ReflectionTest, LobeEndsAtTheFirstNullAboveTheModalRegion) {
  struct Case {
    double extraPathM, gain, topHz;
  };
  for (const Case& c : {Case{0.35, 0.5, 344 / 0.70}, Case{0.12, -0.55, 344 / 0.48}, Case{0.85, 0.5, 344 / 1.70},
                        Case{0.5, -0.5, 344 / 2.0}, Case{1.2, 0.5, 0}, Case{1.9, 0.5, 0}, Case{1.0, -0.5, 0}, Case{0.3, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.extraPathM << " m at " << c.gain);
    EXPECT_NEAR(LobeTopHz({c.extraPathM / kRoomSpeedOfSound, c.gain}), c.topHz, 1e-6);
  }
}

// Taking the ripple off leaves the lobe below its top and, above it, the
// loudspeaker's own response at the level of the full response's level
// band (the comb's mean power): the bass stands against the mids as a
// listener hears it, 10 log((1+g)^2 / (1+g^2)) at the lowest frequencies.
TEST(ReflectionTest, RippleTakenOffAboveTheLobeAboutTheLevelBand) {
  const double extraPathM = 0.35, gain = 0.5;
  const PowerSpectrum measured = Measured(extraPathM, gain, {});
  const Reflection reflection{extraPathM / kRoomSpeedOfSound, gain};
  const std::vector<double> hz = LogFrequencyGrid(50, 16000, 12);
  const std::vector<double> ripple = RippleSmoothedDb(reflection, measured, hz, kThirdOctave, kLoudspeakerLevelBand);
  const std::vector<double> full = SmoothedDb(measured, hz, kThirdOctave);
  const double levelDb = BandLevelDb(measured, kLoudspeakerLevelBand.lowHz, kLoudspeakerLevelBand.highHz);
  const double topHz = LobeTopHz(reflection);
  for (size_t i = 0; i < hz.size(); ++i) {
    SCOPED_TRACE(testing::Message() << hz[i] << " Hz");
    const double own = 10 * std::log10(std::norm(NodeOwnResponse(SimNodeKind::TwoWay, 0, hz[i])));
    if (hz[i] <= topHz) {
      EXPECT_EQ(ripple[i], 0);
    } else if (hz[i] > 1.3 * topHz) {  // past the smoothing's reach into the null
      EXPECT_NEAR(full[i] - ripple[i] - levelDb, own, 0.3);
    }
  }
  const double lobeDb = 10 * std::log10((1 + gain) * (1 + gain) / (1 + gain * gain));
  EXPECT_NEAR(full[0] - levelDb - 10 * std::log10(std::norm(NodeOwnResponse(SimNodeKind::TwoWay, 0, hz[0]))), lobeDb,
              0.2);
}

}  // namespace
