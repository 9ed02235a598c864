// The calibration window's measuring chain: the microphone's correction file
// chosen by its serial, the sound card and its input line, and the input
// level searched against the interface's sync pulse before the loopback tool
// measures the input once.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "calibration/balivor.h"
#include "calibration/balivor_folder.h"
#include "calibration/capture_api.h"
#include "calibration/measurement_list.h"
#include "calibration/mixer.h"
#include "calibration/tool_runner.h"
#include "engine/network_ops.h"
#include "engine/result_files.h"
#include "shell/data_folders.h"
#include "shell/message_boxes.h"
#include "shell/step_timer.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;
using namespace balivor_folder;

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// A serial as typed: decimal digits only, at most 6 of them.
std::optional<int> SerialNumber(const QString& text) {
  const std::string s = text.toStdString();
  if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n;
}

}  // namespace

TFormBalivor::FileStamp TFormBalivor::Stamp(const fs::path& path) {
  struct stat st {};
  FileStamp stamp;
  std::error_code ec;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.exists = true;
  stamp.time = fs::last_write_time(path, ec);
  stamp.inode = st.st_ino;
  return stamp;
}

// ---------------------------------------------------------------------------
// Microphone serial

void TFormBalivor::LoadLastMicrophone() {
  const std::optional<std::string> text = ReadText(measurementFolder_ / kLastMicFile, kSmallFileMax);
  if (text) {
    EditMic->setText(QString::fromStdString(FirstWord(*text).substr(0, 39)));
    LoadMicrophoneCalibration(0);
  } else {
    EditMic->setText(QStringLiteral("0"));
  }
  const std::optional<int> n = SerialNumber(EditMic->text());
  if (n) {
    microphoneSerial_ = *n;
  } else {
    Dialogs().Show(MessageDialogs::Kind::Error, 909, Str(880), Str(909));
    microphoneSerial_ = 0;
    EditMic->setText(QStringLiteral("0"));
  }
}

void TFormBalivor::LoadMicrophoneCalibration(int key) {
  // A box takes the keyboard; whoever was typing in the field gets it back.
  const bool typing = focusWidget() == EditMic;
  const auto boxClosed = [this, typing] {
    if (typing) EditMic->setFocus(Qt::OtherFocusReason);
  };
  const auto fileOf = [](int serial) {
    return serial == 0 ? std::string("KorvenaVesmi000000.txt") : "KorvenaVesmi" + std::to_string(serial) + ".txt";
  };
  const fs::path copies = measurementFolder_ / "Microphones";
  std::error_code ec;
  // The serial the field goes back to keeps the start as its file allows.
  const auto restorePrevious = [&] {
    EditMic->setText(QString::number(microphoneSerial_));
    ButtonPrimary->setEnabled(fs::is_regular_file(copies / fileOf(microphoneSerial_), ec));
  };
  const std::optional<int> parsed = SerialNumber(EditMic->text());
  if (!parsed) {
    // A serial names a file only as decimal digits.
    Dialogs().Show(MessageDialogs::Kind::Error, 909, Str(880), Str(909));
    boxClosed();
    restorePrevious();
    return;
  }
  const int n = *parsed;
  EditMic->setText(n == 0 ? QStringLiteral("0") : QString::number(n));
  const bool isDefault = n == 0;
  const std::string file = fileOf(n);
  const fs::path source = fs::path(InstallDataFolder()) / kMeasurementFolderName / "Microphones" / file;
  const fs::path target = copies / file;
  fs::create_directories(copies, ec);
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  const bool exists = fs::is_regular_file(target, ec);
  if (exists) {
    WriteText(measurementFolder_ / kLastMicFile, EditMic->text().toStdString());
    microphoneSerial_ = n;
    if (isDefault) {
      EditMic->selectAll();
      if (isVisible()) {
        MessageBoxes::ShowInfoMessage(5129);
        boxClosed();
      }
    }
    ButtonPrimary->setEnabled(true);
  } else {
    if (!isDefault || key == 13) {
      MessageBoxes::ShowErrorMessage(5130);
      boxClosed();
    }
    restorePrevious();
    if (isDefault) EditMic->selectAll();
  }
  StopIfAborted();
}

void TFormBalivor::EditMicKeyDown(int key) {
  if (key == 13) LoadMicrophoneCalibration(13);
}

void TFormBalivor::EditMicKeyUp(int key) {
  // Only a change of the text acts: a modifier or a move of the cursor leaves it
  // alone (what the program writes into the field is no change either).
  if (!EditMic->isModified()) return;
  EditMic->setModified(false);
  const QString text = EditMic->text();
  if (text.size() > 5 || key == 13) {
    if (text.size() == 6) LoadMicrophoneCalibration(0);
    return;
  }
  const std::optional<int> n = SerialNumber(text);
  if (!n || *n != 0) {
    ButtonPrimary->setEnabled(false);
  } else {
    LoadMicrophoneCalibration(0);
  }
}

// ---------------------------------------------------------------------------
// Sound card and input level

