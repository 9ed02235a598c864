#include "shell/ui_text.h"

#include <QLabel>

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
  return Str(inches != 0 ? 1281 : 1280);
}
