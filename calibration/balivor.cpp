// The calibration window itself: its construction and layout, showing and
// closing, and the abort on a lost connection. The procedure's steps live in
// the units beside it, one a concern (balivor_*.cpp).

#include "calibration/balivor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

#include "calibration/auto_cancel_mode.h"
#include "calibration/capture_api.h"
#include "calibration/mixer.h"
#include "calibration/stereo_eq.h"
#include "calibration/tornevale.h"
#include "engine/cabling.h"
#include "engine/discovery.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/message_boxes.h"
#include "shell/setup_folder.h"
#include "shell/step_timer.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace fs = std::filesystem;

namespace {

// Every button in the window is made here with auto-default off, so none of them takes the default
// role when it gets focus.
QPushButton* Button(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The QPointer goes null by itself when the window is destroyed. The destructor also clears it,
// but only while it still points at that window, so a newer window's entry is kept.
static QPointer<TFormBalivor> openWindow;

// Returns null when no calibration window exists.
TFormBalivor* OpenCalibrationWindow() { return openWindow.data(); }

// The order of these steps matters. BuildLayout must come before InitMeasurementPaths, which sets
// LabelDemo's visibility. MakeParts needs the folder and files_ that InitMeasurementPaths makes.
// The slider is set last, through the main window, if there is one.
TFormBalivor::TFormBalivor(QWidget* parent) : QWidget(parent, Qt::Window) {
  openWindow = this;
  main_ = FormQELMain.data();
  BuildLayout();
  CalibrationAborted = 0;
  InitMeasurementPaths();
  MakeParts();
  LoadLastMicrophone();
  SetSlider(kSliderStart);
}

void TFormBalivor::MakeParts() {
  // The parts see the window only through its private CalibrationHost base.
  CalibrationHost& host = *this;
  // The tool runs hold a reference to *files_. Their first event shows the result panel and
  // redraws the graph. The second replaces the special list rows with the given one. The third
  // ends the chain with or without results.
  tools_ = std::make_unique<CalibrationToolRuns>(this, host, *files_,
                                                 CalibrationToolRuns::ChainEvents{
                                                     [this] {
                                                       Panel2->setVisible(true);
                                                       Button2Click();
                                                     },
                                                     [this](const QString& row) {
                                                       RemoveSpecialListRows();
                                                       AddSpecialListRow(row);
                                                     },
                                                     [this](bool done) { ToolChainEnded(done); }});
  // The recording is made before the input calibration and the pass, because both keep references
  // to it.
  recording_ = std::make_unique<CalibrationRecording>(this, host, measurementFolder_, measurementDemo_);
  // When the input calibration succeeds, it goes straight on to the primary position as if
  // ButtonPrimary had been clicked. When it fails, it hands over an error id and whether to clear
  // the progress.
  input_ = std::make_unique<InputCalibration>(
      host, *recording_, *tools_, measurementFolder_,
      InputCalibration::Events{[this] { ButtonStartClick(ButtonPrimary); },
                               [this](int32_t errorId, bool clearProgress) {
                                 InputCalibrationFailed(errorId, clearProgress);
                               }});
  // The pass asks the window whether the primary position is marked done (Label_P shown), whether
  // single mode is chosen, and the microphone serial. It reports continuing, ending, a wanted
  // input recalibration, and cancelling.
  pass_ = std::make_unique<MeasurementPass>(
      this, host, *recording_, measurementFolder_, measurementDemo_,
      MeasurementPass::Events{[this] { return !Label_P->isHidden(); },
                              [this] { return CheckBoxSingle->isChecked(); },
                              [this] { return microphoneSerial_; },
                              [this] {
                                // Going on passes a null sender: a secondary pass continues
                                // through ButtonSecClick, the primary one through
                                // ButtonStartClick.
                                if (pass_->Secondary()) ButtonSecClick(nullptr);
                                else ButtonStartClick(nullptr);
                              },
                              [this] { PassEnded(); },
                              [this] { RecalibrateInput(); },
                              [this] { PassCancelled(); }});
}

// Valid only after MakeParts has created recording_.
float TFormBalivor::DigitalGain() const { return recording_->Gain(); }

// The last member is a callback that enables Finish once the phase alignment allows it.
PhaseAlignmentInputs TFormBalivor::PhaseAlignment() {
  return {measurementFolder_, DigitalGain(), InputDeviceIndex, [this] { Finish->setEnabled(true); }};
}

void TFormBalivor::SetMeasured(std::vector<std::string> keys, std::vector<std::string> names, int count) {
  pass_->SetMeasured(std::move(keys), std::move(names), count);
}

TFormBalivor::~TFormBalivor() {
  if (openWindow == this) openWindow = nullptr;
}

void TFormBalivor::SetToolTimeoutMs(int ms) { tools_->SetTimeout(std::chrono::milliseconds(ms)); }

// Prefers the main window cached at construction and falls back to the current FormQELMain, which
// may also be null.
TFormQELMain* TFormBalivor::Main() const { return main_ ? main_ : FormQELMain.data(); }

int TFormBalivor::Slider() const {
  const TFormQELMain* m = Main();
  // Without a main window the slider reads as kSliderStart.
  return m ? m->Level().count() : kSliderStart;
}

void TFormBalivor::SetSlider(int value) {
  // Without a main window the level change is dropped.
  if (TFormQELMain* m = Main()) m->SetLevel(LevelStep(value));
}

// ---------------------------------------------------------------------------
// Layout

void TFormBalivor::BuildLayout() {
  setWindowTitle(Str(880));
  setObjectName(QStringLiteral("FormBalivor"));
  // Steps on the left, sound card and progress on the right, each side with stretch factor 1.
  auto* outer = new QHBoxLayout(this);

  // Left: the steps, one tip each.
  auto* steps = new QVBoxLayout;
  auto* info = new QLabel(Str(9460), this);
  info->setObjectName(QStringLiteral("LabelInfo"));
  QFont bold = info->font();
  bold.setBold(true);
  info->setFont(bold);
  steps->addWidget(info);
  // Stays hidden unless InitMeasurementPaths finds demo.txt.
  LabelDemo = new QLabel(QStringLiteral("In Demo Mode"), this);
  LabelDemo->setVisible(false);
  steps->addWidget(LabelDemo);
  for (int32_t id : {9462, 9463}) {
    auto* tip = new QLabel(Str(id), this);
    tip->setWordWrap(true);
    steps->addWidget(tip);
  }
  auto* micRow = new QHBoxLayout;
  micRow->addWidget(new QLabel(Str(9458), this));
  // Six characters, starting as "000000". The event filter sends its key presses to EditMicKeyDown
  // and EditMicKeyUp.
  EditMic = new QLineEdit(QStringLiteral("000000"), this);
  EditMic->setMaxLength(6);
  EditMic->setFixedWidth(90);
  EditMic->installEventFilter(this);
  micRow->addWidget(EditMic);
  micRow->addStretch();
  steps->addLayout(micRow);

  auto* modeRow = new QHBoxLayout;
  CheckBoxSingle = new QCheckBox(Str(881), this);
  CheckBoxMulti = new QCheckBox(Str(882), this);
  // Single mode is the starting choice.
  CheckBoxSingle->setChecked(true);
  modeRow->addWidget(CheckBoxSingle);
  modeRow->addWidget(CheckBoxMulti);
  modeRow->addStretch();
  steps->addLayout(modeRow);
  // The two mode boxes exclude each other.
  connect(CheckBoxSingle, &QCheckBox::clicked, this, [this] {
    CheckBoxSingle->setChecked(true);
    CheckBoxMulti->setChecked(false);
    CheckBoxMultiClick();
  });
  connect(CheckBoxMulti, &QCheckBox::clicked, this, [this] {
    CheckBoxMulti->setChecked(true);
    CheckBoxSingle->setChecked(false);
    CheckBoxMultiClick();
  });

  for (int32_t id : {9464}) {
    auto* tip = new QLabel(Str(id), this);
    tip->setWordWrap(true);
    steps->addWidget(tip);
  }

  auto* positions = new QGridLayout;
  ButtonPrimary = Button(Str(9450), this);
  ButtonPrimary->setFixedSize(44, 32);
  // This check mark's visibility is what the pass's event and TornevaleClick read as "primary
  // position measured".
  Label_P = new QLabel(QStringLiteral("\u2714"), this);
  Label_P->setVisible(false);
  positions->addWidget(ButtonPrimary, 0, 0);
  positions->addWidget(Label_P, 1, 0, Qt::AlignHCenter);
  LabelX = new QLabel(Str(9468), this);
  LabelX->setVisible(false);
  // LabelX spans row 2 across columns 0 to 3, between the check marks and the pictures.
  positions->addWidget(LabelX, 2, 0, 1, 4);
  // Each secondary position i sits in column i+1: its button in row 0, its check mark in row 1 and
  // its picture in row 3. All start hidden, and the buttons start disabled.
  for (int i = 0; i < 3; ++i) {
    ButtonS[i] = Button(Str(9451 + i), this);
    ButtonS[i]->setFixedSize(44, 32);
    ButtonS[i]->setEnabled(false);
    ButtonS[i]->setVisible(false);
    Label_D[i] = new QLabel(QStringLiteral("\u2714"), this);
    Label_D[i]->setVisible(false);
    ImageA[i] = new QLabel(this);
    ImageA[i]->setFixedSize(64, 56);  // the pictures are drawn at this size
    ImageA[i]->setVisible(false);
    positions->addWidget(ButtonS[i], 0, i + 1);
    positions->addWidget(Label_D[i], 1, i + 1, Qt::AlignHCenter);
    positions->addWidget(ImageA[i], 3, i + 1);
    QPushButton* b = ButtonS[i];
    // Each lambda captures its own button, so ButtonSecClick can tell the position from the
    // sender.
    connect(b, &QPushButton::clicked, this, [this, b] { ButtonSecClick(b); });
  }
  DrawPositionPictures();
  // The empty column 4 takes the spare width, keeping the position columns packed to the left.
  positions->setColumnStretch(4, 1);
  steps->addLayout(positions);
  // The primary button starts disabled and passes itself as sender, unlike the null sender used to
  // go on.
  ButtonPrimary->setEnabled(false);
  connect(ButtonPrimary, &QPushButton::clicked, this, [this] { ButtonStartClick(ButtonPrimary); });

  auto* tip4 = new QLabel(Str(9465), this);
  tip4->setWordWrap(true);
  steps->addWidget(tip4);
  // These are check boxes despite their names. ShowAvailableOptions hides those that do not apply,
  // and both route their clicks to CheckBoxMultiClick.
  RadioBoxStereoEq = new QCheckBox(QStringLiteral("Calculate Symmetrical Placement Eq's"), this);
  RadioBoxCancelEq = new QCheckBox(QStringLiteral("Calculate Subwoofer Cancel Mode Eq's"), this);
  RadioBoxStereoEq->setEnabled(false);
  RadioBoxCancelEq->setEnabled(false);
  steps->addWidget(RadioBoxStereoEq);
  steps->addWidget(RadioBoxCancelEq);
  connect(RadioBoxStereoEq, &QCheckBox::clicked, this, [this] { CheckBoxMultiClick(); });
  connect(RadioBoxCancelEq, &QCheckBox::clicked, this, [this] { CheckBoxMultiClick(); });
  ButtonCalculate = Button(Str(9454), this);
  ButtonCalculate->setEnabled(false);
  connect(ButtonCalculate, &QPushButton::clicked, this, [this] { ButtonCalculateClick(); });
  steps->addWidget(ButtonCalculate, 0, Qt::AlignLeft);

  auto* tornevaleRow = new QHBoxLayout;
  // The "5." label, Tip7 and Tornevale form the phase step, shown only when ShowAvailableOptions
  // finds subwoofers on digital cabling.
  bsSkinStdLabel3 = new QLabel(QStringLiteral("5."), this);
  Tip7 = new QLabel(Str(9467), this);
  Tornevale = Button(Str(9457), this);
  connect(Tornevale, &QPushButton::clicked, this, [this] { TornevaleClick(); });
  tornevaleRow->addWidget(bsSkinStdLabel3);
  tornevaleRow->addWidget(Tip7);
  tornevaleRow->addWidget(Tornevale);
  tornevaleRow->addStretch();
  steps->addLayout(tornevaleRow);
  auto* tip5 = new QLabel(Str(9466), this);
  tip5->setWordWrap(true);
  steps->addWidget(tip5);
  steps->addStretch();
  outer->addLayout(steps, 1);

  // Right: the sound card, the progress and the buttons.
  auto* right = new QVBoxLayout;
  LabelCard = new QLabel(Str(9459), this);
  LabelSCInfo = new QLabel(this);
  LabelInputLine = new QLabel(this);
  auto* card = new QGridLayout;
  card->addWidget(LabelCard, 0, 0);
  card->addWidget(LabelSCInfo, 0, 1);
  card->addWidget(new QLabel(Str(9469), this), 1, 0);
  card->addWidget(LabelInputLine, 1, 1);
  card->setColumnStretch(1, 1);
  right->addLayout(card);
  auto* act = new QLabel(Str(9461), this);
  act->setObjectName(QStringLiteral("LabelAct"));
  right->addWidget(act);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setMinimumSize(420, 260);
  right->addWidget(Memo, 1);
  ProgressBar1 = new QProgressBar(this);
  // A small range that StepProgress bounces across for work of unknown length.
  ProgressBar1->setRange(0, 10);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  right->addWidget(ProgressBar1);
  // Hidden until a tool chain has results to show. BuildResultPanel fills it with the list and the
  // graph.
  Panel2 = new QFrame(this);
  Panel2->setVisible(false);
  BuildResultPanel();
  right->addWidget(Panel2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // Disabled until a tool chain ends or the phase alignment's callback enables it.
  Finish = Button(Str(9455), this);
  Finish->setEnabled(false);
  ButtonCancel = Button(Str(9456), this);
  connect(Finish, &QPushButton::clicked, this, [this] { FinishClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  buttons->addWidget(Finish);
  buttons->addWidget(ButtonCancel);
  right->addLayout(buttons);
  outer->addLayout(right, 1);
  // The wrapped tips give the layout no firm height: room for the positions and the phase step.
  setMinimumSize(760, 580);
}

// The listening positions seen from above: the loudspeakers at the front, the
// primary position in the middle and the marked secondary one.
void TFormBalivor::DrawPositionPictures() {
  // The three pictures differ only in the red mark: marks[i] is left, right or behind the centre.
  // The loudspeakers span x 8–16 and 48–56, centred at 12 and 52, symmetric about the middle x of
  // 32. The border is 63×55 so it fits inside the 64×56 pixmap.
  for (int i = 0; i < 3; ++i) {
    QPixmap picture(64, 56);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1));
    p.drawRect(0, 0, 63, 55);
    p.setBrush(Qt::darkGray);
    p.drawRect(8, 4, 8, 6);
    p.drawRect(48, 4, 8, 6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::gray, 1));
    p.drawEllipse(QPointF(32, 30), 4, 4);  // the primary position
    const QPointF marks[3] = {{20, 36}, {44, 36}, {32, 46}};
    p.setPen(QPen(QColor(200, 30, 30), 2));
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(marks[i], 4, 4);
    // Painting is ended before the pixmap is handed to the label.
    p.end();
    ImageA[i]->setPixmap(picture);
  }
}

// ---------------------------------------------------------------------------
// Opening, showing, closing

void TFormBalivor::InitMeasurementPaths() {
  // The measurement folder lies under the data folder. The result files also get the setup's own
  // folder, from the setup files folder and base name.
  const fs::path data = GetDataFolder();
  measurementFolder_ = data / kMeasurementFolderName;
  files_ = std::make_unique<CalibrationResultFiles>(measurementFolder_,
                                                    SetupFolderOf(GetSetupFilesFolder(), GetSetupFileBaseName()));
  // The error_code overloads keep a missing folder or a file-system error from throwing. exists
  // then reads as false, so demo mode is off.
  std::error_code ec;
  measurementDemo_ = fs::exists(measurementFolder_ / "demo.txt", ec);
  LabelDemo->setVisible(measurementDemo_);
  // An existing folder is left as it is, and a failure is only recorded in ec.
  fs::create_directory(files_->SetupResultFolder(), ec);
  files_->ClearStatusFiles();
}

void TFormBalivor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // FormShow runs once per window. Later shows after a hide do not repeat detection.
  if (shownOnce_) return;
  shownOnce_ = true;
  // After the router's own steps: the show handler may close the window.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

// Detecting the sound card can close the window, so the closed state is checked before the options
// are shown, and the abort is checked at both ends.
void TFormBalivor::FormShow() {
  if (StopIfAborted()) return;
  DetectSoundCard();
  if (closing_.Closed()) return;
  ShowAvailableOptions();
  StopIfAborted();
}

// Example: two two-way nodes and one subwoofer show the stereo box. The phase step appears only on
// digital cabling. The cancel box stays hidden, since it needs more than one subwoofer and the
// main window's CancelModeEnabled.
void TFormBalivor::ShowAvailableOptions() {
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  const bool phase = subwoofers > 0 && IsDigitalCabling();
  for (QWidget* w : std::initializer_list<QWidget*>{Tip7, bsSkinStdLabel3, Tornevale}) {
    w->setVisible(phase);
    w->setEnabled(phase);
  }
  const bool stereo = twoWay >= 2 || threeWay >= 2;
  RadioBoxStereoEq->setVisible(stereo);
  // Hidden boxes are also disabled. Shown ones keep their enabled state.
  if (!stereo) RadioBoxStereoEq->setEnabled(false);
  TFormQELMain* m = Main();
  const bool cancel = subwoofers > 1 && m && m->CancelModeEnabled();
  RadioBoxCancelEq->setVisible(cancel);
  if (!cancel) RadioBoxCancelEq->setEnabled(false);
}

void TFormBalivor::keyPressEvent(QKeyEvent* event) {
  // F1 opens the help for this page; any other key goes to the default handling.
  if (!OpenHelpOnF1(*event, "TFormBalivor")) QWidget::keyPressEvent(event);
}

// Return and Enter both reach the handlers as 13. Key down passes only Enter, key up passes every
// key, and auto-repeat releases are dropped so each press gives one key up.
bool TFormBalivor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditMic) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) EditMicKeyDown(13);
    } else if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat())
        EditMicKeyUp(key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? 13 : key->key());
    }
    // Leaving the field does nothing (EditMicExit): the serial is taken as it is typed.
  }
  // The filter never consumes the event, so the field still receives every key.
  return QWidget::eventFilter(watched, event);
}

