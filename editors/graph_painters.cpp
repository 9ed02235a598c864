/*
 * Draws the parts of a response graph: the empty grid image, the response curve as polylines, the
 * handle shapes and their images, the selected filter's marker and the Q scale strip. Grid and
 * curve share column positions through PlotColumn, and rows use 10 per dB from the 0 dB row.
 * MarkerLeft undoes the half-width offset DragHandleTo gives a handle, and QScaleRow uses the QTop
 * that places the Q handle, so marker and ticks meet handle centres. Functions that change pen,
 * brush or hints save and restore the painter.
 */
#include "editors/graph_painters.h"

#include <QPen>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace {

// The plot column of a frequency: the marker's column, less the plot's left.
int PlotColumn(const GraphLayout& g, double hz) { return MarkerColumn(g, hz) - g.plotLeft; }

// Rows beyond this many plot heights off the plot are held there: the line
// still leaves the plot towards such a value, and no pixel overflows.
constexpr int kRowReach = 10;

// The Q scale's reach and its labelled ticks.
constexpr int kQScaleTop = 20;
constexpr int kQLabelStep = 5;
constexpr QRgb kScaleInk = 0xFF9FB3C8;

constexpr QRgb kHandleFill = 0xFFD9DEE4;
constexpr QRgb kHandleSelected = 0xFFF0A030;
constexpr QRgb kHandleOutline = 0xFF1B1E23;
constexpr QRgb kMarkerInk = 0xFFE05030;

}  // namespace

QImage PaintGrid(const GraphLayout& g) {
  QImage image(g.plotWidth, g.plotHeight, QImage::Format_RGB32);
  image.fill(kPlotBackground);
  // 50 rows are 5 dB at 10 rows per dB; rows start at 0 dB and go down only, so nothing is drawn
  // above it.
  for (int row = ZeroDbRow(g); row < g.plotHeight; row += 50) {
    const QRgb ink = row == ZeroDbRow(g) ? kMajorGridLine : kMinorGridLine;
    for (int x = 0; x < g.plotWidth; ++x) image.setPixel(x, row, ink);
  }
  // Columns over rows: a frequency line runs through the whole height.
  for (double decade = std::pow(10.0, std::floor(std::log10(g.lowHz))); decade <= g.highHz; decade *= 10.0) {
    for (int m = 1; m <= 9; ++m) {
      const double hz = decade * m;
      if (hz < g.lowHz || hz > g.highHz) continue;
      const int x = PlotColumn(g, hz);
      if (x < 0 || x >= g.plotWidth) continue;
      const QRgb ink = m == 1 ? kMajorGridLine : kMinorGridLine;
      for (int y = 0; y < g.plotHeight; ++y) image.setPixel(x, y, ink);
    }
  }
  return image;
}

void PaintResponseCurve(QPainter& painter, const GraphLayout& g, std::span<const double> magnitudes,
                        double hzPerBin, int firstBin, const CurveColours& colours) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  QPen pen(colours.colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  QPolygon line;
  const auto flush = [&] {
    if (line.size() >= 2) {
      painter.setPen(pen);
      painter.drawPolyline(line);
    }
    line.clear();
  };
  // Rows are held within ten plot heights above or below, so far-off points still fit a QPoint's
  // int while the line still heads off the plot.
  const double reach = static_cast<double>(kRowReach) * g.plotHeight;
  bool switched = false;
  for (size_t bin = static_cast<size_t>(std::max(firstBin, 0)); bin < magnitudes.size(); ++bin) {
    // Compared as int64_t: a negative switchBin switches at the first bin drawn, and INT_MAX never
    // switches.
    if (!switched && static_cast<int64_t>(bin) >= colours.switchBin) {
      // The line into the switch bin is already the second colour's: it
      // goes on from the last point of the first.
      switched = true;
      const bool joined = !line.isEmpty();
      const QPoint last = joined ? line.last() : QPoint();
      flush();
      // The carried point starts the new polyline, so the two colours join without a gap.
      if (joined) line << last;
      pen.setColor(colours.switchedColour);
    }
    const double m = magnitudes[bin];
    // NaN, infinities, zero and negatives have no usable log; the line breaks, and a lone point
    // before the break is not drawn, since flush needs two.
    if (!std::isfinite(m) || !(m > 0.0)) {
      flush();
      continue;
    }
    // Worked: m = 0.5 gives log10 of about -0.301, so the row lies about 60 below the 0 dB row,
    // i.e. -6 dB.
    const double row = std::clamp(ZeroDbRow(g) - 200.0 * std::log10(m), -reach, g.plotHeight + reach);
    const QPoint point(PlotColumn(g, static_cast<double>(bin) * hzPerBin), PixelOf(row));
    if (line.isEmpty() || line.last() != point) line << point;
  }
  flush();
  painter.restore();
}

