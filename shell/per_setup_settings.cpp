/*
 * Keeps two small INI files in a setup's folder: one with three knob-disable flags and one with
 * the level window's visibility, transparency and position. Each Open call fills an accessor with
 * the folder and the file path, creates the folder, and writes the defaults when the file does not
 * exist yet. Read and Write then work only from that accessor. The Current helpers build a fresh
 * accessor from the engine's folder and setup name on every call, so each of their reads and
 * writes opens first.
 */
#include "shell/per_setup_settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/ini_file.h"
#include "engine/setup_file.h"
#include "shell/setup_folder.h"

namespace {

namespace fs = std::filesystem;

// Renaming any of these leaves existing files unread: Open sees no file and writes a new one with
// the defaults.
constexpr char kKnobFile[] = "PowermateConfig.ini";
constexpr char kKnobSection[] = "PowerMateControl";
constexpr char kDisplayFile[] = "OptdBDisplay.ini";
constexpr char kDisplaySection[] = "OptdBDisplay";

// Forms the paths and makes the folder; true when the file is missing and
// the folder is there, so the caller writes the defaults.
bool OpenFolder(SettingsFileAccessor& a, const std::string& setupFilesFolder, const std::string& setupName,
                const char* fileName) {
  const fs::path folder = SetupFolderOf(setupFilesFolder, setupName);
  // The trailing '/' lets the file path be a plain concatenation.
  a.folder = folder.string() + "/";
  a.path = a.folder + fileName;
  // The error_code overloads keep filesystem failures from throwing. A folder that cannot be made
  // fails is_directory, so no defaults are written.
  std::error_code ec;
  fs::create_directories(folder, ec);
  // True only in one case: the folder exists and the file does not. For example, a fresh setup
  // gives true, and a second Open of the same setup gives false.
  return fs::is_directory(folder, ec) && !fs::exists(a.path, ec);
}

bool FolderExists(const SettingsFileAccessor& a) {
  std::error_code ec;
  // An empty folder means the accessor was never opened, so Write refuses.
  return !a.folder.empty() && fs::is_directory(a.folder, ec);
}

// A boolean key written as 0 or 1; anything but an integer reads as false.
bool ReadFlag(const IniFile& ini, const char* section, const char* key) {
  // Any nonzero integer, such as 2 or -1, reads as true.
  return ini.ReadInteger(section, key, 0) != 0;
}

}  // namespace

void PowermateConfigOpen(SettingsFileAccessor& a, const std::string& setupFilesFolder, const std::string& setupName) {
  // The result of writing the defaults is dropped here.
  if (OpenFolder(a, setupFilesFolder, setupName, kKnobFile)) PowermateConfigWrite(a, KnobOptions{});
}

KnobOptions PowermateConfigRead(const SettingsFileAccessor& a) {
  KnobOptions o;
  // An empty path means Open never ran, because OpenFolder always appends the file name. The
  // defaults come back without touching the disk.
  if (a.path.empty()) return o;
  const IniFile ini(a.path);
  o.levelDisabled = ReadFlag(ini, kKnobSection, "DisableKnobLevelControl");
  o.muteDisabled = ReadFlag(ini, kKnobSection, "DisableKnobMuteControl");
  o.bypassDisabled = ReadFlag(ini, kKnobSection, "DisableKnobBypassControl");
  return o;
}

bool PowermateConfigWrite(const SettingsFileAccessor& a, const KnobOptions& o) {
  // Only the folder is checked, not the file, so a write after Open recreates a deleted file.
  if (!FolderExists(a)) return false;
  IniFile ini(a.path);
  ini.WriteInteger(kKnobSection, "DisableKnobLevelControl", o.levelDisabled ? 1 : 0);
  ini.WriteInteger(kKnobSection, "DisableKnobMuteControl", o.muteDisabled ? 1 : 0);
  ini.WriteInteger(kKnobSection, "DisableKnobBypassControl", o.bypassDisabled ? 1 : 0);
  return ini.Save();
}

void OptdBDisplayConfigOpen(SettingsFileAccessor& a, const std::string& setupFilesFolder,
                            const std::string& setupName) {
  if (OpenFolder(a, setupFilesFolder, setupName, kDisplayFile)) OptdBDisplayConfigWrite(a, LevelWindowSettings{});
}

LevelWindowSettings OptdBDisplayConfigRead(const SettingsFileAccessor& a) {
  LevelWindowSettings s;
  if (a.path.empty()) return s;
  const IniFile ini(a.path);
  s.visible = ReadFlag(ini, kDisplaySection, "Visible");
  // The stored value is held to 200..255: 150 reads as 200 and 300 reads as 255.
  s.transparency = std::clamp(ini.ReadInteger(kDisplaySection, "Transparency", s.transparency), kLevelWindowMinAlpha,
                              kLevelWindowMaxAlpha);
  // X and Y are taken as stored, with no range check.
  s.x = ini.ReadInteger(kDisplaySection, "X", s.x);
  s.y = ini.ReadInteger(kDisplaySection, "Y", s.y);
  return s;
}

bool OptdBDisplayConfigWrite(const SettingsFileAccessor& a, const LevelWindowSettings& s) {
  if (!FolderExists(a)) return false;
  IniFile ini(a.path);
  ini.WriteInteger(kDisplaySection, "Visible", s.visible ? 1 : 0);
  // Transparency is written unclamped; only reading clamps it.
  ini.WriteInteger(kDisplaySection, "Transparency", s.transparency);
  ini.WriteInteger(kDisplaySection, "X", s.x);
  ini.WriteInteger(kDisplaySection, "Y", s.y);
  return ini.Save();
}

KnobOptions ReadCurrentKnobOptions() {
  SettingsFileAccessor a;
  // Opening first can create the folder and a default file before anything is read.
  PowermateConfigOpen(a, GetSetupFilesFolder(), GetSetupFileBaseName());
  return PowermateConfigRead(a);
}

bool WriteCurrentKnobOptions(const KnobOptions& options) {
  SettingsFileAccessor a;
  PowermateConfigOpen(a, GetSetupFilesFolder(), GetSetupFileBaseName());
  // If the file was missing, Open writes the defaults and this write then replaces them with the
  // options.
  return PowermateConfigWrite(a, options);
}

namespace {
// A setup without a name (File > New, not saved yet) has no folder of its own:
// its level display settings are the defaults and are not kept.
bool SetupHasName() { return !GetSetupFileBaseName().empty(); }
}  // namespace

LevelWindowSettings ReadCurrentLevelWindowSettings() {
  // The knob helpers open even with an empty setup name. The level settings return their defaults
  // here and never create a folder.
  if (!SetupHasName()) return {};
  SettingsFileAccessor a;
  OptdBDisplayConfigOpen(a, GetSetupFilesFolder(), GetSetupFileBaseName());
  return OptdBDisplayConfigRead(a);
}

bool WriteCurrentLevelWindowSettings(const LevelWindowSettings& settings) {
  // Returns false with no file access.
  if (!SetupHasName()) return false;
  SettingsFileAccessor a;
  OptdBDisplayConfigOpen(a, GetSetupFilesFolder(), GetSetupFileBaseName());
  return OptdBDisplayConfigWrite(a, settings);
}
