// The calibration window's recordings, for the input level and for the
// nodes alike: started with the signal and the pulse asked for, stopped, saved
// into the measurement folder and analysed for the pulse and the signal's
// level; and what is said when that folder cannot be written.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "calibration/balivor.h"
#include "calibration/capture_api.h"
#include "calibration/syncpulse.h"
#include "engine/node_params.h"
#include "engine/state.h"
#include "shell/message_boxes.h"
#include "shell/step_timer.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;

namespace {

// Said when the measurement folder takes no file.
constexpr int32_t kFolderNotWritableText = 9746;

// Why nothing can be written in a folder, "" when a file can be made there.
std::string FolderWriteProblem(const fs::path& folder) {
  std::string pattern = (folder / ".write-check.XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(pattern.c_str());
  return {};
}

}  // namespace

void TFormBalivor::StartRecording(std::function<void()> then) {
  const double seconds = calibrationRecording_ ? 2.0 : 4.0;
  const bool started = Capture().StartCapture(static_cast<int32_t>(captureDeviceIndex_), seconds) == 0;
  SetInputLevel(RecordingLevel);
  recording_ = started;
  if (!started) {
    AddMemo(Str(899));
    then();
    return;
  }
  const bool calibration = calibrationRecording_;
  if (!calibration) ResetSelectedNodeRouting();
  pulseAskedFrame_ = -1;
  wait_->Start(200, [this, calibration, then = std::move(then)] {
    if (StopIfAborted()) return;
    // On a busy machine this comes late: the analysis looks for the pulse from here.
    pulseAskedFrame_ = Capture().FramesRecorded();
    PrepareMeasurementSignal(calibration);
    then();
  });
}

void TFormBalivor::StopRecording(std::function<void(bool recorded)> then) {
  const bool calibration = calibrationRecording_;
  bool recorded = false;
  if (recording_) {
    recording_ = false;
    if (Capture().StopCapture() != 0) {
      AddMemo(Str(921));
      Capture().FreeCapture();
    } else if (calibration) {
      bool saved = true;
      if (!measurementDemo_) saved = Capture().SaveCaptureWav(MeasurementPath("sync.wav")) == 0;
      if (!saved) ReportSaveFailure();
      Capture().FreeCapture();
      // The pause after the save, then the analysis of what was saved.
      wait_->Start(500, [this, saved, then = std::move(then)] {
        if (StopIfAborted()) return;
        bool ok = saved;
        if (saved) ok = AnalyseRecording(MeasurementPath("sync.wav")) != kWavNotRead;
        then(ok);
      });
      return;
    } else {
      recorded = SaveMeasurementWav();
    }
  }
  if (!calibration) {
    SetNodeMode(kBroadcastAddress, false, false, false);
    ResetTestSignal();
  }
  then(recorded);
}

bool TFormBalivor::SaveMeasurementWav() {
  std::string base = nodeKey_;
  if (currentPosition_ != 0 && secondaryPass_) base += "_" + std::to_string(positionNumber_[currentPosition_]);
  const std::string path = MeasurementPath(base + ".wav");
  bool saved = true;
  if (!measurementDemo_) saved = Capture().SaveCaptureWav(path) == 0;
  Capture().FreeCapture();
  if (!saved) {
    ReportSaveFailure();
    return false;
  }
  SignalLevel = 0;
  const int32_t status = AnalyseRecording(path);
  // A clipped signal makes the pulse look too high: when it is measured
  // again, the clip is the one cause the memo gives.
  if (status == kPulseTooLow) AddMemo(Str(902));
  else if (status == kPulseTooHigh && !ClipMeasuredAgain()) AddMemo(Str(903));
  else if (status == kPulseWidthOut) pulseTooWide_ = true;
  return status != kWavNotRead;
}

int32_t TFormBalivor::AnalyseRecording(const std::string& path) {
  WavAnalyzer analyzer;
  // A demo folder's recordings already carry the gain they were analysed with once.
  InitWavAnalyzer(analyzer, 0.6, 0.95, measurementDemo_ ? 1.0f : DigitalGain);
  // A demo folder's recordings were not made now: their pulse is where it always was.
  analyzer.pulseAskedFrame = measurementDemo_ ? -1 : pulseAskedFrame_;
  double signal = SignalLevel, pulse = PulseLevel;
  int32_t width = pulseWidth_;
  // A demo folder's recordings are analysed as they are, never amplified again.
  const int32_t status = AnalyzeSyncPulseFile(analyzer, path, signal, pulse, width,
                                              measurementDemo_ ? GainWriteBack::Off : GainWriteBack::On);
  SignalLevel = signal;
  PulseLevel = pulse;
  pulseWidth_ = width;
  signalClipped_ = status != kWavNotRead && analyzer.signalClipped;
  return status;
}

bool TFormBalivor::MeasurementFolderWritable() {
  const std::string problem = FolderWriteProblem(measurementFolder_);
  if (problem.empty()) return true;
  const QString text = Str(kFolderNotWritableText)
                           .arg(QString::fromStdString(measurementFolder_.string()), QString::fromStdString(problem));
  AddMemo(text);
  Dialogs().Show(MessageDialogs::Kind::Error, kFolderNotWritableText, Str(880), text);
  return false;
}

void TFormBalivor::ReportSaveFailure() {
  AddMemo(Str(901));
  const std::string problem = FolderWriteProblem(measurementFolder_);
  if (!problem.empty())
    AddMemo(Str(kFolderNotWritableText)
                .arg(QString::fromStdString(measurementFolder_.string()), QString::fromStdString(problem)));
}
