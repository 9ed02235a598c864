/*
 * Builds the Qt file dialogs for setup files and editor settings files and runs each modally,
 * giving back the first chosen path or nothing. A fresh dialog is made for every call and handed
 * to Run. FileDialogs returns either the static Qt implementation or one installed through
 * SetFileDialogs, and passing null returns to the Qt one.
 */
#include "shell/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

namespace {

// Both cases of the extension, so upper-case .QEL names are listed too.
const QString kFilter = QStringLiteral("System Setup (*.qel *.QEL)");

std::optional<std::string> Run(QFileDialog& dialog) {
  // Cancelled, or accepted with no file: both give nullopt. Only the first selected file is
  // returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

// Not owned here; an installed object must outlive its use through FileDialogs.
SetupFileDialogs* replaced = nullptr;

}  // namespace

std::unique_ptr<QFileDialog> MakeSetupFileDialog(bool save, const std::string& folder,
                                                 const std::string& currentPath) {
  // Parented to the active window, so the dialog opens over it.
  auto dialog = std::make_unique<QFileDialog>(QApplication::activeWindow(), QString(), QString::fromStdString(folder),
                                              kFilter);
  dialog->setDefaultSuffix(QStringLiteral("qel"));
  if (save) {
    // Distinct object names tell the Save dialog from the Open one.
    dialog->setObjectName(QStringLiteral("SaveDialog1"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Save As starts on the current file's name when there is one.
    if (!currentPath.empty()) dialog->selectFile(QString::fromStdString(currentPath));
  } else {
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Read-only, so the Open dialog cannot rename, delete or create files.
    dialog->setOption(QFileDialog::ReadOnly);
  }
  return dialog;
}

std::unique_ptr<QFileDialog> MakeSettingsFileDialog(bool save, const std::string& folder,
                                                    const SettingsFileChoice& choice) {
  // "description|pattern" as Qt writes it; the upper-case pattern too, since
  // names differ by case here and the upper-case extension is taken as well.
  const QString filter = QString::fromStdString(choice.filter);
  const qsizetype bar = filter.indexOf(QLatin1Char('|'));
  const QString description = bar < 0 ? filter : filter.left(bar);
  const QString pattern = bar < 0 ? filter : filter.mid(bar + 1);
  // Example: "*.EQ2|*.eq2" gives description "*.EQ2", pattern "*.eq2" and "*.EQ2 (*.eq2 *.EQ2)".
  // Without a '|' the whole text serves as both description and pattern.
  const QString qtFilter = QStringLiteral("%1 (%2 %3)").arg(description, pattern, pattern.toUpper());
  auto dialog = std::make_unique<QFileDialog>(QApplication::activeWindow(), QString(), QString::fromStdString(folder),
                                              qtFilter);
  QString suffix = QString::fromStdString(choice.extension);
  // ".eq2" becomes "eq2", the form Qt's default suffix takes.
  if (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  dialog->setDefaultSuffix(suffix);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!save) dialog->setOption(QFileDialog::ReadOnly);
  // Open and Save both start on the choice's first name.
  dialog->selectFile(QString::fromStdString(choice.fileName));
  return dialog;
}

std::optional<std::string> QtSetupFileDialogs::ChooseSettingsFile(bool save, const std::string& folder,
                                                                  const SettingsFileChoice& choice) {
  return Run(*MakeSettingsFileDialog(save, folder, choice));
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
  // The Qt dialogs are created on the first call, whether or not a replacement is set.
  return replaced ? *replaced : qtDialogs;
}

void SetFileDialogs(SetupFileDialogs* dialogs) { replaced = dialogs; }