void PaintHandle(QPainter& painter, const QRect& box, HandleKind kind, bool selected) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(QColor::fromRgb(kHandleOutline), 1));
  painter.setBrush(QColor::fromRgb(selected ? kHandleSelected : kHandleFill));
  // Inset by 1.5 so the antialiased one-pixel outline stays inside the box.
  const QRectF inner = QRectF(box).adjusted(1.5, 1.5, -1.5, -1.5);
  switch (kind) {
    case HandleKind::Shelf:
      painter.drawRect(inner);
      break;
    case HandleKind::Notch:
      painter.drawEllipse(inner);
      break;
    case HandleKind::Q: {
      const QPointF c = inner.center();
      const double rx = inner.width() / 2, ry = inner.height() / 2;
      painter.drawPolygon(QPolygonF{{c.x(), c.y() - ry}, {c.x() + rx, c.y()}, {c.x(), c.y() + ry}, {c.x() - rx, c.y()}});
      break;
    }
  }
  painter.restore();
}

QImage HandlePicture(const GraphLayout& g, HandleKind kind, bool selected) {
  QImage image(g.handleWidth, g.handleHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  PaintHandle(painter, image.rect(), kind, selected);
  return image;
}

// DragHandleTo puts a handle's left at column - handleWidth/2; adding the same integer half gives
// the column back for any width.
int MarkerLeft(const GraphLayout& g, int handleLeft) { return handleLeft + g.handleWidth / 2; }

void PaintMarker(QPainter& painter, const GraphLayout& g, int handleLeft) {
  painter.fillRect(MarkerLeft(g, handleLeft), g.plotTop, 1, g.plotHeight, QColor::fromRgb(kMarkerInk));
}

QScaleStrip QScaleOf(const GraphLayout& g) {
  // Clear of the plot and of a handle at its right edge.
  const int left = g.plotLeft + g.plotWidth + g.handleWidth + 8;
  const int top = QTop(g, kQScaleTop);
  // Height runs from the Q 20 handle's top to the Q 0 handle's bottom (qZeroTop plus
  // handleHeight), so both end handles fit in the strip.
  return {left, top, 40, g.qZeroTop - top + g.handleHeight};
}

int QScaleRow(const GraphLayout& g, double q) { return QTop(g, q) + g.handleHeight / 2 - QScaleOf(g).top; }

void PaintQScale(QPainter& painter, const GraphLayout& g) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor ink = QColor::fromRgb(kScaleInk);
  const int axis = g.handleWidth / 2;
  // The axis spans the Q 20 tick row to the Q 0 tick row inclusive, hence the +1.
  painter.fillRect(axis, QScaleRow(g, kQScaleTop), 1, QScaleRow(g, 0) - QScaleRow(g, kQScaleTop) + 1, ink);
  const int labelLeft = axis + 11;
  for (int q = 0; q <= kQScaleTop; ++q) {
    const int row = QScaleRow(g, q);
    const bool labelled = q % kQLabelStep == 0;
    painter.fillRect(axis + 2, row, labelled ? 6 : 3, 1, ink);
    if (labelled) {
      painter.setPen(ink);
      const QRect text(labelLeft, row - 8, QScaleOf(g).width - labelLeft, 16);
      painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::number(q));
    }
  }
  painter.restore();
}
