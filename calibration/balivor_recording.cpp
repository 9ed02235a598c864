// The calibration's recordings: started with the signal and the pulse asked
// for, stopped, saved into the measurement folder and analysed for the pulse
// and the signal's level; and what is said when that folder cannot be written.

#include "calibration/balivor_recording.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "calibration/calibration_host.h"
#include "calibration/capture_api.h"
#include "calibration/level_search.h"
#include "calibration/signal_to_noise.h"
#include "calibration/mixer.h"
#include "calibration/syncpulse.h"
#include "engine/measurement_files.h"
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

CalibrationRecording::CalibrationRecording(QObject* owner, CalibrationHost& host, fs::path folder, bool demo)
    : host_(host), folder_(std::move(folder)), demo_(demo) {
  wait_ = new StepTimer(owner);
  Recording_Timer = new StepTimer(owner);
}

void CalibrationRecording::SendInputLevel(uint32_t percent) const {
  if (!input_.NoLevelControl) SetRecordingLevel(percent, input_.MixerId, input_.RecordingLineName);
}

void CalibrationRecording::StartRecording(bool calibration, std::function<void()> then) {
  calibration_ = calibration;
  const double seconds = calibration ? 2.0 : 4.0;
  const bool started = Capture().StartCapture(static_cast<int32_t>(input_.CaptureDeviceIndex), seconds) == 0;
  SendInputLevel(RecordingLevel);
  capturing_ = started;
  if (!started) {
    host_.AddMemo(Str(899));
    then();
    return;
  }
  if (!calibration) ResetSelectedNodeRouting();
  pulseAskedFrame_ = -1;
  wait_->Start(200, [this, calibration, then = std::move(then)] {
    if (host_.StopIfAborted()) return;
    // On a busy machine this comes late: the analysis looks for the pulse from here.
    pulseAskedFrame_ = Capture().FramesRecorded();
    PrepareMeasurementSignal(calibration);
    then();
  });
}

void CalibrationRecording::RunFor(uint32_t ms, std::function<void()> elapsed) {
  recordingEnded_ = std::move(elapsed);
  Recording_Timer->Start(ms, [this] { Recording_TimerTimer(); });
}

void CalibrationRecording::Recording_TimerTimer() {
  if (host_.StopIfAborted()) return;
  Recording_Timer->Stop();
  host_.StepProgress();
  // Taken out first: what it starts may give RunFor the next one.
  if (recordingEnded_) std::exchange(recordingEnded_, nullptr)();
}

bool CalibrationRecording::Running() const { return Recording_Timer->IsActive(); }

void CalibrationRecording::Abandon() {
  Recording_Timer->Stop();
  wait_->Stop();
  // Only a recording that runs is stopped; what it held is not saved.
  if (capturing_) {
    Capture().StopCapture();
    Capture().FreeCapture();
    capturing_ = false;
  }
}

void CalibrationRecording::StopRecording(const std::string& base, std::function<void(bool recorded)> then) {
  const bool calibration = calibration_;
  bool recorded = false;
  if (capturing_) {
    capturing_ = false;
    if (Capture().StopCapture() != 0) {
      host_.AddMemo(Str(921));
      Capture().FreeCapture();
    } else if (calibration) {
      const bool saved = SaveSyncWav();
      // The pause after the save, then the analysis of what was saved.
      wait_->Start(500, [this, saved, then = std::move(then)] {
        if (host_.StopIfAborted()) return;
        bool ok = saved;
        if (saved) ok = AnalyseRecording(PathOf(kSyncRecordingFile)) != kWavNotRead;
        then(ok);
      });
      return;
    } else {
      recorded = SaveMeasurementWav(base);
    }
  }
  if (!calibration) {
    SetNodeMode(kBroadcastAddress, false, false, false);
    ResetTestSignal();
  }
  then(recorded);
}

bool CalibrationRecording::SaveSyncWav() {
  bool saved = true;
  if (!demo_) saved = Capture().SaveCaptureWav(PathOf(kSyncRecordingFile)) == 0;
  if (!saved) ReportSaveFailure();
  Capture().FreeCapture();
  return saved;
}

