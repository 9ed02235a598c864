// Feeds arbitrary words to the measurement tools' argument readers. A number
// taken is the whole word, finite, and its shortest form reads back to the
// same value; a node key word is 1 to 8 decimal digits and nothing else.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/tool_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view word(reinterpret_cast<const char*>(data), size);
  if (const auto value = ParseDecimalWord(word)) {
    if (!std::isfinite(*value)) __builtin_trap();
    std::string written;
    AppendNumber(written, *value);
    const auto again = ParseDecimalWord(written);
    if (!again || *again != *value) __builtin_trap();
  }
  if (const auto value = ParseIntegerWord(word)) {
    const std::string written = std::to_string(*value);
    const auto again = ParseIntegerWord(written);
    if (!again || *again != *value) __builtin_trap();
  }
  bool digits = !word.empty() && word.size() <= 8;
  for (const char c : word) digits = digits && c >= '0' && c <= '9';
  if (IsNodeKeyWord(word) != digits) __builtin_trap();
  return 0;
}
