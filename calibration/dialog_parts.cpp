#include "calibration/dialog_parts.h"

#include <QComboBox>
#include <QLabel>

#include "engine/strings.h"
#include "shell/ui_text.h"

QLabel* WrappedLabel(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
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
