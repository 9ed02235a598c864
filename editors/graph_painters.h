#pragma once
// The pictures of a response graph, drawn in code: the plot's empty grid, the
// response curve over it, the drag handles, the marker of the selected
// filter and the Q scale beside the plot. Plain functions on a QPainter or a
// QImage; the windows decide where the pictures go.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <climits>
#include <cstdint>
#include <span>

#include "editors/response_graph.h"

// The grid: light plot, columns at every 1..9 of a decade from the plot's
// low edge up (decades darker), rows every 5 dB from 0 dB down (0 dB darker).
inline constexpr QRgb kPlotBackground = 0xFFF4F6F8;
inline constexpr QRgb kMinorGridLine = 0xFFC8CED4;
inline constexpr QRgb kMajorGridLine = 0xFF8A949E;

// The plot's empty grid, plotWidth x plotHeight, in plot coordinates.
QImage PaintGrid(const GraphLayout& g);

// The working copy's curve and the stored settings' curve.
inline constexpr QColor kWorkingCurve{0, 128, 0};
inline constexpr QColor kStoredCurve{0, 0, 255};
// The subwoofer's curve above its crossover, working copy and stored alike.
inline constexpr QColor kAboveCrossoverCurve{255, 0, 0};

// The first bin a curve shows: lower bins lie left of the plot.
inline constexpr int kFirstCurveBin = 10;

// A curve's colour, and from which bin on it changes to another one (the
// subwoofer shows its response above the crossover in a second colour): the
// line into that bin is already the second colour's.
struct CurveColours {
  QColor colour;
  int switchBin = INT_MAX;
  QColor switchedColour{};
};

// Draws magnitudes (linear, entry j is bin j, hzPerBin apart) from firstBin
// on as one 2-pixel solid line without antialiasing, in plot coordinates: x
// from the bin's frequency, 10 rows per dB from the 0 dB row. A magnitude
// that is not finite or not positive draws nothing and breaks the line; rows
// far off the plot are held just beyond its edges, so the painter's clip
// keeps what lies outside off the picture. Repeated points are drawn once.
void PaintResponseCurve(QPainter& painter, const GraphLayout& g, std::span<const double> magnitudes,
                        double hzPerBin, int firstBin, const CurveColours& colours);

// A drag handle: shelves are squares, notches discs, the Q handle a diamond;
// the selected filter's handle is filled in the accent colour.
enum class HandleKind { Shelf, Notch, Q };
void PaintHandle(QPainter& painter, const QRect& box, HandleKind kind, bool selected);
// One handle's picture, handleWidth x handleHeight, transparent around it.
QImage HandlePicture(const GraphLayout& g, HandleKind kind, bool selected);

// The marker of the selected filter: a one-pixel column over the whole plot
// at the handle's centre column, in the window's client coordinates.
int MarkerLeft(const GraphLayout& g, int handleLeft);
void PaintMarker(QPainter& painter, const GraphLayout& g, int handleLeft);

// The Q scale, a strip right of the plot in client coordinates: its axis runs
// through the Q handle's centre when the handle's left is the strip's left,
// from Q 0 to Q 20, ticks every unit, longer ones labelled 0, 5, 10, 15, 20.
struct QScaleStrip {
  int left;
  int top;
  int width;
  int height;
};
QScaleStrip QScaleOf(const GraphLayout& g);
// The strip's picture, transparent but for the scale; the labels take the
// painter's font.
void PaintQScale(QPainter& painter, const GraphLayout& g);
// The strip row of a Q's tick (the Q handle's centre row less the strip top).
int QScaleRow(const GraphLayout& g, double q);
