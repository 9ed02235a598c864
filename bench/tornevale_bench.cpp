// The phase alignment's sweep on virtual time with zero waits and a
// scripted capture: each step sends the phase, writes a 1-s recording,
// measures it (low-passed, with its two debug files) and takes the next
// state step. The counter "ratio" is the process CPU time per step against
// the 2 s a step takes on the hardware (a 1-s settling wait and a 1-s
// recording); the target is at most 0.02. Beside it, writing and measuring
// the same recording alone. "frames_per_step" is what a step sends, and
// "phase_frames" what the phase setter alone sends, which is all a step
// sends in the procedure as written.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/shell_bench_support.h"
#include "calibration/capture_api.h"
#include "calibration/syncpulse.h"
#include "calibration/tornevale.h"
#include "engine/acoustic_editor.h"
#include "engine/discovery.h"
#include "engine/id_tone.h"
#include "platform/wav_file.h"
#include "shell/message_boxes.h"
#include "shell/window_registry.h"
#include "tests/calibration/fake_capture.h"

namespace {

namespace fs = std::filesystem;

class AnswerOk final : public MessageDialogs {
 public:
  Answer Show(Kind, int32_t, const QString&, const QString&) override { return Answer::Ok; }
};

// One second of a 50 Hz sine in both channels; its level varies with the step.
std::vector<int16_t> Recording(double amplitude) {
  std::vector<int16_t> wav(2 * 48000);
  for (size_t i = 0; i < wav.size(); ++i)
    wav[i] = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * 3.141592653589793 * 50 * (i / 2) / 48000.0)));
  return wav;
}

// Two loudspeakers and a subwoofer online, the subwoofer taking the first
// channel on its first input; the dialog open with that channel and the
// first loudspeaker chosen.
struct TornevaleBench {
  BenchFolder folder;
  BenchNetwork net{3, 1, true, BenchNodes{SimNodeKind::TwoWay, 65, 1}};
  AnswerOk answers;
  std::unique_ptr<TFormQELMain> main;
  FakeCapture* capture = nullptr;
  QPointer<TQELTornevale> dialog;
  fs::path savedDir;

  TornevaleBench() {
    main = BenchMainWindow(folder);
    // The nodes' records tied to their addresses, as a scan does.
    ScanNetwork();
    FormQELMain = main.get();
    SubwooferRecord& sub = EngineState().subwoofers.at(0);
    sub.channelBits = -1;
    sub.inputCable[0] = 1;
    sub.crossoverHz = 80;
    auto fake = std::make_unique<FakeCapture>();
    capture = fake.get();
    capture->onSave = [this](const std::string& path) {
      const bool noise = fs::path(path).filename() == "idle_noise.wav";
      const double amplitude = noise || !dialog ? 0.001 : 0.05 + 0.002 * std::abs(dialog->PhaseStep);
      WriteStereoWav16Atomically(path, 48000, Recording(amplitude));
    };
    SetCapture(std::move(fake));
    SetDialogs(&answers);
    savedDir = fs::current_path();
    fs::current_path(folder.Path());
    dialog = new TQELTornevale(nullptr, PhaseAlignmentInputs{folder.Path(), 1.0f, 0, {}});
    dialog->show();
    QCoreApplication::processEvents();
    for (QComboBox* list : {dialog->ComboBox_C[0], dialog->ComboBox_M[0]}) {
      list->setCurrentIndex(1);
      dialog->ComboBox_C1Change(list);
    }
    StopPlayingIdTone();
    net.network.SetLogging(true);
  }
  ~TornevaleBench() {
    delete dialog.data();
    fs::current_path(savedDir);
    SetDialogs(nullptr);
    SetCapture(nullptr);
    FormQELMain = nullptr;
    main.reset();
  }
  bool Ready() const { return dialog && !dialog->Edit_S[0]->isHidden() && dialog->ButtonCalibrate->isEnabled(); }
  void RunWhile(const std::function<bool()>& going) {
    for (int i = 0; i < 1000000 && dialog->StepPending() && going(); ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
};

void BM_TornevaleSweepStep(benchmark::State& state) {
  TornevaleBench bench;
  if (!bench.Ready()) {
    state.SkipWithError("no row could be chosen");
    return;
  }
  int64_t steps = 0;
  size_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.dialog->ButtonCalibrateClick();
    bench.RunWhile([&] { return bench.dialog->TornevaleState != 153; });
    bench.net.network.ClearFrames();
    state.ResumeTiming();
    bench.RunWhile([] { return true; });
    state.PauseTiming();
    if (bench.dialog->CurrentRow != 0 || bench.dialog->Phase[0]->text() == "*") {
      state.SkipWithError("the sweep did not end");
      break;
    }
    steps += TQELTornevale::kSweepSteps;
    frames += bench.net.network.Frames().size();
    state.ResumeTiming();
  }
  // What the phase setter alone sends, as a step of the procedure as written does.
  bench.net.network.ClearFrames();
  SetSelectedNode(bench.dialog->SubwooferAddress);
  bool modified = false, apply = false;
  SetSubwooferPhase(0, modified, apply);
  const double phaseFrames = static_cast<double>(bench.net.network.Frames().size());
  state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
  state.counters["frames_per_step"] = steps ? static_cast<double>(frames) / static_cast<double>(steps) : 0.0;
  state.counters["phase_frames"] = phaseFrames;
  // CPU seconds per step / the 2 s a step takes.
  state.counters["ratio"] = benchmark::Counter(static_cast<double>(steps) * 2.0,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TornevaleSweepStep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same recording written and measured, nothing else.
void BM_TornevaleRecordingAlone(benchmark::State& state) {
  BenchFolder folder;
  const std::string path = (folder.Path() / "sub_rms.wav").string();
  const fs::path savedDir = fs::current_path();
  fs::current_path(folder.Path());
  const std::vector<int16_t> samples = Recording(0.06);
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.0, 0.0, 1.0f);
  int64_t steps = 0;
  for (auto _ : state) {
    float rms = 0, peak = 0;
    if (!WriteStereoWav16Atomically(path, 48000, samples) || MeasureWavLevel(analyzer, path, 4, rms, peak) != 1) {
      state.SkipWithError("not measured");
      break;
    }
    benchmark::DoNotOptimize(rms);
    ++steps;
  }
  fs::current_path(savedDir);
  state.counters["ratio"] = benchmark::Counter(static_cast<double>(steps) * 2.0,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TornevaleRecordingAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
