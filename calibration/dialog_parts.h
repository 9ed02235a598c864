#pragma once
// Pieces the calibration dialogs build their controls from.

#include <QString>

class QComboBox;
class QLabel;

// A plain-text, word-wrapped label under the object name `name`.
QLabel* WrappedLabel(const QString& text, const char* name);

// The two loudspeaker lists of a pair ("ComboBoxLS1", "ComboBoxLS2"), wide
// enough for a display name.
void MakePairLists(QComboBox*& first, QComboBox*& second);
