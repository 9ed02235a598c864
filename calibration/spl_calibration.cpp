/*
 * A dialog for calibrating the main window's level readout against a sound level meter, one
 * loudspeaker at a time. FormShow selects the first node, sets the main level to the test level,
 * loads the stored reference level into the up-down control and steps to the first loudspeaker.
 * Find and Switch then choose the loudspeaker and turn its noise on or off. The level lives as an
 * up-down position in half-dB steps and is mirrored into the text field, and typed text is parsed
 * back on Enter or OK. Every way of closing passes through closeEvent into FormClose, which the
 * CloseOnce guard runs only once.
 */
#include "calibration/spl_calibration.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "calibration/dialog_parts.h"
#include "engine/acoustic_wizard.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/number_text.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/strings.h"
#include "shell/control_handlers.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"
#include "shell/up_down.h"
#include "shell/window_registry.h"

namespace {

// TestSignalLevel while the Switch button is down; kSignalOff is the value while it is up.
constexpr uint8_t kNoiseOn = 3;
constexpr uint8_t kSignalOff = 0;
constexpr LevelStep kTestLevel{-40};  // the main level while a loudspeaker plays the test signal
constexpr char kEnter = '\r';
constexpr char kTab = '\t';
constexpr char kBackspace = '\b';

}  // namespace

// Rounds to the nearest half dB, then doubles the result to get a position. For example, "72.3"
// has fraction 0.3, becomes 72.5 and gives position 145. "72.8" becomes 73 and gives 146. "30"
// gives 60, which is clamped up to 100.
int SplPositionFromText(std::string_view text) {
  double v = ParseFixedOrZero(text);
  // trunc goes toward zero, so a negative input has a negative fraction and keeps its whole part.
  // For example, -3.7 gives -3, and -6 is clamped to the minimum.
  const double whole = std::trunc(v);
  const double fraction = v - whole;
  if (fraction < 0.25) {
    v = whole;
  } else if (fraction < 0.75) {
    v = whole + 0.5;
  } else {
    v = whole + 1;
  }
  // v is a multiple of 0.5, so p is already whole and the trunc below drops nothing.
  const double p = 2 * v;
  if (p < kSplPositionMin) return kSplPositionMin;
  if (p > kSplPositionMax) return kSplPositionMax;
  return static_cast<int>(std::trunc(p));
}

TFormQELSPLCalibration::TFormQELSPLCalibration(TFormQELMain& main) : main_(main) {
  // Closing deletes the dialog, and the destructor then detaches the handlers.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("TFormQELSPLCalibration"));
  setWindowTitle(Str(864));
  BuildControls();
}

TFormQELSPLCalibration::~TFormQELSPLCalibration() {
  DetachControlHandlers(*this);
  ClearPageVariable(PageClass::QELSPLCalibration, this);
}

