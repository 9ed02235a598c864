/*
 * Runs a subwoofer phase alignment dialog with one row per subwoofer at the start of the wizard's
 * node walk, up to kRows. Each row has a crossover list, a channel list and a second list whose
 * choice gives the loudspeaker address. A run counts down and records the background noise. Then,
 * for each row, it records the subwoofer's tone, then the tone with the loudspeaker added, then a
 * sweep of 25 phase steps of 15 degrees from -180 to 180. The opposite of the quietest step
 * becomes the row's phase. Every step is chained through the two StepTimers, and closing stops
 * both before the phase is restored and the test signal is switched off.
 */
#include "calibration/tornevale.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <utility>

#include "calibration/capture_api.h"
#include "calibration/dialog_parts.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/discovery.h"
#include "engine/id_tone.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/message_boxes.h"
#include "shell/step_timer.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace {

// This is the slider position a run starts from and returns to. A tone too quiet at this position
// is retried 20 steps higher, at -30.
constexpr int kStartSlider = -50;
constexpr int kRetryRaise = 20;  // 10 dB
// The crossover entries run from 50 to 100 Hz in steps of 5 Hz.
constexpr int kCrossoverItems = 11;
constexpr int kNoiseMs = 3000;
constexpr int kRecordingMs = 1000;
constexpr int kToneSettleMs = 500;
constexpr int kSweepSettleMs = 1000;
constexpr int kRetrySettleMs = 200;
// A tone counts as heard only when it is above -37 dBFS and also more than 2 dB above the recorded
// noise.
constexpr float kToneFloorDbfs = -37.0f;
constexpr float kToneOverNoiseDb = 2.0f;
// This value marks the sweep in TornevaleState; states 0 to 2 are the steps that come before it.
constexpr int32_t kSweepState = 153;
constexpr char kNone[] = "-None-";

// QPointer clears this by itself when the dialog is destroyed.
QPointer<TQELTornevale> openInstance;

// The broadcast address reaches every node, so each one leaves the modes a step put it in.
void AllNodesNormal() { SetNodeMode(kBroadcastAddress, false, false, false); }

void Plain(const char* text) { ShowPlainMessage(Str(1040), QString::fromUtf8(text), true); }

// The result step lies 180 degrees from the quietest one.
int32_t OppositeStep(int32_t step) {
  // Each step is 15 degrees. Examples: step 5 (75 degrees) gives -7 (-105 degrees), step -3 gives
  // 9, and step 0 gives -12 rather than 12.
  if (step == 0) return -12;
  return step < 0 ? step + 12 : step - 12;
}

}  // namespace

TQELTornevale* TQELTornevale::OpenInstance() { return openInstance.data(); }

// True while a countdown second, a settle wait, the noise recording or a tone recording is still
// due to fire.
bool TQELTornevale::StepPending() const { return wait_->IsActive() || Phase_Timer->IsActive(); }

TQELTornevale::TQELTornevale(QWidget* parent, PhaseAlignmentInputs inputs)
    : QDialog(parent),
      TornevaleInputDevice(inputs.inputDevice),
      folder_(std::move(inputs.measurementFolder)),
      rowsDone_(std::move(inputs.rowsDone)) {
  openInstance = this;
  setObjectName(QStringLiteral("TQELTornevale"));
  Phase_Timer = new StepTimer(this);
  wait_ = new StepTimer(this);
  BuildLayout();
  // -60 first, so the change to -50 runs even where the slider stood at -50.
  SetMainSlider(-60);
  SetMainSlider(kStartSlider);
  PhaseStep = -12;
  // The pulse bounds are 0, and the inputs' digital gain is kept again by the re-init in
  // FormClose.
  InitWavAnalyzer(analyzer_, 0.0, 0.0, inputs.digitalGain);
}

TQELTornevale::~TQELTornevale() {
  DetachControlHandlers(*this);
  // Deleted without a close (the caller's exec ended otherwise): nothing may go on.
  if (!closed_) FormClose();
  // The pointer is compared first, since a dialog opened later may have taken it.
  if (openInstance == this) openInstance = nullptr;
}

