// The calibration window's tool runs: the optimiser and the pair tools it
// chains after a pass, the poll that follows them, and the phase alignment.

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "calibration/auto_cancel_mode.h"
#include "calibration/balivor.h"
#include "calibration/balivor_folder.h"
#include "calibration/stereo_eq.h"
#include "calibration/tool_runner.h"
#include "calibration/tornevale.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/message_boxes.h"
#include "shell/step_timer.h"
#include "shell/ui_text.h"

namespace fs = std::filesystem;
using namespace balivor_folder;

namespace {

bool IsVirtualClock() { return dynamic_cast<VirtualClock*>(&GetEngineClock()) != nullptr; }

}  // namespace

void TFormBalivor::Process_TimerTimer() {
  if (StopIfAborted()) return;
  const ToolState state = runner_->Poll();
  if (state == ToolState::Running) ToolStarted = false;
  if (state == ToolState::Starting || state == ToolState::Running) {
    StepProgress();
    // The results show from the first tick that sees a tool at work; the layout places them.
    if (!InputCalibrationPhase && state == ToolState::Running) {
      Panel2->setVisible(true);
      Button2Click();
    }
    // On a virtual clock no time passes while the tool works for real: look again
    // soon without moving the clock (its end is also seen at once).
    if (IsVirtualClock()) toolPoll_->start(20);
    else Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
    return;
  }
  if (InputCalibrationPhase) LoopbackEnded();
  else ToolEnded();
}

void TFormBalivor::ButtonCalculateClick() {
  StereoRunning = false;
  CancelRunning = false;
  if (StopIfAborted()) return;
  bool stereoOk = true, cancelOk = true;
  Pairs.StereoEqRequested = false;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  if (twoWay + threeWay > 1 && RadioBoxStereoEq->isChecked()) {
    auto* dialog = new TFormStereoEq(Pairs, measurementFolder_, MeasuredLoudspeakerCount, MeasurementPositionCount, this);
    dialog->exec();
    delete dialog;
    stereoOk = Pairs.StereoEqRequested;
  }
  if (StopIfAborted()) return;
  if (subwoofers > 1 && RadioBoxCancelEq->isChecked()) {
    auto* dialog = new TAutoCancelMode(Pairs, measurementFolder_, MeasuredLoudspeakerCount, this);
    dialog->exec();
    delete dialog;
    cancelOk = Pairs.CancelEqRequested;
  }
  if (StopIfAborted()) return;
  if (stereoOk && cancelOk) {
    // A new run's list and graph start empty, fed by the poll again.
    RemoveSpecialListRows();
    bsSkinListBox1->clear();
    bsSkinListBox1->setEnabled(false);
    ShownGraphKey.clear();
    StartTool(MeasurementTool::Optimiser,
              {QString::number(MeasuredLoudspeakerCount), QString::number(MeasurementPositionCount + 1)});
    AddMemo(Str(905));
    // The mode boxes too: a click on them would offer Calculate again while the tool runs.
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq,
                                                      ButtonPrimary, CheckBoxMulti, CheckBoxSingle})
      w->setEnabled(false);
    for (QPushButton* b : ButtonS) b->setEnabled(false);
  }
  StopIfAborted();
}

void TFormBalivor::StartTool(MeasurementTool tool, const QStringList& arguments) {
  // An earlier run's status files would report this one's outcome.
  std::error_code ec;
  fs::remove(measurementFolder_ / kDoneFile, ec);
  fs::remove(measurementFolder_ / kErrorFile, ec);
  runner_->Start(measurementFolder_.string(), tool, arguments);
  ToolStarted = true;
  Process_Timer->Start(1000, [this] { Process_TimerTimer(); });
}

