#pragma once
// Pieces the calibration dialogs build their controls from.

#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "shell/control_handlers.h"

class QComboBox;
class QDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The one open pair dialog of class `Dialog`, or null: the calibration
// abort closes it.
template <typename Dialog>
QPointer<Dialog>& OpenPairDialog() {
  static QPointer<Dialog> open;
  return open;
}
// As the dialog goes: its control handlers detached, and no longer the open one.
template <typename Dialog>
void ForgetPairDialog(Dialog& dialog) {
  DetachControlHandlers(dialog);
  if (OpenPairDialog<Dialog>() == &dialog) OpenPairDialog<Dialog>() = nullptr;
}

// A plain-text, word-wrapped label under the object name `name`.
QLabel* WrappedLabel(const QString& text, const char* name);

// The two loudspeaker lists of a pair ("ComboBoxLS1", "ComboBoxLS2"), wide
// enough for a display name.
void MakePairLists(QComboBox*& first, QComboBox*& second);
// The top of a pair dialog: its object name and title, and its outer layout
// opening with the tip "Tip1".
QVBoxLayout* StartPairDialog(QDialog& dialog, const char* name, const QString& title, const QString& tip,
                             QLabel*& tipLabel);
// The two lists made and put in the first two rows of `grid`, each after its
// label and `span` columns wide.
void AddPairRows(QGridLayout& grid, const QString& firstLabel, const QString& secondLabel, int span,
                 QComboBox*& first, QComboBox*& second);
// The bottom row: a tip named `tipName` beside OK and Cancel.
void AddOkCancelRow(QVBoxLayout& outer, const QString& tip, const char* tipName, QLabel*& tipLabel,
                    QPushButton*& ok, QPushButton*& cancel);
// Both lists refilled: "Select", then every row `nextRow` gives (false
// when there is none left), "Select" current; no node is selected and no
// row counts as listed yet.
void FillPairLists(QComboBox& first, QComboBox& second, const std::function<bool(std::string& row)>& nextRow);