void TFormBalivor::SetInputLevel(uint32_t percent) {
  if (!noLevelControl_) SetRecordingLevel(percent, mixerId_, recordingLineName_);
}

void TFormBalivor::DetectSoundCard() {
  if (Capture().CountCaptureDevices() <= 0) {
    MessageBoxes::ShowErrorMessage(5134);
    ButtonCancelClick();
    return;
  }
  std::string name, lineName;
  uint8_t found = 0, error = 0;
  int32_t channels = 0;
  if (InputDeviceIndex != 0) {
    FindMeasurementInput(name, lineName, found, true, mixerId_, noLevelControl_, error);
    captureDeviceIndex_ = InputDeviceIndex;
    LabelSCInfo->setText(
        QString::fromStdString(Capture().GetCaptureDeviceName(static_cast<int32_t>(InputDeviceIndex), channels)));
    LabelInputLine->clear();
    inputLineValid_ = true;
  } else {
    FindMeasurementInput(name, lineName, found, false, mixerId_, noLevelControl_, error);
    LabelInputLine->setText(QString::fromStdString(lineName.substr(0, kNameMax)));
    LabelSCInfo->setText(QString::fromStdString(Capture().GetCaptureDeviceName(1, channels)));
    std::string line;
    FindMeasurementInput(name, line, found, false, mixerId_, noLevelControl_, error);
    inputLineValid_ = found != 0;
    if (found) recordingLineName_ = line;
    captureDeviceIndex_ = 0;
  }
  // The level to restore on close: read once, at the first detection, for either card.
  if (!savedLevelRead_ && !noLevelControl_) {
    uint32_t percent = 0;
    if (GetRecordingLevel(percent, mixerId_, recordingLineName_) == 0) {
      SavedRecordingLevel = percent;
      savedLevelRead_ = true;
    }
  }
  if (!inputLineValid_) {
    ButtonPrimary->setEnabled(false);
    EditMic->setEnabled(false);
    Dialogs().Show(MessageDialogs::Kind::Information, 906, Str(880), Str(906));
  }
}

void TFormBalivor::TestRecording() {
  if (Capture().StartCapture(static_cast<int32_t>(captureDeviceIndex_), 0.5) != 0) return;
  Capture().StopCapture();
  Capture().SaveCaptureWav(MeasurementPath("test.wav"));
  Capture().FreeCapture();
}

// "Loopback.txt": recording level, attenuation, card and line names, gain.
// False when it does not open; what a line does not give stays as it was.
bool TFormBalivor::ReadLoopbackFile() {
  const std::optional<std::string> text = ReadText(measurementFolder_ / kLoopbackFile, kSmallFileMax);
  if (!text) return false;
  const std::vector<std::string_view> lines = Lines(*text);
  const auto line = [&lines](size_t i) { return i < lines.size() ? lines[i] : std::string_view{}; };
  const std::string_view level = line(0).substr(0, 9);
  uint32_t percent = 0;
  const auto r = std::from_chars(level.data(), level.data() + level.size(), percent);
  if (r.ec == std::errc() && percent <= 100) RecordingLevel = percent;
  AttenuationOn = line(1).empty() || line(1).front() != '0';
  storedSoundCardName_ = std::string(line(2).substr(0, kNameMax));
  storedInputLineName_ = std::string(line(3).substr(0, kNameMax));
  const std::string_view gain = line(4).substr(0, 9);
  float g = 1.0f;
  const auto rg = std::from_chars(gain.data(), gain.data() + gain.size(), g);
  if (rg.ec == std::errc() && std::isfinite(g) && g > 0.0f && g < 100.0f) DigitalGain = g;
  return true;
}

void TFormBalivor::LoadInputCalibration() {
  SetInterfaceMode1(false);
  std::error_code ec;
  const auto startSearch = [this] {
    TestRecording();
    InputCalibrationPhase = true;
    PulseLevel = 0;
    recordingIntervalMs_ = 1000;
    RunLoopbackTool();
  };
  if (!fs::exists(measurementFolder_ / kLoopbackMat, ec) || !fs::exists(measurementFolder_ / kLoopbackFile, ec)) {
    startSearch();
    return;
  }
  ReadLoopbackFile();
  std::string card, line;
  int32_t channels = 0;
  if (InputDeviceIndex != 0) {
    captureDeviceIndex_ = InputDeviceIndex;
    card = Capture().GetCaptureDeviceName(static_cast<int32_t>(InputDeviceIndex), channels);
  } else {
    std::string name;
    uint8_t found = 0, error = 0;
    FindMeasurementInput(name, line, found, false, mixerId_, noLevelControl_, error);
    if (found) recordingLineName_ = line;
    SetInputLevel(RecordingLevel);
    captureDeviceIndex_ = 0;
    card = Capture().GetCaptureDeviceName(1, channels);
  }
  card = card.substr(0, kNameMax);
  line = line.substr(0, kNameMax);
  if (card != storedSoundCardName_ || line != storedInputLineName_) {
    DigitalGain = 1.0f;
    if (!storedSoundCardName_.empty()) {
      RecalibrationDeclined = true;
      const std::string extra = " [" + storedSoundCardName_ + " - " + storedInputLineName_ + "].";
      if (MessageBoxes::AskConfirmation(4122, extra)) {
        AttenuationOn = false;
        SetInterfaceMode1(false);
        RecalibrationDeclined = false;
        startSearch();
      }
    } else {
      startSearch();
    }
  } else {
    RecalibrationDeclined = false;
    SetInterfaceMode1(AttenuationOn);
    TestRecording();
  }
}

