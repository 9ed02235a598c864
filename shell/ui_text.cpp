#include "shell/ui_text.h"

#include "engine/setup_model.h"
#include "engine/strings.h"

QString Str(int32_t id) { return QString::fromStdString(LoadStr(id)); }

QString DistanceUnitSuffix() {
  int32_t inches = 0;
  GetOrSetDistanceUnit(false, inches);
  return Str(inches != 0 ? 1281 : 1280);
}
