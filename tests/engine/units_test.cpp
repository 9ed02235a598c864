#include "engine/units.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "engine/monitoring.h"
#include "engine/node_filters.h"
#include "tools/room_fit.h"

namespace {

using namespace unit_literals;

// No unit comes from a bare number without being named, and no unit passes
// for another.
static_assert(!std::is_convertible_v<double, Hz> && !std::is_convertible_v<double, Db>);
static_assert(!std::is_convertible_v<int32_t, LevelStep> && !std::is_convertible_v<double, LevelStep>);
static_assert(!std::is_convertible_v<Hz, Db> && !std::is_convertible_v<Db, Hz>);
static_assert(!std::is_convertible_v<Db, LevelStep> && !std::is_convertible_v<LevelStep, Db>);
static_assert(!std::is_convertible_v<Hz, double> && !std::is_convertible_v<Db, double>);
static_assert(!std::is_convertible_v<HzSpan, DbSpan> && !std::is_convertible_v<std::span<const double>, HzSpan>);

// The filter, fit and level calls take their arguments only in their order and unit.
static_assert(std::is_invocable_v<decltype(&NotchSectionAt), Hz, Db, double, int32_t>);
static_assert(!std::is_invocable_v<decltype(&NotchSectionAt), Db, Hz, double, int32_t>);
static_assert(!std::is_invocable_v<decltype(&NotchSectionAt), double, double, double, int32_t>);
static_assert(!std::is_invocable_v<decltype(&ShelfSectionAt), Db, Hz, ShelfSide, int32_t>);
static_assert(!std::is_invocable_v<decltype(&SubwooferNotchSectionAt), Db, Hz, double>);
static_assert(std::is_invocable_v<decltype(&FitRoom), HzSpan, DbSpan, ResultFileKind, const NodeResult&>);
static_assert(!std::is_invocable_v<decltype(&FitRoom), DbSpan, HzSpan, ResultFileKind, const NodeResult&>);
static_assert(!std::is_invocable_v<decltype(&RoomDeviation), DbSpan, HzSpan, ResultFileKind>);
static_assert(std::is_invocable_v<decltype(&SetMasterVolume), LevelStep>);
static_assert(!std::is_invocable_v<decltype(&SetMasterVolume), Db>);
static_assert(!std::is_invocable_v<decltype(&SetMasterVolume), int32_t>);
static_assert(!std::is_invocable_v<decltype(&SetPresetLevel), LevelStep, int32_t>);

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
  EXPECT_LT(LevelStep(-141), kLevelOffStep);
}

TEST(Units, LiteralsNameTheirUnit) {
  EXPECT_EQ(1000_Hz, Hz(1000));
  EXPECT_EQ(62.5_Hz, Hz(62.5));
  EXPECT_EQ(-3_dB, Db(-3));
  EXPECT_EQ(-0.5_dB, Db(-0.5));
  EXPECT_DOUBLE_EQ((1000_Hz).value(), 1000.0);
  EXPECT_EQ(LevelStep(-7).count(), -7);
}

// The slider's law: half-dB steps to -60 dB, then 2 dB steps to -98 dB, then off.
TEST(Units, LevelStepsAndDbFollowTheSlidersLaw) {
  struct Case {
    int32_t step;
    double db;
  } cases[] = {{0, 0},      {-1, -0.5},    {-7, -3.5},    {-40, -20},   {-119, -59.5},
               {-120, -60}, {-121, -62},   {-122, -64},   {-138, -96},  {-139, -98}};
  for (const Case& c : cases) {
    EXPECT_EQ(LevelStepDb(LevelStep(c.step)), Db(c.db)) << c.step;
    EXPECT_EQ(LevelStepAt(Db(c.db)), LevelStep(c.step)) << c.db;
  }
  // Every step above off comes back from its dB.
  for (int32_t step = kLevelOffStep.count() + 1; step <= 0; ++step)
    EXPECT_EQ(LevelStepAt(LevelStepDb(LevelStep(step))), LevelStep(step)) << step;
}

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

TEST(Units, UnitSpansReadTheirValuesInTheirUnit) {
  const std::vector<double> hz{20, 1000, 20000};
  const HzSpan span(hz);
  ASSERT_EQ(span.size(), 3u);
  EXPECT_FALSE(span.empty());
  EXPECT_EQ(span[1], 1000_Hz);
  EXPECT_EQ(span.values().data(), hz.data());  // a view, not a copy
  EXPECT_TRUE(DbSpan().empty());
}

}  // namespace
