/*
 * Keeps the companion's choices in its ini file through IniFile. LoadCompanionSettings fills a
 * CompanionSettings from [Form], [Keys], [Setups] and [Enabled], and turns any list index outside
 * its list into -1. SaveCompanionSettings writes the same keys back and returns what IniFile::Save
 * reports. Both read kEnabledKeys, so each "Enabled" box is stored under the same name in either
 * direction.
 */
#include "companion/companion_settings.h"

#include "engine/ini_file.h"

namespace {

// The entries follow CompanionKeys::enabled by position: setups 1-5 at 0-4, then up, down, mute
// and presets at 5-8, which are kEnabledVolumeUp through kEnabledPresets.
constexpr const char* kEnabledKeys[9] = {"Setup_1",   "Setup_2",     "Setup_3",     "Setup_4",      "Setup_5",
                                         "Volume_Up", "Volume_Down", "Volume_Mute", "Volume_Preset"};

int ReadIndex(const IniFile& ini, const char* key, int items) {
  const int value = ini.ReadInteger("Keys", key, 0);
  // A missing key reads as 0, the first item. A value past the list, such as 3 for the two-item
  // Sel_Key list, reads as -1.
  return value >= 0 && value < items ? value : -1;
}

}  // namespace

CompanionSettings LoadCompanionSettings(const std::string& iniPath) {
  const IniFile ini(iniPath);
  CompanionSettings settings;
  settings.top = ini.ReadInteger("Form", "Top", 100);
  settings.left = ini.ReadInteger("Form", "Left", 100);
  CompanionKeys& keys = settings.keys;
  keys.modifier = ReadIndex(ini, "Alt_Key", 5);
  keys.setupKeys = ReadIndex(ini, "Sel_Key", 2);
  keys.up = ReadIndex(ini, "Vol_Up", 3);
  keys.down = ReadIndex(ini, "Vol_Down", 3);
  keys.mute = ReadIndex(ini, "Vol_Mute", 3);
  for (int i = 0; i < 3; ++i) {
    // Vol_Preset1..Vol_Preset3 each choose between two items, the function key or the digit.
    keys.presets[static_cast<size_t>(i)] = ReadIndex(ini, ("Vol_Preset" + std::to_string(i + 1)).c_str(), 2);
  }
  for (int i = 0; i < 5; ++i) {
    settings.setups[static_cast<size_t>(i)] = ini.ReadString("Setups", "Setup_" + std::to_string(i + 1), "");
  }
  // A box missing from the file reads as checked, which matches CompanionKeys' defaults.
  for (size_t i = 0; i < keys.enabled.size(); ++i) keys.enabled[i] = ini.ReadBool("Enabled", kEnabledKeys[i], true);
  return settings;
}

// [Form] Top/Left are left as they are in the file; only the three sections below are written.
bool SaveCompanionSettings(const std::string& iniPath, const CompanionSettings& settings, std::string* error) {
  IniFile ini(iniPath);
  const CompanionKeys& keys = settings.keys;
  ini.WriteInteger("Keys", "Alt_Key", keys.modifier);
  ini.WriteInteger("Keys", "Sel_Key", keys.setupKeys);
  ini.WriteInteger("Keys", "Vol_Up", keys.up);
  ini.WriteInteger("Keys", "Vol_Down", keys.down);
  ini.WriteInteger("Keys", "Vol_Mute", keys.mute);
  for (int i = 0; i < 3; ++i) {
    ini.WriteInteger("Keys", "Vol_Preset" + std::to_string(i + 1), keys.presets[static_cast<size_t>(i)]);
  }
  for (int i = 0; i < 5; ++i) ini.WriteString("Setups", "Setup_" + std::to_string(i + 1), settings.setups[static_cast<size_t>(i)]);
  for (size_t i = 0; i < keys.enabled.size(); ++i) ini.WriteBool("Enabled", kEnabledKeys[i], keys.enabled[i]);
  return ini.Save(error);
}
