// The calibration's measurement passes: the primary pass and the secondary
// positions, node after node, each recorded until its signal sits below the
// interface's pulse, and the line each adds to the measurement list.

#include "calibration/balivor_measurement_pass.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "calibration/balivor_folder.h"
#include "calibration/balivor_recording.h"
#include "calibration/calibration_host.h"
#include "calibration/level_search.h"
#include "calibration/measurement_list.h"
#include "calibration/signal_to_noise.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/cabling.h"
#include "engine/calibration_import.h"
#include "engine/discovery.h"
#include "engine/measurement_files.h"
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

constexpr uint32_t kNodeRecordingMs = 3000;
// Texts of the pass.
constexpr int32_t kSignalClippedText = 9745;
// A node heard too quietly at the highest level while its pulse came through.
constexpr int32_t kNodeTooQuietText = 9915;
constexpr int32_t kNodeLeftOutText = 9916;
// A node heard too little above the room's noise for its arrival to be measured.
constexpr int32_t kArrivalNotMeasurableText = 9860;
constexpr int32_t kArrivalFiguresText = 9861;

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

MeasurementPass::MeasurementPass(QObject* owner, CalibrationHost& host, CalibrationRecording& recording,
                                 fs::path folder, bool demo, Events events)
    : host_(host),
      recording_(recording),
      folder_(std::move(folder)),
      ListFilePath(folder_ / kMeasurementListFile),
      demo_(demo),
      events_(std::move(events)) {
  wait_ = new StepTimer(owner);
}

void MeasurementPass::Reset() {
  positionMeasured_ = {};
  currentPosition_ = 0;
  positionCount_ = 0;
  loudspeakerCount_ = 0;
}

void MeasurementPass::SetMeasured(std::vector<std::string> keys, std::vector<std::string> names, int count) {
  measuredKeys_ = std::move(keys);
  measuredNames_ = std::move(names);
  loudspeakerCount_ = count;
}

// The entries of this run: a shorter run leaves an earlier one's behind.
size_t MeasurementPass::MeasuredCount() const {
  const auto measured = static_cast<size_t>(std::max(0, loudspeakerCount_));
  return std::min({measuredKeys_.size(), measuredNames_.size(), measured});
}

void MeasurementPass::SelectPosition(int position) {
  currentPosition_ = position;
  if (!positionMeasured_[static_cast<size_t>(position)]) {
    ++positionCount_;
    PositionNumber[static_cast<size_t>(position)] = positionCount_;
  }
  SecondaryPass = true;
}

void MeasurementPass::RestoreBypassedNodes() {
  if (nodesBypassed_) BypassAllEq(false);
  nodesBypassed_ = false;
}

std::string MeasurementPass::RecordingBase() const {
  std::string base = NodeIdentity.key;
  if (SecondaryPass && currentPosition_ != 0)
    base += "_" + std::to_string(PositionNumber[static_cast<size_t>(currentPosition_)]);
  return base;
}

void MeasurementPass::RunStartCountdown(int second, std::function<void()> then) {
  if (second == 5) host_.ClearMemo();
  host_.AddMemo(QStringLiteral("%1 sec until start of measurement").arg(second));
  wait_->Start(1000, [this, second, then = std::move(then)]() mutable {
    if (host_.StopIfAborted()) return;
    if (second > 1) RunStartCountdown(second - 1, std::move(then));
    else then();
  });
}

void MeasurementPass::StopCountdown() { wait_->Stop(); }

void MeasurementPass::MeasureNextLoudspeaker() {
  bool wasSubwoofer = IsSelectedSubwoofer();
  if (GetSelectedNode() < 2 && !IsDigitalCabling()) {
    int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
    GetNodeCounts(twoWay, threeWay, subwoofers);
    for (int32_t i = 0; i < subwoofers; ++i) NextWizardNode();
    wasSubwoofer = false;
  }
  if (NextWizardNode()) {
    measuredNode_ = static_cast<uint32_t>(GetSelectedNode());
    LevelOffset = 0;
    if (wasSubwoofer && !IsSelectedSubwoofer()) host_.SetSlider(CalibrationHost::kSliderStart);
    if ((!SecondaryPass && !events_.primaryMarked()) || events_.singleMode()) ++loudspeakerCount_;
    StartLoudspeakerMeasurement(true);
  } else {
    measuredNode_ = 0;
    FinishMeasurementPass();
  }
}

void MeasurementPass::FinishMeasurementPass() {
  SetNodeMode(kBroadcastAddress, false, false, false);
  SecondaryPass = false;
  events_.ended();
}

