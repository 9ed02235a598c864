/*
 * Converts between filter values and pixels on a plot with log frequency across and linear dB
 * down. FrequencyX and GainY give unrounded coordinates, PixelOf truncates them with a small
 * tolerance, and the Centred functions and PlaceHandle turn them into handle positions.
 * FrequencyAtHandle, GainAtHandle and QAtTop read values back from handle positions. The Drag and
 * Clamp functions bound a drag by a filter's limits, and the Q floor functions keep a notch's Q at
 * or above NotchQFloor at its centre.
 */
#include "editors/response_graph.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond this a pixel means a broken value, not a place on the window.
constexpr double kFarOff = 1.0e6;

bool OnWindow(double pixel) { return std::isfinite(pixel) && std::fabs(pixel) < kFarOff; }

// Far above a float's error at these sizes (some 1e-5 pixel), far below a pixel.
constexpr double kPixelTolerance = 1.0e-3;

}  // namespace

double PixelsPerDecade(const GraphLayout& g) {
  // For the loudspeaker plot, 20 Hz to 24 kHz spans about 3.079 decades, so 317 pixels give about
  // 102.95 pixels per decade.
  return g.plotWidth / (std::log10(g.highHz) - std::log10(g.lowHz));
}

int ZeroDbRow(const GraphLayout& g) { return g.plotHeight / 4 - 1; }

double FrequencyX(const GraphLayout& g, double hz) {
  return (std::log10(hz) - std::log10(g.lowHz)) * PixelsPerDecade(g) + g.plotLeft;
}

// Larger gains go up the window: on the loudspeaker plot 0 dB is y 113 (64 + 49), and +3 dB is y
// 83.
double GainY(const GraphLayout& g, double db) { return ZeroDbRow(g) - 10.0 * db + g.plotTop; }

int PixelOf(double coordinate) {
  // A broken value lands far off the window rather than overflowing an int.
  if (!(std::fabs(coordinate) < kFarOff)) return coordinate > 0 ? static_cast<int>(kFarOff) : -static_cast<int>(kFarOff);
  // For example, 82.9995 becomes 83.0005 and truncates to 83, not 82.
  return static_cast<int>(std::trunc(coordinate + kPixelTolerance));
}

int MarkerColumn(const GraphLayout& g, double hz) { return PixelOf(FrequencyX(g, hz)); }

int CentredLeft(const GraphLayout& g, double x) { return PixelOf(x - g.handleWidth / 2); }

int CentredTop(const GraphLayout& g, double y) { return PixelOf(y - g.handleHeight / 2); }

std::optional<HandlePlace> PlaceHandle(const GraphLayout& g, double hz, double db) {
  // The negated test also turns away a NaN frequency.
  if (!(hz > 0.0) || !std::isfinite(hz) || !std::isfinite(db)) return std::nullopt;
  const double x = FrequencyX(g, hz);
  const double y = GainY(g, db);
  if (!OnWindow(x) || !OnWindow(y)) return std::nullopt;
  return HandlePlace{CentredLeft(g, x), CentredTop(g, y)};
}

int QTop(const GraphLayout& g, double q) { return PixelOf(g.qZeroTop - 10.0 * q); }

double QAtTop(const GraphLayout& g, int top) { return (g.qZeroTop - top) * 0.1; }

Hz FrequencyAtHandle(const GraphLayout& g, int left, const FilterLimits& limits) {
  // The centre column plus one: the last column reads past the maximum, hence the clamp.
  const int d = left + 1 + g.handleWidth / 2 - g.plotLeft;
  const double hz = std::pow(10.0, std::log10(g.lowHz) + d / PixelsPerDecade(g)) + g.frequencyRounding;
  const double held = std::clamp(hz, static_cast<double>(limits.minHz), static_cast<double>(limits.maxHz));
  return Hz(std::trunc(held));
}

double GainAtHandle(const GraphLayout& g, int top) {
  const double db = (top + g.handleHeight / 2 - g.plotTop - ZeroDbRow(g)) * -0.1;
  // Turns a -0.0 result into +0.0.
  return db == 0.0 ? 0.0 : db;
}

PixelRange DragColumns(const GraphLayout& g, const FilterLimits& limits) {
  return {MarkerColumn(g, limits.minHz), MarkerColumn(g, limits.maxHz)};
}

PixelRange DragTops(const GraphLayout& g, const FilterLimits& limits) {
  // This is the handle top at 0 dB; on the loudspeaker plot, 64 + 49 - 7 = 106. Higher gains have
  // smaller tops, so the maximum gain gives the low end.
  const double zeroTop = g.plotTop + ZeroDbRow(g) - g.handleHeight / 2;
  return {PixelOf(zeroTop - 10.0 * limits.maxGainDb), PixelOf(zeroTop - 10.0 * limits.minGainDb)};
}

int ClampDragColumn(const GraphLayout& g, const FilterLimits& limits, int x) {
  const PixelRange columns = DragColumns(g, limits);
  return std::clamp(x, columns.low, columns.high);
}

int ClampDragTop(const GraphLayout& g, const FilterLimits& limits, int y) {
  const PixelRange tops = DragTops(g, limits);
  // The cursor is taken as the handle's centre, so half the height comes off before the clamp.
  return std::clamp(y - g.handleHeight / 2, tops.low, tops.high);
}

int QFloorTop(const GraphLayout& g, const FilterLimits& limits, Hz centre) {
  // No tolerance here: the row must read at least the floor, in the single precision a record keeps.
  return static_cast<int>(g.qZeroTop - 10.0 * std::max(NotchQFloor(WholeHz(centre)), limits.minQ));
}

int ClampQTop(const GraphLayout& g, const FilterLimits& limits, Hz centre, int y) {
  // The upper row limit comes from Q max, the lower one from the notch's floor row at this centre.
  return std::clamp(y - g.handleHeight / 2, QDragTops(g, limits).low, QFloorTop(g, limits, centre));
}

PixelRange QDragTops(const GraphLayout& g, const FilterLimits& limits) {
  return {QTop(g, limits.maxQ), QTop(g, limits.minQ)};
}

int ClampQTopToLimits(const GraphLayout& g, const FilterLimits& limits, int top) {
  const PixelRange tops = QDragTops(g, limits);
  return std::clamp(top, tops.low, tops.high);
}

int AboveCrossoverBin(int crossoverIndex) {
  const int index = std::clamp(crossoverIndex, 0, kCrossoverEntries - 1);
  // Index 0 gives 1506 - 19 * 52.5 = 508.5, truncated to 508, about 49.6 Hz at 800/8192 Hz per
  // bin.
  return static_cast<int>(std::trunc(1506.0 - (19 - index) * 52.5));
}

double NotchQAtTop(const GraphLayout& g, const FilterLimits& limits, int top) {
  return std::max(QAtTop(g, top), static_cast<double>(limits.minQ));
}

std::optional<QPlace> RaiseQToFloor(const GraphLayout& g, const FilterLimits& limits, Hz centre, double q) {
  // The negated test also treats a NaN Q as one that may stay.
  if (!(q < NotchQFloor(WholeHz(centre)))) return std::nullopt;
  const int top = QFloorTop(g, limits, centre);
  return QPlace{top, NotchQAtTop(g, limits, top)};
}
