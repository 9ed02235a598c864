// The response graph's pictures, offscreen: the shipped grid is the
// painter's, the curve lands on its rows in its colours, broken values draw
// nothing.

#include "editors/graph_painters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/eq_response.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/look_checks.h"

namespace {

const GraphLayout& g = kLoudspeakerGraph;
constexpr int kBins = 16384;

// A curve of the given magnitudes over the empty grid.
QImage Drawn(const std::vector<double>& magnitudes, const CurveColours& colours = {kWorkingCurve}) {
  QImage image = PaintGrid(g);
  QPainter painter(&image);
  PaintResponseCurve(painter, g, magnitudes, kHzPerBin, kFirstCurveBin, colours);
  return image;
}

// Pixels that differ from the empty grid, by colour.
std::vector<QPoint> Changed(const QImage& image, QRgb colour) {
  const QImage grid = PaintGrid(g);
  std::vector<QPoint> points;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != grid.pixel(x, y) && image.pixel(x, y) == colour) points.emplace_back(x, y);
  return points;
}

int ChangedCount(const QImage& image) {
  const QImage grid = PaintGrid(g);
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != grid.pixel(x, y);
  return count;
}

// The grids the install ships are the painter's, pixel for pixel, and its
// lines lie on the marker's columns of every 1..9 of a decade.
struct GridCase {
  const char* file;
  const GraphLayout& layout;
  std::vector<double> columnsHz;
  double decadeHz;  // one of the darker columns
};

std::vector<GridCase> GridCases() {
  return {{"filterlog.bmp", kLoudspeakerGraph,
           {20,   30,   40,   50,   60,   70,   80,   90,   100,  200,   300,  400, 500, 600,
            700,  800,  900,  1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000},
           1000},
          {"Sublog.bmp", kSubwooferGraph, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 100}};
}

TEST(GraphPainters, ShippedGridsAreThePaintersGrids) {
  for (const GridCase& c : GridCases()) {
    SCOPED_TRACE(c.file);
    const QImage shipped(QDir(QEL_SHIPPED_IMAGES).filePath(c.file));
    ASSERT_FALSE(shipped.isNull());
    const QImage painted = PaintGrid(c.layout);
    ASSERT_EQ(shipped.size(), QSize(317, 200));
    int differing = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 317; ++x) differing += shipped.pixel(x, y) != painted.pixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

TEST(GraphPainters, GridLinesAtTheFrequenciesAndRows) {
  for (const GridCase& c : GridCases()) {
    SCOPED_TRACE(c.file);
    const GraphLayout& layout = c.layout;
    const QImage grid = PaintGrid(layout);
    std::set<int> columns;
    for (int x = 0; x < grid.width(); ++x)
      if (grid.pixel(x, 10) != kPlotBackground) columns.insert(x);
    std::set<int> expected;
    for (double hz : c.columnsHz) expected.insert(MarkerColumn(layout, hz) - layout.plotLeft);
    EXPECT_EQ(columns, expected);
    EXPECT_EQ(*columns.begin(), 0);
    EXPECT_EQ(grid.pixel(MarkerColumn(layout, c.decadeHz) - layout.plotLeft, 10), kMajorGridLine);
    std::set<int> rows;
    for (int y = 0; y < grid.height(); ++y)
      if (grid.pixel(1, y) != kPlotBackground) rows.insert(y);
    EXPECT_EQ(rows, (std::set<int>{49, 99, 149, 199}));
    EXPECT_EQ(grid.pixel(1, 49), kMajorGridLine);
  }
}

TEST(GraphPainters, FlatCurveLiesOnTheZeroDbRows) {
  const QImage image = Drawn(std::vector<double>(kBins, 1.0));
  const auto points = Changed(image, kWorkingCurve.rgb());
  ASSERT_FALSE(points.empty());
  std::set<int> columns;
  for (const QPoint& p : points) {
    EXPECT_GE(p.y(), 48);
    EXPECT_LE(p.y(), 50);
    columns.insert(p.x());
  }
  // From bin 10 (14.6 Hz, left of the plot) to the right edge: every column.
  EXPECT_EQ(columns.size(), 317u);
  EXPECT_EQ(ChangedCount(image), static_cast<int>(points.size())) << "only the curve's colour is drawn";
}

TEST(GraphPainters, CurveRowsFollowTheGain) {
  // -10 dB everywhere: 100 rows below 0 dB.
  const auto points = Changed(Drawn(std::vector<double>(kBins, std::pow(10.0, -0.5)), {kStoredCurve}), kStoredCurve.rgb());
  ASSERT_FALSE(points.empty());
  for (const QPoint& p : points) EXPECT_TRUE(p.y() >= 148 && p.y() <= 150) << p.y();
}

TEST(GraphPainters, ColourSwitchesFromItsBin) {
  // 1 kHz is bin 682.67: from bin 683 on red.
  const QColor red(255, 0, 0);
  const QImage image = Drawn(std::vector<double>(kBins, 1.0), {kStoredCurve, 683, red});
  const auto blue = Changed(image, kStoredCurve.rgb());
  const auto reds = Changed(image, red.rgb());
  ASSERT_FALSE(blue.empty());
  ASSERT_FALSE(reds.empty());
  const int switchColumn = MarkerColumn(g, 683 * kHzPerBin) - g.plotLeft;
  for (const QPoint& p : blue) EXPECT_LE(p.x(), switchColumn + 1);
  for (const QPoint& p : reds) EXPECT_GE(p.x(), switchColumn - 1);
  EXPECT_EQ(ChangedCount(image), static_cast<int>(blue.size() + reds.size()));
  // A switch at or before the first bin drawn makes the whole curve red.
  for (int from : {0, kFirstCurveBin}) {
    const QImage all = Drawn(std::vector<double>(kBins, 1.0), {kStoredCurve, from, red});
    EXPECT_TRUE(Changed(all, kStoredCurve.rgb()).empty()) << from;
    EXPECT_EQ(Changed(all, red.rgb()).size(), static_cast<size_t>(ChangedCount(all))) << from;
  }
}

TEST(GraphPainters, BrokenOrFarValuesDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double m : {nan, inf, -inf, 0.0, -1.0, 1e-300, 1e300, std::numeric_limits<double>::denorm_min()}) {
    SCOPED_TRACE(std::to_string(m));
    EXPECT_EQ(ChangedCount(Drawn(std::vector<double>(kBins, m))), 0);
  }
  // A broken bin in a flat curve breaks it there and draws nothing else.
  std::vector<double> holed(kBins, 1.0);
  for (int bin = 600; bin < 800; ++bin) holed[bin] = bin % 2 ? nan : inf;
  const QImage image = Drawn(holed);
  EXPECT_TRUE(Changed(image, kWorkingCurve.rgb()).size() == static_cast<size_t>(ChangedCount(image)));
  const int gapColumn = MarkerColumn(g, 700 * kHzPerBin) - g.plotLeft;
  EXPECT_EQ(image.pixel(gapColumn, 49), PaintGrid(g).pixel(gapColumn, 49));
  // Bins below the first one are never drawn, nor a buffer shorter than it.
  EXPECT_EQ(ChangedCount(Drawn(std::vector<double>(kFirstCurveBin, 1.0))), 0);
}

