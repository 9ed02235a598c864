// The calibration window's measurement passes: the primary pass and the
// secondary positions, node after node, each recorded until its signal sits
// below the interface's pulse, and the line each adds to the measurement list.

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "calibration/balivor.h"
#include "calibration/balivor_folder.h"
#include "calibration/capture_api.h"
#include "calibration/measurement_list.h"
#include "calibration/syncpulse.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/cabling.h"
#include "engine/calibration_import.h"
#include "engine/discovery.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/message_boxes.h"
#include "shell/step_timer.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;
using namespace balivor_folder;

namespace {

constexpr int kSliderLowest = -140;
constexpr int kSliderStepDown = 12;  // 6 dB
// Texts of the pass.
constexpr int32_t kSignalClippedText = 9745;
// A node heard too quietly at the highest level while its pulse came through.
constexpr int32_t kNodeTooQuietText = 9915;
constexpr int32_t kNodeLeftOutText = 9916;

// The text without its last line: a node's line taken back from a list.
std::string WithoutLastLine(const std::string& text) {
  if (text.size() < 2) return {};
  const size_t end = text.rfind('\n', text.size() - 2);
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Written as "Mulen" in the measurement list: the tools know them by that family.
constexpr std::string_view kMulenModels[] = {
    "Hyrsa", "Hyrsar", "Hulmo", "Hulmor", "Holva", "Holvar", "Hinku", "Hinkur", "Hesta",
    "Hestar", "Hapsu", "Hapsur", "Hulmod", "Mulek", "Pesko", "Peskon", "Nubi",  "Nuda",
    "Nufe",  "Nugar", "Nuwer", "Nuwe",  "Nuka",  "Nuzo",  "Maros", "Miros", "Hulmof"};

}  // namespace

void TFormBalivor::ButtonStartClick(QObject* sender) {
  pulseTooWide_ = false;
  if (StopIfAborted()) return;
  // Every recording goes into the measurement folder: a run that cannot write there never starts.
  if (sender && !measurementDemo_ && !MeasurementFolderWritable()) return;
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, Finish, CheckBoxMulti, CheckBoxSingle, Tornevale})
    w->setEnabled(false);
  if (sender == ButtonPrimary && (Label_P->isHidden() || CheckBoxSingle->isChecked())) {
    ResetMeasurementRun();
  } else if (sender == ButtonPrimary) {
    SelectFirstOrLastNode(1);
    for (QPushButton* b : ButtonS) b->setEnabled(false);
    CheckBoxMulti->setEnabled(false);
    CheckBoxSingle->setEnabled(false);
  }
  if (closing_) return;
  if (RecalibrationDeclined) {
    close();
    return;
  }
  if (InputCalibrationPhase) return;
  if (sender) {
    RunStartCountdown(5, [this] {
      bool noiseTooHigh = false;
      if (!measurementDemo_) {
        noiseTooHigh = true;
        if (!CheckBackgroundNoise(noiseTooHigh)) return;
      }
      if (StopIfAborted()) return;
      if (noiseTooHigh) {
        ButtonPrimary->setEnabled(true);
        return;
      }
      MeasureNextLoudspeaker();
    });
    return;
  }
  MeasureNextLoudspeaker();
}

void TFormBalivor::ResetMeasurementRun() {
  ButtonCalculate->setEnabled(false);
  RadioBoxStereoEq->setEnabled(false);
  RadioBoxCancelEq->setEnabled(false);
  singleRunDone_ = multiRunDone_ = ResultsPending = false;
  if (CheckBoxMulti->isChecked()) multiRunDone_ = true;
  else singleRunDone_ = true;
  if (!InputCalibrationPhase) Memo->clear();
  for (int i = 0; i < 3; ++i) {
    ButtonS[i]->setEnabled(false);
    Label_D[i]->setVisible(false);
  }
  positionMeasured_ = {};
  currentPosition_ = 0;
  MeasurementPositionCount = 0;
  MeasuredLoudspeakerCount = 0;
  InputCalibrationPhase = false;
  if (!measurementDemo_) {
    // An earlier run's results would otherwise be imported for nodes this run does not measure.
    std::error_code ec;
    for (const char* status : {"done.txt", "done2.txt", kListFile}) fs::remove(measurementFolder_ / status, ec);
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      const int32_t key = NodeKeyAt(a);
      if (key <= 0) continue;
      for (const char* ext : {".txt", ".tt", ".gra", ".grr", ".gtd"})
        fs::remove(measurementFolder_ / (std::to_string(key) + ext), ec);
    }
  }
  LoadInputCalibration();
  if (closing_) return;
  SelectFirstOrLastNode(1);
}

