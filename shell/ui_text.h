#pragma once
// Texts as the windows show them: a string of the table, an engine text, a
// label that shows its text as given, and the setup's distance unit as the
// windows write it after a distance.

#include <QString>

#include <cstdint>
#include <string>

class QLabel;

// The string table's text of the id.
QString Str(int32_t id);
// A text the engine made (UTF-8).
QString QText(const std::string& text);
// A label that shows its text as given (names never become markup).
QLabel* PlainLabel(const QString& text);
// "m " or "inch " (with its blank), by the setup's distance unit.
QString DistanceUnitSuffix();
