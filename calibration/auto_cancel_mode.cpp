/*
 * Lets the user pick a main subwoofer and a cancelling one, plus their distance, and writes the
 * result into the caller's PairChoices. The constructor registers the dialog in the slot
 * OpenPairDialog returns and the destructor clears it, so OpenInstance hands back whichever
 * instance is live. A non-spontaneous show fills both lists and clears the stored keys. Add
 * records the two node keys and the distance and enables OK. OK copies the pair's lines from the
 * measurement folder and sets CancelEqRequested from what was copied.
 */
#include "calibration/auto_cancel_mode.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "calibration/dialog_parts.h"
#include "calibration/pair_lines.h"
#include "engine/cabling.h"
#include "engine/measurement_files.h"
#include "engine/number_text.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "engine/units.h"
#include "shell/control_handlers.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

// The pair count, then the distance with six decimals: a count of 1 and 0.5 give "1" and
// "0.500000".
QStringList CancellationToolArguments(const PairChoices& choices) {
  return {QString::number(choices.CancelPairCount), QString::fromStdString(FormatFixed(choices.CancelDistance, 6))};
}

TAutoCancelMode* TAutoCancelMode::OpenInstance() { return OpenPairDialog<TAutoCancelMode>().data(); }

// choices_ is a reference, so Add and OK write straight into the caller's PairChoices, which must
// outlive the dialog.
TAutoCancelMode::TAutoCancelMode(PairChoices& choices, std::filesystem::path folder, int measured, QWidget* parent)
    : QDialog(parent), choices_(choices), CancelModeMeasurementFolder(std::move(folder)), measured_(measured) {
  // Registration comes before the controls are built, so OpenInstance finds this dialog as soon as
  // it is constructed.
  OpenPairDialog<TAutoCancelMode>() = this;
  BuildControls();
}

TAutoCancelMode::~TAutoCancelMode() { ForgetPairDialog(*this); }

void TAutoCancelMode::BuildControls() {
  QVBoxLayout* outer =
      StartPairDialog(*this, "TAutoCancelMode", Str(1072), Str(9565) + QStringLiteral("\n\n") + Str(9566), Tip1);

  auto* grid = new QGridLayout;
  AddPairRows(*grid, Str(9562), Str(9563), 2, ComboBoxLS1, ComboBoxLS2);
  grid->addWidget(new QLabel(Str(9564)), 2, 0);
  EditDistance = new QLineEdit(QStringLiteral("0.00"));
  EditDistance->setObjectName(QStringLiteral("EditDistance"));
  EditDistance->setAlignment(Qt::AlignRight);
  // Wide enough for "00000.000" plus a 12-pixel margin.
  EditDistance->setMaximumWidth(EditDistance->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 12);
  ComboBoxUnit = new QComboBox;
  ComboBoxUnit->setObjectName(QStringLiteral("ComboBoxUnit"));
  ComboBoxUnit->addItems({QStringLiteral("meters"), QStringLiteral("inches")});
  auto* distance = new QHBoxLayout;
  distance->addWidget(EditDistance);
  distance->addWidget(ComboBoxUnit);
  distance->addStretch(1);
  grid->addLayout(distance, 2, 1);
  AddPair = new QPushButton(QStringLiteral("Add"));
  AddPair->setObjectName(QStringLiteral("AddPair"));
  grid->addWidget(AddPair, 2, 2, Qt::AlignRight);
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);

  AddOkCancelRow(*outer, Str(9567), "Tip2", Tip2, ButtonOk, ButtonCancel);
  // OK stays disabled until Add has recorded a pair, so ButtonOkClick never runs with the empty
  // keys that FormShow leaves.
  ButtonOk->setEnabled(false);
  // With no auto-default button, pressing Enter in the distance field fires none of the three
  // buttons.
  for (QPushButton* b : {AddPair, ButtonOk, ButtonCancel}) b->setAutoDefault(false);

  OnUserChoice(*ComboBoxLS1, this, [this] { ComboBoxLS1Change(); });
  OnUserChoice(*ComboBoxLS2, this, [this] { ComboBoxLS2Change(); });
  connect(AddPair, &QPushButton::clicked, this, [this] { AddPairClick(); });
  connect(ButtonOk, &QPushButton::clicked, this, [this] { ButtonOkClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
  setMinimumWidth(fontMetrics().averageCharWidth() * 80);
}

void TAutoCancelMode::showEvent(QShowEvent* event) {
  // Only shows caused by the program refill the lists; spontaneous ones, such as a restore from
  // minimised, keep the current choice.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TAutoCancelMode::FormShow() {
  mainKey_.clear();
  cancelKey_.clear();
  int32_t address = 0;
  std::string channels;
  FillPairLists(*ComboBoxLS1, *ComboBoxLS2,
                [&](std::string& row) { return NextSubwooferListRow(address, row, channels); });
}

void TAutoCancelMode::ListChanged(QComboBox* changed, const QComboBox* other) {
  // Index 0 is left out of the check, so both lists may rest on it; only a real duplicate sends
  // the changed list back to 0.
  if (changed->currentIndex() > 0 && changed->currentIndex() == other->currentIndex()) {
    ShowPlainMessage(windowTitle(), QStringLiteral("You cannot select the same loudspeaker in both list"), false);
    SetIndexDetached(*changed, 0);
  }
}

void TAutoCancelMode::ComboBoxLS1Change() { ListChanged(ComboBoxLS1, ComboBoxLS2); }
void TAutoCancelMode::ComboBoxLS2Change() { ListChanged(ComboBoxLS2, ComboBoxLS1); }

void TAutoCancelMode::AddPairClick() {
  // Even when no pair is taken, the distance below is still parsed and stored.
  if (ComboBoxLS1->currentIndex() <= 0 || ComboBoxLS2->currentIndex() <= 0) {
    ShowPlainMessage(windowTitle(), QStringLiteral("Selection not possible"), false);
  } else {
    mainKey_ = std::to_string(ParseNodeKeyFromText(ComboBoxLS1->currentText().toStdString()));
    cancelKey_ = std::to_string(ParseNodeKeyFromText(ComboBoxLS2->currentText().toStdString()));
    // The count is fixed at 1, so a second Add overwrites the keys rather than adding a pair.
    choices_.CancelPairCount = 1;
    SetIndexDetached(*ComboBoxLS1, 0);
    SetIndexDetached(*ComboBoxLS2, 0);
    ButtonOk->setEnabled(true);
  }
  // A distance that is no number counts as 0.
  const double typed = ParseFixedOrZero(EditDistance->text().trimmed().toStdString());
  const bool inches = ComboBoxUnit->currentText() == QStringLiteral("inches");
  // CancelDistance always ends in metres, whichever unit is chosen.
  choices_.CancelDistance = inches ? typed * kMetresPerInch : typed;
}

void TAutoCancelMode::ButtonOkClick() {
  PairLines lines;
  std::string error;
  // A failed copy is reported, but the dialog is still accepted; CancelEqRequested is then true
  // only if some lines were copied.
  if (!CopyPairLines(CancelModeMeasurementFolder, kCancelPairListFile, {mainKey_, cancelKey_}, measured_, 0, lines,
                     error)) {
    ShowPlainMessage(windowTitle(), Str(9568) + QString::fromStdString(error), true);
  }
  choices_.CancelEqRequested = !lines.text.empty();
  accept();
}

// Cancel does not undo what Add already wrote into choices_.
void TAutoCancelMode::ButtonCancelClick() { reject(); }