void TFormBalivor::RunStartCountdown(int second, std::function<void()> then) {
  if (second == 5) Memo->clear();
  AddMemo(QStringLiteral("%1 sec until start of measurement").arg(second));
  wait_->Start(1000, [this, second, then = std::move(then)]() mutable {
    if (StopIfAborted()) return;
    if (second > 1) RunStartCountdown(second - 1, std::move(then));
    else then();
  });
}

bool TFormBalivor::CheckBackgroundNoise(bool& noiseTooHigh) {
  AddMemo(QStringLiteral("Checking the background noise in the room..."));
  SetInputLevel(RecordingLevel);
  if (Capture().StartCapture(static_cast<int32_t>(captureDeviceIndex_), 0.5) != 0) {
    AddMemo(Str(899));
    noiseTooHigh = true;
    return true;
  }
  const std::string path = MeasurementPath("b_noise.wav");
  const bool stopped = Capture().StopCapture() == 0;
  const bool saved = stopped && Capture().SaveCaptureWav(path) == 0;
  Capture().FreeCapture();
  if (StopIfAborted()) return false;
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.0, 0.0, DigitalGain);
  float rms = 0, peak = 0;
  // A noise recording that did not come out says nothing about the room.
  if (!saved || MeasureWavLevel(analyzer, path, 0, rms, peak) != kLevelMeasured) {
    AddMemo(Str(899));
    noiseTooHigh = true;
    return true;
  }
  AddMemo(QString::asprintf("Background noise: Peak  %.1fdB / RMS  %.1fdB", peak, rms));
  if (peak > -14.0f) {
    noiseTooHigh = true;
    ShowPlainMessage(Str(880), QStringLiteral("Backgroud noise too high, Balivor cannot operate!"), false);
  } else {
    AddMemo(Str(896));
    noiseTooHigh = false;
  }
  return true;
}

void TFormBalivor::MeasureNextLoudspeaker() {
  bool wasSubwoofer = IsSelectedSubwoofer();
  if (GetSelectedNode() < 2 && !IsDigitalCabling()) {
    int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
    GetNodeCounts(twoWay, threeWay, subwoofers);
    for (int32_t i = 0; i < subwoofers; ++i) NextWizardNode();
    wasSubwoofer = false;
  }
  if (NextWizardNode()) {
    MeasuredNode = static_cast<uint32_t>(GetSelectedNode());
    LevelOffset = 0;
    if (wasSubwoofer && !IsSelectedSubwoofer()) SetSlider(kSliderStart);
    if ((!secondaryPass_ && Label_P->isHidden()) || CheckBoxSingle->isChecked()) ++MeasuredLoudspeakerCount;
    StartLoudspeakerMeasurement(true);
  } else {
    MeasuredNode = 0;
    FinishMeasurementPass();
  }
}

void TFormBalivor::StartLoudspeakerMeasurement(bool readIdentity) {
  if (readIdentity) ReadNodeIdentity();
  ResetNetwork(false);
  // The node is measured as it is, not through the trims, delay and filters an
  // earlier calibration gave it: those would count twice in the new results.
  if (readIdentity) {
    BypassNodeEq(static_cast<uint8_t>(GetSelectedNode()), true);
    nodesBypassed_ = true;
  }
  if (!IsSelectedSubwoofer()) {
    if (const LoudspeakerRecord* r = SelectedLoudspeakerRecord()) {
      bool preview = false, apply = false;
      SetVerticalAxis(r->acousticAxis / 2, preview, apply);
    }
  }
  // The level this recording is judged at reaches the node before the recording starts.
  SetMasterVolume(LevelStep(Slider()));
  recordingIntervalMs_ = 3000;
  StartRecording([this] {
    Recording_Timer->Start(recordingIntervalMs_, [this] { Recording_TimerTimer(); });
    IdentifyNode();
    const int s = Slider();
    SetSlider(s - 1);
    SetSlider(s);
  });
}