void TFormBalivor::ToolEnded() {
  std::error_code ec;
  // Only a tool that ran to its end and reported done counts; anything else ends the chain.
  const bool done = !runner_->Failed() && runner_->ExitCode() == 0 && fs::exists(measurementFolder_ / kDoneFile, ec) &&
                    !fs::exists(measurementFolder_ / kErrorFile, ec);
  if (done && Pairs.StereoEqRequested) {
    StartTool(MeasurementTool::Pairs,
              {QString::number(Pairs.StereoPairCount), QString::number(MeasurementPositionCount + 1)});
    Pairs.StereoEqRequested = false;
    StereoRunning = true;
    AddSpecialListRow(QStringLiteral("Symmetrical Placement EQ's"));
    AddMemo(QStringLiteral("Optimizing Symmetrical Placement EQ's."));
    return;
  }
  if (done && Pairs.CancelEqRequested) {
    if (StereoRunning) RemoveSpecialListRows();
    StereoRunning = false;
    StartTool(MeasurementTool::Cancellation, CancellationToolArguments(Pairs));
    Pairs.CancelEqRequested = false;
    CancelRunning = true;
    AddSpecialListRow(QStringLiteral("Subwoofer Cancel Mode EQ's"));
    AddMemo(QStringLiteral("Optimizing Subwoofer Cancel Mode EQ's (graph update is slow)."));
    return;
  }
  Process_Timer->Stop();
  toolPoll_->stop();
  ToolStarted = false;
  Pairs.StereoEqRequested = false;
  Pairs.CancelEqRequested = false;
  if (done) {
    const bool phase = !Tornevale->isHidden();
    AddMemo(Str(phase ? 908 : 922));
    ProgressBar1->setValue(ProgressBar1->maximum());
    // A run that ended between two polls has results all the same.
    Panel2->setVisible(true);
    RemoveSpecialListRows();
    ListUnlistedMeasuredNodes();
    if (bsSkinListBox1->count() > 0) bsSkinListBox1->setCurrentRow(bsSkinListBox1->count() - 1);
    bsSkinListBox1->setEnabled(true);
    Button2Click();
    Tornevale->setEnabled(true);
    SetNodeMode(kBroadcastAddress, false, false, false);
    MessageBoxes::ShowInfoMessage(phase ? 4638 : 4636);
  } else {
    // Results the run did not finish are never imported.
    fs::remove(measurementFolder_ / kDoneFile, ec);
    RemoveSpecialListRows();
    const std::optional<std::string> error = ReadText(measurementFolder_ / kErrorFile, kSmallFileMax);
    const std::string message = error ? ToolErrorMessage(*error) : std::string();
    if (!message.empty()) {
      SetNodeMode(kBroadcastAddress, false, false, false);
      ShowPlainMessage(Str(880), QString::fromStdString(message), false);
    } else {
      AddMemo(Str(907));
    }
  }
  StereoRunning = false;
  CancelRunning = false;
  if (closing_) return;
  for (QWidget* w : std::initializer_list<QWidget*>{Finish, ButtonPrimary, CheckBoxMulti, CheckBoxSingle})
    w->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(false);
}

void TFormBalivor::TornevaleClick() {
  if (StopIfAborted()) return;
  if (!Panel2->isHidden()) {
    ImportResults();
  } else if (!MessageBoxes::AskConfirmation(4120)) {
    return;
  }
  if (StopIfAborted()) return;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  if (subwoofers > 0 && Label_P->isHidden()) {
    // No pass in this window: the recording level and gain of the last input calibration.
    if (ReadLoopbackFile()) {
      SetInputLevel(RecordingLevel);
      SetInterfaceMode1(AttenuationOn);
    } else {
      ShowPlainMessage(Str(880), QStringLiteral("Error in reading LoopBack.txt"), true);
      DigitalGain = 1.0f;
    }
  }
  if (StopIfAborted()) return;
  // The phase is aligned with the settings the nodes keep.
  if (nodesBypassed_) BypassAllEq(false);
  nodesBypassed_ = false;
  ScanNetwork();
  ResendInputRouting();
  SetSlider(-50);
  auto* dialog = new TQELTornevale(this);
  dialog->TornevaleInputDevice = InputDeviceIndex;
  const int result = dialog->exec();
  delete dialog;
  if (closing_) return;
  if (result == 1) AddMemo(Str(920));
  StopIfAborted();
}
