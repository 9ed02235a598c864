#pragma once
// The per-user data folder "Korvena/Ambrevalint Virelan" in the home folder,
// its sub-folders, and what the install's data folder places in it: the
// manual, the room profiles, the graph bitmaps and the measurement tools.

#include <string>

inline constexpr char kDataRevision[] = "1.5.0";

struct UserDataFolders {
  std::string root;         // no trailing '/'
  std::string measurement;  // "DSP Frequency Response Measurement"
  bool upgraded = false;    // another revision, or a shipped tool missing
};

// $HOME with one trailing '/' removed ("" when unset).
std::string HomeFolder();
// The install's data folder: QEL_DATA_DIR when set, else <program
// folder>/../share/qel when it exists (an installed program, wherever its
// prefix), else the one configured at build time.
std::string InstallDataFolder();
// The same with the program's folder given (tests).
std::string InstallDataFolderFor(const std::string& programFolder);

// Creates and fills the folders and tells the engine its three folders.
// Copies overwrite and their failures are ignored. Throws std::runtime_error
// with "Cannot create <folder> directory." and the reason when a folder
// cannot be created.
UserDataFolders PrepareUserDataFolder(const std::string& home, const std::string& installData);
