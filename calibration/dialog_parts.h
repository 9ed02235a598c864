#pragma once
// Pieces the calibration dialogs build their controls from.

#include <QString>
#include <functional>
#include <string>

class QComboBox;
class QLabel;

// A plain-text, word-wrapped label under the object name `name`.
QLabel* WrappedLabel(const QString& text, const char* name);

// The two loudspeaker lists of a pair ("ComboBoxLS1", "ComboBoxLS2"), wide
// enough for a display name.
void MakePairLists(QComboBox*& first, QComboBox*& second);
// Both lists refilled: "Select", then every row `nextRow` gives (false
// when there is none left), "Select" current; no node is selected and no
// row counts as listed yet.
void FillPairLists(QComboBox& first, QComboBox& second, const std::function<bool(std::string& row)>& nextRow);