// Finish only closes; closeEvent asks about the results.
void TFormBalivor::FinishClick() { close(); }

void TFormBalivor::ButtonCancelClick() {
  // Set before close so FormCloseQuery does not ask about results.
  cancelled_ = true;
  close();
}

void TFormBalivor::closeEvent(QCloseEvent* event) {
  // Only when AskThenClose lets the close go ahead does the window drop its page registration and
  // schedule its own deletion. The window is never deleted directly.
  if (!closing_.AskThenClose(*event, [this] { return FormCloseQuery(); }, [this] { FormClose(); })) return;
  ClearPageVariable(PageClass::Balivor, this);
  deleteLater();
}

void TFormBalivor::FormClose() {
  // Countdown and recording are stopped first, so no step records while the nodes and levels are
  // being put back.
  pass_->StopCountdown();
  recording_->Abandon();
  // Only the level that was read at the first detection goes back.
  if (input_->SavedLevelRead()) recording_->SendInputLevel(input_->SavedRecordingLevel());
  tools_->Stop();
  // The measured nodes get their record's settings back (the imported ones after Yes).
  pass_->RestoreBypassedNodes();
  if (TFormQELMain* m = Main()) {
    // Showing the main window reopens the setup, which sets its start-up level and keeps that as the Tag: the
    // level from before the window opened is read first, set before (an open that fails gives it back) and after.
    const LevelStep level = m->KeptLevel();
    m->SetLevel(level);
    m->ShowAcousticWizardPage(AcousticWizardStep::Main);
    m->SetLevel(level);
  }
  // Only interface version '4' gets mode 2 switched off.
  if (QueryInterfaceVersion() == '4') SetInterfaceMode2(false);
}

