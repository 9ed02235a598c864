// The loudspeaker editor's curve redraw at a drag's release: a copy of the
// kept background (grid and the stored settings' blue curve), the working
// copy's response with all ten filters active, and the green curve painted
// over the copy. The computation alone is timed in the same run, and the
// redraw is set against a 60 Hz frame. Target: a redraw within 5 ms. The
// reference rebuild (grid and blue curve from nothing), as opening and Apply
// run it: within 20 ms. The window's own work of one drag tick in demo mode
// (cursor, handle, engine store, fields): within 0.5 ms. Reported, not asserted.
//
// The subwoofer editor's release redraw: a copy of its kept background, the
// working copy's response (four notches, a -14 dB roll-off of seven
// sections) and the green curve, red above the 85 Hz crossover; timed
// against the response alone and a 60 Hz frame. Target: within 3 ms. Its
// reference rebuild as opening and Apply run it (stored response, the
// user's grid read, the blue and red curve, the cache picture written by
// rename): within 20 ms.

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
#include "editors/reference_picture.h"
#include "editors/response_graph.h"
#include "engine/eq_response.h"
#include "shell/message_boxes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameMs = 1000.0 / 60.0;  // 16.7 ms
constexpr double kTickTargetMs = 0.5;
constexpr double kLoudspeakerRedrawTargetMs = 5.0;
constexpr int kBins = 16384;

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Times every redraw in parts: compute() fills the response, paint() draws
// the picture from it (the background copy included). The whole is set
// against the response alone, a 60 Hz frame and the target.
template <typename Compute, typename Paint>
void TimeRedraws(benchmark::State& state, Compute compute, Paint paint, double targetMs) {
  double redrawMs = 0, computeMs = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool computed = compute();
    const Clock::time_point paintStart = Clock::now();
    if (!computed) {
      state.SkipWithError("no working response");
      break;
    }
    const QImage picture = paint();
    const Clock::time_point end = Clock::now();
    benchmark::DoNotOptimize(picture.constBits());
    redrawMs += MsBetween(start, end);
    computeMs += MsBetween(start, paintStart);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["redraw_ms"] = redrawMs / n;
  state.counters["compute_ms"] = computeMs / n;
  state.counters["paint_ms"] = (redrawMs - computeMs) / n;
  state.counters["redraw_per_compute"] = redrawMs / std::max(computeMs, 1e-9);
  state.counters["frame_ratio"] = redrawMs / n / kFrameMs;
  state.counters["target_ratio"] = redrawMs / n / targetMs;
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
  TimeRedraws(
      state, [&] { return ComputeLoudspeakerResponse(curve); },
      [&] {
        QImage picture = background.copy();
        QPainter painter(&picture);
        PaintResponseCurve(painter, kLoudspeakerGraph, curve, kHzPerBin, kFirstCurveBin, {kWorkingCurve});
        return picture;
      },
      kLoudspeakerRedrawTargetMs);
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

constexpr double kSubwooferRedrawTargetMs = 3.0;
constexpr double kReferenceTargetMs = 20.0;
constexpr int kCrossoverIndex = 7;  // 85 Hz

// A data folder whose Images folder holds the plot's grid, as installed.
bool PlaceSubwooferGrid(const BenchFolder& folder) {
  std::filesystem::create_directories(folder.Path() / "Images");
  return PaintGrid(kSubwooferGraph)
      .save(QString::fromStdString((folder.Path() / kSubwooferGridPictureFile).string()), "BMP");
}

void BM_SubwooferReleaseRedraw(benchmark::State& state) {
  BenchApp();
  SubwooferAllActive();
  BenchFolder data;
  std::vector<double> curve(kSubwooferResponseBins);
  ReferencePicture reference(kSubwooferPictures);
  const int aboveCrossover = AboveCrossoverBin(kCrossoverIndex);
  if (!PlaceSubwooferGrid(data) || !ComputeSubwooferResponse(curve) ||
      !reference.Rebuild(data.Path().string() + "/", curve, nullptr, aboveCrossover)) {
    state.SkipWithError("no subwoofer reference");
    return;
  }
  // The working copy leaves the stored curve, as after a drag.
  EngineState().editSubwoofer.notchGain[0] = -12.0f;
  TimeRedraws(
      state, [&] { return ComputeSubwooferResponse(curve); },
      [&] { return reference.WithWorkingCurve(curve, aboveCrossover); }, kSubwooferRedrawTargetMs);
}
BENCHMARK(BM_SubwooferReleaseRedraw)->Unit(benchmark::kMillisecond);

void BM_SubwooferReferenceRebuild(benchmark::State& state) {
  BenchApp();
  SubwooferAllActive();
  BenchFolder data;
  if (!PlaceSubwooferGrid(data)) {
    state.SkipWithError("no grid picture");
    return;
  }
  const std::string folder = data.Path().string() + "/";
  std::vector<double> curve(kSubwooferResponseBins);
  ReferencePicture reference(kSubwooferPictures);
  const int aboveCrossover = AboveCrossoverBin(kCrossoverIndex);
  double rebuildMs = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::string error;
    const bool rebuilt = ComputeSubwooferResponse(curve) && reference.Rebuild(folder, curve, &error, aboveCrossover);
    const Clock::time_point end = Clock::now();
    if (!rebuilt) {
      state.SkipWithError(("no subwoofer reference: " + error).c_str());
      break;
    }
    rebuildMs += MsBetween(start, end);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["rebuild_ms"] = rebuildMs / n;
  state.counters["frame_ratio"] = rebuildMs / n / kFrameMs;
  state.counters["target_ratio"] = rebuildMs / n / kReferenceTargetMs;
}
BENCHMARK(BM_SubwooferReferenceRebuild)->Unit(benchmark::kMillisecond);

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
