#pragma once
// The phase alignment dialog over the calibration window's network (two
// subwoofers unless a test leaves the second out), its recordings written by
// a scripted capture at the levels a test asks for: the noise, the
// subwoofer's tone, the pair's tone and each sweep step's level, in dBFS as
// the dialog's level measurement reads them.

#include <QCoreApplication>
#include <QComboBox>
#include <QPointer>

#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibration/syncpulse.h"
#include "calibration/tornevale.h"
#include "engine/id_tone.h"
#include "platform/wav_file.h"
#include "shell/control_handlers.h"
#include "tests/calibration/balivor_fixture.h"

template <class Base>
class TornevaleFixture : public BalivorFixture<Base> {
 protected:
  void SetUp() override {
    // An earlier test may leave the process in a folder it has removed; the
    // calibration window's fixture starts by asking for the current folder.
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec || here.empty()) std::filesystem::current_path(std::filesystem::temp_directory_path());
    BalivorFixture<Base>::SetUp();
  }
  void TearDown() override {
    delete dialog.data();
    BalivorFixture<Base>::TearDown();
  }

  // The calibration window open and the dialog shown with its rows filled.
  void OpenDialog() {
    this->PlaceInputCalibration();
    this->OpenWindow();
    if (this->HasFatalFailure()) return;
    this->capture->onSave = [this](const std::string& path) { WriteRecording(path); };
    ShowNewDialog();
  }
  // A dialog opened as the calibration window opens it, on sound card 1.
  void ShowNewDialog() {
    PhaseAlignmentInputs inputs = this->Window()->PhaseAlignment();
    inputs.inputDevice = 1;
    dialog = new TQELTornevale(this->Window(), std::move(inputs));
    dialog->show();
    QCoreApplication::processEvents();
    this->dialogs.shown.clear();
  }
  // Every visible row: its first channel and its first loudspeaker, the identification tone stopped.
  void ChooseFirstEntries() {
    for (int k = 0; k < TQELTornevale::kRows; ++k) {
      if (dialog->ComboBox_C[k]->isHidden()) continue;
      Choose(dialog->ComboBox_C[k], 1);
      Choose(dialog->ComboBox_M[k], 1);
    }
  }
  void Choose(QComboBox* list, int index) {
    SetIndexAndRun(*list, index, [this, list] { dialog->ComboBox_C1Change(list); });
    StopPlayingIdTone();
  }
  // Runs the event loop until the dialog has no step pending.
  void RunSteps() {
    EXPECT_TRUE(RunEventsUntil([this] { return !dialog || !dialog->StepPending(); })) << "the run never ended";
  }
  // Calibrate, then every step of the run.
  void RunCalibration() {
    dialog->ButtonCalibrateClick();
    RunSteps();
  }
  // Runs until `stop` holds at a step's end, or the run is over.
  void RunUntilStep(const std::function<bool()>& stop) {
    EXPECT_TRUE(RunEventsUntil([&] { return !dialog || !dialog->StepPending() || stop(); })) << "the run never ended";
  }

  // --- what the room gives -------------------------------------------------------
  std::optional<float> noiseDb = -60.0f;  // nullopt: a silent recording
  std::deque<std::optional<float>> subwooferTones, pairTones;  // one per recording; -20 and -15 once used up
  // The sweep's level at a step (-12..12) of row `row` (1-based); nullopt: silent.
  std::function<std::optional<float>(int row, int step)> sweepDb = [](int, int step) -> std::optional<float> {
    return -30.0f + static_cast<float>(std::abs(step));
  };

  void WriteRecording(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    std::optional<float> db;
    if (name == "idle_noise.wav") {
      db = noiseDb;
    } else if (name == "two_rms.wav") {
      db = Next(pairTones, -15.0f);
    } else if (dialog && dialog->TornevaleState == 153) {
      db = sweepDb(dialog->CurrentRow, dialog->PhaseStep);
    } else {
      db = Next(subwooferTones, -20.0f);
    }
    ASSERT_TRUE(WriteStereoWav16Atomically(path, 48000, Samples(db ? Amplitude(*db) : 0.0)));
  }

  // A 50 Hz sine in both channels, one second.
  static std::vector<int16_t> Samples(double amplitude) {
    std::vector<int16_t> wav(2 * 48000);
    for (size_t i = 0; i < wav.size(); ++i)
      wav[i] = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * 3.141592653589793 * 50 * (i / 2) / 48000.0)));
    return wav;
  }
  // The sine's amplitude whose measured level is `db`: the measurement is
  // linear, so one reference recording gives the scale.
  double Amplitude(float db) {
    if (!referenceDb_) {
      const std::string path = (this->Measurement() / "reference.wav").string();
      EXPECT_TRUE(WriteStereoWav16Atomically(path, 48000, Samples(0.1)));
      WavAnalyzer analyzer;
      InitWavAnalyzer(analyzer, 0.0, 0.0, 1.0f);
      float rms = 0, peak = 0;
      EXPECT_EQ(MeasureWavLevel(analyzer, path, 4, rms, peak), kLevelMeasured);
      referenceDb_ = rms;
    }
    return 0.1 * std::pow(10.0, (db - *referenceDb_) / 20.0);
  }

  QPointer<TQELTornevale> dialog;

 private:
  static std::optional<float> Next(std::deque<std::optional<float>>& queue, float otherwise) {
    if (queue.empty()) return otherwise;
    const std::optional<float> db = queue.front();
    queue.pop_front();
    return db;
  }
  std::optional<float> referenceDb_;
};

using TornevaleTest = TornevaleFixture<EditorTest>;
using TornevaleLookTest = TornevaleFixture<EditorLookTest>;