// True means the caller must return at once. On an abort the window is already being closed.
bool TFormBalivor::StopIfAborted() {
  if (closing_.Closed()) return true;
  if (CalibrationAborted) {
    AbortOnConnectionLost();
    return true;
  }
  return false;
}

void TFormBalivor::AbortOnConnectionLost() {
  // The aborting_ flag makes the abort run at most once, even though close() and later steps can
  // call it again.
  if (aborting_ || closing_.Closed()) return;
  aborting_ = true;
  tools_->Stop();
  pass_->StopCountdown();
  // Set so the close question skips the results.
  cancelled_ = true;
  // Stopped and freed only while one runs, and never saved.
  recording_->Abandon();
  // The same broadcast SetNodeMode call comes before each message box this window shows.
  SetNodeMode(kBroadcastAddress, false, false, false);
  MessageBoxes::ShowErrorMessage(5133);
  close();
}

void TFormBalivor::AddMemo(const QString& line) { Memo->appendPlainText(line); }

void TFormBalivor::ClearMemo() { Memo->clear(); }

// With range 0–10 and step +1, the value goes 9→10, the step flips to −1 and it runs back down to
// 0, where the step flips again. The clamp keeps the value in range.
void TFormBalivor::StepProgress() {
  int value = ProgressBar1->value() + ProgressStep;
  if (value >= ProgressBar1->maximum() || value <= ProgressBar1->minimum()) ProgressStep = -ProgressStep;
  value = std::clamp(value, ProgressBar1->minimum(), ProgressBar1->maximum());
  ProgressBar1->setValue(value);
}

