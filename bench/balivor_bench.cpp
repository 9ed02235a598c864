// The calibration window over the simulated room on virtual time, zero
// waits: a SinglePoint pass over ten nodes (each node recorded, written, read
// back, analysed and listed, again at another level until its signal sits
// below the pulse), and the input level search (each step a recording of the
// sync pulse at one level, until the pulse sits in its band). Each press of P
// runs to the memo's last line. The counter "cpu_pct_of_hardware" is the
// process CPU time of the presses against the time the same presses take on
// the hardware: the engine's virtual clock, which moves by the window's waits
// and recordings and by the Control Network's report times ("hardware_s" a
// press); the target is at most 2 %.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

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
#include "tests/calibration/noting_capture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNodes = 10;

// Every question answered No: a bench run never waits for a person. A box
// during a press means the press took another road than the one measured.
class AnswerNo final : public MessageDialogs {
 public:
  Answer Show(Kind, int32_t id, const QString&, const QString&) override {
    lastId = id;
    ++shown;
    return Answer::No;
  }
  int shown = 0;
  int32_t lastId = 0;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What the presses of one benchmark took, summed.
struct Presses {
  double cpuSeconds = 0;
  double hardwareSeconds = 0;
  int64_t recordings = 0;
  // "hardware_s" and "recordings" per press, and the CPU time as a share of the hardware time.
  void Report(benchmark::State& state) const {
    state.counters["hardware_s"] = benchmark::Counter(hardwareSeconds, benchmark::Counter::kAvgIterations);
    state.counters["recordings"] =
        benchmark::Counter(static_cast<double>(recordings), benchmark::Counter::kAvgIterations);
    state.counters["cpu_pct_of_hardware"] = hardwareSeconds > 0 ? 100.0 * cpuSeconds / hardwareSeconds : 0.0;
  }
};

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Ten two-way nodes online, the room's capture and mixer, the main window and
// the calibration window open with the default microphone. The process works
// in the bench's folder, where the level analysis leaves its debug text.
struct BalivorBench {
  BenchFolder folder;
  BenchNetwork net{kNodes, 1, true};
  AnswerNo answers;
  std::unique_ptr<TFormQELMain> main;
  QPointer<TFormBalivor> window;
  int64_t recordings = 0;  // saved so far
  fs::path measurement;
  fs::path savedDir = fs::current_path();

  BalivorBench() {
    fs::current_path(folder.Path());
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
    SetCapture(std::make_unique<NotingCapture>(std::move(input.capture), [this](const std::string&) { ++recordings; }));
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
    fs::current_path(savedDir);
  }
  void Open() {
    SelectFirstOrLastNode(1);
    window = new TFormBalivor();
    window->show();
    QCoreApplication::processEvents();
    window->EditMic->setText("0");
    window->EditMic->setModified(true);  // as typing leaves it: the field acts only on a change of its text
    window->EditMicKeyUp('0');
  }
  bool MemoHas(const char* line) const { return window->Memo->toPlainText().split('\n').contains(line); }
  // P pressed, the loop run until `done`, the press's CPU and virtual time
  // added to `presses`; "" when it came, else what happened instead.
  std::string Press(const std::function<bool()>& done, Presses& presses) {
    if (!window->ButtonPrimary->isEnabled()) return "P is disabled";
    window->Memo->clear();
    const int shown = answers.shown;
    const int64_t saved = recordings;
    const uint64_t startMs = net.clock.NowMs();
    const double startCpu = ProcessCpuSeconds();
    window->ButtonPrimary->click();
    bool came = false;
    for (int i = 0; i < 1000000 && !came; ++i) {
      came = done();
      if (!came && !OpenCalibrationWindow()) return "the window closed";
      if (!came) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    presses.cpuSeconds += ProcessCpuSeconds() - startCpu;
    presses.hardwareSeconds += static_cast<double>(net.clock.NowMs() - startMs) / 1000.0;
    presses.recordings += recordings - saved;
    if (!came) return "it did not end; the memo: " + window->Memo->toPlainText().toStdString();
    if (answers.shown != shown) return "it showed box " + std::to_string(answers.lastId);
    return {};
  }
};

void BM_BalivorSinglePointPass(benchmark::State& state) {
  BalivorBench bench;
  // A valid input calibration for the room's card: no search.
  Write(bench.measurement / "_SystemLoopback.mat", "loopback\n");
  Write(bench.measurement / "Loopback.txt", "73\n0\nSimulated room (USB Audio CODEC)\nCapture\n1");
  bench.Open();
  Presses presses;
  int64_t nodes = 0;
  for (auto _ : state) {
    const std::string failed = bench.Press([&] { return bench.MemoHas("Loudspeakers measured."); }, presses);
    if (!failed.empty()) {
      state.SkipWithError(("the pass: " + failed).c_str());
      break;
    }
    // The count goes down for a node left out.
    if (bench.window->Pass().MeasuredLoudspeakerCount() != kNodes) {
      state.SkipWithError("the pass left a node out");
      break;
    }
    nodes += kNodes;
  }
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
  presses.Report(state);
}
BENCHMARK(BM_BalivorSinglePointPass)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_BalivorInputSearch(benchmark::State& state) {
  BalivorBench bench;
  bench.Open();
  // No loopback tool in the folder: once the pulse sits in its band the
  // search starts the tool, which is not there, and the press ends in the
  // failure that says so (no box, where a search that found no level shows
  // one; without a tool, but after its last round, one that never settled).
  constexpr size_t kSearchRounds = 30;
  Presses presses;
  int64_t steps = 0;
  for (auto _ : state) {
    // The window keeps every level it ever set: only this press's count.
    const size_t before = bench.window->Input().SearchLevels().size();
    const std::string failed = bench.Press([&] { return bench.MemoHas("Input Calibration failed!!"); }, presses);
    if (!failed.empty()) {
      state.SkipWithError(("the search: " + failed).c_str());
      break;
    }
    const size_t made = bench.window->Input().SearchLevels().size() - before;
    if (made == 0 || made > kSearchRounds) {
      state.SkipWithError(made == 0 ? "the search made no step" : "the search never settled");
      break;
    }
    steps += static_cast<int64_t>(made);
  }
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  presses.Report(state);
}
BENCHMARK(BM_BalivorInputSearch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
