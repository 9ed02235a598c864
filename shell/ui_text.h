#pragma once
// Texts as the windows show them: a string of the table, an engine text, a
// label that shows its text as given, the setup's distance unit as the
// windows write it after a distance, and lists that show their rows whole.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QAbstractItemView;
class QLabel;

// The string table's text of the id.
QString Str(int32_t id);
// A text the engine made (UTF-8).
QString QText(const std::string& text);
// A label that shows its text as given (names never become markup).
QLabel* PlainLabel(const QString& text);
// "m " or "inch " (with its blank), by the setup's distance unit.
QString DistanceUnitSuffix();
// Each column of the list (a tree's columns, or a list's one) as wide as its
// header and its widest row, at least its floor, and the list at least as wide
// as all its columns: no row is cut, the window grows instead. Run after the
// rows change.
void FitColumnsToTexts(QAbstractItemView& list, const std::vector<int>& floors = {});
