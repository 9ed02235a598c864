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

std::unique_ptr<QFileDialog> MakeSetupFileDialog(bool save, const std::string& folder,
                                                 const std::string& currentPath) {
  auto dialog = std::make_unique<QFileDialog>(QApplication::activeWindow(), QString(), QString::fromStdString(folder),
                                              kFilter);
  dialog->setDefaultSuffix(QStringLiteral("qel"));
  if (save) {
    dialog->setObjectName(QStringLiteral("SaveDialog1"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!currentPath.empty()) dialog->selectFile(QString::fromStdString(currentPath));
  } else {
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::ReadOnly);
  }
  return dialog;
}

std::optional<std::string> QtSetupFileDialogs::ChooseSetupToOpen(const std::string& folder) {
  return Run(*MakeSetupFileDialog(false, folder));
}

std::optional<std::string> QtSetupFileDialogs::ChooseSetupToSave(const std::string& folder,
                                                                 const std::string& currentPath) {
  return Run(*MakeSetupFileDialog(true, folder, currentPath));
}

SetupFileDialogs& FileDialogs() {
  static QtSetupFileDialogs qtDialogs;
  return replaced ? *replaced : qtDialogs;
}

void SetFileDialogs(SetupFileDialogs* dialogs) { replaced = dialogs; }
