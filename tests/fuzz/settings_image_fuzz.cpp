// Feeds arbitrary bytes to the settings-file loader; the first byte picks the
// kind of node. What it accepts must encode again and load to the same bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/acoustic_editor.h"
#include "engine/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t kind = 1 + data[0] % 3;
  ResetEngineState();
  if (!LoadAcousticImage(kind, std::span<const uint8_t>(data + 1, size - 1))) return 0;
  const std::vector<uint8_t> once = EncodeAcousticImage(kind);
  if (!LoadAcousticImage(kind, once)) __builtin_trap();
  if (EncodeAcousticImage(kind) != once) __builtin_trap();
  return 0;
}