TEST(GraphPainters, HandlesMarkerAndQScale) {
  App();
  const QImage notch = HandlePicture(g, HandleKind::Notch, false);
  EXPECT_EQ(notch.size(), QSize(15, 15));
  EXPECT_EQ(qAlpha(notch.pixel(0, 0)), 0) << "a disc leaves its corners clear";
  EXPECT_EQ(notch.pixel(7, 7), 0xFFD9DEE4u);
  EXPECT_NE(HandlePicture(g, HandleKind::Shelf, true).pixel(7, 7), notch.pixel(7, 7)) << "selected stands out";

  QImage client(420, 300, QImage::Format_ARGB32_Premultiplied);
  client.fill(Qt::transparent);
  QPainter painter(&client);
  PaintMarker(painter, g, 202);
  EXPECT_EQ(MarkerLeft(g, 202), 209);
  for (int y : {63, 264}) EXPECT_EQ(qAlpha(client.pixel(209, y)), 0);
  for (int y : {64, 263}) EXPECT_NE(qAlpha(client.pixel(209, y)), 0);
  EXPECT_EQ(qAlpha(client.pixel(208, 100)), 0);

  // The Q handle at Q 10 (top 157) is centred on the scale's Q 10 tick.
  const QScaleStrip strip = QScaleOf(g);
  EXPECT_GE(strip.left, g.plotLeft + g.plotWidth + g.handleWidth);
  EXPECT_EQ(QScaleRow(g, 10) + strip.top, QTop(g, 10) + g.handleHeight / 2);
  QImage scale(strip.width, strip.height, QImage::Format_ARGB32_Premultiplied);
  scale.fill(Qt::transparent);
  QPainter scalePainter(&scale);
  PaintQScale(scalePainter, g);
  scalePainter.end();
  EXPECT_NE(qAlpha(scale.pixel(g.handleWidth / 2 + 6, QScaleRow(g, 10))), 0);
  EXPECT_EQ(qAlpha(scale.pixel(g.handleWidth / 2 + 6, QScaleRow(g, 11))), 0) << "unlabelled ticks are short";
  EXPECT_NE(qAlpha(scale.pixel(g.handleWidth / 2, QScaleRow(g, 0))), 0);
  EXPECT_NE(qAlpha(scale.pixel(g.handleWidth / 2, QScaleRow(g, 20))), 0);
}

