#pragma once
// The five message boxes every window uses: a string-table text broken into
// lines after 100 and 200 characters, optionally followed by a further text
// (a path, a reason) kept as it is. All of them, and the few plain boxes with literal texts, go
// through one MessageDialogs, which tests replace with scripted answers.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

class QLabel;

// A blank at or after position 100 becomes a line break (the first one), and
// likewise from position 200, each only when the text is longer than that.
QString BreakMessageLines(QString text);

class MessageDialogs {
 public:
  enum class Kind { Error, Warning, Confirmation, Information, Question, YesCancel };
  enum class Answer { Closed, Ok, Yes, No, Cancel };
  virtual ~MessageDialogs() = default;
  // A modal box of the kind: Ok for Error, Warning, Information; Yes and No for
  // Confirmation; Yes, No and Cancel for Question; Yes and Cancel for YesCancel. id is the string id (0
  // for a plain box) and text what is shown.
  virtual Answer Show(Kind kind, int32_t id, const QString& caption, const QString& text) = 0;
};

// The window a message is shown in: the kind's icon, the text (without the
// blanks some texts begin with) beside it with each line as long as the text
// makes it (wrapped at the box's width only when a line is wider than the
// screen allows), the kind's buttons below. The
// box sizes itself to its text; Escape and closing it give the kind's
// escape answer (No, Cancel or Ok).
class MessageBoxWindow final : public QDialog {
  Q_OBJECT
 public:
  MessageBoxWindow(MessageDialogs::Kind kind, const QString& caption, const QString& text,
                   QWidget* parent = nullptr);
  MessageDialogs::Answer Result() const { return answer_; }
  QLabel* TextLabel() const { return text_; }
  // Every kind has its icon, the Yes/No/Cancel question too.
  QLabel* IconLabel() const { return icon_; }
  // The width the text needs to stand on its own lines without wrapping.
  int TextWidthNeeded() const;

 protected:
  void moveEvent(QMoveEvent* event) override;

 private:
  QLabel* text_ = nullptr;
  QLabel* icon_ = nullptr;
  MessageDialogs::Answer answer_;
  // Centred again once, when the window manager's frame is known: the asking window may have none to go by.
  bool centredInFrame_ = false;
};

// Qt message boxes in the program's skin. Once a box closes, the window that
// asked takes the keyboard back.
class QtMessageDialogs final : public MessageDialogs {
 public:
  Answer Show(Kind kind, int32_t id, const QString& caption, const QString& text) override;
};

// The dialogs every window reaches; the Qt ones until replaced (null restores them).
MessageDialogs& Dialogs();
void SetDialogs(MessageDialogs* dialogs);

// A plain box with a literal text and caption (OK only).
void ShowPlainMessage(const QString& caption, const QString& text, bool error);
// A plain confirmation with a literal text and the buttons Yes and Cancel; true for Yes.
bool AskYesOrCancel(const QString& text);

// The five boxes by string id.
class MessageBoxes {
 public:
  static void ShowErrorMessage(int32_t id, const std::string& extra = {});
  static void ShowWarningMessage(int32_t id, const std::string& extra = {});
  // True when Yes was chosen.
  static bool AskConfirmation(int32_t id, const std::string& extra = {});
  static void ShowInfoMessage(int32_t id);
  // 1 Yes, 2 No, 0 Cancel or closed.
  static int AskYesNoCancel(int32_t id);
};
