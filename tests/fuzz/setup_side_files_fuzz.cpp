// Feeds arbitrary bytes, through real files in a private system folder, to
// the small readers beside the setup file; the first byte picks which:
//   0  the recent list (res.bin): entries hold no NUL and fit their field, and
//      a list read, written and read again is the same list;
//   1  the wizard mark (w.bin): set exactly when its first byte is non-zero;
//   2  another setup's header (ReadSetupHeader): a password without NUL that
//      fits its field, nothing for a file shorter than the header.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/setup_file.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr size_t kHeaderBytes = 4096;
constexpr size_t kPasswordBytes = 256;  // the field, up to its first NUL
constexpr size_t kLargestMark = 16;  // a larger mark is not ours: not set

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool Fits(const std::string& text, size_t most) { return text.size() <= most && text.find('\0') == std::string::npos; }

void RecentList(const uint8_t* data, size_t size) {
  Write(FuzzFolder() / "res.bin", data, size);
  for (int i = 0; i < 5; ++i) RemoveRecentFile(0);
  if (!LoadOrSaveRecentFiles(true)) return;
  std::string read[5];
  for (int i = 0; i < 5; ++i) {
    read[i] = GetRecentFile(i);
    if (!Fits(read[i], kRecentEntryBytes - 1)) __builtin_trap();
  }
  if (!LoadOrSaveRecentFiles(false)) return;
  for (int i = 0; i < 5; ++i) RemoveRecentFile(0);
  if (!LoadOrSaveRecentFiles(true)) __builtin_trap();
  for (int i = 0; i < 5; ++i) {
    if (GetRecentFile(i) != read[i]) __builtin_trap();
  }
}

void WizardMark(const uint8_t* data, size_t size) {
  Write(FuzzFolder() / "w.bin", data, size);
  if (IsWizardCompleted() != (size > 0 && size <= kLargestMark && data[0] != 0)) __builtin_trap();
}

void SetupHeader(const uint8_t* data, size_t size) {
  const std::string path = FuzzFolder() / "other.qel";
  Write(path, data, size);
  std::string password = "untouched";
  const bool set = ReadSetupHeader(password, path);
  if (size < kHeaderBytes) {
    if (set || password != "untouched") __builtin_trap();
    return;
  }
  if (!Fits(password, kPasswordBytes)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetSystemFolder(FuzzFolder().Path().string());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: RecentList(data + 1, size - 1); break;
    case 1: WizardMark(data + 1, size - 1); break;
    default: SetupHeader(data + 1, size - 1); break;
  }
  return 0;
}
