#pragma once
// What the manual acoustic wizard's pages show alike: the selected node's
// caption, its distance field with the unit list beside it.

#include <QString>
#include <cstdint>
#include <functional>

#include "shell/typed_field.h"

class QComboBox;
class QLineEdit;

// "name, model, key" of the selected node.
QString SelectedNodeCaption();
// The selected node's distance, "%.2f" in the setup's unit.
QString SelectedNodeDistance();

// A value field of these pages: at most maxLength characters; entering it
// selects the text; every key goes to `key` (an engine key handler), and
// leaving the field acts as Enter. When the handler took or abandoned the
// entry the field shows `stored` again, whole and selected, and keeps the
// focus: Enter ends the entry where it was typed, to be heard and corrected
// there, and never moves the wizard on (only Next does).
void AttachWizardValueField(QLineEdit& field, int maxLength, TypedField::Handler key,
                            std::function<QString()> stored);
// The distance field (Edit_Distance): a value field over the engine's distance
// key handler (Edit_DistanceKeyPress; leaving it is Edit_DistanceExit, entering
// it Edit_DistanceEnter).
void AttachDistanceField(QLineEdit& field);
// The unit list "meter", "inch" at the setup's unit. The user's choice
// stores the unit and shows the distance again in it (DistanceUnitChanged on
// the placement page, ComboBoxUnitChange on the phase page).
void AttachDistanceUnitList(QComboBox& units, QLineEdit& field);
// The unit list back at the setup's unit (on show), without its handler.
void ShowStoredDistanceUnit(QComboBox& units);
