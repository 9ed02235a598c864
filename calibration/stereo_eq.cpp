/*
 * A modal dialog for choosing loudspeaker pairs. The two combo boxes are filled from the
 * loudspeaker list, and Add appends the two current choices as a row of ListPairs plus their node
 * keys to pairs_ at the same index. Removing and clearing act on both containers together, so
 * their indices stay aligned. Choice handlers reset a list that repeats the other list's choice or
 * a loudspeaker already paired. OK flattens the keys, copies the matching measurement lines and
 * records the outcome in the shared PairChoices.
 */
#include "calibration/stereo_eq.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "calibration/dialog_parts.h"
#include "calibration/pair_lines.h"
#include "engine/cabling.h"
#include "engine/measurement_files.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/control_handlers.h"
#include "shell/manual_opener.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

TFormStereoEq* TFormStereoEq::OpenInstance() { return OpenPairDialog<TFormStereoEq>().data(); }

TFormStereoEq::TFormStereoEq(PairChoices& choices, std::filesystem::path folder, int measured, int positions,
                             QWidget* parent)
    : QDialog(parent), choices_(choices), folder_(std::move(folder)), measured_(measured), positions_(positions) {
  // Registered before the controls exist, so OpenInstance finds the dialog for its whole lifetime.
  OpenPairDialog<TFormStereoEq>() = this;
  BuildControls();
}

TFormStereoEq::~TFormStereoEq() { ForgetPairDialog(*this); }

void TFormStereoEq::BuildControls() {
  QVBoxLayout* outer =
      StartPairDialog(*this, "TFormStereoEq", Str(1056), Str(9556) + QStringLiteral("\n\n") + Str(9557), Tip1);

  auto* choice = new QGridLayout;
  AddPairRows(*choice, Str(9550), Str(9551), 1, ComboBoxLS1, ComboBoxLS2);
  AddPair = new QPushButton(Str(9552));
  AddPair->setObjectName(QStringLiteral("AddPair"));
  choice->addWidget(AddPair, 0, 2, 2, 1, Qt::AlignVCenter);
  choice->setColumnStretch(1, 1);
  outer->addLayout(choice);

  outer->addWidget(new QLabel(Str(9561)));
  ListPairs = new QListWidget;
  ListPairs->setObjectName(QStringLiteral("ListPairs"));
  ListPairs->setMinimumHeight(ListPairs->fontMetrics().height() * 6);
  outer->addWidget(ListPairs, 1);
  auto* remove = new QHBoxLayout;
  Tip2 = WrappedLabel(Str(9558), "Tip2");
  remove->addWidget(Tip2, 1);
  ButtonClear = new QPushButton(Str(9553));
  ButtonClear->setObjectName(QStringLiteral("ButtonClear"));
  remove->addWidget(ButtonClear);
  outer->addLayout(remove);

  AddOkCancelRow(*outer, Str(9559), "Tip3", Tip3, ButtonOk, ButtonCancel);
  for (QPushButton* b : {AddPair, ButtonClear, ButtonOk, ButtonCancel}) b->setAutoDefault(false);

  OnUserChoice(*ComboBoxLS1, this, [this] { ComboBoxLS1Change(); });
  OnUserChoice(*ComboBoxLS2, this, [this] { ComboBoxLS2Change(); });
  connect(AddPair, &QPushButton::clicked, this, [this] { AddPairClick(); });
  connect(ButtonClear, &QPushButton::clicked, this, [this] { ClearList(); });
  connect(ButtonOk, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { Cancel(); });
  setMinimumWidth(fontMetrics().averageCharWidth() * 80);
}

void TFormStereoEq::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

// Clears the rows and the keys together. The address, position and channels state carries from one
// NextLoudspeakerListRow call to the next while the lists fill.
void TFormStereoEq::FormShow() {
  ListPairs->clear();
  pairs_.clear();
  int32_t address = 0, position = 0;
  std::string channels;
  FillPairLists(*ComboBoxLS1, *ComboBoxLS2,
                [&](std::string& row) { return NextLoudspeakerListRow(address, position, row, channels); });
  AddPair->setEnabled(false);
}

