// Feeds arbitrary identify texts (the bytes a node answers between reply code
// and CRC) to the splitter: at most five fields of at most eight characters,
// each ending in a NUL and holding no separator.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IdentifyFields fields;
  const bool split = SplitIdentifyText(data, size, fields);
  if (split != (size > 0)) __builtin_trap();
  for (const auto& field : fields.field) {
    if (field[IdentifyFields::kFieldChars] != '\0') __builtin_trap();
    const size_t length = strnlen(field, sizeof field);
    if (std::memchr(field, ' ', length) || std::memchr(field, '.', length)) __builtin_trap();
  }
  return 0;
}
