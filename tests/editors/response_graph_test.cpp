// The loudspeaker graph's arithmetic, with no widgets: where values land,
// what a dragged handle reads, and the clamps that keep a drag in limits.

#include "editors/response_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace unit_literals;

const GraphLayout& g = kLoudspeakerGraph;

// Sections of the loudspeaker filter set with different limits.
constexpr int kHfShelf1 = 0, kHfShelf2 = 1, kLfShelf1 = 2, kHfNotch1 = 4, kLfNotch1 = 5;
const FilterLimits& Limits(int section) { return kLoudspeakerFilterLimits[section]; }

TEST(ResponseGraph, ScaleOfThePlot) {
  EXPECT_NEAR(PixelsPerDecade(g), 102.95, 0.005);
  EXPECT_EQ(ZeroDbRow(g), 49);
  EXPECT_EQ(kHzPerBin, 1.46484375);
}

TEST(ResponseGraph, FrequencyColumnsAndHandleLefts) {
  struct Case {
    double hz, x;
    int left;
  } cases[] = {{20, 35.0, 28}, {100, 106.96, 99}, {1000, 209.91, 202}, {24000, 352.0, 345}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz");
    EXPECT_NEAR(FrequencyX(g, c.hz), c.x, 0.005);
    EXPECT_EQ(CentredLeft(g, FrequencyX(g, c.hz)), c.left);
    const auto place = PlaceHandle(g, c.hz, 0.0);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->left, c.left);
  }
}

TEST(ResponseGraph, GainRowsAndBack) {
  struct Case {
    double db;
    int top;
  } cases[] = {{3, 76}, {0, 106}, {-15, 256}, {-3.5, 141}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.db) + " dB");
    EXPECT_EQ(CentredTop(g, GainY(g, c.db)), c.top);
    const auto place = PlaceHandle(g, 1000, c.db);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->top, c.top);
    EXPECT_NEAR(GainAtHandle(g, c.top), c.db, 1e-9);
  }
  // A handle on the 0 dB row stores +0, never -0.
  EXPECT_FALSE(std::signbit(GainAtHandle(g, 106)));
}

TEST(ResponseGraph, QScaleRowsAndBack) {
  struct Case {
    double q;
    int top;
  } cases[] = {{0.5, 252}, {1, 247}, {5, 207}, {10, 157}, {13, 127}, {4.8, 209}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Q " + std::to_string(c.q));
    EXPECT_EQ(QTop(g, c.q), c.top);
    EXPECT_NEAR(QAtTop(g, c.top), c.q, 1e-9);
  }
}

// The working copy holds gains and Qs as floats, many a hair off their tenth
// (4.8f is 4.80000019): each still lands on the row a drag gives that tenth,
// so reselecting or a frequency-only drag moves neither handle nor value.
TEST(ResponseGraph, StoredTenthsLandOnTheirDraggedRow) {
  for (int top = 76; top <= 256; ++top) {
    const float db = static_cast<float>(GainAtHandle(g, top));
    SCOPED_TRACE("gain top " + std::to_string(top));
    EXPECT_EQ(CentredTop(g, GainY(g, db)), top);
  }
  for (int top = 127; top <= 252; ++top) {
    const float q = static_cast<float>(NotchQAtTop(g, Limits(kHfNotch1), top));
    SCOPED_TRACE("Q top " + std::to_string(top));
    EXPECT_EQ(QTop(g, q), top);
  }
}

