// The response view's redraw after a filter change, offscreen: a 32768-row
// .gra measurement of a two-way loudspeaker with its filters active; the
// filter response computed, red kept, green prepared and smoothed, the three
// curves drawn on a copy of the grid, beside the editor. Set against one
// frame at 60 Hz (16.7 ms). Target: a redraw within a frame (frame_ratio
// <= 1). Reported, not asserted.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/shell_bench_support.h"
#include "bench/smoothing_input.h"
#include "bench/three_way_record.h"
#include "calibration/response_view.h"
#include "engine/calibration_import.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int32_t kKey = 214051;

// A two-way working copy with both shelves and four notches active.
void TwoWayWithFilters() {
  SelectBenchNode(kKindTwoWay);
  EditBuffer& e = EngineState().editTwoWay;
  e.hfShelfFreq[0] = 6000, e.hfShelfGain[0] = -1.5f;
  e.lfShelfFreq[0] = 80, e.lfShelfGain[0] = -2.5f;
  const int32_t freq[4] = {60, 150, 1000, 3000};
  const float gain[4] = {-6.0f, -8.0f, -3.0f, -5.0f};
  for (int i = 0; i < 4; ++i) e.notchFreq[i] = freq[i], e.notchGain[i] = gain[i], e.notchQ[i] = 4.0f;
  EngineState().ResponseLength = 32768;
}

void BM_ResponseViewRedraw(benchmark::State& state) {
  BenchApp();
  BenchFolder folder;
  TwoWayWithFilters();
  SetDataFolder(folder.Path().string() + "/");
  // With no setup loaded the result folder is "_Balivor".
  const std::filesystem::path results = folder.Path() / "Setup Files" / "_Balivor";
  std::filesystem::create_directories(results);
  {
    std::vector<float> freq, level;
    SmoothingInput(freq, level);
    std::ofstream out(results / (std::to_string(kKey) + ".gra"));
    char line[80];
    for (int k = 0; k < kSmoothingPoints; ++k) {
      std::snprintf(line, sizeof line, "%.6f\t%.4f\t%.4f\n", freq[k], level[k], level[k] - 1.0f);
      out << line;
    }
  }
  // The node's result, as the import took it: the view draws only a measurement the node's settings came from.
  {
    const int32_t kind = RecordKindAt(FindAddressOfKey(kKey));
    const ResultFileKind resultKind = kind != 0 ? ResultFileKindOfRecord(kind) : ResultFileKind::TwoWay;
    std::ofstream(results / ResultFileName(kKey), std::ios::binary) << FormatResultFile(NodeResult{}, resultKind);
  }
  auto* view = new TFormQELRealResponse();
  view->LoadMeasuredResponse(kKey);
  if (view->ResponseFileMissing()) state.SkipWithError("the measurement was not read");
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    view->KeepFilterResponse = 0;
    view->RedrawResponseGraph(0);
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["redraw_ms"] = totalMs / n;
  state.counters["frame_ratio"] = totalMs / n / kFrameMs;
  delete view;
}
BENCHMARK(BM_ResponseViewRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
