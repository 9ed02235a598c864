#include "calibration/dialog_parts.h"

#include <QComboBox>
#include <QLabel>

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

void FillPairLists(QComboBox& first, QComboBox& second, const std::function<bool(std::string& row)>& nextRow) {
  SetSelectedNode(0);
  ResetListedMarks();
  first.clear();
  second.clear();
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