TEST(ResponseGraph, QFloorRowForAFrequency) {
  struct Case {
    int32_t hz;
    int top;
    double q;  // what that row reads: the floor or Q 0.5, rounded up to a tenth
  } cases[] = {{1000, 252, 0.5}, {5000, 243, 1.4}, {10000, 230, 2.7}, {18000, 209, 4.8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz");
    EXPECT_EQ(QFloorTop(g, Limits(kHfNotch1), Hz(c.hz)), c.top);
    EXPECT_NEAR(NotchQAtTop(g, Limits(kHfNotch1), c.top), c.q, 1e-9);
    EXPECT_GE(NotchQAtTop(g, Limits(kHfNotch1), c.top), NotchQFloor(c.hz));
  }
}

TEST(ResponseGraph, DragColumnsAndRowsPerFilter) {
  struct Case {
    int section;
    PixelRange columns, tops;
  } cases[] = {
      {kHfShelf1, {106, 330}, {106, 256}}, {kHfShelf2, {106, 330}, {76, 256}},
      {kLfShelf1, {35, 290}, {106, 256}},  {kHfNotch1, {35, 339}, {106, 256}},
      {kLfNotch1, {35, 209}, {106, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("section " + std::to_string(c.section));
    EXPECT_EQ(ClampDragColumn(g, Limits(c.section), -50), c.columns.low);
    EXPECT_EQ(ClampDragColumn(g, Limits(c.section), 900), c.columns.high);
    EXPECT_EQ(ClampDragColumn(g, Limits(c.section), 200), 200);
    // The cursor is the handle's centre: its top is 7 above.
    EXPECT_EQ(ClampDragTop(g, Limits(c.section), -50), c.tops.low);
    EXPECT_EQ(ClampDragTop(g, Limits(c.section), 900), c.tops.high);
    EXPECT_EQ(ClampDragTop(g, Limits(c.section), 150), 143);
  }
  // A gain drag stops at 0 dB, HF Shelve2 at +3 dB.
  EXPECT_EQ(GainAtHandle(g, ClampDragTop(g, Limits(kHfShelf1), 0)), 0.0);
  EXPECT_NEAR(GainAtHandle(g, ClampDragTop(g, Limits(kHfShelf2), 0)), 3.0, 1e-9);
  EXPECT_NEAR(GainAtHandle(g, ClampDragTop(g, Limits(kLfNotch1), 999)), -15.0, 1e-9);
}

// The last column reads a little above the maximum (the centre column plus
// one): the frequency is held to the filter's limits so none is stored above.
TEST(ResponseGraph, DragEndsReadWithinTheLimits) {
  struct Case {
    int section;
    int32_t unheldAtRight;  // what the last column reads without the limit
  } cases[] = {{kHfShelf1, 15004}, {kLfShelf1, 6133}, {kHfNotch1, 18350}, {kLfNotch1, 1002}};
  for (const Case& c : cases) {
    SCOPED_TRACE("section " + std::to_string(c.section));
    const FilterLimits& limits = Limits(c.section);
    const PixelRange columns = DragColumns(g, limits);
    FilterLimits open = limits;
    open.minHz = 1;
    open.maxHz = 1000000;
    EXPECT_EQ(FrequencyAtHandle(g, CentredLeft(g, columns.high), open), Hz(c.unheldAtRight));
    EXPECT_EQ(FrequencyAtHandle(g, CentredLeft(g, columns.high), limits), Hz(limits.maxHz));
    EXPECT_EQ(FrequencyAtHandle(g, CentredLeft(g, columns.low), limits), Hz(limits.minHz));
    // Every column in between reads a frequency within the limits, rising.
    int32_t previous = 0;
    for (int x = columns.low; x <= columns.high; ++x) {
      const int32_t hz = WholeHz(FrequencyAtHandle(g, CentredLeft(g, x), limits));
      EXPECT_EQ(Hz(hz), FrequencyAtHandle(g, CentredLeft(g, x), limits)) << "whole hertz";
      EXPECT_GE(hz, limits.minHz);
      EXPECT_LE(hz, limits.maxHz);
      EXPECT_GE(hz, previous);
      previous = hz;
    }
  }
}

// The Q handle's top is the cursor less 7, from Q 13 down to the floor row;
// every row in between is reachable, also just above the floor.
TEST(ResponseGraph, QDragStaysBetweenMaximumAndFloor) {
  struct Case {
    int32_t hz;
    int y;
    int top;
    double q;
  } cases[] = {
      {18000, 0, 127, 13.0},   {18000, 134, 127, 13.0}, {18000, 135, 128, 12.9},
      {18000, 210, 203, 5.4},  {18000, 215, 208, 4.9},  {18000, 216, 209, 4.8},
      {18000, 300, 209, 4.8},  {1000, 259, 252, 0.5},   {1000, 400, 252, 0.5},
      {5000, 249, 242, 1.5},   {5000, 251, 243, 1.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz, y " + std::to_string(c.y));
    const int top = ClampQTop(g, Limits(kHfNotch1), Hz(c.hz), c.y);
    EXPECT_EQ(top, c.top);
    EXPECT_NEAR(NotchQAtTop(g, Limits(kHfNotch1), top), c.q, 1e-9);
  }
}

TEST(ResponseGraph, QRaisedToTheFloorOfANewFrequency) {
  // HF Notch 1 with Q 1.0 moved from 1 kHz to 18 kHz.
  const auto raised = RaiseQToFloor(g, Limits(kHfNotch1), 18000_Hz, 1.0);
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->top, 209);
  EXPECT_NEAR(raised->q, 4.8, 1e-9);
  // A Q at or above the floor stays where it is.
  EXPECT_FALSE(RaiseQToFloor(g, Limits(kHfNotch1), 1000_Hz, 1.0));
  EXPECT_FALSE(RaiseQToFloor(g, Limits(kHfNotch1), 18000_Hz, 5.0));
  EXPECT_FALSE(RaiseQToFloor(g, Limits(kHfNotch1), 18000_Hz, NotchQFloor(18000)));
}

TEST(ResponseGraph, BrokenValuesPlaceNoHandle) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double hz, db;
  } cases[] = {{0, 0}, {-100, 0}, {nan, 0}, {inf, 0}, {1000, nan}, {1000, -inf}, {1000, 1e300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz " + std::to_string(c.db) + " dB");
    EXPECT_FALSE(PlaceHandle(g, c.hz, c.db));
  }
  // A broken Q puts its handle off the window, never on a row of the scale.
  EXPECT_GT(std::abs(QTop(g, nan)), 1000);
  EXPECT_LT(QTop(g, inf), -1000);
  EXPECT_GT(QTop(g, -inf), 1000);
}

// The subwoofer's plot: 10 .. 150 Hz on the same 317 x 200 pixels and Q rows.
namespace sub {

const GraphLayout& g = kSubwooferGraph;
const FilterLimits& limits = kSubwooferNotchLimits;

TEST(SubwooferGraph, FrequencyColumnsAndMarkers) {
  EXPECT_NEAR(PixelsPerDecade(g), 269.54, 0.005);
  EXPECT_EQ(ZeroDbRow(g), 49);
  struct Case {
    double hz, x;
    int left;
  } cases[] = {{10, 35.0, 28}, {20, 116.14, 109}, {50, 223.40, 216}, {100, 304.54, 297}, {150, 352.0, 345}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz");
    EXPECT_NEAR(FrequencyX(g, c.hz), c.x, 0.005);
    const auto place = PlaceHandle(g, c.hz, -6.0);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->left, c.left);
    EXPECT_EQ(place->top, 166);
  }
}

// A drag's cursor column, held to the notch's columns, and what the marker
// left there reads: a tenth is added before truncating (column 89 is
// 15.998 Hz, read as 16). The last column reads 151 Hz unheld: the engine
// keeps notches within 10 .. 150 Hz, so the drag is held to 150 too.
TEST(SubwooferGraph, DraggedColumnsReadWholeHertzWithinTheLimits) {
  struct Case {
    int x, column;
    int32_t hz;
  } cases[] = {{-40, 35, 10}, {35, 35, 10}, {89, 89, 16}, {115, 115, 20}, {116, 116, 20}, {223, 223, 50}, {304, 304, 100},
               {351, 351, 150}, {352, 352, 150}, {900, 352, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x));
    const int column = ClampDragColumn(g, limits, c.x);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(FrequencyAtHandle(g, column - g.handleWidth / 2, limits), Hz(c.hz));
  }
  FilterLimits open = limits;
  open.maxHz = 1000;
  EXPECT_EQ(FrequencyAtHandle(g, 352 - g.handleWidth / 2, open), 151_Hz) << "the last column, unheld";
}

TEST(SubwooferGraph, GainAndQRowsAtTheirLimits) {
  EXPECT_EQ(ClampDragTop(g, limits, -100), 106);
  EXPECT_EQ(ClampDragTop(g, limits, 900), 256);
  EXPECT_EQ(GainAtHandle(g, 106), 0.0);
  EXPECT_FALSE(std::signbit(GainAtHandle(g, 106))) << "never -0.0";
  EXPECT_NEAR(GainAtHandle(g, 256), -15.0, 1e-9);

  // The Q handle's top is the cursor row itself, held to Q 20 .. Q 1.
  struct Case {
    int y, top;
    double q;
  } cases[] = {{0, 57, 20.0}, {57, 57, 20.0}, {58, 58, 19.9}, {207, 207, 5.0}, {247, 247, 1.0}, {400, 247, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("y " + std::to_string(c.y));
    const int top = ClampQTopToLimits(g, limits, c.y);
    EXPECT_EQ(top, c.top);
    EXPECT_NEAR(QAtTop(g, top), c.q, 1e-9);
    EXPECT_EQ(QTop(g, static_cast<float>(c.q)), top) << "a stored Q lands back on its row";
  }
}

TEST(SubwooferGraph, CurveTurnsRedAboveTheCrossover) {
  const int expected[kCrossoverEntries] = {508, 561, 613, 666, 718, 771, 823, 876, 928, 981, 1033};
  for (int index = 0; index < kCrossoverEntries; ++index)
    EXPECT_EQ(AboveCrossoverBin(index), expected[index]) << "index " << index;
  // 85 Hz (index 7) turns red at 85.5 Hz, plot column 251.
  EXPECT_EQ(MarkerColumn(g, 876 * kSubwooferHzPerBin) - g.plotLeft, 251);
  // No selection or a foreign index keeps to the list's ends.
  EXPECT_EQ(AboveCrossoverBin(-1), 508);
  EXPECT_EQ(AboveCrossoverBin(11), 1033);
  // The curve's bins: the first just left of the plot, the last within it.
  EXPECT_LT(FrequencyX(g, kSubwooferFirstCurveBin * kSubwooferHzPerBin), g.plotLeft);
  EXPECT_GT(FrequencyX(g, (kSubwooferFirstCurveBin + 3) * kSubwooferHzPerBin), g.plotLeft);
  EXPECT_LT(FrequencyX(g, (kSubwooferCurveEnd - 1) * kSubwooferHzPerBin), g.plotLeft + g.plotWidth);
}

}  // namespace sub

}  // namespace
