/*
 * Builds the controls shared by the calibration's pair dialogs with Qt, fixing their object names
 * so that every pair dialog carries the same ones. A dialog is built top down: StartPairDialog
 * comes first, because the outer layout it returns is what the grid of lists and AddOkCancelRow's
 * bottom row attach to. FillPairLists can run again later to refill both lists from a row source
 * without rebuilding the dialog.
 */
#include "calibration/dialog_parts.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/cabling.h"
#include "engine/setup_model.h"
#include "shell/control_handlers.h"
#include "shell/ui_text.h"

QLabel* WrappedLabel(const QString& text, const char* name) {
  QLabel* label = PlainLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

void MakePairLists(QComboBox*& first, QComboBox*& second) {
  first = new QComboBox;
  first->setObjectName(QStringLiteral("ComboBoxLS1"));
  second = new QComboBox;
  second->setObjectName(QStringLiteral("ComboBoxLS2"));
  for (QComboBox* list : {first, second}) {
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    list->setMinimumContentsLength(28);
  }
}

QVBoxLayout* StartPairDialog(QDialog& dialog, const char* name, const QString& title, const QString& tip,
                             QLabel*& tipLabel) {
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setWindowTitle(title);
  // Constructing the layout on the dialog installs it as the dialog's layout, so every widget
  // added below is reparented to the dialog and freed with it.
  auto* outer = new QVBoxLayout(&dialog);
  tipLabel = WrappedLabel(tip, "Tip1");
  outer->addWidget(tipLabel);
  return outer;
}

void AddPairRows(QGridLayout& grid, const QString& firstLabel, const QString& secondLabel, int span,
                 QComboBox*& first, QComboBox*& second) {
  MakePairLists(first, second);
  grid.addWidget(new QLabel(firstLabel), 0, 0);
  grid.addWidget(first, 0, 1, 1, span);
  grid.addWidget(new QLabel(secondLabel), 1, 0);
  grid.addWidget(second, 1, 1, 1, span);
}

void AddOkCancelRow(QVBoxLayout& outer, const QString& tip, const char* tipName, QLabel*& tipLabel,
                    QPushButton*& ok, QPushButton*& cancel) {
  auto* buttons = new QHBoxLayout;
  tipLabel = WrappedLabel(tip, tipName);
  // Stretch factor 1 gives the tip all the spare width, so OK and Cancel keep their natural size
  // at the right end.
  buttons->addWidget(tipLabel, 1);
  ok = new QPushButton(Str(9554));
  ok->setObjectName(QStringLiteral("ButtonOk"));
  cancel = new QPushButton(Str(9555));
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  outer.addLayout(buttons);
}

void FillPairLists(QComboBox& first, QComboBox& second, const std::function<bool(std::string& row)>& nextRow) {
  // The selection and the listed marks are reset before the lists are cleared, so nothing from the
  // previous fill carries over into the new rows.
  SetSelectedNode(0);
  ResetListedMarks();
  first.clear();
  second.clear();
  // Index 0 is the "Select" placeholder in both lists, so the k-th row from nextRow sits at index
  // k in each; for example, the third row is at index 3 in both lists.
  first.addItem(QStringLiteral("Select"));
  second.addItem(QStringLiteral("Select"));
  std::string row;
  while (nextRow(row)) {
    first.addItem(QString::fromStdString(row));
    second.addItem(QString::fromStdString(row));
  }
  SetIndexDetached(first, 0);
  SetIndexDetached(second, 0);
}
