/*
 * Picks the setup file to open at start from the program arguments, or records the first argument
 * as refused.
 */
#include "shell/command_line.h"

#include <filesystem>

#include "engine/setup_file.h"

bool IsStartupSetupFile(const std::string& path) {
  // Anything past kMaxStartupPathBytes is refused before the file system is touched.
  if (path.empty() || path.size() > kMaxStartupPathBytes) return false;
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension != ".qel" && extension != ".QEL") return false;
  // The error_code overload does not throw: an unreadable path just gives false.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && IsSetupFile(path);
}

StartupFile ReadCommandLine(const std::vector<std::string>& arguments) {
  StartupFile startup;
  for (const std::string& argument : arguments) {
    // "last" ends the scan even when the recent entry is empty or its file is gone; then
    // openFileAtStart stays false.
    if (argument == "last") {
      LoadOrSaveRecentFiles(true);
      startup.fileName = GetRecentFile(0);
      std::error_code ec;
      startup.openFileAtStart = !startup.fileName.empty() && std::filesystem::exists(startup.fileName, ec);
      return startup;
    }
    if (IsStartupSetupFile(argument)) {
      startup.fileName = argument;
      startup.openFileAtStart = true;
      return startup;
    }
  }
  // Nothing qualified: the first argument is the one the user meant.
  if (!arguments.empty()) startup.refused = arguments.front();
  return startup;
}