void TQELTornevale::BuildLayout() {
  setWindowTitle(Str(1040));
  auto* outer = new QVBoxLayout(this);
  Tip = WrappedLabel(Str(1048), "Tip");
  outer->addWidget(Tip);

  GroupBox = new QGroupBox(Str(1041), this);
  GroupBox->setObjectName(QStringLiteral("GroupBox"));
  auto* grid = new QGridLayout(GroupBox);
  int column = 0;
  // The headers fill columns 0 to 3; the phase column, 4, has no header.
  for (int id : {1042, 1043, 1044, 1045}) grid->addWidget(new QLabel(Str(id), GroupBox), 0, column++);
  const int nameWidth = fontMetrics().averageCharWidth() * 32;
  for (int k = 0; k < kRows; ++k) {
    const QString n = QString::number(k + 1);
    Edit_S[k] = new QLineEdit(GroupBox);
    Edit_S[k]->setObjectName("Edit_S" + n);
    Edit_S[k]->setReadOnly(true);
    Edit_S[k]->setMinimumWidth(nameWidth);
    // Focusing this field plays the subwoofer's tone, through eventFilter.
    Edit_S[k]->installEventFilter(this);
    Xo[k] = new QComboBox(GroupBox);
    Xo[k]->setObjectName("Xo_" + n);
    for (int i = 0; i < kCrossoverItems; ++i) {
      const int hz = 50 + 5 * i;
      // Values under 100 Hz get two leading spaces so the numbers line up in the list.
      Xo[k]->addItem((hz < 100 ? QStringLiteral("  ") : QString()) + QString::number(hz) + QStringLiteral(" Hz"));
    }
    ComboBox_C[k] = new QComboBox(GroupBox);
    ComboBox_C[k]->setObjectName("ComboBox_C" + n);
    ComboBox_C[k]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ComboBox_M[k] = new QComboBox(GroupBox);
    ComboBox_M[k]->setObjectName("ComboBox_M" + n);
    ComboBox_M[k]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Phase[k] = new QLabel(QStringLiteral("*"), GroupBox);
    Phase[k]->setObjectName("Phase" + n);
    Phase[k]->setMinimumWidth(fontMetrics().averageCharWidth() * 6);
    grid->addWidget(Edit_S[k], k + 1, 0);
    grid->addWidget(Xo[k], k + 1, 1);
    grid->addWidget(ComboBox_C[k], k + 1, 2);
    grid->addWidget(ComboBox_M[k], k + 1, 3);
    grid->addWidget(Phase[k], k + 1, 4);
    // Rows stay hidden until FillRow shows four of their widgets. The phase label is shown only by
    // a run.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit_S[k], Xo[k], ComboBox_C[k], ComboBox_M[k], Phase[k]})
      w->setVisible(false);
    OnUserChoice(*Xo[k], this, [this, k] { Xo_1Change(k); });
    OnUserChoice(*ComboBox_C[k], this, [this, k] { ComboBox_C1Change(ComboBox_C[k]); });
    OnUserChoice(*ComboBox_M[k], this, [this, k] { ComboBox_C1Change(ComboBox_M[k]); });
  }
  outer->addWidget(GroupBox);

  LabelCount = new QLabel(this);
  LabelCount->setObjectName(QStringLiteral("LabelCount"));
  LabelCount->setAlignment(Qt::AlignCenter);
  LabelCount->setVisible(false);
  outer->addWidget(LabelCount);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  // A range of 0 to 0 shows a busy bar until FormShow sets the real range.
  ProgressBar1->setRange(0, 0);
  outer->addWidget(ProgressBar1);

  auto* buttons = new QHBoxLayout();
  const auto button = [this, buttons](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons do not become the default when focused, so Enter presses none of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  ButtonId = button(Str(9570), "ButtonId");
  buttons->addStretch(1);
  ButtonCalibrate = button(Str(1047), "ButtonCalibrate");
  ButtonCalibrate->setEnabled(false);
  ButtonCancel = button(Str(1046), "ButtonCancel");
  Finish = button(Str(9571), "Finish");
  Finish->setEnabled(false);
  outer->addLayout(buttons);
  connect(ButtonId, &QPushButton::clicked, this, [this] { ButtonIdClick(); });
  connect(ButtonCalibrate, &QPushButton::clicked, this, [this] { ButtonCalibrateClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  connect(Finish, &QPushButton::clicked, this, [this] { FinishClick(); });
}

// ---------------------------------------------------------------------------
// Rows

void TQELTornevale::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent comes on every show, but the rows are filled only the first time.
  if (shownOnce_) return;
  shownOnce_ = true;
  FormShow();
}

void TQELTornevale::FormShow() {
  // While this is set, the change handlers return at once, including the calls that SetIndexAndRun
  // makes during filling.
  RowsFilling = true;
  SelectFirstOrLastNode(1);
  int rows = 0;
  // Subwoofers are counted up to the first node in the walk that is not one. Only the first kRows
  // get a row, but all of them count toward the progress range.
  while (NextWizardNode() && IsSelectedSubwoofer()) {
    ++rows;
    if (rows <= kRows) FillRow(rows - 1);
  }
  ProgressBar1->setRange(0, kProgressPerRow * rows);
  ProgressBar1->setValue(0);
  AllNodesNormal();
  SetSelectedNode(0);
  RowsFilling = false;
  // The lists are as wide as their longest entry, and the rows decide the window's size.
  for (int k = 0; k < kRows; ++k) {
    for (QComboBox* list : {ComboBox_C[k], ComboBox_M[k]}) list->setMinimumWidth(list->sizeHint().width());
  }
  layout()->activate();
  adjustSize();
  // Entering a subwoofer's field plays its tone: the dialog opens on Cancel instead.
  ButtonCancel->setFocus();
}

void TQELTornevale::FillRow(int k) {
  for (QWidget* w : std::initializer_list<QWidget*>{Xo[k], Edit_S[k], ComboBox_C[k], ComboBox_M[k]}) w->setVisible(true);
  int32_t crossover = 0, lfe = 0, lfeGain = 0;
  bool redirect = false;
  // The options are read from the node the walk has currently selected.
  GetSubwooferCrossoverOptions(crossover, lfe, redirect, lfeGain);
  SetIndexAndRun(*Xo[k], crossover, [this, k] { Xo_1Change(k); });
  Edit_S[k]->setText(QText(SelectedNodeText()));

  // Channels: each entry keeps the slot index its walk gave, since one
  // channel taken by two inputs uses two slots and empty names are left out.
  ComboBox_C[k]->clear();
  ComboBox_C[k]->addItem(QString::fromLatin1(kNone));
  // Entry 0 is -None-, which maps to slot 0.
  channelSlots_[k] = {0};
  int32_t position = 0, count = 1, cursor = kFirstNodeAddress;
  std::string text;
  for (;;) {
    const int32_t before = count;
    text.clear();
    if (!NextSubwooferChannel(true, position, text, count, cursor)) break;
    if (text.empty()) continue;
    ComboBox_C[k]->addItem(QString::fromStdString(text));
    channelSlots_[k].push_back(before);
  }
  ComboBox_M[k]->clear();
  ComboBox_M[k]->addItem(QString::fromLatin1(kNone));
  position = 0;
  count = 1;
  cursor = kFirstNodeAddress;
  for (;;) {
    text.clear();
    if (!NextSubwooferChannel(false, position, text, count, cursor)) break;
    if (!text.empty()) ComboBox_M[k]->addItem(QString::fromStdString(text));
  }
  // Both handlers return at once here because RowsFilling is still set.
  SetIndexAndRun(*ComboBox_C[k], 0, [this, k] { ComboBox_C1Change(ComboBox_C[k]); });
  SetIndexAndRun(*ComboBox_M[k], 0, [this, k] { ComboBox_C1Change(ComboBox_M[k]); });
}

void TQELTornevale::ComboBox_C1Change(QComboBox* sender) {
  if (RowsFilling) return;
  if (IsIdToneOn()) StopPlayingIdTone();
  AllNodesNormal();
  SetSelectedNode(0);
  bool ready = true;
  // Calibrate needs a channel and a second choice in every shown row. A visible row with either
  // list at -None- keeps the button disabled.
  for (int k = 0; k < kRows; ++k) {
    if (ComboBox_C[k]->isHidden()) continue;
    // Only a change in the second list selects its node and starts that node's tone. A channel
    // change leaves the selection cleared by the SetSelectedNode(0) above.
    if (sender == ComboBox_M[k] && ComboBox_M[k]->currentIndex() > 0)
      SetSelectedNode(FindNodeAddressByText(ComboBox_M[k]->currentText().toStdString()));
    if (ComboBox_C[k]->currentIndex() <= 0 || ComboBox_M[k]->currentIndex() <= 0) ready = false;
  }
  if (const int32_t node = GetSelectedNode(); node != 0) {
    SetNodeMode(static_cast<uint8_t>(node), false, false, true);
    StartIdTone();
  }
  ButtonCalibrate->setEnabled(ready);
}

void TQELTornevale::Xo_1Change(int row) {
  if (RowsFilling) return;
  const int index = Xo[row]->currentIndex();
  // The index is -1 when the list is empty.
  if (index < 0) return;
  // The row's subwoofer is selected first, so the bandwidth change applies to it.
  SetSelectedNode(FindNodeAddressByText(Edit_S[row]->text().toStdString()));
  bool previewModified = false, applyEnabled = false;  // no editor shows them here
  SetCrossoverBandwidth(index, previewModified, applyEnabled);
}

void TQELTornevale::Edit_S1Enter(int row) {
  if (IsIdToneOn()) StopPlayingIdTone();
  AllNodesNormal();
  const int32_t address = FindNodeAddressByText(Edit_S[row]->text().toStdString());
  SetSelectedNode(address);
  // A name that is not found gives address 0: no mode is set, but the tone is still started.
  if (address != 0) SetNodeMode(static_cast<uint8_t>(address), false, false, true);
  StartIdTone();
}

bool TQELTornevale::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    for (int k = 0; k < kRows; ++k)
      if (watched == Edit_S[k]) Edit_S1Enter(k);
  }
  // The event is never consumed, so the field still takes focus.
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Buttons and closing

void TQELTornevale::ButtonIdClick() {
  // Its tone sets the master level: not while a run measures.
  if (CurrentRow != 0 || IsIdToneOn()) return;
  StartIdTone();
}

void TQELTornevale::ButtonCancelClick() {
  // Cancel is ignored while the identification tone plays; Finish and Escape follow the same rule.
  if (IsIdToneOn()) return;
  close();
}

void TQELTornevale::FinishClick() {
  if (IsIdToneOn()) return;
  done(1);
}

void TQELTornevale::keyPressEvent(QKeyEvent* event) {
  if (OpenHelpOnF1(*event, "TQELTornevale")) return;
  // Escape goes through Cancel, so it is also ignored during the tone instead of QDialog rejecting
  // the dialog at once.
  if (event->key() == Qt::Key_Escape) {
    ButtonCancelClick();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TQELTornevale::done(int result) {
  // closed_ makes FormClose run only once, whether done or the destructor comes first.
  if (!closed_) FormClose();
  QDialog::done(result);
}

void TQELTornevale::FormClose() {
  closed_ = true;
  // The timers stop first, so no pending step can start a capture or a tone after the cleanup
  // below.
  Phase_Timer->Stop();
  wait_->Stop();
  StopCaptureIfRunning();
  RestoreSweepPhase();
  // A run's tone would go on playing after the window.
  if (CurrentRow != 0 && SubwooferAddress != 0) RouteSubwooferTestSignal(SubwooferAddress, 0, 0);
  CurrentRow = 0;
  AllNodesNormal();
  // The digital gain is kept for a later run.
  InitWavAnalyzer(analyzer_, 0.0, 0.0, analyzer_.gain);
}

void TQELTornevale::StopCaptureIfRunning() {
  // recording_ is set only between a successful StartCapture and its stop, so a capture that has
  // ended is not stopped again.
  if (!recording_) return;
  recording_ = false;
  Capture().StopCapture();
  Capture().FreeCapture();
}

// ---------------------------------------------------------------------------
// A run

int TQELTornevale::MainSlider() const {
  TFormQELMain* m = FormQELMain.data();
  // Without the main window, the start value is reported and SetMainSlider does nothing.
  return m ? m->Level().count() : kStartSlider;
}

void TQELTornevale::SetMainSlider(int value) {
  TFormQELMain* m = FormQELMain.data();
  if (m) m->SetLevel(LevelStep(value));
}

// The value is clamped at the maximum, so extra steps leave the bar full.
void TQELTornevale::StepProgress() { ProgressBar1->setValue(std::min(ProgressBar1->value() + 1, ProgressBar1->maximum())); }

void TQELTornevale::SetSubwooferPhaseStep(int32_t step) {
  SetSelectedNode(SubwooferAddress);
  bool previewModified = false, applyEnabled = false;
  SetSubwooferPhase(step, previewModified, applyEnabled);
}

void TQELTornevale::ButtonCalibrateClick() {
  if (IsIdToneOn() || CurrentRow != 0 || closed_) return;
  for (int k = 0; k < kRows; ++k) {
    Phase[k]->setText(QStringLiteral("*"));
    // Only the first row's label is shown; TornevaleNextSubwoofer shows each further one when its
    // row starts.
    Phase[k]->setVisible(k == 0);
  }
  // Rows are 1-based here, and ButtonIdClick and FormClose read 0 as meaning no run is going.
  CurrentRow = 1;
  for (QWidget* w : std::initializer_list<QWidget*>{GroupBox, Finish, ButtonCalibrate}) w->setEnabled(false);
  SkipToneRouting = 0;
  SetMainSlider(kStartSlider);
  ProgressBar1->setValue(0);
  LabelCount->setVisible(true);
  // Example: the label shows 5 sec. down to 1 sec., then 0, one second each, so the noise
  // recording starts six seconds after the click.
  Countdown(5);
}

void TQELTornevale::Countdown(int second) {
  LabelCount->setText(second > 0 ? QStringLiteral("%1 sec.").arg(second) : QStringLiteral("0"));
  wait_->Start(1000, [this, second] {
    if (second > 0) {
      Countdown(second - 1);
      return;
    }
    LabelCount->setVisible(false);
    RecordNoise();
  });
}

void TQELTornevale::RecordNoise() {
  // The capture is asked for 3.0 s, and the 3000 ms wait below is what stops it.
  if (Capture().StartCapture(static_cast<int32_t>(TornevaleInputDevice), kNoiseMs / 1000.0) != 0) {
    Capture().FreeCapture();
    NoiseFailed();
    return;
  }
  recording_ = true;
  wait_->Start(kNoiseMs, [this] { EndNoise(); });
}

void TQELTornevale::EndNoise() {
  recording_ = false;
  // The idle noise goes to idle_noise.wav in the measurement folder and is measured by kind 4, by
  // full path and low-passed.
  const std::string path = (folder_ / "idle_noise.wav").string();
  const bool recorded = Capture().StopCapture() == 0 && Capture().SaveCaptureWav(path) == 0;
  Capture().FreeCapture();
  if (!recorded) {
    NoiseFailed();
    return;
  }
  // NoiseLevel is set beforehand because MeasureWavLevel writes its outputs only when it measured.
  // The result code is not checked, so any failure also leaves 0.
  NoiseLevel = 0;
  float peak = 0;
  // A silent recording leaves 0 dBFS: no tone can be louder, and the run says so.
  MeasureWavLevel(analyzer_, path, 4, NoiseLevel, peak);
  TornevaleNextSubwoofer();
}

void TQELTornevale::ResetRun() {
  SetMainSlider(kStartSlider);
  GroupBox->setEnabled(true);
  ButtonCalibrate->setEnabled(true);
  ProgressBar1->setValue(ProgressBar1->minimum());
  AllNodesNormal();
  // Index 0 and signal 0 are routed to the subwoofer, as at every run end.
  if (SubwooferAddress != 0) RouteSubwooferTestSignal(SubwooferAddress, 0, 0);
  CurrentRow = 0;
  // A new run starts again from the subwoofer's tone.
  TornevaleState = 0;
  AllNodesNormal();
}

void TQELTornevale::NoiseFailed() {
  ResetRun();
  Plain("Recording the background noise failed.");
}

void TQELTornevale::TornevaleNextSubwoofer() {
  AllNodesNormal();
  // A row index past kRows, or a hidden row, ends the run.
  const int k = CurrentRow - 1;
  if (k >= 0 && k < kRows && !Edit_S[k]->isHidden()) {
    Phase[k]->setVisible(true);
    SubwooferAddress = FindNodeAddressByText(Edit_S[k]->text().toStdString());
    LoudspeakerAddress = FindNodeAddressByText(ComboBox_M[k]->currentText().toStdString());
    TornevaleAdvanceState();
    return;
  }
  CurrentRow = 0;
  for (QWidget* w : std::initializer_list<QWidget*>{Finish, GroupBox, ButtonCalibrate}) w->setEnabled(true);
  // The owner's callback runs only once every row is done.
  if (rowsDone_) rowsDone_();
  ProgressBar1->setValue(ProgressBar1->maximum());
}

void TQELTornevale::TornevaleAdvanceState() {
  // For each row the states run 0, 1, 2 and then the sweep. Each accepted tone comes back through
  // TornevaleNextSubwoofer and moves one state on.
  switch (TornevaleState) {
    case 0:
      MinSweepLevel = 0;
      AllNodesNormal();
      TornevaleState = 1;
      StepProgress();
      RecordSubwooferTone();
      break;
    case 1:
      AllNodesNormal();
      TornevaleState = 2;
      StepProgress();
      RecordPair();
      break;
    case 2: {
      SetNodeMode(static_cast<uint8_t>(SubwooferAddress), true, false, true);
      SetNodeMode(static_cast<uint8_t>(LoudspeakerAddress), true, false, true);
      // MinSweepLevel starts at 0 dBFS, so a step becomes the quietest only with a level below 0.
      // If no step is below 0, step 0 stays the minimum and the result is -12.
      LastSweepLevel = MinSweepLevel = 0;
      MinSweepStep = 0;
      // The sweep starts at step -12, which is -180 degrees.
      PhaseStep = -12;
      // What a sweep that does not end gives back.
      SetSelectedNode(SubwooferAddress);
      savedPhaseDeg_ = GetSubwooferPhase();
      sweepPhaseSaved_ = true;
      TornevaleState = kSweepState;
      RecordSweepStep();
      break;
    }
    default:
      // This is the sweep state: it records the next step.
      RecordSweepStep();
      break;
  }
}

int32_t TQELTornevale::RouteIndex(int k) {
  // The slot table belongs to the subwoofer walked last: walk this one's again.
  int32_t position = 0, count = 1, cursor = kFirstNodeAddress;
  std::string text;
  while (NextSubwooferChannel(true, position, text, count, cursor)) text.clear();
  const int entry = ComboBox_C[k]->currentIndex();
  const std::vector<int32_t>& entries = channelSlots_[k];
  // Entry 0 (-None-) and any entry outside the table give slot 0. Example: a table of {0, 1, 3}
  // with entry 2 chosen gives slot 3.
  return entry >= 0 && static_cast<size_t>(entry) < entries.size() ? entries[static_cast<size_t>(entry)] : 0;
}

void TQELTornevale::RecordSubwooferTone() {
  SetNodeMode(static_cast<uint8_t>(SubwooferAddress), true, false, false);
  // Half a second is allowed for the mode to take effect before the tone is routed.
  wait_->Start(kToneSettleMs, [this] {
    SetSelectedNode(SubwooferAddress);
    const int32_t index = RouteIndex(CurrentRow - 1);
    // This flag is set by a retry, whose tone is already routed. It is cleared so the next row
    // routes again.
    if (SkipToneRouting) SkipToneRouting = 0;
    else RouteSubwooferTestSignal(SubwooferAddress, index, kSubwooferSine);
    StartRecording();
  });
}

void TQELTornevale::RecordPair() {
  // The subwoofer's tone is still routed; only the loudspeaker's mode changes, and recording
  // starts at once.
  SetNodeMode(static_cast<uint8_t>(LoudspeakerAddress), true, false, false);
  StartRecording();
}

void TQELTornevale::RecordSweepStep() {
  SetSubwooferPhaseStep(PhaseStep);
  // One second is allowed for the new phase to settle. Progress steps only when the capture
  // actually started.
  wait_->Start(kSweepSettleMs, [this] {
    StartRecording();
    if (recording_) StepProgress();
  });
}

void TQELTornevale::StartRecording() {
  if (Capture().StartCapture(static_cast<int32_t>(TornevaleInputDevice), kRecordingMs / 1000.0) != 0) {
    Capture().FreeCapture();
    StopRun("Error Recording");
    return;
  }
  recording_ = true;
  // The 1000 ms timer ends the 1.0 s capture asked for above.
  Phase_Timer->Start(kRecordingMs, [this] { Phase_TimerTimer(); });
}

void TQELTornevale::StopRun(const char* message) {
  AllNodesNormal();
  // A sweep cut off here gives the subwoofer back its earlier phase.
  RestoreSweepPhase();
  Plain(message);
}

void TQELTornevale::RestoreSweepPhase() {
  if (!sweepPhaseSaved_) return;
  sweepPhaseSaved_ = false;
  // Degrees become steps of 15, rounded to nearest with halves away from zero. For example, 44
  // degrees gives 2.93, so step 3, and 22.5 degrees gives 1.5, so step 2.
  SetSubwooferPhaseStep(static_cast<int32_t>(std::lround(savedPhaseDeg_ / 15.0)));
}

void TQELTornevale::Phase_TimerTimer() {
  Phase_Timer->Stop();
  recording_ = false;
  if (Capture().StopCapture() != 0) {
    Capture().FreeCapture();
    StopRun("Error Stopping the wave in device.");
    return;
  }
  // Recordings in states 1 and 2 are tone checks; only the sweep state measures a step.
  if (TornevaleState == kSweepState) EvaluateSweepStep();
  else EvaluateTone();
}

bool TQELTornevale::Measured(int32_t result, const std::string& file) {
  // Any other result, kLevelMeasured among them, lets the caller go on.
  switch (result) {
    case kLevelNoSignal:
      StopRun(("Tornevale error [-1] - No data in " + file + "!").c_str());
      return false;
    case kLevelNotRead:
      StopRun(("Tornevale error [0] - " + file + " not found !").c_str());
      return false;
    case kLevelOutOfMemory:
      StopRun("Memory allocation error!");
      return false;
    default:
      return true;
  }
}

void TQELTornevale::EvaluateTone() {
  // State 1 is the subwoofer alone, and state 2 is the subwoofer with the loudspeaker.
  const bool subwoofer = TornevaleState == 1;
  const char* file = subwoofer ? "sub_rms.wav" : "two_rms.wav";
  const bool saved = Capture().SaveCaptureWav((folder_ / file).string()) == 0;
  Capture().FreeCapture();
  // A level from an earlier recording says nothing about this one.
  if (!saved) {
    StopRun("Error Saving");
    return;
  }
  float& level = subwoofer ? SubwooferLevel : PairLevel;
  float peak = 0;
  // Kinds 1 and 2 read the file just saved from the folder, low-passed. level is written only when
  // the measurement succeeds.
  if (!Measured(MeasureWavLevel(analyzer_, folder_.string(), subwoofer ? 1 : 2, level, peak), file)) return;
  // Example: with noise at -40, a level of -36 passes (-36 > -37 and > -38), while -38 fails the
  // floor. With noise at -30, a level of -29 fails, because it needs to be above -28.
  if (level > kToneFloorDbfs && level > NoiseLevel + kToneOverNoiseDb) {
    TornevaleNextSubwoofer();
    return;
  }
  // A quiet tone is retried once at the raised level. After the raise the slider is no longer at
  // the start, so a second quiet tone ends the run. So does a quiet pair after the subwoofer
  // needed the raise.
  if (MainSlider() == kStartSlider) {
    AllNodesNormal();
    SetMainSlider(kStartSlider + kRetryRaise);
    // The tick would send the new level only later: the repeat must hear it.
    SetMasterVolume(LevelStep(MainSlider()));
    wait_->Start(kRetrySettleMs, [this, subwoofer] {
      if (subwoofer) {
        SkipToneRouting = 1;
        RecordSubwooferTone();
      } else {
        RecordPair();
      }
    });
    return;
  }
  // The message ids differ for the subwoofer and the pair.
  const int32_t id = subwoofer ? 5136 : 5135;
  ResetRun();
  // The message goes through the main window while it still exists.
  if (TFormQELMain* m = FormQELMain.data()) m->ShowErrorMessage(id, {});
  else MessageBoxes::ShowErrorMessage(id, {});
}

void TQELTornevale::EvaluateSweepStep() {
  // Each sweep step overwrites sub_rms.wav and is measured by kind 4 from that path.
  const std::string path = (folder_ / "sub_rms.wav").string();
  const bool saved = Capture().SaveCaptureWav(path) == 0;
  Capture().FreeCapture();
  if (!saved) {
    StopRun("Error Saving");
    return;
  }
  float level = 0, peak = 0;
  // A step with no level would keep the last one and could be taken as the quietest.
  if (!Measured(MeasureWavLevel(analyzer_, path, 4, level, peak), "sub_rms.wav")) return;
  LastSweepLevel = level;
  // Steps -12 to 12 fill slots 0 to 24.
  SweepLevels[static_cast<size_t>(PhaseStep + 12)] = level;
  // The comparison is strictly lower, so among equal levels the earliest step stays the quietest.
  if (level < MinSweepLevel) {
    MinSweepLevel = level;
    MinSweepStep = PhaseStep;
  }
  if (PhaseStep < 12) {
    ++PhaseStep;
    RecordSweepStep();
    return;
  }
  FinishSweep();
}

void TQELTornevale::FinishSweep() {
  // Example: a quietest step of 5 (75 degrees) sets step -7, which is -105 degrees.
  const int32_t result = OppositeStep(MinSweepStep);
  // This is cleared first so that RestoreSweepPhase, on close or on a later stop, does not undo
  // the result.
  sweepPhaseSaved_ = false;
  SetSubwooferPhaseStep(result);
  {
    std::ofstream out(folder_ / "rms.txt", std::ios::app);
    // The classic locale keeps a point as the decimal separator whatever the user's locale. All 25
    // levels are appended, one per line.
    out.imbue(std::locale::classic());
    for (float level : SweepLevels) out << level << '\n';
  }
  const int k = CurrentRow - 1;
  // The label shows degrees, so step -7 shows -105.
  if (k >= 0 && k < kRows) Phase[k]->setText(QString::number(result * 15));
  AllNodesNormal();
  RouteSubwooferTestSignal(SubwooferAddress, 0, 0);
  // The run moves on to the next row, starting again from state 0.
  ++CurrentRow;
  TornevaleState = 0;
  TornevaleNextSubwoofer();
}
