// pavrel on a pair whose rooms differ: both get the filters fitted to the
// power average of their measured responses, each keeps its delay and level.

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "calibration/measurement_list.h"
#include "engine/result_files.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/tool_process.h"
#include "tools/node_response.h"
#include "tools/node_results.h"
#include "tools/room_fit.h"

namespace {

double Resonance(double hz, double hz0, double heightDb, double q) {
  const double k2 = std::pow(10.0, heightDb / 10.0);
  const double x = q * (hz / hz0 - hz0 / hz);
  return 10.0 * std::log10(1.0 + (k2 - 1.0) / (1.0 + x * x));
}

std::string ListLine(const std::string& key, const char* model) {
  MeasurementListLine line;
  line.recording = key + ".wav";
  line.model = model;
  line.version = "1.0";
  line.microphone = "000000";
  line.graphFile = key + ".gtd";
  line.levelOffset = FormatLevelOffset(0.0f);
  line.name = key;
  return FormatMeasurementListLine(line);
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

TEST(Pavrel, PairGetsCommonFiltersFromThePowerAverage) {
  TempFolder folder;
  const std::vector<double> hz = [] {
    std::vector<double> f;
    for (double v = 20.0; v <= 20000.0; v *= std::pow(2.0, 1.0 / 48)) f.push_back(v);
    return f;
  }();
  // The left one sits in a stronger mode than the right one.
  const auto response = [](double f, double modeDb) {
    const double r = std::pow(f / 40.0, 4), base = -20.0 + 10.0 * std::log10(r * r / (1.0 + r * r));
    return base + Resonance(f, 70, modeDb, 5);
  };
  // As vimbra writes them: the fine graph on the fit's rows, the third-octave one on the linear grid.
  const auto graph = [&](const std::vector<double>& rowsHz, double modeDb) {
    std::string rows;
    for (const double f : rowsHz) {
      const std::string db = Number(response(std::max(f, 1.0), modeDb));
      rows += Number(f) + ' ' + db + ' ' + db + '\n';
    }
    return rows;
  };
  const std::vector<double> linear = LinearGraphGrid();
  NodeResult l, r;
  l.delayS = 0.004, l.levelDb = -21, l.measuredDb = 1;
  r.delayS = 0.006, r.levelDb = -19, r.measuredDb = 2;
  for (NodeResult* n : {&l, &r})
    for (auto& notch : n->notches) notch = {100, 0, 1};
  WriteText(folder.Path() / "pavrel.txt", ListLine("401", "Mirel") + ListLine("402", "Mirel"));
  for (const auto& [key, modeDb, result] : {std::tuple{"401", 10.0, &l}, std::tuple{"402", 4.0, &r}}) {
    WriteText(folder.Path() / (std::string(key) + ".gra"), graph(linear, modeDb));
    WriteText(folder.Path() / (std::string(key) + ".grr"), graph(hz, modeDb));
    WriteText(folder.Path() / (std::string(key) + ".txt"), FormatResultFile(*result, ResultFileKind::TwoWay));
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("BALIVOR_HOLD_MS"), QStringLiteral("0"));
  const ToolRun run = RunToolProcess(QEL_PAVREL, folder.Path(), {"1", "1"}, false, environment);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const std::optional<NodeResult> a = ParseResultFile(ReadText(folder.Path() / "401.txt"), ResultFileKind::TwoWay);
  const std::optional<NodeResult> b = ParseResultFile(ReadText(folder.Path() / "402.txt"), ResultFileKind::TwoWay);
  ASSERT_TRUE(a && b);
  // Each its own delay and levels.
  EXPECT_EQ(a->delayS, 0.004);
  EXPECT_EQ(a->levelDb, -21);
  EXPECT_EQ(a->measuredDb, 1);
  EXPECT_EQ(b->delayS, 0.006);
  EXPECT_EQ(b->levelDb, -19);
  // Common filters: the fit of the power average, a cut near 70 Hz between the two modes' heights.
  // The third-octave graphs read back on the fit's rows come within a hair of the responses there.
  const std::optional<NodeGraphs> left = ReadNodeGraphs((folder.Path() / "401").string());
  const std::optional<NodeGraphs> right = ReadNodeGraphs((folder.Path() / "402").string());
  ASSERT_TRUE(left && right);
  ASSERT_EQ(left->hz, hz);
  for (size_t i = 0; i < hz.size(); ++i) ASSERT_NEAR(left->multiThirdDb[i], response(hz[i], 10.0), 0.1) << hz[i];
  const std::vector<double> average = PowerAverageDb(std::vector{left->multiThirdDb, right->multiThirdDb});
  const RoomFit expected = FitRoom(HzSpan(hz), DbSpan(average), ResultFileKind::TwoWay, l);
  NodeResult common = *a;
  CopyFilters(expected.filters, 4, common);
  StoreFitFigures(expected.figures, common);
  EXPECT_EQ(FormatResultFile(*a, ResultFileKind::TwoWay), FormatResultFile(common, ResultFileKind::TwoWay));
  NodeResult bCommon = *b;
  CopyFilters(*a, 4, bCommon);
  EXPECT_EQ(FormatResultFile(*b, ResultFileKind::TwoWay), FormatResultFile(bCommon, ResultFileKind::TwoWay));
  double deepest = 0, at = 0;
  for (const ResultNotch& n : a->notches)
    if (n.gainDb < deepest) deepest = n.gainDb, at = n.frequencyHz;
  EXPECT_NEAR(at, 70, 5);
  EXPECT_LT(deepest, -4.0);
  EXPECT_GT(deepest, -10.0);
}

}  // namespace
