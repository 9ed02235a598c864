#pragma once
// Where a response graph puts a filter's frequency, gain and Q, and what a
// dragged handle stands for: the log-frequency columns, the dB rows, the Q
// scale beside the plot, handles centred with integer halves, and the clamps
// that keep a drag within a filter's limits. Pure arithmetic in the window's
// client coordinates; the widgets place themselves from it.

#include <cstdint>
#include <optional>

#include "engine/value_limits.h"

// A plot and its drag handles, in the window's client coordinates.
struct GraphLayout {
  int plotLeft;
  int plotTop;
  int plotWidth;
  int plotHeight;
  double lowHz;  // the plot's left edge
  double highHz;  // its right edge
  int handleWidth;
  int handleHeight;
  int qZeroTop;  // the Q handle's top at Q 0; 10 pixels per Q unit upwards
  // Added to a dragged handle's frequency before it is truncated to whole
  // hertz: a graph whose columns land a hair below their frequency reads it.
  double frequencyRounding = 0.0;
};

// The loudspeaker editor's 317 x 200 plot from 20 Hz to 24 kHz, 15-pixel
// handles, Q 0 .. 20 on rows 257 .. 57.
inline constexpr GraphLayout kLoudspeakerGraph{35, 64, 317, 200, 20.0, 24000.0, 15, 15, 257};

// The width of one bin of the editor's 32768-point response at 48 kHz.
inline constexpr double kHzPerBin = 48000.0 / 32768.0;

// The subwoofer editor's 317 x 200 plot from 10 to 150 Hz, placed as the
// loudspeaker's so the same Q rows line up; a dragged frequency is rounded
// up by 0.1 Hz, so the column of 150 Hz reads 150 and not 149.
inline constexpr GraphLayout kSubwooferGraph{35, 64, 317, 200, 10.0, 150.0, 15, 15, 257, 0.1};
// One bin of the subwoofer's 8192-point response at 800 Hz, and the bins its
// curve shows: 9.8 .. 147 Hz (the first lies just left of the plot).
inline constexpr double kSubwooferHzPerBin = 800.0 / 8192.0;
inline constexpr int kSubwooferFirstCurveBin = 100;
inline constexpr int kSubwooferCurveEnd = 1506;  // one past the last bin drawn
// The crossover list's entries, 50 .. 100 Hz in steps of 5.
inline constexpr int kCrossoverEntries = 11;
// The first bin drawn as above the crossover for an entry of that list
// (held to 0 .. 10): 508 for 50 Hz, 876 for 85 Hz, 1033 for 100 Hz.
int AboveCrossoverBin(int crossoverIndex);

double PixelsPerDecade(const GraphLayout& g);
// The plot row of 0 dB, a quarter of the height down (49 for 200 rows).
int ZeroDbRow(const GraphLayout& g);

// The column of a frequency (hz > 0) and the row of a gain, unrounded; 10
// pixels per dB.
double FrequencyX(const GraphLayout& g, double hz);
double GainY(const GraphLayout& g, double db);

// Pixels from values are truncated, but a value stored as a float sits a few
// millionths of a pixel off its tenth's row: a thousandth of a pixel below a
// whole one counts as that one, so a stored tenth lands where a drag put it.
// A value that is not finite or lies far off gives a pixel far off the window.
int PixelOf(double coordinate);
// The marker's column at a frequency.
int MarkerColumn(const GraphLayout& g, double hz);
// A handle centred on a point: its left or top is the point less the integer
// half of its size.
int CentredLeft(const GraphLayout& g, double x);
int CentredTop(const GraphLayout& g, double y);

struct HandlePlace {
  int left;
  int top;
};
// A filter's handle at its frequency and gain; nothing for a frequency that
// is not positive or a value that is not finite or lands far off the window
// (the caller reports it and places nothing).
std::optional<HandlePlace> PlaceHandle(const GraphLayout& g, double hz, double db);

// The Q handle's top for a Q, and the Q a top stands for.
int QTop(const GraphLayout& g, double q);
double QAtTop(const GraphLayout& g, int top);

// What a dragged handle stands for. The frequency is truncated to whole hertz
// and held to the filter's limits (the last column reads above the maximum);
// the gain moves in steps of 0.1 dB, a zero gain as +0.
Hz FrequencyAtHandle(const GraphLayout& g, int left, const FilterLimits& limits);
double GainAtHandle(const GraphLayout& g, int top);

// The columns a filter's drag may reach (its marker's x), its handle's rows.
struct PixelRange {
  int low;
  int high;
};
PixelRange DragColumns(const GraphLayout& g, const FilterLimits& limits);
PixelRange DragTops(const GraphLayout& g, const FilterLimits& limits);
// The cursor held to those: the marker column for x, the handle's top for y.
int ClampDragColumn(const GraphLayout& g, const FilterLimits& limits, int x);
int ClampDragTop(const GraphLayout& g, const FilterLimits& limits, int y);

// The lowest row a notch's Q handle may take at a frequency: its floor or its
// minimum Q, whichever is higher, truncated strictly so the Q it reads is
// never below either.
int QFloorTop(const GraphLayout& g, const FilterLimits& limits, Hz centre);
// The Q handle's top for a cursor row during a Q drag: from Q max down to the floor row.
int ClampQTop(const GraphLayout& g, const FilterLimits& limits, Hz centre, int y);
// The rows a Q handle may take without a floor: from Q max down to Q min.
PixelRange QDragTops(const GraphLayout& g, const FilterLimits& limits);
// A Q handle's top held to those rows (the subwoofer's Q drag, whose handle
// top is the cursor row itself).
int ClampQTopToLimits(const GraphLayout& g, const FilterLimits& limits, int top);
// The Q a Q-handle top gives a notch: at least its minimum.
double NotchQAtTop(const GraphLayout& g, const FilterLimits& limits, int top);

struct QPlace {
  int top;
  double q;
};
// A notch moved to a new frequency: when its Q lies below the floor there,
// the Q handle's new top and the Q it reads; nothing when the Q may stay.
std::optional<QPlace> RaiseQToFloor(const GraphLayout& g, const FilterLimits& limits, Hz centre, double q);