void TFormBalivor::RunLoopbackTool() {
  if (PulseLevel < 0.7 || PulseLevel > 0.9) {
    StartInputCalibration();
    return;
  }
  loopbackBefore_ = Stamp(measurementFolder_ / kLoopbackMat);
  runner_->Start(measurementFolder_.string(), MeasurementTool::Loopback, {});
  Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
}

void TFormBalivor::StartInputCalibration() {
  AddMemo(Str(904));
  CalibrationRounds = 0;
  PulseLevel = 0;
  LevelSearchValue = 0;
  LevelSearchStep = 100;
  RecordingLevel = 0;
  SetInputLevel(0);
  InputCalibrationStep();
}

void TFormBalivor::InputCalibrationStep() {
  int l = LevelSearchValue;
  int s = LevelSearchStep;
  const double p = PulseLevel;
  const int previous = l;
  if (p < 0.7) l += s;
  else if (p > 0.9) l -= s;
  // A step larger than the level left counts as reaching 0.
  if (l < 0) l = 0;
  const auto record = [this](int level) {
    calibrationRecording_ = true;
    RecordingLevel = static_cast<uint32_t>(level);
    SetInputLevel(RecordingLevel);
    searchLevels_.push_back(level);
    StartRecording([this] { Recording_Timer->Start(recordingIntervalMs_, [this] { Recording_TimerTimer(); }); });
  };
  if (l != previous && l > 0 && l <= 100) {
    s /= 2;
    if (s < 1) s = 2;
    LevelSearchValue = l;
    LevelSearchStep = s;
    record(l);
  } else if (l == 0 && !AttenuationOn) {
    AttenuationOn = true;
    SetInterfaceMode1(true);
    LevelSearchValue = 100;
    LevelSearchStep = 50;
    record(100);
  } else if (l >= 100 && p > 0.25 && DigitalGain <= 1.0f) {
    LevelSearchValue = l;
    DigitalGain = static_cast<float>(0.8 / p);
    calibrationRecording_ = true;
    searchLevels_.push_back(static_cast<int>(RecordingLevel));
    StartRecording([this] { Recording_Timer->Start(recordingIntervalMs_, [this] { Recording_TimerTimer(); }); });
  } else {
    LevelSearchValue = l;
    InputCalibrationFailed(l == 0 ? 5132 : 5131);
  }
  StopIfAborted();
}

void TFormBalivor::InputCalibrationFailed(int32_t stringId) {
  AddMemo(Str(898));
  ProgressBar1->setValue(0);
  MessageBoxes::ShowErrorMessage(stringId);
  PulseLevel = 0;
  EnableStartControls();
  Label_P->setVisible(false);
}

void TFormBalivor::EnableStartControls() {
  ButtonPrimary->setEnabled(true);
  CheckBoxSingle->setEnabled(true);
  CheckBoxMulti->setEnabled(true);
}

void TFormBalivor::EvaluateInputCalibration() {
  StopRecording([this](bool recorded) {
    calibrationRecording_ = false;
    if (StopIfAborted()) return;
    // A recording that failed counts as one without a pulse.
    if (!recorded) PulseLevel = 0;
    if ((PulseLevel < 0.7 || PulseLevel > 0.9) && CalibrationRounds < 30) {
      InputCalibrationStep();
      ++CalibrationRounds;
    } else if (CalibrationRounds >= 30) {
      AddMemo(Str(898));
      EnableStartControls();
      AttenuationOn = false;
    } else {
      RunLoopbackTool();
    }
  });
}

void TFormBalivor::LoopbackEnded() {
  Process_Timer->Stop();
  toolPoll_->stop();
  const FileStamp after = Stamp(measurementFolder_ / kLoopbackMat);
  const bool written = !runner_->Failed() && runner_->ExitCode() == 0 && after.exists && !(after == loopbackBefore_);
  if (written && PulseLevel >= 0.7 && PulseLevel <= 0.9 && CalibrationRounds < 30) {
    const std::string text = std::to_string(RecordingLevel) + "\n" + (AttenuationOn ? "1" : "0") + "\n" +
                             LabelSCInfo->text().toStdString().substr(0, kNameMax) + "\n" +
                             LabelInputLine->text().toStdString().substr(0, kNameMax) + "\n" +
                             FormatLevelOffset(DigitalGain);
    WriteText(measurementFolder_ / kLoopbackFile, text);
    ButtonStartClick(ButtonPrimary);
    return;
  }
  // A tool that left no result: the run stops here, as after a failed search.
  AddMemo(Str(898));
  ProgressBar1->setValue(0);
  PulseLevel = 0;
  EnableStartControls();
  Label_P->setVisible(false);
}
