#pragma once
// The two small settings files of a setup's folder ("<name>_Balivor" in
// Setup Files; "_Balivor" with no setup): "PowermateConfig.ini", which knob
// functions are off, and "OptdBDisplay.ini", the level display's state and
// place. Opening makes the folder and, when the file is missing, writes it
// with the defaults. Values are untrusted: a non-integer reads as its default
// and the transparency is held to 200..255. Writes are atomic and happen only
// when the folder exists.

#include <string>

#include "shell/setup_files_actions.h"

struct SettingsFileAccessor {
  std::string folder;  // ends in '/'
  std::string path;
};

struct KnobOptions {
  bool levelDisabled = false;
  bool muteDisabled = false;
  bool bypassDisabled = false;
};

// setupFilesFolder: the data folder's "Setup Files" (ending in '/'); setupName
// the setup's base name, "" with none.
void PowermateConfigOpen(SettingsFileAccessor& accessor, const std::string& setupFilesFolder,
                         const std::string& setupName);
KnobOptions PowermateConfigRead(const SettingsFileAccessor& accessor);
bool PowermateConfigWrite(const SettingsFileAccessor& accessor, const KnobOptions& options);

inline constexpr int kLevelWindowMinAlpha = 200;
inline constexpr int kLevelWindowMaxAlpha = 255;

void OptdBDisplayConfigOpen(SettingsFileAccessor& accessor, const std::string& setupFilesFolder,
                            const std::string& setupName);
LevelWindowSettings OptdBDisplayConfigRead(const SettingsFileAccessor& accessor);
bool OptdBDisplayConfigWrite(const SettingsFileAccessor& accessor, const LevelWindowSettings& settings);

// The current setup's files, by the engine's folders and setup name. A setup
// without a name keeps no level display settings: defaults, nothing written.
KnobOptions ReadCurrentKnobOptions();
bool WriteCurrentKnobOptions(const KnobOptions& options);
LevelWindowSettings ReadCurrentLevelWindowSettings();
bool WriteCurrentLevelWindowSettings(const LevelWindowSettings& settings);
