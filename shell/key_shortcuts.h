#pragma once
// The main window's key preview: every key pressed in the window passes its
// key table before the focused control sees it (levels, Mute All, manual,
// and with Shift the recent setups and the presets). The Shift state the
// level edits ask for comes from the keyboard, through a replaceable source.

#include <QObject>
#include <functional>

class QKeyEvent;
class TFormQELMain;

struct ModifierKeys {
  bool shift = false;
  bool ctrl = false;
};

// Whether Shift and Ctrl are held now (not what an event says); any thread
// may ask. The keyboard's: the X server's state on a connection of its own;
// without X11, the GUI thread asks Qt and other threads see none held.
ModifierKeys HeldModifierKeys();
// Replaces the source; an empty function restores the keyboard's.
void SetModifierKeySource(std::function<ModifierKeys()> source);

// Whether Shift is held now (not what an event says).
bool ShiftKeyHeld();
// Replaces the source with one for Shift alone (Ctrl not held); an empty
// function restores the keyboard's.
void SetShiftKeySource(std::function<bool()> source);

// 1, 2 or 3 for the keys that carry those digits on the main row, whatever
// symbol the layout and Shift make of them; 0 for any other key.
int DigitRowKey(const QKeyEvent& event);

class MainKeyPreview final : public QObject {
  Q_OBJECT
 public:
  // shiftShortcutActive: held set while a Shift row runs, for the recent files to see.
  MainKeyPreview(TFormQELMain& main, bool& shiftShortcutActive);
  // The key table; true when the key is consumed.
  bool KeyDown(QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool ShiftRows(QKeyEvent& event);
  TFormQELMain& main_;
  bool& shiftShortcutActive_;
};
