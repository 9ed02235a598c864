#pragma once
// The setup file dialogs of the File menu behind a replaceable interface:
// Open (an existing ".qel" file) and Save As (with the overwrite question),
// both starting in the Setup Files folder and leaving the working folder alone.
// The editors' settings files (".eq2" and the like) go through the same
// interface, each with its own extension, first name and filter.

#include <memory>
#include <optional>
#include <string>

class QFileDialog;

// What a settings-file dialog offers: the extension added to a bare name
// (".eq2"), the name it first shows ("*.eq2") and its filter as
// "description|pattern" ("*.EQ2|*.eq2").
struct SettingsFileChoice {
  std::string extension;
  std::string fileName;
  std::string filter;
};

class SetupFileDialogs {
 public:
  virtual ~SetupFileDialogs() = default;
  // The chosen path; nullopt when cancelled.
  virtual std::optional<std::string> ChooseSetupToOpen(const std::string& folder) = 0;
  virtual std::optional<std::string> ChooseSetupToSave(const std::string& folder, const std::string& currentPath) = 0;
  // An editor's settings file to open (save false) or to save; nullopt when cancelled.
  virtual std::optional<std::string> ChooseSettingsFile(bool save, const std::string& folder,
                                                        const SettingsFileChoice& choice) = 0;
};

// The Qt dialog as Open (save false) or Save As shows it, not yet run.
std::unique_ptr<QFileDialog> MakeSetupFileDialog(bool save, const std::string& folder,
                                                 const std::string& currentPath = {});
std::unique_ptr<QFileDialog> MakeSettingsFileDialog(bool save, const std::string& folder,
                                                    const SettingsFileChoice& choice);

class QtSetupFileDialogs final : public SetupFileDialogs {
 public:
  std::optional<std::string> ChooseSetupToOpen(const std::string& folder) override;
  std::optional<std::string> ChooseSetupToSave(const std::string& folder, const std::string& currentPath) override;
  std::optional<std::string> ChooseSettingsFile(bool save, const std::string& folder,
                                                const SettingsFileChoice& choice) override;
};

// The dialogs every window reaches; the Qt ones until replaced (null restores them).
SetupFileDialogs& FileDialogs();
void SetFileDialogs(SetupFileDialogs* dialogs);