void TFormBalivor::ReadNodeIdentity() {
  std::string name, model, key, hardware, dsp, controller;
  GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
  // Names and versions go into a TAB-separated list: no control characters.
  for (std::string* text : {&name, &model, &hardware}) {
    for (char& c : *text)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  nodeKey_ = key;
  nodeName_ = name.substr(0, kNameMax);
  nodeVersion_ = hardware.substr(0, kNameMax);
  nodeModel_ = model.substr(0, kNameMax);
  const size_t entry = static_cast<size_t>(std::clamp(MeasuredLoudspeakerCount, 1, kLastNodeAddress)) - 1;
  if (MeasuredKeys.size() <= entry) {
    MeasuredKeys.resize(entry + 1);
    MeasuredNames.resize(entry + 1);
  }
  MeasuredKeys[entry] = nodeKey_;
  MeasuredNames[entry] = nodeName_;
  if (std::find(std::begin(kMulenModels), std::end(kMulenModels), nodeModel_) != std::end(kMulenModels))
    nodeModel_ = "Mulen";
  const bool primary = !secondaryPass_ && (Label_P->isHidden() || CheckBoxSingle->isChecked());
  if (primary && !measurementDemo_) {
    std::string list;
    if (MeasuredLoudspeakerCount > 1) list = ReadText(measurementFolder_ / kNodeListFile, kListFileMax).value_or("");
    list += nodeKey_ + "\n";
    WriteText(measurementFolder_ / kNodeListFile, list);
    // The tools write each node's results for the kind the import reads them as.
    std::string kinds;
    if (MeasuredLoudspeakerCount > 1) kinds = ReadText(measurementFolder_ / kNodeKindsFileName, kListFileMax).value_or("");
    kinds += FormatNodeKindLine(nodeKey_, ResultFileKindOfRecord(RecordKindAt(GetSelectedNode())));
    WriteText(measurementFolder_ / kNodeKindsFileName, kinds);
  }
}

bool TFormBalivor::ClipMeasuredAgain() const { return signalClipped_ && Slider() > kSliderLowest; }

void TFormBalivor::Recording_TimerTimer() {
  if (StopIfAborted()) return;
  Recording_Timer->Stop();
  StepProgress();
  if (calibrationRecording_) {
    EvaluateInputCalibration();
    return;
  }
  StopRecording([this](bool recorded) {
    if (StopIfAborted()) return;
    // Nothing usable came back: as a recording without a pulse, never the previous node's levels.
    if (!recorded) {
      PulseLevel = 0;
      SignalLevel = 0;
      HandleSyncPulseError();
      return;
    }
    // A clipped signal can hide the pulse (too wide, too high): lower the level before asking anything.
    if (ClipMeasuredAgain()) {
      pulseTooWide_ = false;
      AddMemo(Str(kSignalClippedText));
      SetSlider(Slider() - kSliderStepDown);
      StartLoudspeakerMeasurement(false);
      return;
    }
    if (!pulseTooWide_) {
      EvaluateMeasurementLevel();
      return;
    }
    AddMemo(QStringLiteral("The Sync Pulse too wide."));
    pulseTooWide_ = false;
    SetNodeMode(kBroadcastAddress, false, false, false);
    const bool again = MessageBoxes::AskConfirmation(4123);
    if (StopIfAborted()) return;
    if (again) {
      StartLoudspeakerMeasurement(false);
    } else {
      Memo->clear();
      AddMemo(QStringLiteral("Measurement canceled."));
      ProgressBar1->setValue(0);
    }
  });
}

void TFormBalivor::EvaluateMeasurementLevel() {
  const int s = Slider();
  const double p = PulseLevel;
  const double v = SignalLevel;
  double a = 0, b = 0, c = 0;
  if (s < 0 && p > 0.65) {
    a = 20 * std::log10(p) - 6;
    b = 20 * std::log10(p) - 12;
    c = 20 * std::log10(v);
  }
  if ((v < 0.05 && s == 0) || p < 0.05 || p > 0.99) {
    HandleSyncPulseError();
    return;
  }
  if (b > c && s < 0) {
    LevelOffset = static_cast<float>(a - c + 2);
    const double raised = s + 2.0 * LevelOffset;
    SetSlider(raised > 0 ? 0 : static_cast<int>(std::trunc(raised)));
    StartLoudspeakerMeasurement(false);
  } else if (v >= p) {
    LevelOffset = -6;
    SetSlider(s - 12);
    StartLoudspeakerMeasurement(false);
  } else {
    LevelOffset = static_cast<float>((s + 20) * 0.5);
    if (!measurementDemo_) WriteMeasurementListLine();
    if (secondaryPass_) ButtonSecClick(nullptr);
    else ButtonStartClick(nullptr);
  }
}

void TFormBalivor::HandleSyncPulseError() {
  if (GetSelectedNode() != static_cast<int32_t>(MeasuredNode) || CalibrationAborted) {
    AbortOnConnectionLost();
    return;
  }
  SetNodeMode(kBroadcastAddress, false, false, false);
  const double p = PulseLevel;
  bool again = false;
  if (p < 0.5) {
    again = MessageBoxes::AskConfirmation(4119);
  } else if (p > 0.9) {
    again = MessageBoxes::AskConfirmation(4126);
    if (!again && MessageBoxes::AskConfirmation(4127)) {
      if (StopIfAborted()) return;
      SetInterfaceMode1(false);
      AttenuationOn = false;
      DetectSoundCard();
      std::error_code ec;
      fs::remove(measurementFolder_ / kLoopbackFile, ec);
      DigitalGain = 1.0f;
      PulseLevel = 0;
      Memo->clear();
      AddMemo(Str(923));
      AddMemo(Str(924));
      EnableStartControls();
      for (QPushButton* b : ButtonS) b->setEnabled(false);
      Label_P->setVisible(false);
      for (QLabel* l : Label_D) l->setVisible(false);
      return;
    }
  } else {
    // The pulse came through and the node did not, even at the highest
    // level: it is the node, not the interface. Name it, and let the user
    // measure it again or go on without it, keeping the others.
    const std::string node = nodeName_ + " (" + nodeKey_ + ")";
    again = MessageBoxes::AskConfirmation(kNodeTooQuietText, node);
    if (StopIfAborted()) return;
    if (!again) {
      AddMemo(Str(kNodeLeftOutText) + QString::fromStdString(node));
      LeaveOutNode();
      if (secondaryPass_) ButtonSecClick(nullptr);
      else ButtonStartClick(nullptr);
      return;
    }
  }
  if (StopIfAborted()) return;
  if (again) {
    AddMemo(QStringLiteral("Measuring..."));
    StartLoudspeakerMeasurement(false);
  } else {
    close();
  }
}

// A node left out of the primary pass: taken back from the node lists and the
// count, so that the tools and the import see only the nodes measured. A
// secondary recording of it is never listed.
void TFormBalivor::LeaveOutNode() {
  const bool counted = (!secondaryPass_ && Label_P->isHidden()) || CheckBoxSingle->isChecked();
  if (secondaryPass_ || !counted || MeasuredLoudspeakerCount < 1) return;
  if (!measurementDemo_) {
    for (const char* file : {kNodeListFile, kNodeKindsFileName}) {
      const std::optional<std::string> text = ReadText(measurementFolder_ / file, kListFileMax);
      if (text) WriteText(measurementFolder_ / file, WithoutLastLine(*text));
    }
  }
  --MeasuredLoudspeakerCount;
  MeasuredKeys.resize(static_cast<size_t>(MeasuredLoudspeakerCount));
  MeasuredNames.resize(static_cast<size_t>(MeasuredLoudspeakerCount));
}

void TFormBalivor::WriteMeasurementListLine() {
  const bool listed = secondaryPass_ ? positionMeasured_[currentPosition_]
                                     : (!Label_P->isHidden() && !CheckBoxSingle->isChecked());
  if (listed) {
    RewriteMeasurementListLine();
    return;
  }
  std::string base = nodeKey_;
  if (secondaryPass_ && currentPosition_ != 0) base += "_" + std::to_string(positionNumber_[currentPosition_]);
  MeasurementListLine line;
  line.recording = base + ".wav";
  line.model = nodeModel_;
  line.version = nodeVersion_;
  line.microphone = microphoneSerial_ == 0 ? "000000" : std::to_string(microphoneSerial_);
  line.graphFile = base + ".gtd";
  line.levelOffset = FormatLevelOffset(LevelOffset);
  line.name = nodeName_;
  std::string list = ReadText(measurementFolder_ / kListFile, kListFileMax).value_or("");
  list += FormatMeasurementListLine(line);
  WriteText(measurementFolder_ / kListFile, list);
}

void TFormBalivor::RewriteMeasurementListLine() {
  const std::optional<std::string> list = ReadText(measurementFolder_ / kListFile, kListFileMax);
  if (!list) return;
  std::string base = nodeKey_;
  if (secondaryPass_ && currentPosition_ != 0) base += "_" + std::to_string(positionNumber_[currentPosition_]);
  WriteText(measurementFolder_ / kListFile, RewriteLevelOffset(*list, base, LevelOffset));
}

void TFormBalivor::FinishMeasurementPass() {
  Recording_Timer->Stop();
  SetNodeMode(kBroadcastAddress, false, false, false);
  secondaryPass_ = false;
  Label_P->setVisible(true);
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, CheckBoxMulti, CheckBoxSingle, ButtonCalculate,
                                                    RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(true);
  if (!ButtonS[0]->isHidden()) {
    AddMemo(Str(897));
    for (QPushButton* b : ButtonS) b->setEnabled(true);
    if (currentPosition_ >= 1 && currentPosition_ <= 3) {
      positionMeasured_[currentPosition_] = true;
      Label_D[currentPosition_ - 1]->setVisible(true);
    }
    AddMemo(Str(895));
  } else {
    AddMemo(Str(897));
    AddMemo(Str(919));
  }
}

void TFormBalivor::ButtonSecClick(QObject* sender) {
  pulseTooWide_ = false;
  const auto it = std::find(ButtonS.begin(), ButtonS.end(), sender);
  if (sender && it != ButtonS.end()) {
    currentPosition_ = static_cast<int>(it - ButtonS.begin()) + 1;
    if (!positionMeasured_[currentPosition_]) {
      ++MeasurementPositionCount;
      positionNumber_[currentPosition_] = MeasurementPositionCount;
    }
    AddMemo(Str(896));
    SelectFirstOrLastNode(1);
    secondaryPass_ = true;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonPrimary, CheckBoxMulti, CheckBoxSingle, ButtonCalculate,
                                                    RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(false);
  for (QPushButton* b : ButtonS) b->setEnabled(false);
  ButtonStartClick(sender);
}

void TFormBalivor::CheckBoxMultiClick() {
  const bool multi = CheckBoxMulti->isChecked();
  for (QPushButton* b : ButtonS) b->setVisible(multi);
  LabelX->setVisible(multi);
  for (QLabel* l : ImageA) l->setVisible(multi);
  // The positions take room: the window grows to hold them.
  layout()->activate();
  resize(size().expandedTo(minimumSizeHint()));
  if (multi) {
    Label_P->setVisible(multiRunDone_);
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
      w->setEnabled(multiRunDone_);
    for (int i = 0; i < 3; ++i) Label_D[i]->setVisible(positionMeasured_[i + 1]);
  } else {
    for (QLabel* l : Label_D) l->setVisible(false);
    Label_P->setVisible(singleRunDone_);
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
      w->setEnabled(singleRunDone_);
  }
}
