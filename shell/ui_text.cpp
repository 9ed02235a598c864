/*
 * Small text helpers shared by the windows: string-table and engine text in UTF-8, a plain-text
 * label, the distance suffix, and column sizing for item views.
 */
#include "shell/ui_text.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

#include "engine/setup_model.h"
#include "engine/strings.h"

QString Str(int32_t id) { return QText(LoadStr(id)); }

QString QText(const std::string& text) { return QString::fromStdString(text); }

QLabel* PlainLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString DistanceUnitSuffix() {
  int32_t inches = 0;
  GetOrSetDistanceUnit(false, inches);
  // Any nonzero unit value picks string 1281, zero picks 1280.
  return Str(inches != 0 ? 1281 : 1280);
}

void FitColumnsToTexts(QAbstractItemView& list, const std::vector<int>& floors) {
  auto* tree = qobject_cast<QTreeView*>(&list);
  const int columns = tree ? tree->header()->count() : 1;
  int total = 0;
  for (int column = 0; column < columns; ++column) {
    int width = list.sizeHintForColumn(column);
    if (column < static_cast<int>(floors.size())) width = std::max(width, floors[static_cast<size_t>(column)]);
    if (tree) {
      if (!tree->isHeaderHidden()) width = std::max(width, tree->header()->sectionSizeHint(column));
      tree->setColumnWidth(column, width);
    }
    total += width;
  }
  // Adds both frame edges and the scroll bar; for example, columns of 120 and 80 with a 1-pixel
  // frame and a 15-pixel bar give 217.
  list.setMinimumWidth(total + 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width());
}
