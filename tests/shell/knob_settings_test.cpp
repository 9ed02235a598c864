/*
 * These tests cover the per-setup settings files: PowermateConfig.ini for the knob and
 * OptdBDisplay.ini for the level display. Both live in a folder named after the setup plus
 * "_Balivor" inside "Setup Files", or in plain "_Balivor" when there is no setup name. Open
 * creates the folder and a file of defaults, Read turns odd values into defaults or clamped
 * values, and Write reports success. The last tests run the current-setup wrappers and the knob
 * settings window, which is reached through the System Setup editor and feeds the reader's
 * KnobState.
 */
#include "shell/per_setup_settings.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/setup_file.h"
#include "engine/state.h"
#include "shell/main_window_knob.h"
#include "shell/powermate_config_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class PerSetupSettings : public testing::Test {
 protected:
  // The trailing slash matters because the Open functions take the folder as a string.
  std::string SetupFiles() const { return folder.Path().string() + "/Setup Files/"; }
  TempFolder folder;
};

TEST_F(PerSetupSettings, OpenMakesTheFolderAndTheDefaults) {
  SettingsFileAccessor knob;
  PowermateConfigOpen(knob, SetupFiles(), "");
  const fs::path knobFile = fs::path(SetupFiles()) / "_Balivor" / "PowermateConfig.ini";
  // With an empty setup name the folder is "_Balivor", and the defaults are written out at once
  // with CRLF line ends.
  EXPECT_EQ(fs::path(knob.path), knobFile) << "no setup: the folder \"_Balivor\"";
  EXPECT_EQ(Read(knobFile),
            "[PowerMateControl]\r\nDisableKnobLevelControl=0\r\nDisableKnobMuteControl=0\r\nDisableKnobBypassControl=0\r\n");
  const KnobOptions o = PowermateConfigRead(knob);
  EXPECT_FALSE(o.levelDisabled || o.muteDisabled || o.bypassDisabled);

  SettingsFileAccessor display;
  OptdBDisplayConfigOpen(display, SetupFiles(), "Studio A");
  EXPECT_EQ(fs::path(display.path), fs::path(SetupFiles()) / "Studio A_Balivor" / "OptdBDisplay.ini");
  const LevelWindowSettings s = OptdBDisplayConfigRead(display);
  // Display defaults: hidden, fully opaque (255), at 0,0.
  EXPECT_EQ(s.visible, false);
  EXPECT_EQ(s.transparency, 255);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
}

TEST_F(PerSetupSettings, WritesAreReadBackAndAnExistingFileIsKept) {
  SettingsFileAccessor a;
  PowermateConfigOpen(a, SetupFiles(), "S");
  // Writes level and bypass off but mute on; a second accessor reads them back from the file
  // rather than from memory.
  ASSERT_TRUE(PowermateConfigWrite(a, {true, false, true}));
  SettingsFileAccessor again;
  PowermateConfigOpen(again, SetupFiles(), "S");
  const KnobOptions o = PowermateConfigRead(again);
  EXPECT_TRUE(o.levelDisabled);
  EXPECT_FALSE(o.muteDisabled);
  EXPECT_TRUE(o.bypassDisabled);

  SettingsFileAccessor d;
  OptdBDisplayConfigOpen(d, SetupFiles(), "S");
  // Negative coordinates survive the round trip.
  ASSERT_TRUE(OptdBDisplayConfigWrite(d, {true, 230, -40, 812}));
  const LevelWindowSettings s = OptdBDisplayConfigRead(d);
  EXPECT_TRUE(s.visible);
  EXPECT_EQ(s.transparency, 230);
  EXPECT_EQ(s.x, -40);
  EXPECT_EQ(s.y, 812);
}

TEST_F(PerSetupSettings, UntrustedValuesGiveDefaultsOrHeldValues) {
  struct Case {
    const char* file;
    LevelWindowSettings expected;
  };
  // Non-numbers give the defaults ("yes" is hidden, "abc" is 255, "12x" and an empty value are 0).
  // Any nonzero number shows the display. Transparency is clamped: 100 and -3 both become 200 and
  // 99999 becomes 255. An unreadable file gives all defaults.
  const Case cases[] = {
      {"[OptdBDisplay]\nVisible=yes\nTransparency=abc\nX=12x\nY=\n", {false, 255, 0, 0}},
      {"[OptdBDisplay]\nVisible=1\nTransparency=100\nX=5\nY=6\n", {true, 200, 5, 6}},
      {"[OptdBDisplay]\nVisible=7\nTransparency=99999\n", {true, 255, 0, 0}},
      {"[OptdBDisplay]\nTransparency=-3\n", {false, 200, 0, 0}},
      {"garbage\0\xff\n", {false, 255, 0, 0}},
  };
  for (const Case& c : cases) {
    SettingsFileAccessor d;
    // The folder has to exist before the file is written ahead of Open.
    fs::create_directories(fs::path(SetupFiles()) / "T_Balivor");
    Write(fs::path(SetupFiles()) / "T_Balivor" / "OptdBDisplay.ini", c.file);
    OptdBDisplayConfigOpen(d, SetupFiles(), "T");
    const LevelWindowSettings s = OptdBDisplayConfigRead(d);
    EXPECT_EQ(s.visible, c.expected.visible) << c.file;
    EXPECT_EQ(s.transparency, c.expected.transparency) << c.file;
    EXPECT_EQ(s.x, c.expected.x) << c.file;
    EXPECT_EQ(s.y, c.expected.y) << c.file;
  }
  // "true" is not a number, so level control stays enabled, while 1 disables mute and the missing
  // bypass key keeps its default.
  SettingsFileAccessor k;
  Write(fs::path(SetupFiles()) / "T_Balivor" / "PowermateConfig.ini",
        "[PowerMateControl]\nDisableKnobLevelControl=true\nDisableKnobMuteControl=1\n");
  PowermateConfigOpen(k, SetupFiles(), "T");
  const KnobOptions o = PowermateConfigRead(k);
  EXPECT_FALSE(o.levelDisabled);
  EXPECT_TRUE(o.muteDisabled);
  EXPECT_FALSE(o.bypassDisabled);
}

