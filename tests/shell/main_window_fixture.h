#pragma once
// The main window with its dialogs scripted: the file dialogs, the password
// prompts and the Shift key; setups from the fixtures folder, opened in demo
// mode or over the simulated network.

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <deque>
#include <fstream>
#include <functional>
#include <span>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/discovery.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "shell/file_dialogs.h"
#include "shell/key_shortcuts.h"
#include "shell/password_dialog.h"
#include "tests/shell/shell_fixture.h"

class FakeFileDialogs final : public SetupFileDialogs {
 public:
  std::optional<std::string> ChooseSetupToOpen(const std::string& folder) override {
    folders.push_back(folder);
    return Next(opens);
  }
  std::optional<std::string> ChooseSetupToSave(const std::string& folder, const std::string& currentPath) override {
    folders.push_back(folder);
    suggested.push_back(currentPath);
    return Next(saves);
  }
  // Settings files take their answers from the same queues as setups.
  std::optional<std::string> ChooseSettingsFile(bool save, const std::string& folder,
                                                const SettingsFileChoice& choice) override {
    folders.push_back(folder);
    settingsChoices.push_back(choice);
    return Next(save ? saves : opens);
  }
  std::deque<std::optional<std::string>> opens, saves;
  std::vector<std::string> folders, suggested;
  std::vector<SettingsFileChoice> settingsChoices;

 private:
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<std::string> next = queue.front();
    queue.pop_front();
    return next;
  }
};

class FakePasswordPrompts final : public PasswordPrompts {
 public:
  std::optional<std::string> AskPassword(const QString& caption) override {
    captions.push_back(caption);
    if (passwords.empty()) return std::nullopt;
    std::optional<std::string> next = passwords.front();
    passwords.pop_front();
    return next;
  }
  std::optional<NewPassword> AskNewPassword(const QString& caption) override {
    captions.push_back(caption);
    if (newPasswords.empty()) return std::nullopt;
    std::optional<NewPassword> next = newPasswords.front();
    newPasswords.pop_front();
    return next;
  }
  std::deque<std::optional<std::string>> passwords;
  std::deque<std::optional<NewPassword>> newPasswords;
  std::vector<QString> captions;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MainWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetFileDialogs(&files);
    SetPasswordPrompts(&prompts);
    SetShiftKeySource([this] { return shiftHeld; });
  }
  void TearDown() override {
    SetShiftKeySource({});
    SetPasswordPrompts(nullptr);
    SetFileDialogs(nullptr);
    ShellTest::TearDown();
  }

  // A copy of a fixture in the Setup Files folder (or the given folder).
  std::string Fixture(const std::string& name, std::string folderPath = {}) {
    if (folderPath.empty()) folderPath = SetupFiles();
    const std::string to = folderPath + "/" + name;
    std::filesystem::create_directories(folderPath);
    std::filesystem::copy_file(std::string(QEL_SHELL_FIXTURES) + "/" + name, to,
                               std::filesystem::copy_options::overwrite_existing);
    return to;
  }

  // The demo setup changed by `change` (on the engine's model), saved under
  // the name in Setup Files; the engine is clean again afterwards.
  std::string DemoVariant(const std::string& name, const std::function<void()>& change) {
    const std::string bytes = ReadBytes(std::string(QEL_SHELL_FIXTURES) + "/demo.qel");
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(LoadSetupImage(std::span<const uint8_t>(data, bytes.size()), false), SetupLoadError::None);
    change();
    const std::string scratch = (folder.Path() / "scratch").string() + "/";
    std::filesystem::create_directories(scratch);
    std::filesystem::create_directories(SetupFiles());
    SetSystemFolder(scratch);
    const std::string path = SetupFiles() + "/" + name;
    EXPECT_TRUE(SaveSetupFile(path));
    ResetEngineState();
    return path;
  }

  // The windows, the main window shown and current, demo mode, the setup opened.
  void OpenInDemo(const std::string& path) {
    bus->Unplug();
    CreateWindows();
    // As the start leaves it: the start-up scan over, demo mode on.
    EndStartupScan();
    SetOffline(true);
    ShowMain();
    Main().OpenSetupFileByName(path);
  }
  void ShowMain() {
    Main().SetCurrentForm(&Main());
    Main().show();
  }

  // The demo setup's loudspeakers and subwoofer on the simulated network, not yet addressed.
  void PlaceDemoNodes() {
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", 214001});
    for (uint32_t i = 0; i < 3; ++i) network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 214051 + i});
  }
  // The start over the interface until the "Loudspeakers Online" page, then the main window.
  void StartOnline() {
    CreateWindows();
    BeginStart();
    TickStart(5);
    ASSERT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
    Main().ShowSetupWizardPage(SetupWizardStep::Main);
    ASSERT_EQ(Main().CurrentForm(), &Main());
  }
  // The same with the setup opened on the nodes found.
  void OpenOnline(const std::string& path) {
    StartOnline();
    if (HasFatalFailure()) return;
    Main().OpenSetupFileByName(path);
    ASSERT_EQ(GetSetupFilePath(), path);
  }
  // The address the engine gave the node with the key.
  static int AddressOf(int32_t key) {
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      if (EngineState().NodeKey[a] == key) return a;
    }
    return 0;
  }
  // Frames of one command, as the simulator received them.
  std::vector<SimFrame> FramesOf(uint8_t command) const {
    std::vector<SimFrame> found;
    for (const SimFrame& f : network->Frames()) {
      if (f.command == command) found.push_back(f);
    }
    return found;
  }
  // Sends a key to the window's focus (the window itself when none), as the keyboard would.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QWidget* target = Main().focusWidget() ? Main().focusWidget() : &Main();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
  }

  // The setup files and passwords asked for, one after the other.
  FakeFileDialogs files;
  FakePasswordPrompts prompts;
  bool shiftHeld = false;
};
