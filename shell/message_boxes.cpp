#include "shell/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include "engine/strings.h"

QString BreakMessageLines(QString text) {
  const qsizetype length = text.size();
  for (const qsizetype from : {qsizetype{100}, qsizetype{200}}) {
    if (length <= from) break;
    const qsizetype blank = text.indexOf(QLatin1Char(' '), from);
    if (blank >= 0) text[blank] = QLatin1Char('\n');
  }
  return text;
}

MessageDialogs::Answer QtMessageDialogs::Show(Kind kind, int32_t, const QString& caption, const QString& text) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(caption);
  box.setText(text);
  QMessageBox::StandardButton escape = QMessageBox::Ok;
  switch (kind) {
    case Kind::Error: box.setIcon(QMessageBox::Critical); box.setStandardButtons(QMessageBox::Ok); break;
    case Kind::Warning: box.setIcon(QMessageBox::Warning); box.setStandardButtons(QMessageBox::Ok); break;
    case Kind::Information: box.setIcon(QMessageBox::Information); box.setStandardButtons(QMessageBox::Ok); break;
    case Kind::Confirmation:
      box.setIcon(QMessageBox::Question);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      escape = QMessageBox::No;
      break;
    case Kind::YesCancel:
      box.setIcon(QMessageBox::Question);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
      escape = QMessageBox::Cancel;
      break;
    case Kind::Question:
      box.setIcon(QMessageBox::NoIcon);
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      escape = QMessageBox::Cancel;
      break;
  }
  box.setEscapeButton(escape);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (!clicked) return Answer::Closed;
  switch (box.standardButton(clicked)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Ok: return Answer::Ok;
    default: return Answer::Closed;
  }
}

namespace {

MessageDialogs* replaced = nullptr;

QString Compose(int32_t id, const std::string& extra) {
  return BreakMessageLines(QString::fromStdString(LoadStr(id) + extra));
}

MessageDialogs::Answer ShowById(MessageDialogs::Kind kind, const QString& caption, int32_t id,
                                const std::string& extra = {}) {
  return Dialogs().Show(kind, id, caption, Compose(id, extra));
}

}  // namespace

MessageDialogs& Dialogs() {
  static QtMessageDialogs qtDialogs;
  return replaced ? *replaced : qtDialogs;
}

void SetDialogs(MessageDialogs* dialogs) { replaced = dialogs; }

void ShowPlainMessage(const QString& caption, const QString& text, bool error) {
  Dialogs().Show(error ? MessageDialogs::Kind::Error : MessageDialogs::Kind::Information, 0, caption, text);
}

bool AskYesOrCancel(const QString& text) {
  return Dialogs().Show(MessageDialogs::Kind::YesCancel, 0, QStringLiteral("QEL"), text) == MessageDialogs::Answer::Yes;
}

void MessageBoxes::ShowErrorMessage(int32_t id, const std::string& extra) {
  ShowById(MessageDialogs::Kind::Error, QStringLiteral("Error"), id, extra);
}

void MessageBoxes::ShowWarningMessage(int32_t id) {
  ShowById(MessageDialogs::Kind::Warning, QStringLiteral("Warning"), id);
}

bool MessageBoxes::AskConfirmation(int32_t id, const std::string& extra) {
  return ShowById(MessageDialogs::Kind::Confirmation, QStringLiteral("Confirm"), id, extra) ==
         MessageDialogs::Answer::Yes;
}

void MessageBoxes::ShowInfoMessage(int32_t id) {
  ShowById(MessageDialogs::Kind::Information, QStringLiteral("Information"), id);
}

int MessageBoxes::AskYesNoCancel(int32_t id) {
  switch (ShowById(MessageDialogs::Kind::Question, QStringLiteral("QEL"), id)) {
    case MessageDialogs::Answer::Yes: return 1;
    case MessageDialogs::Answer::No: return 2;
    default: return 0;
  }
}
