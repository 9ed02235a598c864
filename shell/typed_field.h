#pragma once
// Typed fields: a line edit whose typed characters go to a key handler as the
// engine's key functions take them (Enter 13, Esc 27, Backspace 8, printable
// ASCII; the handler turns ',' into '.'), whose text is selected whole when
// it gets the focus, and which commits as Enter when the focus leaves it for
// another control (going to another window or a popup menu is not leaving).
// The main window's level edits use it, and so do the editors' fields. Any
// line edit may select its text on entry the same way.

#include <QObject>
#include <functional>

class QKeyEvent;
class QLineEdit;

// The character a field's key handler sees; 0 for keys that are no character
// (arrows, function keys, Tab) and for characters outside printable ASCII.
char KeyChar(const QKeyEvent& event);

// Selects the edit's whole text each time it gets the focus: at once for Tab,
// a shortcut or code, and for a click once the button is up, since the press
// places the cursor over the selection; a drag that selected part of the text
// keeps that part. Once the focus has left, a text longer than the field
// shows its start.
void SelectAllOnEntry(QLineEdit* edit);

struct TypedFieldOptions {
  // With Shift held (asked from the keyboard) a character enters nothing:
  // the main window's Shift rows own those keys.
  bool shiftEntersNothing = false;
};

class TypedField final : public QObject {
  Q_OBJECT
 public:
  // Takes the key (in and out) and answers as the engine's key handlers do:
  // 1 consumes the key; otherwise a key the handler changed is entered in its
  // changed form (',' typed, '.' entered), a key set to 0 is consumed, and an
  // unchanged key goes on to the edit.
  using Handler = std::function<int(char& key)>;

  // Watches the edit, which owns the helper.
  static TypedField* Attach(QLineEdit* edit, Handler handler, TypedFieldOptions options = {});

  // One typed character through the handler; true when it is consumed.
  bool Type(char typed);
  // Leaving the field: the handler sees Enter.
  void Commit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TypedField(QLineEdit* edit, Handler handler, TypedFieldOptions options);

  QLineEdit* edit_;
  Handler handler_;
  TypedFieldOptions options_;
};
