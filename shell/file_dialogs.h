#pragma once
// The setup file dialogs of the File menu behind a replaceable interface:
// Open (an existing ".qel" file) and Save As (with the overwrite question),
// both starting in the Setup Files folder and leaving the working folder alone.

#include <memory>
#include <optional>
#include <string>

class QFileDialog;

class SetupFileDialogs {
 public:
  virtual ~SetupFileDialogs() = default;
  // The chosen path; nullopt when cancelled.
  virtual std::optional<std::string> ChooseSetupToOpen(const std::string& folder) = 0;
  virtual std::optional<std::string> ChooseSetupToSave(const std::string& folder, const std::string& currentPath) = 0;
};

// The Qt dialog as Open (save false) or Save As shows it, not yet run.
std::unique_ptr<QFileDialog> MakeSetupFileDialog(bool save, const std::string& folder,
                                                 const std::string& currentPath = {});

class QtSetupFileDialogs final : public SetupFileDialogs {
 public:
  std::optional<std::string> ChooseSetupToOpen(const std::string& folder) override;
  std::optional<std::string> ChooseSetupToSave(const std::string& folder, const std::string& currentPath) override;
};

// The dialogs every window reaches; the Qt ones until replaced (null restores them).
SetupFileDialogs& FileDialogs();
void SetFileDialogs(SetupFileDialogs* dialogs);
