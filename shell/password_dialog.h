#pragma once
// The setup password as the main window asks for it: the masked password
// dialog (one entry) and confirmation dialog (two entries), the prompts
// behind a replaceable interface so tests can script them, and the one gate
// every protected command passes. Typed texts are wiped after use; the
// window never compares them itself, the engine does.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/password.h"

class QLineEdit;

// Overwrites the text's bytes before it is let go.
void WipeText(std::string& text);
void WipeText(QString& text);

// One masked entry with OK and Cancel.
class TPasswordDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit TPasswordDialog(const QString& caption, QWidget* parent = nullptr);
  QLineEdit* Password = nullptr;
};

// Two masked entries (the password and its confirmation) with OK and Cancel.
class TConfirmDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit TConfirmDialog(const QString& caption, QWidget* parent = nullptr);
  QLineEdit* Password = nullptr;
  QLineEdit* Confirmation = nullptr;
};

class PasswordPrompts {
 public:
  struct NewPassword {
    std::string first;
    std::string second;
  };
  virtual ~PasswordPrompts() = default;
  // nullopt when cancelled.
  virtual std::optional<std::string> AskPassword(const QString& caption) = 0;
  virtual std::optional<NewPassword> AskNewPassword(const QString& caption) = 0;
};

// The two Qt dialogs; the entries are emptied as soon as they are read.
class QtPasswordPrompts final : public PasswordPrompts {
 public:
  std::optional<std::string> AskPassword(const QString& caption) override;
  std::optional<NewPassword> AskNewPassword(const QString& caption) override;
};

// The prompts every window reaches; the Qt ones until replaced (null restores them).
PasswordPrompts& Prompts();
void SetPasswordPrompts(PasswordPrompts* prompts);

// The current setup's password asked (caption 628) and checked by the engine;
// the typed text is wiped whatever the answer.
enum class PasswordAnswer { Right, Wrong, Cancelled };
PasswordAnswer AskSetupPassword();

// What a protected command does on a wrong password.
enum class WrongPassword { ShowError4613, Silent };

// True when the setup has no password or the typed one is right. Cancel ends
// silently; a wrong password shows 4613 or nothing.
bool PassPasswordGate(WrongPassword onWrong);

// Whether the typed text opens another setup's password field as
// ReadSetupHeader gave it: the 256-byte field up to its first NUL.
bool StoredPasswordMatches(const std::string& storedField, const std::string& typed);

// The current setup's password field and flag, kept around a change that a
// failed save must take back.
class PasswordSnapshot {
 public:
  PasswordSnapshot();
  ~PasswordSnapshot();
  PasswordSnapshot(const PasswordSnapshot&) = delete;
  PasswordSnapshot& operator=(const PasswordSnapshot&) = delete;
  void Restore() const;

 private:
  PasswordState state_;
};
