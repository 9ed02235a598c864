#pragma once
// Pieces the calibration dialogs build their controls from.

#include <QString>

#include <cstdint>

class QComboBox;
class QLabel;

// The string table's text `id`.
QString Text(int32_t id);

// A plain-text, word-wrapped label under the object name `name`.
QLabel* WrappedLabel(const QString& text, const char* name);

// The two loudspeaker lists of a pair ("ComboBoxLS1", "ComboBoxLS2"), wide
// enough for a display name.
void MakePairLists(QComboBox*& first, QComboBox*& second);
