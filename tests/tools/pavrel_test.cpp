// pavrel on a pair whose rooms differ: both get the filters fitted to the
// power average of their measured responses, each keeps its delay and level.

#include <gtest/gtest.h>

#include <QProcessEnvironment>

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
  std::vector<double> left, right;
  for (double f : hz) {
    const double r = std::pow(f / 40.0, 4), base = -20.0 + 10.0 * std::log10(r * r / (1.0 + r * r));
    left.push_back(base + Resonance(f, 70, 10, 5));
    right.push_back(base + Resonance(f, 70, 4, 5));
  }
  const auto graph = [&](const std::vector<double>& db) {
    std::string rows;
    for (size_t i = 0; i < hz.size(); ++i) rows += Number(hz[i]) + ' ' + Number(db[i]) + ' ' + Number(db[i]) + '\n';
    return rows;
  };
  NodeResult l, r;
  l.delayS = 0.004, l.levelDb = -21, l.measuredDb = 1;
  r.delayS = 0.006, r.levelDb = -19, r.measuredDb = 2;
  for (NodeResult* n : {&l, &r})
    for (auto& notch : n->notches) notch = {100, 0, 1};
  WriteText(folder.Path() / "pavrel.txt", ListLine("401", "Mirel") + ListLine("402", "Mirel"));
  for (const auto& [key, db, result] : {std::tuple{"401", &left, &l}, std::tuple{"402", &right, &r}}) {
    WriteText(folder.Path() / (std::string(key) + ".gra"), graph(*db));
    WriteText(folder.Path() / (std::string(key) + ".grr"), graph(*db));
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
  const std::vector<double> average = PowerAverageDb(std::vector{left, right});
  const RoomFit expected = FitRoom(hz, average, ResultFileKind::TwoWay, l);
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