void MeasurementPass::StartLoudspeakerMeasurement(bool readIdentity) {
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
  SetMasterVolume(LevelStep(host_.Slider()));
  recording_.StartRecording(false, [this] {
    recording_.RunFor(kNodeRecordingMs, [this] { RecordingEnded(); });
    IdentifyNode();
    const int s = host_.Slider();
    host_.SetSlider(s - 1);
    host_.SetSlider(s);
  });
}

void MeasurementPass::ReadNodeIdentity() {
  std::string name, model, key, hardware, dsp, controller;
  GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
  // Names and versions go into a TAB-separated list: no control characters.
  for (std::string* text : {&name, &model, &hardware}) {
    for (char& c : *text)
      if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  NodeIdentity.key = key;
  NodeIdentity.name = name.substr(0, kNameMax);
  NodeIdentity.version = hardware.substr(0, kNameMax);
  NodeIdentity.model = model.substr(0, kNameMax);
  const size_t entry = static_cast<size_t>(std::clamp(loudspeakerCount_, 1, kLastNodeAddress)) - 1;
  if (measuredKeys_.size() <= entry) {
    measuredKeys_.resize(entry + 1);
    measuredNames_.resize(entry + 1);
  }
  measuredKeys_[entry] = NodeIdentity.key;
  measuredNames_[entry] = NodeIdentity.name;
  if (std::find(std::begin(kMulenModels), std::end(kMulenModels), NodeIdentity.model) != std::end(kMulenModels))
    NodeIdentity.model = "Mulen";
  const bool primary = !SecondaryPass && (!events_.primaryMarked() || events_.singleMode());
  if (primary && !demo_) {
    std::string list;
    if (loudspeakerCount_ > 1) list = ReadText(folder_ / kNodeListFile, kListFileMax).value_or("");
    list += NodeIdentity.key + "\n";
    WriteText(folder_ / kNodeListFile, list);
    // The tools write each node's results for the kind the import reads them as.
    std::string kinds;
    if (loudspeakerCount_ > 1) kinds = ReadText(folder_ / kNodeKindsFileName, kListFileMax).value_or("");
    kinds += FormatNodeKindLine(NodeIdentity.key, ResultFileKindOfRecord(RecordKindAt(GetSelectedNode())),
                                PlayingCrossoverHz(GetSelectedNode()));
    WriteText(folder_ / kNodeKindsFileName, kinds);
  }
}

void MeasurementPass::RecordingEnded() {
  recording_.StopRecording(RecordingBase(), [this](bool recorded) {
    if (host_.StopIfAborted()) return;
    // Nothing usable came back: as a recording without a pulse, never the previous node's levels.
    if (!recorded) {
      recording_.PulseLevel = 0;
      recording_.SignalLevel = 0;
      HandleSyncPulseError();
      return;
    }
    // A clipped signal can hide the pulse (too wide, too high): lower the level before asking anything.
    if (recording_.ClipMeasuredAgain()) {
      recording_.ClearPulseTooWide();
      host_.AddMemo(Str(kSignalClippedText));
      host_.SetSlider(host_.Slider() - level_search::kSliderStepDown);
      StartLoudspeakerMeasurement(false);
      return;
    }
    if (!recording_.PulseTooWide()) {
      EvaluateMeasurementLevel();
      return;
    }
    host_.AddMemo(QStringLiteral("The Sync Pulse too wide."));
    recording_.ClearPulseTooWide();
    SetNodeMode(kBroadcastAddress, false, false, false);
    const bool again = MessageBoxes::AskConfirmation(4123);
    if (host_.StopIfAborted()) return;
    if (again) StartLoudspeakerMeasurement(false);
    else events_.cancelled();
  });
}

void MeasurementPass::EvaluateMeasurementLevel() {
  const level_search::LevelDecision decision =
      level_search::EvaluateMeasurementLevel(host_.Slider(), recording_.PulseLevel, recording_.SignalLevel);
  LevelOffset = decision.LevelOffset;
  switch (decision.action) {
    case level_search::LevelAction::SyncPulseError:
      HandleSyncPulseError();
      break;
    case level_search::LevelAction::Raise:
    case level_search::LevelAction::Lower:
      host_.SetSlider(decision.slider);
      StartLoudspeakerMeasurement(false);
      break;
    case level_search::LevelAction::Accept: {
      // The measurement tool takes a loudspeaker's arrival from its primary
      // recording and refuses one under the noise: ask now, while the user
      // can still turn the node up, not after the whole pass.
      const std::optional<double> snr = recording_.SignalToNoise();
      if (!SecondaryPass && !IsSelectedSubwoofer() && snr && *snr < kLeastArrivalSnrDb) {
        const QString figures =
            Str(kArrivalFiguresText).arg(QString::number(*snr, 'f', 1), QString::number(kLeastArrivalSnrDb, 'f', 1));
        AskAboutQuietNode(kArrivalNotMeasurableText, NodeText() + "\n" + figures.toStdString());
        break;
      }
      if (!demo_) WriteMeasurementListLine();
      events_.nodeDone();
      break;
    }
  }
}

std::string MeasurementPass::NodeText() const { return NodeIdentity.name + " (" + NodeIdentity.key + ")"; }

void MeasurementPass::AskAboutQuietNode(int32_t questionId, const std::string& about) {
  const bool again = MessageBoxes::AskConfirmation(questionId, about);
  if (host_.StopIfAborted()) return;
  if (again) {
    host_.AddMemo(QStringLiteral("Measuring..."));
    StartLoudspeakerMeasurement(false);
    return;
  }
  host_.AddMemo(Str(kNodeLeftOutText) + QString::fromStdString(NodeText()));
  LeaveOutNode();
  events_.nodeDone();
}

void MeasurementPass::HandleSyncPulseError() {
  if (GetSelectedNode() != static_cast<int32_t>(measuredNode_)) {
    host_.AbortOnConnectionLost();
    return;
  }
  if (host_.StopIfAborted()) return;
  SetNodeMode(kBroadcastAddress, false, false, false);
  const level_search::PulseProblem problem = level_search::ClassifyPulseError(recording_.PulseLevel);
  bool again = false;
  if (problem == level_search::PulseProblem::NotFound) {
    again = MessageBoxes::AskConfirmation(4119);
  } else if (problem == level_search::PulseProblem::Clipped) {
    again = MessageBoxes::AskConfirmation(4126);
    if (!again && MessageBoxes::AskConfirmation(4127)) {
      if (host_.StopIfAborted()) return;
      events_.recalibrate();
      return;
    }
  } else {
    // The pulse came through and the node did not, even at the highest
    // level: it is the node, not the interface. Name it, and let the user
    // measure it again or go on without it, keeping the others.
    AskAboutQuietNode(kNodeTooQuietText, NodeText());
    return;
  }
  if (host_.StopIfAborted()) return;
  if (again) {
    host_.AddMemo(QStringLiteral("Measuring..."));
    StartLoudspeakerMeasurement(false);
  } else {
    host_.CloseWindow();
  }
}

// A node left out of the primary pass: taken back from the node lists and the
// count, so that the tools and the import see only the nodes measured. A
// secondary recording of it is never listed.
void MeasurementPass::LeaveOutNode() {
  const bool counted = (!SecondaryPass && !events_.primaryMarked()) || events_.singleMode();
  if (SecondaryPass || !counted || loudspeakerCount_ < 1) return;
  if (!demo_) {
    for (const char* file : {kNodeListFile, kNodeKindsFileName}) {
      const std::optional<std::string> text = ReadText(folder_ / file, kListFileMax);
      if (text) WriteText(folder_ / file, WithoutLastLine(*text));
    }
  }
  --loudspeakerCount_;
  measuredKeys_.resize(static_cast<size_t>(loudspeakerCount_));
  measuredNames_.resize(static_cast<size_t>(loudspeakerCount_));
}

void MeasurementPass::WriteMeasurementListLine() {
  const bool listed = SecondaryPass ? positionMeasured_[static_cast<size_t>(currentPosition_)]
                                 : (events_.primaryMarked() && !events_.singleMode());
  if (listed) {
    RewriteMeasurementListLine();
    return;
  }
  const std::string base = RecordingBase();
  const int serial = events_.microphoneSerial();
  MeasurementListLine line;
  line.recording = base + kRecordingExtension;
  line.model = NodeIdentity.model;
  line.version = NodeIdentity.version;
  line.microphone = serial == 0 ? "000000" : std::to_string(serial);
  line.graphFile = base + kAnalysisExtension;
  line.levelOffset = FormatLevelOffset(LevelOffset);
  line.name = NodeIdentity.name;
  std::string list = ReadText(ListFilePath, kListFileMax).value_or("");
  list += FormatMeasurementListLine(line);
  WriteText(ListFilePath, list);
}

void MeasurementPass::RewriteMeasurementListLine() {
  const std::optional<std::string> list = ReadText(ListFilePath, kListFileMax);
  if (!list) return;
  WriteText(ListFilePath, RewriteLevelOffset(*list, RecordingBase(), LevelOffset));
}