void TFormQELSPLCalibration::BuildControls() {
  auto* outer = new QVBoxLayout(this);

  GroupBox1 = new QGroupBox(Str(865), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* body = new QVBoxLayout(GroupBox1);
  Tip1 = WrappedLabel(Str(875) + QStringLiteral("\n\n") + Str(876), "Tip1");
  body->addWidget(Tip1);

  auto* rows = new QGridLayout;
  ButtonNextLS = new QPushButton(Str(866));
  ButtonNextLS->setObjectName(QStringLiteral("ButtonNextLS"));
  Tip2 = WrappedLabel(Str(872), "Tip2");
  rows->addWidget(ButtonNextLS, 0, 0);
  rows->addWidget(Tip2, 0, 1, 1, 2);

  ButtonSwitch = new QPushButton(Str(867));
  ButtonSwitch->setObjectName(QStringLiteral("ButtonSwitch"));
  ButtonSwitch->setCheckable(true);
  Tip3 = WrappedLabel(Str(873), "Tip3");
  rows->addWidget(ButtonSwitch, 1, 0);
  rows->addWidget(Tip3, 1, 1, 1, 2);

  LabelSPL = WrappedLabel(Str(871), "LabelSPL");
  auto* level = new QHBoxLayout;
  level->setSpacing(0);
  EditLevel = new QLineEdit;
  EditLevel->setObjectName(QStringLiteral("EditLevel"));
  EditLevel->setAlignment(Qt::AlignRight);
  EditLevel->setFixedWidth(EditLevel->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 12);
  UpDownLevel = new UpDownControl;
  UpDownLevel->setObjectName(QStringLiteral("UpDownLevel"));
  // 100..200 positions are 50.0..100.0 dB at 0.5 dB per step.
  UpDownLevel->SetRange(kSplPositionMin, kSplPositionMax);
  UpDownLevel->setFixedHeight(EditLevel->sizeHint().height());
  level->addWidget(EditLevel);
  level->addWidget(UpDownLevel);
  Tip4 = WrappedLabel(Str(874), "Tip4");
  rows->addWidget(LabelSPL, 2, 0);
  rows->addLayout(level, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
  rows->addWidget(Tip4, 2, 2);
  rows->setColumnStretch(2, 1);
  body->addLayout(rows);

  LabelWarning = WrappedLabel(Str(877), "LabelWarning");
  QFont bold = LabelWarning->font();
  bold.setBold(true);
  LabelWarning->setFont(bold);
  body->addWidget(LabelWarning);
  CheckBoxDisable = new QCheckBox(Str(878));
  CheckBoxDisable->setObjectName(QStringLiteral("CheckBoxDisable"));
  body->addWidget(CheckBoxDisable);
  outer->addWidget(GroupBox1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ButtonFinish = new QPushButton(Str(870));
  ButtonFinish->setObjectName(QStringLiteral("ButtonFinish"));
  ButtonCancel = new QPushButton(Str(869));
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  // With autoDefault off, no button becomes the QDialog default, so Enter never clicks Find,
  // Switch, OK or Cancel.
  for (QPushButton* b : {ButtonNextLS, ButtonSwitch, ButtonFinish, ButtonCancel}) b->setAutoDefault(false);
  buttons->addWidget(ButtonFinish);
  buttons->addWidget(ButtonCancel);
  outer->addLayout(buttons);

  connect(ButtonNextLS, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(ButtonSwitch, &QPushButton::clicked, this, [this] { Switch(); });
  connect(ButtonFinish, &QPushButton::clicked, this, [this] { Finish(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  UpDownLevel->onChange = [this] { UpDownLevelChange(); };
  TypedField::Attach(EditLevel, [this](char& key) { return EditLevelKeyPress(key); });

  setMinimumWidth(fontMetrics().averageCharWidth() * 86);
}

// Only shows the program asks for run FormShow, so restoring the window from the window system
// does not reset the selection or the level.
void TFormQELSPLCalibration::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

// Called on every show: resets the noise to off and the toggle to up before anything is sent.
void TFormQELSPLCalibration::FormShow() {
  SetSelectedNode(1);
  TestSignalMode = 4;
  TestSignalLevel = kSignalOff;
  ButtonSwitch->setChecked(false);
  ButtonSwitch->setText(Str(867));
  main_.SetLevel(kTestLevel);

  float level = 0;
  uint8_t notCalibrated = 1;
  GetOrSetReferenceLevel(false, level, notCalibrated);
  // The stored level is doubled and truncated. For example, 85.3 gives 170, which displays as
  // "85.0". A NaN or infinite level gives 0.
  const double twice = std::isfinite(level) ? std::trunc(double{level} * 2) : 0;
  UpDownLevel->SetPosition(static_cast<int>(std::clamp(twice, 0.0, 1000.0)));
  UpDownLevelChange();
  // Finish writes flag 0 exactly when this box is checked, so the box round-trips the stored flag.
  CheckBoxDisable->setChecked(notCalibrated == 0);
  FindNext();
}

bool TFormQELSPLCalibration::SelectedIsOnlineLoudspeaker() {
  return !IsOffline() && HasNodeAt(GetSelectedNode()) && (IsSelectedTwoWay() || IsSelectedThreeWay());
}

// Broadcasts to switch every node's mode off and drops the main level before stepping to the next
// node. The current mode and level go only to an online two- or three-way loudspeaker, and the
// main level then returns to the test level.
void TFormQELSPLCalibration::FindNext() {
  SetNodeMode(kBroadcastAddress, false, false, false);
  main_.SetLevel(kLevelOffStep);
  NextSplCalibrationNode(true);
  if (SelectedIsOnlineLoudspeaker()) {
    SendTestSignalMode(static_cast<uint8_t>(GetSelectedNode()), TestSignalMode, TestSignalLevel);
  }
  main_.SetLevel(kTestLevel);
}

// A checkable button has already toggled when clicked fires, so isChecked is the new state.
void TFormQELSPLCalibration::Switch() {
  const bool on = ButtonSwitch->isChecked();
  TestSignalLevel = on ? kNoiseOn : kSignalOff;
  ButtonSwitch->setText(Str(on ? 868 : 867));
  if (SelectedIsOnlineLoudspeaker()) {
    SendTestSignalMode(static_cast<uint8_t>(GetSelectedNode()), TestSignalMode, TestSignalLevel);
  }
}

// Position 145 is shown as "72.5". The text is selected so the next typed digits replace it.
void TFormQELSPLCalibration::UpDownLevelChange() {
  EditLevel->setText(QString::fromStdString(FormatFixed(UpDownLevel->Position() * 0.5, 1)));
  EditLevel->selectAll();
}

// A comma is turned into a dot, so either decimal separator works. Enter applies the text and
// returns 1. Any key other than a digit, dot, Tab or Backspace is set to 0.
int TFormQELSPLCalibration::EditLevelKeyPress(char& key) {
  if (key == ',') key = '.';
  if (key == kEnter) {
    EditLevelExit();
    return 1;
  }
  const bool passes = (key >= '0' && key <= '9') || key == '.' || key == kTab || key == kBackspace;
  if (!passes) key = 0;
  return 0;
}

// Text becomes a position and then text again, so the field shows the rounded, clamped value. For
// example, "99.9" becomes 100.0 at position 200.
void TFormQELSPLCalibration::EditLevelExit() {
  UpDownLevel->SetPosition(SplPositionFromText(EditLevel->text().toStdString()));
  UpDownLevelChange();
}

// An unchecked box shows message 4633 and stores flag 1. The level comes from the position, not
// the raw text.
void TFormQELSPLCalibration::Finish() {
  // A level still being typed counts, as if the field had been left.
  EditLevelExit();
  uint8_t notCalibrated = 0;
  if (!CheckBoxDisable->isChecked()) {
    main_.ShowInfoMessage(4633);
    notCalibrated = 1;
  }
  float level = static_cast<float>(UpDownLevel->Position() * 0.5);
  GetOrSetReferenceLevel(true, level, notCalibrated);
  // Saved before close, so FormClose's restoring steps follow the stored setup.
  main_.SaveSetup(false);
  close();
}

void TFormQELSPLCalibration::ButtonCancelClick() { close(); }

// Esc goes through close and closeEvent instead of QDialog's plain hide, so FormClose still runs.
void TFormQELSPLCalibration::reject() { close(); }

void TFormQELSPLCalibration::closeEvent(QCloseEvent* event) {
  event->accept();
  FormClose();
}

// Later calls return at once. The steps stop the calibration stepping, restore the main level kept
// before the dialog, reset solo and mute, and return to the wizard's main page.
void TFormQELSPLCalibration::FormClose() {
  if (!closing_.Start()) return;
  ClearPageVariable(PageClass::QELSPLCalibration, this);
  NextSplCalibrationNode(false);
  LoadOrSaveRecentFiles(false);
  main_.SetLevel(main_.KeptLevel());
  main_.ResetSoloMuteClick();
  main_.ShowSetupWizardPage(SetupWizardStep::Main);
}

// True when F1 opened the help, and keyPressEvent then accepts the event.
bool TFormQELSPLCalibration::FormKeyDown(QKeyEvent& event) {
  return OpenHelpOnF1(event, "TFormQELSPLCalibration");
}

void TFormQELSPLCalibration::keyPressEvent(QKeyEvent* event) {
  if (FormKeyDown(*event)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The factory captures main by reference, so main must outlive every dialog it makes. Each request
// builds a new dialog and ignores the request's contents.
void RegisterSplCalibrationPage(TFormQELMain& main) {
  SetPageFactory(PageClass::QELSPLCalibration,
                 [&main](const RoutedPageRequest&) -> RoutedPage* { return new TFormQELSPLCalibration(main); });
}
