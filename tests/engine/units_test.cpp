/*
 * Checks at compile time that Hz, Db, Q, SampleRate, LevelStep, AcousticLevelStep and the unit
 * spans neither come from bare numbers nor pass for each other. It also checks that the filter,
 * fit, level and coefficient calls accept their arguments only in their declared unit and order.
 * The runtime tests cover unit arithmetic and literals, the slider's level-step law and its
 * rounding, and tenth-dB acoustic steps. They also check radians per sample and the notch Q floor,
 * WholeHz's rounding and saturation, and span views.
 */
#include "engine/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <type_traits>

#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/filter_coefficients.h"
#include "engine/monitoring.h"
#include "engine/node_filters.h"
#include "engine/node_params.h"
#include "engine/value_limits.h"
#include "tools/room_fit.h"

namespace {

using namespace unit_literals;

// No unit comes from a bare number without being named, and no unit passes
// for another.
static_assert(!std::is_convertible_v<double, Hz> && !std::is_convertible_v<double, Db>);
// A level step comes neither from an int32_t nor from a double; it must be named LevelStep.
static_assert(!std::is_convertible_v<int32_t, LevelStep> && !std::is_convertible_v<double, LevelStep>);
static_assert(!std::is_convertible_v<Hz, Db> && !std::is_convertible_v<Db, Hz>);
static_assert(!std::is_convertible_v<Db, LevelStep> && !std::is_convertible_v<LevelStep, Db>);
// No unit drops back to a bare double implicitly; value() is how the number is read.
static_assert(!std::is_convertible_v<Hz, double> && !std::is_convertible_v<Db, double>);
// Hz and dB spans cannot stand for each other, and a plain span of doubles must be wrapped first.
static_assert(!std::is_convertible_v<HzSpan, DbSpan> && !std::is_convertible_v<std::span<const double>, HzSpan>);
static_assert(!std::is_convertible_v<double, Q> && !std::is_convertible_v<Hz, Q> && !std::is_convertible_v<Q, double>);
// A sample rate is its own unit, neither an int32_t nor a frequency.
static_assert(!std::is_convertible_v<int32_t, SampleRate> && !std::is_convertible_v<Hz, SampleRate> &&
              !std::is_convertible_v<SampleRate, Hz>);
// Tenth-dB acoustic steps and half-dB level steps cannot pass for each other, and a dB value
// becomes neither.
static_assert(!std::is_convertible_v<int32_t, AcousticLevelStep> && !std::is_convertible_v<LevelStep, AcousticLevelStep> &&
              !std::is_convertible_v<AcousticLevelStep, LevelStep> && !std::is_convertible_v<Db, AcousticLevelStep>);

// The filter, fit and level calls take their arguments only in their order and unit.
static_assert(std::is_invocable_v<decltype(&NotchSectionAt), Hz, Db, Q, SampleRate>);
static_assert(!std::is_invocable_v<decltype(&NotchSectionAt), Db, Hz, Q, SampleRate>);
static_assert(!std::is_invocable_v<decltype(&NotchSectionAt), double, double, double, int32_t>);
static_assert(!std::is_invocable_v<decltype(&NotchSectionAt), Hz, Db, Hz, SampleRate>);
static_assert(!std::is_invocable_v<decltype(&NotchSectionAt), Hz, Db, Q, Hz>);
static_assert(!std::is_invocable_v<decltype(&ShelfSectionAt), Db, Hz, ShelfSide, SampleRate>);
static_assert(!std::is_invocable_v<decltype(&ShelfSectionAt), Hz, Db, ShelfSide, int32_t>);
static_assert(!std::is_invocable_v<decltype(&SubwooferNotchSectionAt), Db, Hz, Q>);
static_assert(!std::is_invocable_v<decltype(&SubwooferNotchSectionAt), Hz, Db, double>);
// UnitDelay refuses a frequency where the rate belongs, and the rate and frequency swapped.
static_assert(!std::is_invocable_v<decltype(&UnitDelay), Hz, Hz> && !std::is_invocable_v<decltype(&UnitDelay), SampleRate, Hz>);
static_assert(std::is_invocable_v<decltype(&FitRoom), HzSpan, DbSpan, ResultFileKind, const NodeResult&>);
static_assert(!std::is_invocable_v<decltype(&FitRoom), DbSpan, HzSpan, ResultFileKind, const NodeResult&>);
// RoomDeviation refuses the dB and Hz columns swapped, as FitRoom does.
static_assert(!std::is_invocable_v<decltype(&RoomDeviation), DbSpan, HzSpan, ResultFileKind>);
static_assert(std::is_invocable_v<decltype(&SetMasterVolume), LevelStep>);
static_assert(!std::is_invocable_v<decltype(&SetMasterVolume), Db>);
static_assert(!std::is_invocable_v<decltype(&SetMasterVolume), int32_t>);
// The preset number comes first and the level second.
static_assert(!std::is_invocable_v<decltype(&SetPresetLevel), LevelStep, int32_t>);
static_assert(std::is_invocable_v<decltype(&SetLoudspeakerLevel), AcousticLevelStep>);
static_assert(!std::is_invocable_v<decltype(&SetLoudspeakerLevel), LevelStep>);
static_assert(!std::is_invocable_v<decltype(&SetLoudspeakerLevel), int32_t>);
static_assert(!std::is_invocable_v<decltype(&SetMasterVolume), AcousticLevelStep>);
static_assert(!std::is_invocable_v<decltype(&SetInputSensitivity), int32_t, bool&, bool&>);
static_assert(std::is_invocable_v<decltype(&ChangeFilterSection), int32_t, Hz, Db, Q>);
static_assert(!std::is_invocable_v<decltype(&ChangeFilterSection), int32_t, Hz, Q, Db>);
static_assert(!std::is_invocable_v<decltype(&ChangeFilterSection), int32_t, int32_t, Db, Q>);
static_assert(!std::is_invocable_v<decltype(&SetSubwooferNotch), int32_t, int32_t, double, double>);
static_assert(!std::is_invocable_v<decltype(&SetSubwooferNotch), Hz, int32_t, Db, Q>);
// A section number and a frequency cannot change places at the filter sends,
// read-backs and coefficient sets, nor a whole number pass for a frequency.
static_assert(std::is_invocable_v<decltype(&SendShelfFilter), uint8_t, uint8_t, Hz, float, int32_t>);
static_assert(!std::is_invocable_v<decltype(&SendShelfFilter), uint8_t, int32_t, uint8_t, float, int32_t>);
static_assert(!std::is_invocable_v<decltype(&SendNotchFilter), uint8_t, int32_t, uint8_t, float, float, int32_t>);
// Read-backs write the frequency into an Hz; an int32_t in that place, alone or together with the
// section, is refused.
static_assert(std::is_invocable_v<decltype(&ReadFilterSetA), uint8_t, uint8_t, Hz&, float&, int32_t&>);
static_assert(!std::is_invocable_v<decltype(&ReadFilterSetA), uint8_t, int32_t&, int32_t&, float&, int32_t&>);
static_assert(!std::is_invocable_v<decltype(&ReadFilterSetA), uint8_t, uint8_t, int32_t&, float&, int32_t&>);
static_assert(std::is_invocable_v<decltype(&ReadFilterSetB), uint8_t, uint8_t, Hz&, float&, float&, int32_t&>);
static_assert(!std::is_invocable_v<decltype(&ReadFilterSetB), uint8_t, int32_t&, int32_t&, float&, float&, int32_t&>);
static_assert(!std::is_invocable_v<decltype(&ReadFilterSetB), uint8_t, uint8_t, int32_t&, float&, float&, int32_t&>);
// Coefficient sets take Hz first; a whole number or a double there is refused, and so is Hz in the
// second place.
static_assert(std::is_invocable_v<decltype(&ShelfCoefficients), Hz, double, int32_t>);
static_assert(!std::is_invocable_v<decltype(&ShelfCoefficients), int32_t, double, int32_t>);
static_assert(!std::is_invocable_v<decltype(&ShelfCoefficients), double, Hz, int32_t>);
static_assert(!std::is_invocable_v<decltype(&NotchCoefficients), int32_t, double, double, int32_t, bool>);
static_assert(!std::is_invocable_v<decltype(&SubwooferNotchCoefficients), int32_t, double, double>);
static_assert(!std::is_invocable_v<decltype(&ShelfCoefficientValues), double, double, int32_t>);

// Sums and differences stay in the unit, scaling by a double keeps it, and LevelStep moves by
// whole steps: -20 - 12 is -32.
TEST(Units, ArithmeticKeepsTheUnit) {
  EXPECT_EQ(Db(-3) + Db(-3), Db(-6));
  EXPECT_EQ(Db(-3) - Db(-5), Db(2));
  EXPECT_EQ(Db(-3) * 2.0, Db(-6));
  EXPECT_EQ(0.5 * Db(-3), Db(-1.5));
  EXPECT_EQ(Db(-6) / 4.0, Db(-1.5));
  EXPECT_EQ(-Db(3), Db(-3));
  Db sum(1);
  sum += Db(2);
  sum -= Db(0.5);
  EXPECT_EQ(sum, Db(2.5));
  EXPECT_LT(Db(-6), Db(-3));
  EXPECT_GT(Hz(1000), Hz(999.5));
  EXPECT_EQ(Hz(1000) + Hz(24), Hz(1024));
  EXPECT_EQ(Hz(1000) - Hz(24), Hz(976));
  EXPECT_EQ(Hz(440) * 2.0, Hz(880));
  EXPECT_EQ(2.0 * Hz(440), Hz(880));
  EXPECT_EQ(Hz(880) / 2.0, Hz(440));
  EXPECT_DOUBLE_EQ(Hz(2000) / Hz(500), 4.0);  // a ratio has no unit
  EXPECT_EQ(LevelStep(-20) - 12, LevelStep(-32));
  EXPECT_EQ(LevelStep(-20) + 1, LevelStep(-19));
  // -141 lies below the off step; the rounding cases below send -99 dB and lower to step -140.
  EXPECT_LT(LevelStep(-141), kLevelOffStep);
  EXPECT_EQ(Q(2) * 0.5, Q(1));
  EXPECT_LT(Q(0.5), Q(13));
  EXPECT_DOUBLE_EQ(kSubwooferFilterRate / kSubwooferModelRate, 7.5);  // a ratio of rates has no unit
  EXPECT_LT(kAcousticLevelStepMin, AcousticLevelStep(0));
}

TEST(Units, LiteralsNameTheirUnit) {
  EXPECT_EQ(1000_Hz, Hz(1000));
  EXPECT_EQ(62.5_Hz, Hz(62.5));
  EXPECT_EQ(-3_dB, Db(-3));
  EXPECT_EQ(-0.5_dB, Db(-0.5));
  // value() is the way back to a double, since Hz does not convert.
  EXPECT_DOUBLE_EQ((1000_Hz).value(), 1000.0);
  EXPECT_EQ(LevelStep(-7).count(), -7);
}

// The slider's law: half-dB steps to -60 dB, then 2 dB steps to -98 dB, then off.
TEST(Units, LevelStepsAndDbFollowTheSlidersLaw) {
  // Down to step -120 each step is 0.5 dB, so -40 is -20 dB; below that each step adds 2 dB, so
  // -139 is -60 - 19 x 2 = -98 dB.
  struct Case {
    int32_t step;
    double db;
  } cases[] = {{0, 0},      {-1, -0.5},    {-7, -3.5},    {-40, -20},   {-119, -59.5},
               {-120, -60}, {-121, -62},   {-122, -64},   {-138, -96},  {-139, -98}};
  // Each case is checked in both directions.
  for (const Case& c : cases) {
    EXPECT_EQ(LevelStepDb(LevelStep(c.step)), Db(c.db)) << c.step;
    EXPECT_EQ(LevelStepAt(Db(c.db)), LevelStep(c.step)) << c.db;
  }
  // Every step above off comes back from its dB.
  for (int32_t step = kLevelOffStep.count() + 1; step <= 0; ++step)
    EXPECT_EQ(LevelStepAt(LevelStepDb(LevelStep(step))), LevelStep(step)) << step;
}

// Values between steps go to the quieter step unless they lie within the quarter-dB lean of the
// louder half-dB step: -0.3 is 0.3 dB below 0, past the lean, so it becomes -0.5 dB.
TEST(Units, DbBetweenStepsFallsOnTheStepBelow) {
  struct Case {
    double db;
    int32_t step;
  } cases[] = {
      {-0.3, -1},    // between 0 and -0.5 dB
      {-3.2, -6},    // -3.0 .. -3.5: the quarter-dB lean keeps -3.0
      {-3.3, -7},    // past the lean: -3.5
      {-61, -121},   // between -60 and -62 dB: the 2 dB step below
      {-63.9, -122}, // truncated to -63, an odd dB: -64
      {-98.5, -139}, {-99, -140}, {-150, -140},  // below the last step: off
  };
  for (const Case& c : cases) EXPECT_EQ(LevelStepAt(Db(c.db)), LevelStep(c.step)) << c.db;
}

// A tenth-dB step is step x 0.1 dB; a level kept in single precision comes
// back to its step, and a product just under a whole tenth stays below it.
TEST(Units, AcousticLevelStepsAreTenthsOfADb) {
  // -125 tenths is -12.5 dB, and the minimum step is -30 dB.
  EXPECT_EQ(AcousticLevelStepDb(AcousticLevelStep(-125)), Db(-125 * 0.1));
  EXPECT_EQ(AcousticLevelStepDb(kAcousticLevelStepMin), Db(-30));
  // Every step from -40.0 to 0 dB, stored as a float dB value, comes back to the same step.
  for (int32_t tenths = -400; tenths <= 0; ++tenths) {
    const AcousticLevelStep step(tenths);
    const float stored = static_cast<float>(AcousticLevelStepDb(step).value());
    EXPECT_EQ(AcousticLevelStepAt(stored), step) << tenths;
  }
  EXPECT_EQ(AcousticLevelStepOfTenths(-12.999f), AcousticLevelStep(-12)) << "toward 0";
  EXPECT_EQ(AcousticLevelStepOfTenths(std::nanf("")), AcousticLevelStep(0));
  // A very large negative count stops at -1000000 instead of reaching -1e9.
  EXPECT_EQ(AcousticLevelStepOfTenths(-1e9f), AcousticLevelStep(-1000000));
}

// The angle per sample and the notch's Q floor, at the rates the nodes and models run.
TEST(Units, RadiansPerSampleAndTheNotchFloor) {
  // 12000 Hz at the node rate is a quarter turn per sample, and 400 Hz at the model rate is half a
  // turn.
  EXPECT_DOUBLE_EQ(RadiansPerSample(12000_Hz, kNodeSampleRate), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(RadiansPerSample(400_Hz, kSubwooferModelRate), std::numbers::pi);
  EXPECT_DOUBLE_EQ(NotchQFloor(12000_Hz).value(), std::numbers::pi);
  // The integer overload agrees with the Hz overload narrowed to float.
  EXPECT_EQ(NotchQFloor(1000), static_cast<float>(NotchQFloor(1000_Hz).value()));
}

TEST(Units, WholeHzRoundsAndKeepsNaNAtTheBottom) {
  // What a filter record keeps of a frequency.
  const struct {
    double hz;
    int32_t whole;
  } cases[] = {{1000, 1000}, {999.5, 1000}, {999.49, 999}, {-0.5, -1}, {1e12, INT32_MAX}, {-1e12, INT32_MIN},
               {std::nan(""), INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(WholeHz(Hz(c.hz)), c.whole) << c.hz;
}

TEST(Units, UnitSpansReadTheirValuesInTheirUnit) {
  const std::vector<double> hz{20, 1000, 20000};
  const HzSpan span(hz);
  ASSERT_EQ(span.size(), 3u);
  EXPECT_FALSE(span.empty());
  // Indexing yields an Hz, not a double.
  EXPECT_EQ(span[1], 1000_Hz);
  EXPECT_EQ(span.values().data(), hz.data());  // a view, not a copy
  EXPECT_TRUE(DbSpan().empty());
}

}  // namespace
