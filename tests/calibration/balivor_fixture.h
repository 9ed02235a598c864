#pragma once
// The calibration window over the acoustic wizard's network (two subwoofers,
// two two-way and one three-way "Hapsu"), opened by setup router step 23,
// with a scripted capture whose saves write the recordings of a room made of
// rules: the sync pulse grows with the recording level (much less with the
// interface's attenuation on), and each node's signal is its loudness at
// 0 dB scaled by the master level the slider holds when the file is saved.

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "calibration/balivor.h"
#include "calibration/measurement_list.h"
#include "calibration/mixer.h"
#include "engine/discovery.h"
#include "engine/measurement_tools.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/level_scale.h"
#include "shell/step_timer.h"
#include "tests/calibration/fake_capture.h"
#include "tests/calibration/fake_mixer.h"
#include "platform/wav_file.h"
#include "tests/editors/acoustic_fixture.h"
#include "tests/support/wait.h"

template <class Base>
class BalivorFixture : public AcousticFixture<Base> {
 protected:
  void SetUp() override {
    AcousticFixture<Base>::SetUp();
    savedDir_ = std::filesystem::current_path();
    setenv("QEL_DATA_DIR", this->Install().c_str(), 1);
    const std::filesystem::path mics = this->Install() / "DSP Frequency Response Measurement" / "Microphones";
    WriteFile((mics / "KorvenaVesmi000000.txt").string(), "20 0\n20000 0\n");
    WriteFile((mics / "KorvenaVesmi12345.txt").string(), "20 1\n20000 -1\n");
    auto mixer = std::make_unique<FakeMixer>();
    mixer->elements["default"] = {Volume("Capture", 0, 100, 37)};
    mixer_ = mixer.get();
    SetMixerBackend(std::move(mixer));
    capture->listings = {FakeCapture::Devices({{"Default"}, {"Studio Card"}})};
    capture->onSave = [this](const std::string& path) { Record(path); };
  }
  void TearDown() override {
    DeleteClosedWindows();
    std::filesystem::current_path(savedDir_);
    SetMixerBackend(nullptr);
    unsetenv("QEL_DATA_DIR");
    AcousticFixture<Base>::TearDown();
  }

  std::filesystem::path Measurement() const {
    return this->Home() / "Korvena" / "Ambrevalint Virelan" / "DSP Frequency Response Measurement";
  }
  TFormBalivor* Window() const { return OpenCalibrationWindow(); }

