// Feeds arbitrary bytes to the setup loader as a file image. Whatever it
// accepts must encode again, and loading that encoding must give the same
// model: limiting impossible values is done once and for all.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetEngineState();
  SetOffline(true);
  if (LoadSetupImage(std::span<const uint8_t>(data, size), false) != SetupLoadError::None) return 0;
  RebuildNodeTable();
  const std::vector<uint8_t> once = EncodeSetupImage();
  if (LoadSetupImage(once, false) != SetupLoadError::None) __builtin_trap();
  if (EncodeSetupImage() != once) __builtin_trap();
  return 0;
}
