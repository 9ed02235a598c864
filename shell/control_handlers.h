#pragma once
// Controls set from code, and when their handlers run. A window's handler
// runs because the window calls it, never because Qt happened to emit a
// signal while code changed a control: every setter here changes the
// control with its signals blocked, and the "Run" setters then call the
// handler explicitly; the "Detached" setters leave it out ("without its
// handler"). The user's own changes reach the handler through the On...
// connections, which listen to signals code never sends through these
// setters.
//
// A preview radio button (one of a group that chooses what the node plays)
// runs its handler only when it turns on: pressing it again, or setting it
// on again from code, would send the same settings once more.

#include <functional>

class BrowsedChoice;
class QAbstractButton;
class QAbstractSlider;
class QComboBox;
class QObject;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

using ControlHandler = std::function<void()>;

// Check boxes and radio buttons: sets the state and runs the handler, changed or not.
void SetCheckedAndRun(QAbstractButton& button, bool checked, const ControlHandler& handler);
void SetCheckedDetached(QAbstractButton& button, bool checked);
// Lists: sets the item and runs the handler, changed or not.
void SetIndexAndRun(QComboBox& list, int index, const ControlHandler& handler);
void SetIndexDetached(QComboBox& list, int index);
// Row lists (top-level rows only): the row of an item or the current row
// (-1 for none), and a row made current and selected without its handler.
int RowOf(const QTreeWidget* list, const QTreeWidgetItem* item);
int CurrentRow(const QTreeWidget* list);
void SelectRowDetached(QTreeWidget* list, int row);
// Sliders (track bars): sets the position (limited to the range); the handler
// runs only when the position changed, as a track bar's change event did.
// True when it ran.
bool SetPositionAndRun(QAbstractSlider& slider, int position, const ControlHandler& handler);
void SetPositionDetached(QAbstractSlider& slider, int position);
// Turns a preview radio button on; the handler runs only when it was off.
// True when the handler ran (the caller writes its marks back only then).
bool CheckPreviewRadio(QAbstractButton& radio, const ControlHandler& handler);

// The user's changes. A click on a check box; the user's choice in a list
// (also of the item already shown); a preview radio button turned on by the
// user (a press on the one already on runs nothing). The handler lives as
// long as the context.
void OnUserClick(QAbstractButton& button, QObject* context, ControlHandler handler);
void OnUserChoice(QComboBox& list, QObject* context, ControlHandler handler);
void OnPreviewRadio(QAbstractButton& radio, QObject* context, ControlHandler handler);
// A list the user browses before choosing: the arrow keys, typed letters and
// the wheel on the closed list only show an entry (Qt reports each entry
// passed as a choice). The handler runs for an entry picked from the open list
// and for a browsed entry once the browsing is over: Enter on the list (which
// then goes no further), leaving the list, or TakeBrowsedChoice. The list
// owns what tells them apart, returned for TakeBrowsedChoice.
BrowsedChoice& OnUserPick(QComboBox& list, QObject* context, ControlHandler handler);
// The browsed entry of that list taken now (the page moves on); true when
// the handler ran, false when nothing was browsed or the list shows what it
// showed before.
bool TakeBrowsedChoice(BrowsedChoice& choice);
// A slider moved by the user (mouse, wheel or keys).
void OnUserSlide(QAbstractSlider& slider, QObject* context, ControlHandler handler);

// Cuts every connection from the window's controls to the window. Called first
// in a window's destructor: the dying window takes the focus from a field,
// whose editingFinished would otherwise reach the half-destroyed window.
void DetachControlHandlers(QWidget& window);