// The key is the node number parsed from the row text, written as decimal, so pairs compare node
// keys rather than display text.
std::string TFormStereoEq::KeyOf(const QComboBox* list) {
  return std::to_string(ParseNodeKeyFromText(list->currentText().toStdString()));
}

void TFormStereoEq::Message(const char* text) { ShowPlainMessage(windowTitle(), QString::fromLatin1(text), false); }

// Index 0 is the no-choice entry and is never checked. The same-index test comes first. For
// example, with LS1 at 3, choosing 3 in LS2 shows the first message and puts LS2 back to 0.
void TFormStereoEq::ListChanged(QComboBox* changed, QComboBox* other) {
  if (changed->currentIndex() > 0) {
    const std::string key = KeyOf(changed);
    const bool taken = std::any_of(pairs_.begin(), pairs_.end(),
                                   [&](const Pair& p) { return p.first == key || p.second == key; });
    if (changed->currentIndex() == other->currentIndex()) {
      Message("You cannot select the same loudspeaker in both list");
      SetIndexDetached(*changed, 0);
    } else if (taken) {
      Message("You cannot select the same loudspeaker twice!");
      SetIndexDetached(*changed, 0);
    }
  }
  // Add is enabled only while both lists hold a real choice.
  AddPair->setEnabled(ComboBoxLS1->currentIndex() > 0 && ComboBoxLS2->currentIndex() > 0);
}

void TFormStereoEq::ComboBoxLS1Change() { ListChanged(ComboBoxLS1, ComboBoxLS2); }
void TFormStereoEq::ComboBoxLS2Change() { ListChanged(ComboBoxLS2, ComboBoxLS1); }

void TFormStereoEq::AddPairClick() {
  // The same rule as ListChanged's enable, checked again at the click.
  if (ComboBoxLS1->currentIndex() <= 0 || ComboBoxLS2->currentIndex() <= 0) {
    Message("Selection not possible");
    return;
  }
  ListPairs->addItem(ComboBoxLS1->currentText() + QStringLiteral(" + ") + ComboBoxLS2->currentText());
  // Pushed in the same order as the row, so row i and pairs_[i] describe the same pair.
  pairs_.push_back({KeyOf(ComboBoxLS1), KeyOf(ComboBoxLS2)});
  SetIndexDetached(*ComboBoxLS1, 0);
  SetIndexDetached(*ComboBoxLS2, 0);
  AddPair->setEnabled(false);
}

void TFormStereoEq::ClearList() {
  const int row = ListPairs->currentRow();
  // Does nothing without a selected row.
  if (row < 0 || static_cast<size_t>(row) >= pairs_.size()) return;
  pairs_.erase(pairs_.begin() + row);
  // takeItem hands the item over, so it is deleted here.
  delete ListPairs->takeItem(row);
}

void TFormStereoEq::OkClick() {
  std::vector<std::string> keys;
  // Keys are flattened as first and then second of each pair, in row order.
  for (const Pair& p : pairs_) {
    keys.push_back(p.first);
    keys.push_back(p.second);
  }
  PairLines lines;
  std::string error;
  // On a failed copy the error is shown, but the choice is still recorded and the dialog accepted,
  // with whatever lines holds.
  if (!CopyPairLines(folder_, kStereoPairListFile, keys, measured_, positions_, lines, error)) {
    ShowPlainMessage(windowTitle(), Str(9560) + QString::fromStdString(error), true);
  }
  choices_.StereoEqRequested = lines.anyPrimary;
  choices_.StereoPairCount = ListPairs->count();
  accept();
}

void TFormStereoEq::Cancel() { reject(); }

void TFormStereoEq::keyPressEvent(QKeyEvent* event) {
  // Keys other than F1 go to QDialog, where Esc rejects.
  if (!OpenHelpOnF1(*event, "TFormStereoEq")) QDialog::keyPressEvent(event);
}
