// The calibration window's live graph, offscreen: one poll's Button2Click on
// a 32768-row "balivor.txt" (the file read, its rows parsed, the three curves
// drawn on a copy of the grid). Counters: the median click against the 1000 ms
// poll tick (target at most 0.05), and against a bare from_chars pass over the
// same bytes measured in the same run. Reported, not asserted.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/shell_bench_support.h"
#include "bench/wall_time.h"
#include "calibration/balivor.h"
#include "shell/data_folders.h"
#include "shell/message_boxes.h"
#include "shell/window_registry.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPollTickMs = 1000.0;
constexpr int kRows = 32768;

class AnswerNo final : public MessageDialogs {
 public:
  Answer Show(Kind, int32_t, const QString&, const QString&) override { return Answer::No; }
};

// The rows the optimiser writes: the tools' grid with levels that move.
std::string ProgressFile() {
  std::string text = "100000\n";
  char line[96];
  for (int i = 0; i < kRows; ++i) {
    const double f = i * 24000.0 / kRows;
    std::snprintf(line, sizeof line, "%.6f %.4f %.4f %.4f\n", f, 3.0 * ((i % 97) / 97.0 - 0.5), -0.5 * (i % 13),
                  0.25 * (i % 7) - 0.75);
    text += line;
  }
  return text;
}

// Four numbers a row with nothing else: the floor under any reading of these bytes.
size_t BareFromChars(const std::string& bytes, float& sink) {
  const char* p = bytes.data() + bytes.find('\n');
  const char* end = bytes.data() + bytes.size();
  size_t values = 0;
  float v = 0;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\n')) ++p;
    const auto [next, error] = std::from_chars(p, end, v);
    if (error != std::errc()) break;
    sink += v;
    p = next;
    ++values;
  }
  return values;
}

void BM_BalivorLiveGraph(benchmark::State& state) {
  BenchFolder folder;
  BenchNetwork net{2, 1, true};
  AnswerNo answers;
  const fs::path install = folder.Path() / "install";
  setenv("QEL_DATA_DIR", install.c_str(), 1);
  auto main = BenchMainWindow(folder);
  FormQELMain = main.get();
  PrepareUserDataFolder((folder.Path() / "home").string(), install.string());
  SetDialogs(&answers);
  {
    QPointer<TFormBalivor> window = new TFormBalivor();
    window->SetMeasured({"100000"}, {"Front"}, 1);
    const std::string bytes = ProgressFile();
    fs::create_directories(window->MeasurementFolder());
    std::ofstream(window->MeasurementFolder() / "balivor.txt", std::ios::binary) << bytes;
    window->Button2Click();  // lists the node: every later poll only reads and draws
    if (window->ResponseRows().size() != kRows) state.SkipWithError("the rows were not read");

    std::vector<double> clicks, bare;
    float sink = 0;
    for (auto _ : state) {
      auto start = WallClock::now();
      window->Button2Click();
      clicks.push_back(MsSince(start));
      start = WallClock::now();
      benchmark::DoNotOptimize(BareFromChars(bytes, sink));
      bare.push_back(MsSince(start));
    }
    benchmark::DoNotOptimize(sink);
    state.counters["click_ms"] = Median(clicks);
    state.counters["tick_ratio"] = Median(clicks) / kPollTickMs;
    state.counters["from_chars_ms"] = Median(bare);
    state.counters["vs_from_chars"] = Median(clicks) / std::max(Median(bare), 1e-9);
    delete window.data();
  }
  SetDialogs(nullptr);
  FormQELMain = nullptr;
  main.reset();
  unsetenv("QEL_DATA_DIR");
}
BENCHMARK(BM_BalivorLiveGraph)->Unit(benchmark::kMillisecond);

}  // namespace
