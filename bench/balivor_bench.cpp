// The calibration window over the simulated room on virtual time, zero
// waits: a SinglePoint pass over ten nodes (each a 4-s recording written,
// read back, analysed and listed), and the input level search (each step a
// 2-s recording of the sync pulse). The counter "ratio" is the process CPU
// time per node, or per search step, against the time that recording takes
// on the hardware; the target is at most 0.02.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bench/shell_bench_support.h"
#include "calibration/balivor.h"
#include "calibration/capture_api.h"
#include "calibration/mixer.h"
#include "calibration/room_capture.h"
#include "engine/discovery.h"
#include "shell/data_folders.h"
#include "shell/message_boxes.h"
#include "shell/window_registry.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNodes = 10;

// Every question answered No: a bench run never waits for a person.
class AnswerNo final : public MessageDialogs {
 public:
  Answer Show(Kind, int32_t, const QString&, const QString&) override { return Answer::No; }
};

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Ten two-way nodes online, the room's capture and mixer, the main window and
// the calibration window open with the default microphone.
struct BalivorBench {
  BenchFolder folder;
  BenchNetwork net{kNodes, 1, true};
  AnswerNo answers;
  std::unique_ptr<TFormQELMain> main;
  QPointer<TFormBalivor> window;
  fs::path measurement;

  BalivorBench() {
    const fs::path install = folder.Path() / "install";
    Write(install / "DSP Frequency Response Measurement" / "Microphones" / "KorvenaVesmi000000.txt",
          "20 0\n20000 0\n");
    setenv("QEL_DATA_DIR", install.c_str(), 1);
    main = BenchMainWindow(folder);
    FormQELMain = main.get();
    ScanNetwork();  // ties the online nodes to their records, as a start does
    const UserDataFolders folders = PrepareUserDataFolder((folder.Path() / "home").string(), install.string());
    measurement = folders.measurement;
    SimulatedRoomInput input = MakeSimulatedRoomInput(net.network, SimRoom{});
    SetCapture(std::move(input.capture));
    SetMixerBackend(std::move(input.mixer));
    SetDialogs(&answers);
  }
  ~BalivorBench() {
    delete window.data();
    SetDialogs(nullptr);
    SetCapture(nullptr);
    SetMixerBackend(nullptr);
    FormQELMain = nullptr;
    main.reset();
    unsetenv("QEL_DATA_DIR");
  }
  void Open() {
    SelectFirstOrLastNode(1);
    window = new TFormBalivor();
    window->show();
    QCoreApplication::processEvents();
    window->EditMic->setText("0");
    window->EditMicKeyUp('0');
  }
  bool MemoHas(const char* line) const { return window->Memo->toPlainText().split('\n').contains(line); }
  // P pressed, the loop run until `done`; false when the window closed or it never came.
  bool Press(const std::function<bool()>& done) {
    window->Memo->clear();
    window->ButtonPrimary->click();
    for (int i = 0; i < 1000000; ++i) {
      if (done()) return true;
      if (!OpenCalibrationWindow()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return false;
  }
};

void BM_BalivorSinglePointPass(benchmark::State& state) {
  BalivorBench bench;
  // A valid input calibration for the room's card: no search.
  Write(bench.measurement / "_SystemLoopback.mat", "loopback\n");
  Write(bench.measurement / "Loopback.txt", "73\n0\nSimulated room (USB Audio CODEC)\nCapture\n1");
  bench.Open();
  int64_t nodes = 0;
  for (auto _ : state) {
    if (!bench.Press([&] { return bench.MemoHas("Loudspeakers measured."); })) {
      state.SkipWithError("the pass did not end");
      break;
    }
    nodes += bench.window->Pass().LoudspeakerCount();
  }
  if (nodes == 0) state.SkipWithError("no node was measured");
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
  // CPU seconds per node / the 4 s its recording takes.
  state.counters["ratio"] = benchmark::Counter(static_cast<double>(nodes) * 4.0,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BalivorSinglePointPass)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_BalivorInputSearch(benchmark::State& state) {
  BalivorBench bench;
  bench.Open();
  // No loopback tool in the folder: the search ends in a failure right after its last step.
  int64_t steps = 0;
  for (auto _ : state) {
    // The window keeps every level it ever set: only this press's count.
    const size_t before = bench.window->Input().SearchLevels().size();
    if (!bench.Press([&] { return bench.MemoHas("Input Calibration failed!!"); })) {
      state.SkipWithError("the search did not end");
      break;
    }
    steps += static_cast<int64_t>(bench.window->Input().SearchLevels().size() - before);
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  // CPU seconds per step / the 2 s its recording takes.
  state.counters["ratio"] = benchmark::Counter(static_cast<double>(steps) * 2.0,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BalivorInputSearch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
