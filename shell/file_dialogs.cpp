#include "shell/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace {

const QString kFilter = QStringLiteral("System Setup (*.qel *.QEL)");

std::optional<std::string> Run(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

SetupFileDialogs* replaced = nullptr;

}  // namespace

std::optional<std::string> QtSetupFileDialogs::ChooseSetupToOpen(const std::string& folder) {
  QFileDialog dialog(QApplication::activeWindow(), QString(), QString::fromStdString(folder), kFilter);
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly);
  dialog.setDefaultSuffix(QStringLiteral("qel"));
  return Run(dialog);
}

std::optional<std::string> QtSetupFileDialogs::ChooseSetupToSave(const std::string& folder,
                                                                 const std::string& currentPath) {
  QFileDialog dialog(QApplication::activeWindow(), QString(), QString::fromStdString(folder), kFilter);
  dialog.setObjectName(QStringLiteral("SaveDialog1"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("qel"));
  if (!currentPath.empty()) dialog.selectFile(QString::fromStdString(currentPath));
  return Run(dialog);
}

SetupFileDialogs& FileDialogs() {
  static QtSetupFileDialogs qtDialogs;
  return replaced ? *replaced : qtDialogs;
}

void SetFileDialogs(SetupFileDialogs* dialogs) { replaced = dialogs; }