bool CalibrationRecording::SaveMeasurementWav(const std::string& base) {
  const std::string path = PathOf(base + kRecordingExtension);
  bool saved = true;
  if (!demo_) saved = Capture().SaveCaptureWav(path) == 0;
  Capture().FreeCapture();
  if (!saved) {
    ReportSaveFailure();
    return false;
  }
  SignalLevel = 0;
  const int32_t status = AnalyseRecording(path);
  signalToNoise_.reset();
  // Read as the measurement tool reads it, amplified as it was written back.
  if (status == kPulseAccepted) signalToNoise_ = RecordingSignalToNoiseDb(path, demo_ ? -1 : pulseAskedFrame_);
  // A clipped signal makes the pulse look too high: when it is measured
  // again, the clip is the one cause the memo gives.
  if (status == kPulseTooLow) host_.AddMemo(Str(902));
  else if (status == kPulseTooHigh && !ClipMeasuredAgain()) host_.AddMemo(Str(903));
  else if (status == kPulseWidthOut) pulseTooWide_ = true;
  return status != kWavNotRead;
}

int32_t CalibrationRecording::AnalyseRecording(const std::string& path) {
  WavAnalyzer analyzer;
  // A demo folder's recordings already carry the gain they were analysed with once.
  InitWavAnalyzer(analyzer, level_search::kPulseWindowLow, level_search::kPulseWindowHigh, demo_ ? 1.0f : gain_);
  // A demo folder's recordings were not made now: their pulse is where it always was.
  analyzer.pulseAskedFrame = demo_ ? -1 : pulseAskedFrame_;
  double signal = SignalLevel, pulse = PulseLevel;
  int32_t width = PulseWidth;
  // A demo folder's recordings are analysed as they are, never amplified again.
  const int32_t status =
      AnalyzeSyncPulseFile(analyzer, path, signal, pulse, width, demo_ ? GainWriteBack::Off : GainWriteBack::On);
  SignalLevel = signal;
  PulseLevel = pulse;
  PulseWidth = width;
  signalClipped_ = status != kWavNotRead && analyzer.signalClipped;
  return status;
}

bool CalibrationRecording::ClipMeasuredAgain() const {
  return level_search::ClipMeasuredAgain(signalClipped_, host_.Slider());
}

void CalibrationRecording::TestRecording() const {
  if (Capture().StartCapture(static_cast<int32_t>(input_.CaptureDeviceIndex), 0.5) != 0) return;
  Capture().StopCapture();
  Capture().SaveCaptureWav(PathOf("test.wav"));
  Capture().FreeCapture();
}

bool CalibrationRecording::CheckBackgroundNoise(bool& noiseTooHigh) {
  host_.AddMemo(QStringLiteral("Checking the background noise in the room..."));
  SendInputLevel(RecordingLevel);
  if (Capture().StartCapture(static_cast<int32_t>(input_.CaptureDeviceIndex), 0.5) != 0) {
    host_.AddMemo(Str(899));
    noiseTooHigh = true;
    return true;
  }
  const std::string path = PathOf("b_noise.wav");
  const bool stopped = Capture().StopCapture() == 0;
  const bool saved = stopped && Capture().SaveCaptureWav(path) == 0;
  Capture().FreeCapture();
  if (host_.StopIfAborted()) return false;
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.0, 0.0, gain_);
  float rms = 0, peak = 0;
  // A noise recording that did not come out says nothing about the room.
  if (!saved || MeasureWavLevel(analyzer, path, 0, rms, peak) != kLevelMeasured) {
    host_.AddMemo(Str(899));
    noiseTooHigh = true;
    return true;
  }
  host_.AddMemo(QString::asprintf("Background noise: Peak  %.1fdB / RMS  %.1fdB", peak, rms));
  if (peak > -14.0f) {
    noiseTooHigh = true;
    ShowPlainMessage(Str(880), QStringLiteral("Backgroud noise too high, Balivor cannot operate!"), false);
  } else {
    host_.AddMemo(Str(896));
    noiseTooHigh = false;
  }
  return true;
}

bool CalibrationRecording::FolderWritable() const {
  const std::string problem = FolderWriteProblem(folder_);
  if (problem.empty()) return true;
  const QString text =
      Str(kFolderNotWritableText).arg(QString::fromStdString(folder_.string()), QString::fromStdString(problem));
  host_.AddMemo(text);
  Dialogs().Show(MessageDialogs::Kind::Error, kFolderNotWritableText, Str(880), text);
  return false;
}

void CalibrationRecording::ReportSaveFailure() const {
  host_.AddMemo(Str(901));
  const std::string problem = FolderWriteProblem(folder_);
  if (!problem.empty())
    host_.AddMemo(Str(kFolderNotWritableText)
                      .arg(QString::fromStdString(folder_.string()), QString::fromStdString(problem)));
}
