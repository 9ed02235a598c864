#include "shell/ui_text.h"

#include "engine/strings.h"

QString Str(int32_t id) { return QString::fromStdString(LoadStr(id)); }