TEST_F(PerSetupSettings, AFolderThatCannotBeMadeGivesDefaultsAndNoWrite) {
  // "Setup Files" is a file: nothing can be made in it.
  Write(folder.Path() / "Setup Files", "not a folder");
  SettingsFileAccessor k;
  PowermateConfigOpen(k, SetupFiles(), "S");
  // Writes fail, reads give the defaults, and the blocking file keeps its text.
  EXPECT_FALSE(PowermateConfigWrite(k, {true, true, true}));
  const KnobOptions o = PowermateConfigRead(k);
  EXPECT_FALSE(o.levelDisabled || o.muteDisabled || o.bypassDisabled);
  SettingsFileAccessor d;
  OptdBDisplayConfigOpen(d, SetupFiles(), "S");
  EXPECT_FALSE(OptdBDisplayConfigWrite(d, {true, 210, 1, 2}));
  EXPECT_EQ(OptdBDisplayConfigRead(d).transparency, 255);
  EXPECT_EQ(Read(folder.Path() / "Setup Files"), "not a folder");
}

// File > New and Exit: the unnamed setup leaves nothing behind; a named one keeps its display.
TEST_F(PerSetupSettings, TheLevelDisplayOfASetupWithoutANameIsNotKept) {
  SetSetupFilesFolder(SetupFiles());
  // The destructor resets the engine state when the test leaves, even after a failed check, so the
  // setup path does not leak into later tests.
  struct Reset {
    ~Reset() { ResetEngineState(); }
  } reset;
  const LevelWindowSettings shown{true, 220, 30, 40};
  // No setup path: the write is refused, the read gives the default 255, and no "_Balivor" file
  // appears.
  SetSetupFilePath("");
  EXPECT_FALSE(WriteCurrentLevelWindowSettings(shown));
  EXPECT_EQ(ReadCurrentLevelWindowSettings().transparency, 255);
  EXPECT_FALSE(fs::exists(fs::path(SetupFiles()) / "_Balivor" / "OptdBDisplay.ini"));

  // The setup's file name without its ".qel" extension names the folder, giving "Studio_Balivor".
  SetSetupFilePath(SetupFiles() + "Studio.qel");
  EXPECT_TRUE(WriteCurrentLevelWindowSettings(shown));
  EXPECT_EQ(ReadCurrentLevelWindowSettings().transparency, 220);
  EXPECT_TRUE(fs::exists(fs::path(SetupFiles()) / "Studio_Balivor" / "OptdBDisplay.ini"));
}

class KnobSettingsWindow : public MainWindowTest {
 protected:
  fs::path KnobFile() const { return fs::path(SetupFiles()) / "_Balivor" / "PowermateConfig.ini"; }

  // Step 21 with the window's boxes set as given, then OK or Cancel.
  void RunStep21(bool level, bool mute, bool bypass, bool ok) {
    bool shown = false;
    // A zero-delay timer fires inside the modal loop that ShowSetupEditorPage starts, so it finds
    // the window as the active modal widget. An ASSERT here only leaves the lambda, which is why
    // shown is checked afterwards.
    QTimer::singleShot(0, [&] {
      auto* window = qobject_cast<TFormPowermateConfig*>(QApplication::activeModalWidget());
      ASSERT_TRUE(window);
      shown = true;
      EXPECT_EQ(window->windowTitle(), QStringLiteral("QEL - Powermate Configuration"));
      window->DisableLevel->setChecked(level);
      window->DisableMute->setChecked(mute);
      window->DisableBypass->setChecked(bypass);
      (ok ? window->ButtonFinish : window->ButtonCancel)->click();
    });
    Main().ShowSetupEditorPage(SetupEditorStep::KnobSettings);
    EXPECT_TRUE(shown);
  }
};

TEST_F(KnobSettingsWindow, OkWritesAndTheReaderTakesTheFlagsCancelDoesNot) {
  CreateWindows();
  KnobState& state = Main().Knob().Reader().State();
  // OK writes the file and hands the three flags to the running reader's state.
  RunStep21(true, false, true, true);
  EXPECT_NE(Read(KnobFile()).find("DisableKnobLevelControl=1"), std::string::npos);
  EXPECT_TRUE(state.levelDisabled);
  EXPECT_FALSE(state.muteDisabled);
  EXPECT_TRUE(state.bypassDisabled);

  const std::string before = Read(KnobFile());
  // Cancel leaves both the file's bytes and the reader's flags as OK left them.
  RunStep21(false, true, false, false);
  EXPECT_EQ(Read(KnobFile()), before);
  EXPECT_TRUE(state.levelDisabled);
  EXPECT_FALSE(state.muteDisabled);

  // The window shows what the file holds.
  bool checked = false;
  // Opening the window again has to show the boxes as the file holds them.
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<TFormPowermateConfig*>(QApplication::activeModalWidget());
    ASSERT_TRUE(window);
    checked = window->DisableLevel->isChecked() && !window->DisableMute->isChecked() && window->DisableBypass->isChecked();
    window->ButtonCancel->click();
  });
  Main().ShowSetupEditorPage(SetupEditorStep::KnobSettings);
  EXPECT_TRUE(checked);
}

}  // namespace
