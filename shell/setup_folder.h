#pragma once
// The per-setup folder ("<name>_Balivor" in Setup Files) follows its setup
// when Save As gives the setup a new name: the old folder is copied into the
// new one and the files named after the setup take the new name. Files only
// through std::filesystem; a rename never replaces a file already there.

#include <filesystem>
#include <string>

class EngineClock;

// Renames within one file system; false, touching nothing, when `to` exists
// or the rename fails.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies every file and folder of `from` into `to` (created when missing),
// replacing files of the same name; links are copied as links.
bool CopyFolderOverwriting(const std::filesystem::path& from, const std::filesystem::path& to);

// "<setupFiles><base>_Balivor/"
std::filesystem::path SetupFolderOf(const std::string& setupFilesFolder, const std::string& baseName);

// After a Save As from oldBase to newBase: the new folder is made (an
// existing one stays), and when the two differ, after 10 ms on the clock, the
// old folder's content is copied in and "<old>.bak", "<old>.qel" and
// "<old>_balivor_levels.txt" in it are renamed to the new name. Failures are
// ignored: the setup itself is already saved.
void CarrySetupFolder(const std::string& setupFilesFolder, const std::string& oldBase, const std::string& newBase,
                      EngineClock& clock);
