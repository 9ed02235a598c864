/*
 * Asks for the setup password through Qt and hands every check to the engine. Both dialogs are
 * built from the same masked-entry and OK/Cancel helpers. Prompts() gives the Qt prompt object
 * unless SetPasswordPrompts has installed another. Each typed text is copied out of its entry, the
 * temporary buffers are zeroed, the entry is emptied, and the copy is wiped once it is checked or
 * cancelled. StoredPasswordMatches and PasswordSnapshot apply the same zeroing to password fields
 * held outside the dialogs.
 */
#include "shell/password_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <string.h>

#include "engine/password.h"
#include "engine/state.h"
#include "engine/strings.h"
#include "shell/message_boxes.h"
#include "shell/ui_text.h"

namespace {

QLineEdit* MaskedEntry(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(64);
  edit->setMinimumWidth(220);
  return edit;
}

QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// The entry's text as UTF-8, and the entry emptied.
std::string TakeText(QLineEdit* edit) {
  QString text = edit->text();
  QByteArray utf8 = text.toUtf8();
  std::string taken(utf8.constData(), static_cast<size_t>(utf8.size()));
  // explicit_bzero zeroes the temporary UTF-8 buffer before it is freed, and the compiler may not
  // drop it as a dead store.
  explicit_bzero(utf8.data(), static_cast<size_t>(utf8.size()));
  WipeText(text);
  edit->clear();
  return taken;
}

// Null means Prompts() returns the built-in Qt prompts; SetPasswordPrompts(nullptr) restores them.
PasswordPrompts* replaced = nullptr;

}  // namespace

void WipeText(std::string& text) {
  if (!text.empty()) explicit_bzero(text.data(), text.size());
  text.clear();
}

void WipeText(QString& text) {
  // Each QChar is overwritten with zero before the string is cleared.
  if (!text.isEmpty()) std::fill(text.begin(), text.end(), QChar(u'\0'));
  text.clear();
}

TPasswordDialog::TPasswordDialog(const QString& caption, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PasswordDialog"));
  setWindowTitle(caption);
  Password = MaskedEntry("Password");
  auto* form = new QFormLayout;
  form->addRow(Str(9010), Password);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
}

TConfirmDialog::TConfirmDialog(const QString& caption, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ConfirmDialog"));
  setWindowTitle(caption);
  Password = MaskedEntry("Password");
  Confirmation = MaskedEntry("Confirmation");
  auto* form = new QFormLayout;
  form->addRow(Str(9010), Password);
  form->addRow(Str(9011), Confirmation);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
}

std::optional<std::string> QtPasswordPrompts::AskPassword(const QString& caption) {
  TPasswordDialog dialog(caption, QApplication::activeWindow());
  const bool ok = dialog.exec() == QDialog::Accepted;
  // TakeText runs before ok is tested, so the entry is emptied on Cancel too.
  std::string text = TakeText(dialog.Password);
  if (!ok) {
    WipeText(text);
    return std::nullopt;
  }
  return text;
}

std::optional<PasswordPrompts::NewPassword> QtPasswordPrompts::AskNewPassword(const QString& caption) {
  TConfirmDialog dialog(caption, QApplication::activeWindow());
  const bool ok = dialog.exec() == QDialog::Accepted;
  // Both entries are taken before ok is tested, so a cancelled dialog leaves neither entry filled.
  NewPassword typed{TakeText(dialog.Password), TakeText(dialog.Confirmation)};
  if (!ok) {
    WipeText(typed.first);
    WipeText(typed.second);
    return std::nullopt;
  }
  return typed;
}

PasswordPrompts& Prompts() {
  // Built on the first call and kept until exit.
  static QtPasswordPrompts qtPrompts;
  return replaced ? *replaced : qtPrompts;
}

void SetPasswordPrompts(PasswordPrompts* prompts) { replaced = prompts; }

PasswordAnswer AskSetupPassword() {
  std::optional<std::string> typed = Prompts().AskPassword(Str(628));
  if (!typed) return PasswordAnswer::Cancelled;
  const bool right = CheckPassword(*typed);
  // The copy is wiped right after the engine's check and before the answer is returned.
  WipeText(*typed);
  return right ? PasswordAnswer::Right : PasswordAnswer::Wrong;
}

bool PassPasswordGate(WrongPassword onWrong) {
  // Without a password the command proceeds and no dialog opens.
  if (!IsPasswordSet()) return true;
  const PasswordAnswer answer = AskSetupPassword();
  // Cancelled shows nothing; only a wrong password under ShowError4613 shows message 4613.
  if (answer == PasswordAnswer::Wrong && onWrong == WrongPassword::ShowError4613) MessageBoxes::ShowErrorMessage(4613);
  return answer == PasswordAnswer::Right;
}

bool StoredPasswordMatches(const std::string& storedField, const std::string& typed) {
  char field[256] = {};
  // A field is at most 255 bytes and its NUL, whatever the file held after it.
  const size_t length = std::min(strnlen(storedField.c_str(), storedField.size()), sizeof field - 1);
  std::memcpy(field, storedField.data(), length);
  const bool match = PasswordMatches(field, typed);
  // The stack copy is zeroed before the function returns, whatever the result.
  explicit_bzero(field, sizeof field);
  return match;
}

// The state is copied when the snapshot is made. Restore puts that copy back, and the destructor
// zeroes the copied field.
PasswordSnapshot::PasswordSnapshot() : state_(GetPasswordState()) {}

PasswordSnapshot::~PasswordSnapshot() { explicit_bzero(state_.field, sizeof state_.field); }

void PasswordSnapshot::Restore() const { RestorePasswordState(state_); }