  // The setup online, step 23 run and the window's show handler done.
  // On virtual time the tick's timer would move the clock by its link waits at
  // moments the machine's load decides, and with it every recording's start
  // and noise: these tests tick by hand. Saving a setup starts the timer again.
  void HoldTick() { this->Main().StopTick(); }
  void OpenWindow() {
    this->OpenAcousticOnline();
    if (this->HasFatalFailure()) return;
    HoldTick();
    for (const auto& place : placeAtOpen) place();
    if (beforeOpen) beforeOpen();
    this->Main().ShowSetupWizardPage(SetupWizardStep::Calibration);
    ASSERT_NE(Window(), nullptr);
    QCoreApplication::processEvents();
  }
  // The loopback tool the build makes, in the measurement folder.
  void PlaceLoopbackTool() {
    Place([this] {
      std::filesystem::copy_file(QEL_MEROVANTUS, Measurement() / "merovantus",
                                 std::filesystem::copy_options::overwrite_existing);
    });
  }
  // The start prepares the measurement folder: what a test puts there comes after it.
  void Place(const std::function<void()>& place) {
    if (Window()) place();
    else placeAtOpen.push_back(place);
  }
  // A stand-in loopback tool: a shell script (test only) that does what body says.
  void PlaceScriptTool(const std::string& body) {
    Place([this, body] {
      const auto path = Measurement() / "merovantus";
      WriteFile(path.string(), "#!/bin/sh\n" + body + "\n");
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    });
  }
  // A measurement tool as a shell script (test only) that notes its arguments
  // in "<tool>.args" in the measurement folder, then does what body says. The
  // line goes in under another name and is renamed into place, so that a test
  // that sees the file sees it whole.
  void PlaceScriptTool(MeasurementTool tool, const std::string& body) {
    const std::string name(MeasurementToolName(tool));
    const auto path = Measurement() / name;
    WriteFile(path.string(), "#!/bin/sh\necho \"$*\" > " + name + ".args.part && mv -f " + name + ".args.part " +
                                 name + ".args\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // A valid earlier input calibration: no search.
  void PlaceInputCalibration(const std::string& card = "Studio Card", const std::string& line = "Capture",
                             const std::string& gain = "1") {
    Place([=, this] {
      WriteFile((Measurement() / "_SystemLoopback.mat").string(), "loopback\n");
      WriteFile((Measurement() / "Loopback.txt").string(), "60\n0\n" + card + "\n" + line + "\n" + gain);
    });
  }
  void EnterSerial(const QString& text) {
    Window()->EditMic->setText(text);
    Window()->EditMic->setModified(true);  // as typing or pasting leaves it
    Window()->EditMicKeyUp(text.isEmpty() ? 0 : text.back().unicode());
  }
  // Runs the event loop until done() or the window is gone; false when the wait's limit passed first.
  bool RunUntil(const std::function<bool()>& done) {
    return RunEventsUntil([&] { return done() || !Window(); });
  }
  bool MemoHas(const QString& line) const {
    return Window() && Window()->Memo->toPlainText().split('\n').contains(line);
  }
  bool PassDone() const { return MemoHas(QStringLiteral("Loudspeakers measured.")); }
  // Presses P and runs until the pass ends (or the window closes).
  bool RunPass() {
    Window()->ButtonPrimary->click();
    return RunUntil([this] { return PassDone(); });
  }
  int Slider() { return this->Main().Level().count(); }
  // The list line the node's record gives, with the default microphone.
  static std::string LineOf(int32_t key, const std::string& base, const std::string& offset) {
    SetSelectedNode(Base::AddressOf(key));
    std::string name, model, keyText, hardware, dsp, controller;
    GetNodeInfoTexts(name, model, keyText, hardware, dsp, controller);
    MeasurementListLine line;
    line.recording = base + ".wav";
    line.model = model == "Hapsu" ? "Mulen" : model;
    line.version = hardware;
    line.microphone = "000000";
    line.graphFile = base + ".gtd";
    line.levelOffset = offset;
    line.name = name;
    return FormatMeasurementListLine(line);
  }

  // What the room sends: the pulse at the recording level, the nodes' signals at the slider.
  std::function<double(uint32_t level, bool attenuation)> pulseAt = [](uint32_t level, bool attenuation) {
    return std::min(1.0, 1.6 * level / 100.0 * (attenuation ? 0.1 : 1.0));
  };
  std::map<std::string, double> loudness;  // by key text; 1.0 when absent
  int16_t noiseAmplitude = 30;
  double roomNoise = 0;  // under the signal of the node noisyKey names (all when empty), full scale 1
  std::string noisyKey;
  std::map<std::string, int> recordings;  // by file name
  std::vector<std::pair<std::string, int>> saves;  // each measurement saved, with the slider at the time
  int64_t pulseFrames = 48;
  std::function<void()> beforeOpen;
  std::vector<std::function<void()>> placeAtOpen;

  void Record(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    ++recordings[name];
    std::vector<int16_t> wav(2 * 48000, 0);  // one second, interleaved
    const auto burst = [&wav](int64_t first, int64_t frames, int16_t value) {
      for (int64_t i = first; i < first + frames; ++i) wav[static_cast<size_t>(2 * i)] = value;
    };
    TFormBalivor* w = Window();
    if (name == "b_noise.wav" || name == "test.wav") {
      for (size_t i = 0; i < wav.size(); ++i)
        wav[i] = static_cast<int16_t>(std::lround(noiseAmplitude * std::sin(2 * 3.141592653589793 * 1000 * (i / 2) / 48000)));
    } else {
      const double pulse = w ? pulseAt(w->Recording().RecordingLevel, w->Input().AttenuationOn()) : 0.0;
      burst(5000, pulseFrames, Sample(pulse));
      if (name != "sync.wav") {
        saves.emplace_back(name, Slider());
        std::string key = name.substr(0, name.find_first_of("_."));
        const auto it = loudness.find(key);
        const double atZero = it == loudness.end() ? 1.0 : it->second;
        burst(30000, 20, Sample(atZero * std::pow(10.0, Slider() / 40.0)));
        if (roomNoise > 0 && (noisyKey.empty() || key == noisyKey))
          for (size_t i = 0; i < wav.size(); i += 2)
            if (wav[i] == 0) wav[i] = Sample((i / 2) % 2 ? roomNoise : -roomNoise);
      }
    }
    ASSERT_TRUE(WriteStereoWav16Atomically(path, 48000, wav));
  }
  static int16_t Sample(double level) { return static_cast<int16_t>(std::lround(std::min(1.0, level) * 32767)); }

  ScopedFakeCapture capture;
  FakeMixer* mixer_ = nullptr;

 private:
  std::filesystem::path savedDir_;
};

using BalivorTest = BalivorFixture<EditorTest>;
using BalivorLookTest = BalivorFixture<EditorLookTest>;
