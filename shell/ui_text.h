#pragma once
// A text of the string table as the windows show it.

#include <QString>

#include <cstdint>

QString Str(int32_t id);
