#pragma once
// The five message boxes every window uses: a string-table text, optionally
// followed by a further text, broken into lines after 100 and 200
// characters. All of them, and the few plain boxes with literal texts, go
// through one MessageDialogs, which tests replace with scripted answers.

#include <QString>
#include <cstdint>
#include <string>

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

// Qt message boxes in the program's skin.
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
  static void ShowWarningMessage(int32_t id);
  // True when Yes was chosen.
  static bool AskConfirmation(int32_t id, const std::string& extra = {});
  static void ShowInfoMessage(int32_t id);
  // 1 Yes, 2 No, 0 Cancel or closed.
  static int AskYesNoCancel(int32_t id);
};
