/*
 * Moves a setup's companion folder to a new setup name. CarrySetupFolder derives both paths with
 * SetupFolderOf, makes the new folder and copies the old one over it with CopyFolderOverwriting.
 * It then renames the name-bound files inside with RenameNoReplace and ignores every result.
 */
#include "shell/setup_folder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "engine/clock.h"
#include "engine/measurement_files.h"

namespace fs = std::filesystem;

bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the flag or the call is not supported, so the link-and-unlink path runs
  // instead. Any other error, such as EEXIST for a target already there, returns false at once.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails on an existing target.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    // Takes back the new link so the file does not stay under both names.
    unlink(to.c_str());
    return false;
  }
  return true;
}

bool CopyFolderOverwriting(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return false;
  fs::create_directories(to, ec);
  ec.clear();
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
           ec);
  return !ec;
}

fs::path SetupFolderOf(const std::string& setupFilesFolder, const std::string& baseName) {
  return fs::path(setupFilesFolder) / (baseName + "_Balivor");
}

void CarrySetupFolder(const std::string& setupFilesFolder, const std::string& oldBase, const std::string& newBase,
                      EngineClock& clock) {
  const fs::path oldFolder = SetupFolderOf(setupFilesFolder, oldBase);
  const fs::path newFolder = SetupFolderOf(setupFilesFolder, newBase);
  std::error_code ec;
  fs::create_directories(newFolder, ec);
  // Equal paths mean the base name did not change, so nothing is copied or renamed. The folder is
  // still created in that case.
  if (oldFolder == newFolder) return;
  clock.SleepMs(10);
  CopyFolderOverwriting(oldFolder, newFolder);
  for (const char* suffix : {".bak", ".qel", kLevelsFileSuffix}) {
    RenameNoReplace(newFolder / (oldBase + suffix), newFolder / (newBase + suffix));
  }
}
