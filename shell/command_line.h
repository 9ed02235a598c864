#pragma once
// The command line: the setup file to open once the interface search ends,
// or "last" for the most recent setup.

#include <string>
#include <vector>

// StartupFileName holds at most 299 bytes.
inline constexpr size_t kMaxStartupPathBytes = 299;

struct StartupFile {
  bool openFileAtStart = false;
  std::string fileName;
  // When no argument qualified: the first one, which the start refuses aloud.
  std::string refused;
};

// A path of at most 299 bytes naming a regular file (a FIFO would hang the
// read) whose extension is exactly ".qel" or ".QEL" and which begins with the
// setup magic.
bool IsStartupSetupFile(const std::string& path);

// The arguments after the program's name, examined in order up to the first
// that qualifies: a setup file as above, or "last", which takes the recent
// list's first entry when that file exists (and qualifies even when not).
// Needs the engine's folders.
StartupFile ReadCommandLine(const std::vector<std::string>& arguments);