// The whole graph as the editor shows it, from the engine's curves: the
// stored flat one in blue behind a working copy with a -6 dB notch at 120 Hz
// and a -3 dB shelf from 2 kHz. Kept for a look, as the window grabs are.
TEST(GraphPainters, GraphPicture) {
  App();
  ResetEngineState();
  const int32_t index = AppendLoudspeakerRecord(kKindThreeWay << 16, LoudspeakerRecord{});
  EngineState().NodeSlot[2] = MakeSlot(kKindThreeWay, index);
  SetSelectedNode(2);
  EngineState().ResponseLength = 32768;
  EditBuffer& copy = EngineState().editThreeWay;
  copy.hfShelfFreq[0] = copy.hfShelfFreq[1] = 2000;
  copy.lfShelfFreq[0] = copy.lfShelfFreq[1] = 100;
  for (size_t i = 0; i < 6; ++i) copy.notchFreq[i] = 1000, copy.notchQ[i] = 1.0f;
  std::vector<double> stored(kBins);
  ASSERT_TRUE(ComputeLoudspeakerResponse(stored));
  copy.hfShelfGain[0] = -3.0f;
  copy.notchFreq[1] = 120, copy.notchGain[1] = -6.0f, copy.notchQ[1] = 4.0f;
  std::vector<double> working(kBins);
  ASSERT_TRUE(ComputeLoudspeakerResponse(working));
  ResetEngineState();

  QImage plot = PaintGrid(g);
  {
    QPainter painter(&plot);
    PaintResponseCurve(painter, g, stored, kHzPerBin, kFirstCurveBin, {kStoredCurve});
    PaintResponseCurve(painter, g, working, kHzPerBin, kFirstCurveBin, {kWorkingCurve});
  }
  // Green over blue where nothing changed; at the notch and the shelf green
  // leaves blue on the 0 dB row.
  const int notchColumn = MarkerColumn(g, 120) - g.plotLeft;
  EXPECT_EQ(plot.pixel(notchColumn, 49 + 60), kWorkingCurve.rgb());
  EXPECT_EQ(plot.pixel(notchColumn, 49), kStoredCurve.rgb());
  EXPECT_EQ(plot.pixel(MarkerColumn(g, 40) - g.plotLeft, 49), kWorkingCurve.rgb()) << "green over blue";
  int shelfRow = -1;
  for (int y = 0; y < g.plotHeight && shelfRow < 0; ++y)
    if (plot.pixel(MarkerColumn(g, 15000) - g.plotLeft, y) == kWorkingCurve.rgb()) shelfRow = y;
  EXPECT_GT(shelfRow, 49 + 20) << "the shelf is below 0 dB at 15 kHz";
  EXPECT_LE(shelfRow, 49 + 30);
  EXPECT_EQ(plot.pixel(MarkerColumn(g, 15000) - g.plotLeft, 49), kStoredCurve.rgb());

  const QScaleStrip strip = QScaleOf(g);
  QImage client(strip.left + strip.width + 10, g.plotTop + g.plotHeight + 30, QImage::Format_ARGB32_Premultiplied);
  client.fill(QColor(0x23, 0x27, 0x2e));
  QPainter painter(&client);
  painter.drawImage(g.plotLeft, g.plotTop, plot);
  painter.translate(strip.left, strip.top);
  PaintQScale(painter, g);
  painter.resetTransform();
  const struct {
    double hz, db;
    HandleKind kind;
  } handles[] = {{2000, -3, HandleKind::Shelf}, {2000, 0, HandleKind::Shelf}, {20, 0, HandleKind::Shelf},
                 {20, 0, HandleKind::Shelf},    {1000, 0, HandleKind::Notch}, {120, -6, HandleKind::Notch},
                 {24000, 0, HandleKind::Notch}};
  for (const auto& h : handles) {
    const auto place = PlaceHandle(g, h.hz, h.db);
    ASSERT_TRUE(place);
    PaintHandle(painter, QRect(place->left, place->top, g.handleWidth, g.handleHeight), h.kind, h.hz == 120);
  }
  const auto pressed = PlaceHandle(g, 120, -6);
  PaintMarker(painter, g, pressed->left);
  PaintHandle(painter, QRect(strip.left, QTop(g, 4.0), g.handleWidth, g.handleHeight), HandleKind::Q, false);
  painter.end();
  SaveScreenshot(client, "response_graph.png");
}

}  // namespace
