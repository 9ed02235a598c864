// Feeds arbitrary levels files to ReadBalivorLevels through a real file in a
// private data folder; the first byte picks the node asked for. A line it
// takes gives finite values; otherwise measured is 0 and level untouched.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/calibration_import.h"
#include "engine/setup_file.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

constexpr int32_t kKeys[] = {1, 1001, 123456, 16777215};
constexpr float kUntouched = 12.5f;
constexpr size_t kLargestReadFile = 64 * 1024;  // a larger one reads as missing: both values 0

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetDataFolder(FuzzFolder().Path().string() + "/");
  SetSetupFilePath(FuzzFolder() / "studio.qel");
  std::filesystem::create_directories(SavedBalivorLevelsFilePath().parent_path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t key = kKeys[data[0] % 4];
  {
    std::ofstream out(SavedBalivorLevelsFilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  float level = kUntouched;
  float measured = kUntouched;
  if (ReadBalivorLevels(key, level, measured)) {
    if (!std::isfinite(level) || !std::isfinite(measured)) __builtin_trap();
  } else if (measured != 0 || level != (size - 1 > kLargestReadFile ? 0 : kUntouched)) {
    __builtin_trap();
  }
  return 0;
}
