#pragma once
// What the manual acoustic wizard's pages show alike: the selected node's
// caption, its distance field with the unit list beside it.

#include <QString>
#include <cstdint>
#include <functional>

class QComboBox;
class QLineEdit;

// "name, model, key" of the selected node.
QString SelectedNodeCaption();
// The selected node's distance, "%.2f" in the setup's unit.
QString SelectedNodeDistance();

// A distance field: at most 6 characters; entering it selects the text;
// every key goes to the engine's distance key handler, and leaving the field
// acts as Enter. When the handler took or abandoned the entry the field
// shows the stored distance again; `done` runs (null: nothing more) only when
// the entry ended by a key in the field, so Tab still reaches the next control.
void AttachDistanceField(QLineEdit& field, std::function<void()> done);
// The unit list "meter", "inch" at the setup's unit. The user's choice
// stores the unit and shows the distance again in it.
void AttachDistanceUnitList(QComboBox& units, QLineEdit& field);
// The unit list back at the setup's unit (on show), without its handler.
void ShowStoredDistanceUnit(QComboBox& units);
