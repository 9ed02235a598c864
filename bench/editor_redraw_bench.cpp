// The loudspeaker editor's curve redraw at a drag's release: a copy of the
// kept background (grid and the stored settings' blue curve), the working
// copy's response with all ten filters active, and the green curve painted
// over the copy. The computation alone is timed in the same run, and the
// redraw is set against a 60 Hz frame. Target: a redraw within 5 ms. The
// reference rebuild (grid and blue curve from nothing), as opening and Apply
// run it: within 20 ms. The window's own work of one drag tick in demo mode
// (cursor, handle, engine store, fields): within 0.5 ms. Reported, not asserted.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <vector>

#include "bench/shell_bench_support.h"
#include "bench/three_way_record.h"
#include "editors/drag_cursor.h"
#include "editors/drag_handle.h"
#include "editors/graph_painters.h"
#include "editors/loudspeaker_editor.h"
#include "editors/response_graph.h"
#include "engine/eq_response.h"
#include "shell/message_boxes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60.0;  // 16.7 ms
constexpr double kTickTargetMs = 0.5;
constexpr int kBins = 16384;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The grid with the blue curve of the working copy as it stands.
QImage BuildReference(std::vector<double>& curve) {
  QImage picture = PaintGrid(kLoudspeakerGraph);
  if (!ComputeLoudspeakerResponse(curve)) return {};
  QPainter painter(&picture);
  PaintResponseCurve(painter, kLoudspeakerGraph, curve, kHzPerBin, kFirstCurveBin, {kStoredCurve});
  return picture;
}

// Every redraw is timed in parts: the whole against its computation alone.
void BM_EditorReleaseRedraw(benchmark::State& state) {
  BenchApp();
  ThreeWayAllActive();
  std::vector<double> curve(kBins);
  const QImage background = BuildReference(curve);
  if (background.isNull()) {
    state.SkipWithError("no reference response");
    return;
  }
  // The working copy leaves the stored curve, as after a drag.
  EngineState().editThreeWay.notchGain[3] = -12.0f;
  double redrawMs = 0, computeMs = 0, paintMs = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    QImage picture = background.copy();
    const Clock::time_point computeStart = Clock::now();
    const bool computed = ComputeLoudspeakerResponse(curve);
    const Clock::time_point paintStart = Clock::now();
    if (computed) {
      QPainter painter(&picture);
      PaintResponseCurve(painter, kLoudspeakerGraph, curve, kHzPerBin, kFirstCurveBin, {kWorkingCurve});
    }
    const Clock::time_point end = Clock::now();
    if (!computed) {
      state.SkipWithError("no working response");
      break;
    }
    benchmark::DoNotOptimize(picture.constBits());
    redrawMs += MsBetween(start, end);
    computeMs += MsBetween(computeStart, paintStart);
    paintMs += MsBetween(paintStart, end);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["redraw_ms"] = redrawMs / n;
  state.counters["compute_ms"] = computeMs / n;
  state.counters["paint_ms"] = paintMs / n;
  state.counters["frame_ratio"] = redrawMs / n / kFrameMs;
}
BENCHMARK(BM_EditorReleaseRedraw)->Unit(benchmark::kMillisecond);

// The kept background from nothing: grid, stored response, blue curve.
void BM_EditorReferenceRebuild(benchmark::State& state) {
  BenchApp();
  ThreeWayAllActive();
  std::vector<double> curve(kBins);
  double rebuildMs = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const QImage picture = BuildReference(curve);
    const Clock::time_point end = Clock::now();
    if (picture.isNull()) {
      state.SkipWithError("no reference response");
      break;
    }
    benchmark::DoNotOptimize(picture.constBits());
    rebuildMs += MsBetween(start, end);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["rebuild_ms"] = rebuildMs / n;
  state.counters["frame_ratio"] = rebuildMs / n / kFrameMs;
}
BENCHMARK(BM_EditorReferenceRebuild)->Unit(benchmark::kMillisecond);

// A box would stop the run: every message is answered at once.
class SilentDialogs final : public MessageDialogs {
 public:
  Answer Show(Kind, int32_t, const QString&, const QString&) override { return Answer::Ok; }
};

// One tick of a held notch handle in demo mode (nothing sent): the cursor
// read, the handle and marker moved, the section stored, the fields rewritten.
void BM_EditorDragTick(benchmark::State& state) {
  BenchApp();
  BenchFolder home;
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  ThreeWayAllActive();
  SetOffline(true);
  if (GetDataFolder().empty()) SetDataFolder((home.Path() / "home").string() + "/");
  std::filesystem::create_directories(GetDataFolder() + "Images");
  SilentDialogs silent;
  SetDialogs(&silent);
  {
    TFormQELMonitorSetup editor(*main);
    editor.show();
    constexpr int kNotch = 7;  // LF Notch 2
    editor.Handles[kNotch]->onPress();
    // Back and forth over the notch's columns and rows, a new place every tick.
    int step = 0;
    SetDragCursorSource([&step](const QWidget&) { return QPoint(60 + step % 140, 110 + (step * 7) % 140); });
    double tickMs = 0;
    for (auto _ : state) {
      ++step;
      const Clock::time_point start = Clock::now();
      editor.Timer1Timer();
      tickMs += MsBetween(start, Clock::now());
    }
    editor.Handles[kNotch]->onRelease();
    SetDragCursorSource({});
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["tick_ms"] = tickMs / n;
    state.counters["target_ratio"] = tickMs / n / kTickTargetMs;
    editor.hide();
  }
  SetDialogs(nullptr);
}
BENCHMARK(BM_EditorDragTick)->Unit(benchmark::kMicrosecond);

}  // namespace