// ---------------------------------------------------------------------------
// The results on closing, the tool runs' buttons and the phase alignment

bool TFormBalivor::FormCloseQuery() {
  // ResultsPending starts true, so closing asks even before a measurement, unless the user
  // cancelled.
  const bool ask = (files_->DoneReported() || ResultsPending) && !cancelled_;
  if (!ask) {
    files_->ClearDone();
    return true;
  }
  SetNodeMode(kBroadcastAddress, false, false, false);
  // 0 keeps the window open. 1 imports and copies the results (when the panel is shown) and saves
  // the setup; a failed save keeps the window. Any other answer closes without saving.
  const int answer = MessageBoxes::AskYesNoCancel(4353);
  if (answer == 0) return false;
  if (answer == 1) {
    if (!Panel2->isHidden()) {
      files_->Import();
      files_->CopyResultsToSetupFolder();
    }
    TFormQELMain* m = Main();
    // A failed save has said why; the window stays with the results in the records.
    if (!m || !m->SaveSetup(false)) return false;
    files_->BackUpSetup();
  }
  files_->ClearDone();
  return true;
}

void TFormBalivor::ButtonCalculateClick() {
  if (StopIfAborted()) return;
  bool stereoOk = true, cancelOk = true;
  PairChoices& pairs = tools_->Pairs();
  // Cleared so that a stereo dialog closed without its OK counts as declined.
  pairs.StereoEqRequested = false;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  // Each dialog is modal and deleted right after exec. The abort check after each one covers a
  // connection lost while it was open.
  if (twoWay + threeWay > 1 && RadioBoxStereoEq->isChecked()) {
    auto* dialog =
        new TFormStereoEq(pairs, measurementFolder_, pass_->MeasuredLoudspeakerCount(), pass_->MeasurementPositionCount(), this);
    dialog->exec();
    delete dialog;
    stereoOk = pairs.StereoEqRequested;
  }
  if (StopIfAborted()) return;
  if (subwoofers > 1 && RadioBoxCancelEq->isChecked()) {
    auto* dialog = new TAutoCancelMode(pairs, measurementFolder_, pass_->MeasuredLoudspeakerCount(), this);
    dialog->exec();
    delete dialog;
    cancelOk = pairs.CancelEqRequested;
  }
  if (StopIfAborted()) return;
  // If either dialog was declined, nothing runs and the controls stay as they were.
  if (stereoOk && cancelOk) {
    // A new run's list and graph start empty, fed by the poll again.
    RemoveSpecialListRows();
    bsSkinListBox1->clear();
    bsSkinListBox1->setEnabled(false);
    shownGraphKey_.clear();
    // The optimiser gets the measured loudspeaker count and the pass's position count plus one.
    tools_->RunOptimiser(pass_->MeasuredLoudspeakerCount(), pass_->MeasurementPositionCount() + 1);
    AddMemo(Str(905));
    // The mode boxes too: a click on them would offer Calculate again while the tool runs.
    for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq,
                                                      ButtonPrimary, CheckBoxMulti, CheckBoxSingle})
      w->setEnabled(false);
    for (QPushButton* b : ButtonS) b->setEnabled(false);
  }
  StopIfAborted();
}

