// Feeds arbitrary command lines (arguments split at NUL bytes, relative ones
// taken in a private folder) to the start-up file reader. The folder holds a
// setup in each case of its extension, a damaged one, a folder, a FIFO and a
// text file, all named like setups, and a recent list. What it picks is an
// argument it was given that names a setup, or the recent list's first entry
// after "last"; a FIFO is never opened (the run would hang).

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/setup_file.h"
#include "shell/command_line.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr size_t kMostArguments = 16;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string magic(kSetupMagic);
  WriteText(FuzzFolder() / "studio.qel", magic + std::string(64, '\0'));
  WriteText(FuzzFolder() / "LOUD.QEL", magic + std::string(64, '\0'));
  WriteText(FuzzFolder() / "damaged.qel", "QEL_0000");
  WriteText(FuzzFolder() / "notes.txt", magic);
  std::filesystem::create_directory(FuzzFolder() / "folder.qel");
  mkfifo((FuzzFolder() / "fifo.qel").c_str(), 0600);
  std::string recent(kRecentFileBytes, '\0');
  const std::string first = FuzzFolder() / "studio.qel";
  std::memcpy(recent.data(), first.data(), first.size());
  WriteText(FuzzFolder() / "res.bin", recent);
  SetSystemFolder(FuzzFolder().Path().string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  const char* text = reinterpret_cast<const char*>(data);
  for (size_t start = 0; start <= size && arguments.size() < kMostArguments;) {
    const void* nul = std::memchr(text + start, '\0', size - start);
    const size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
    std::string argument(text + start, end - start);
    // Relative paths name the private folder's files (libFuzzer keeps the working folder).
    if (argument != "last" && !argument.starts_with('/')) argument.insert(0, FuzzFolder().Path().string() + "/");
    arguments.push_back(std::move(argument));
    start = end + 1;
  }
  const StartupFile startup = ReadCommandLine(arguments);
  if (!startup.openFileAtStart) return 0;
  for (const std::string& argument : arguments) {
    if (argument == "last") {
      if (startup.fileName != GetRecentFile(0)) __builtin_trap();
      return 0;
    }
    if (argument == startup.fileName) {
      if (!IsStartupSetupFile(argument)) __builtin_trap();
      return 0;
    }
  }
  __builtin_trap();  // a file no argument named
}
