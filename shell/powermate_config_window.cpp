/*
 * A dialog with three check boxes that turn knob functions off for the current setup. Every
 * showing reloads the boxes from the setup's settings file, so ticks left by a cancelled visit do
 * not survive. OK writes the three flags and accepts the dialog. Cancel rejects it without
 * writing. F1 opens the dialog's help, and every other key goes to QDialog.
 */
#include "shell/powermate_config_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "shell/manual_opener.h"
#include "shell/per_setup_settings.h"

TFormPowermateConfig::TFormPowermateConfig(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("TFormPowermateConfig"));
  setWindowTitle(QStringLiteral("QEL - Powermate Configuration"));
  auto* note = new QLabel(QStringLiteral(
      "Configure functions that can be controlled with Powermate in QEL. Functions can be disabled/enabled."));
  note->setObjectName(QStringLiteral("Label1"));
  note->setWordWrap(true);
  auto* group = new QGroupBox(QStringLiteral("Selections"));
  group->setObjectName(QStringLiteral("GroupBox1"));
  DisableLevel = new QCheckBox(QStringLiteral("Disable Level Control   -   Rotate"));
  DisableLevel->setObjectName(QStringLiteral("DisableLevel"));
  DisableMute = new QCheckBox(QStringLiteral("Disable Mute Control   -   Short Press"));
  DisableMute->setObjectName(QStringLiteral("DisableMute"));
  DisableBypass = new QCheckBox(QStringLiteral("Disable Bypass Control   -   Long Press"));
  DisableBypass->setObjectName(QStringLiteral("DisableBypass"));
  auto* boxes = new QVBoxLayout(group);
  boxes->addWidget(DisableLevel);
  boxes->addWidget(DisableMute);
  boxes->addWidget(DisableBypass);
  ButtonFinish = new QPushButton(QStringLiteral("OK"));
  ButtonFinish->setObjectName(QStringLiteral("ButtonFinish"));
  // As the default button, OK is triggered by Enter.
  ButtonFinish->setDefault(true);
  ButtonCancel = new QPushButton(QStringLiteral("Cancel"));
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  connect(ButtonFinish, &QPushButton::clicked, this, &TFormPowermateConfig::ButtonFinishClick);
  connect(ButtonCancel, &QPushButton::clicked, this, &TFormPowermateConfig::ButtonCancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonFinish);
  buttons->addWidget(ButtonCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addWidget(group);
  layout->addLayout(buttons);
  setMinimumWidth(380);
}

void TFormPowermateConfig::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs after the base show, on every showing, so the boxes always reflect the file as it is now.
  FormShow();
}

void TFormPowermateConfig::FormShow() {
  const KnobOptions options = ReadCurrentKnobOptions();
  DisableLevel->setChecked(options.levelDisabled);
  DisableMute->setChecked(options.muteDisabled);
  DisableBypass->setChecked(options.bypassDisabled);
}

void TFormPowermateConfig::ButtonFinishClick() {
  // The write's result is ignored: the dialog accepts even when the file could not be written.
  WriteCurrentKnobOptions({DisableLevel->isChecked(), DisableMute->isChecked(), DisableBypass->isChecked()});
  accept();
}

void TFormPowermateConfig::ButtonCancelClick() { reject(); }

void TFormPowermateConfig::keyPressEvent(QKeyEvent* event) {
  // Keys that OpenHelpOnF1 does not handle go to QDialog, which turns Esc into reject.
  if (!OpenHelpOnF1(*event, "TFormPowermateConfig")) QDialog::keyPressEvent(event);
}