// The message texts depend on whether the phase step is shown. Success fills the list, selects its
// last row and offers the phase alignment. Failure shows the tool's error, or a memo line when it
// gave none.
void TFormBalivor::ToolChainEnded(bool done) {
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
    RemoveSpecialListRows();
    const std::string message = tools_->ToolError();
    if (!message.empty()) {
      SetNodeMode(kBroadcastAddress, false, false, false);
      ShowPlainMessage(Str(880), QString::fromStdString(message), false);
    } else {
      AddMemo(Str(907));
    }
  }
  // Once the window is closed, its controls are left alone.
  if (closing_.Closed()) return;
  // A new run needs a new pass before Calculate is offered again, so Calculate and the EQ boxes go
  // off while Finish, the primary button and the mode boxes come back.
  for (QWidget* w : std::initializer_list<QWidget*>{Finish, ButtonPrimary, CheckBoxMulti, CheckBoxSingle})
    w->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonCalculate, RadioBoxStereoEq, RadioBoxCancelEq})
    w->setEnabled(false);
}

void TFormBalivor::TornevaleClick() {
  if (StopIfAborted()) return;
  // With results on show, they are imported first. Otherwise the user must confirm, and a refusal
  // ends the click.
  if (!Panel2->isHidden()) {
    files_->Import();
  } else if (!MessageBoxes::AskConfirmation(4120)) {
    return;
  }
  if (StopIfAborted()) return;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  // Only with subwoofers and no primary measured here: the loopback file supplies the level and
  // attenuation. If it cannot be read, the gain falls back to 1.0.
  if (subwoofers > 0 && Label_P->isHidden()) {
    // No pass in this window: the recording level and gain of the last input calibration.
    if (input_->ReadLoopbackFile()) {
      recording_->SendInputLevel(recording_->RecordingLevel);
      SetInterfaceMode1(input_->AttenuationOn());
    } else {
      ShowPlainMessage(Str(880), QStringLiteral("Error in reading LoopBack.txt"), true);
      recording_->SetGain(1.0f);
    }
  }
  if (StopIfAborted()) return;
  // The phase is aligned with the settings the nodes keep.
  pass_->RestoreBypassedNodes();
  // The network is scanned, the input routing resent and the level set to −50 before the modal
  // phase dialog opens.
  ScanNetwork();
  ResendInputRouting();
  SetSlider(-50);
  auto* dialog = new TQELTornevale(this, PhaseAlignment());
  const int result = dialog->exec();
  delete dialog;
  if (closing_.Closed()) return;
  // A result of 1 adds the phase alignment's line to the memo.
  if (result == 1) AddMemo(Str(920));
  StopIfAborted();
}
