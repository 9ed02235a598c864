/*
 * Turns Qt key events into the characters the engine's key handlers take, and runs them through a
 * handler that may consume, replace or pass them on. TypedField filters its line edit's KeyPress
 * events through KeyChar and Type, and sends Enter through Commit when focus leaves for another
 * control. EntrySelection, a second filter also owned by the edit, selects the text on entry and
 * scrolls back to its start after leaving.
 */
#include "shell/typed_field.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "shell/key_shortcuts.h"

namespace {

constexpr char kEnter = '\r';
constexpr char kEscape = 27;
constexpr char kBackspace = '\b';

class EntrySelection final : public QObject {
 public:
  explicit EntrySelection(QLineEdit* edit) : QObject(edit), edit_(edit) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_) return false;
    switch (event->type()) {
      case QEvent::FocusIn:
        edit_->selectAll();
        // A press that gives focus then places the cursor and clears this selection; the release
        // below selects everything again.
        focusedByClick_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        break;
      case QEvent::MouseButtonRelease:
        // After a drag the release finds a selection and keeps that part.
        if (focusedByClick_ && !edit_->hasSelectedText()) edit_->selectAll();
        focusedByClick_ = false;
        break;
      case QEvent::FocusOut:
        focusedByClick_ = false;
        // After the field's own handlers, which may set the text again (and the cursor at its end).
        QMetaObject::invokeMethod(
            edit_, [edit = edit_] { if (!edit->hasFocus()) edit->setCursorPosition(0); }, Qt::QueuedConnection);
        break;
      default: break;
    }
    return false;
  }

 private:
  QLineEdit* edit_;
  bool focusedByClick_ = false;  // the click that gave the focus is not over yet
};

}  // namespace

void SelectAllOnEntry(QLineEdit* edit) { edit->installEventFilter(new EntrySelection(edit)); }

char KeyChar(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kEnter;
    case Qt::Key_Escape: return kEscape;
    case Qt::Key_Backspace: return kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0;
    default: break;
  }
  const QString text = event.text();
  // Only a one-character text in printable ASCII, 0x20 to 0x7E, passes; 'é' or a two-character
  // composed text gives 0, so the key goes to the edit untouched.
  if (text.size() != 1 || text[0].unicode() < 0x20 || text[0].unicode() > 0x7E) return 0;
  return static_cast<char>(text[0].unicode());
}

TypedField::TypedField(QLineEdit* edit, Handler handler, TypedFieldOptions options)
    : QObject(edit), edit_(edit), handler_(std::move(handler)), options_(options) {}

TypedField* TypedField::Attach(QLineEdit* edit, Handler handler, TypedFieldOptions options) {
  auto* field = new TypedField(edit, std::move(handler), options);
  edit->installEventFilter(field);
  SelectAllOnEntry(edit);
  return field;
}

bool TypedField::Type(char typed) {
  char key = typed;
  const int result = handler_(key);
  // A result of 1 or a zeroed key consumes it; for example, ',' returned as '.' with result 0
  // skips these returns, and '.' is inserted below while the ',' is consumed.
  if (result == 1 || key == 0) return true;
  // An unchanged key returns false so the line edit handles it itself.
  if (key == typed) return false;
  // A key changed into a control character is consumed without inserting anything.
  if (key >= 0x20 && key <= 0x7E) edit_->insert(QString(QLatin1Char(key)));
  return true;
}

void TypedField::Commit() {
  char key = kEnter;
  handler_(key);
}

bool TypedField::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const char typed = KeyChar(*static_cast<QKeyEvent*>(event));
      if (typed == 0) return false;
      // The Shift check comes after KeyChar, so Tab and non-character keys still reach the edit
      // with Shift held.
      if (options_.shiftEntersNothing && ShiftKeyHeld()) return true;
      return Type(typed);
    }
    case QEvent::FocusOut: {
      // Leaving for another window or a popup is not leaving the field.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Commit();
      return false;
    }
    default: return false;
  }
}
