#pragma once
// A text of the string table as the windows show it, and the setup's
// distance unit as the windows write it after a distance.

#include <QString>

#include <cstdint>

QString Str(int32_t id);
// "m " or "inch " (with its blank), by the setup's distance unit.
QString DistanceUnitSuffix();
