#pragma once
// QEL_Tessarin.ini: the companion's keys, setup paths and "Enabled" boxes.
// [Form] Top/Left are read for the window's place but never written; a save
// keeps every other line of the file and replaces it atomically. Plain C++.

#include <array>
#include <string>

#include "companion/hotkey_map.h"

struct CompanionSettings {
  CompanionKeys keys;
  std::array<std::string, 5> setups;
  int top = 100;
  int left = 100;
};

// A missing file gives the defaults; an index that is not a number reads as
// its default, one outside its list as -1 (no item). A path is kept whatever
// its length, so that the next save does not lose it; the hotkey that would
// send one too long for QEL says so.
CompanionSettings LoadCompanionSettings(const std::string& iniPath);
// Writes [Keys], [Setups] and [Enabled] in their fixed order; false with the
// reason when the file could not be replaced (the old one is then untouched).
bool SaveCompanionSettings(const std::string& iniPath, const CompanionSettings& settings, std::string* error);
