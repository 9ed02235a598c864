// Feeds arbitrary typed texts to the number readers: ParseNumber takes plain
// decimals only and reads what strtod reads; TextToLong reads what strtoll
// reads, held to the int32 range; a level key gives a level on the scale or
// one of the two markers. The first byte is the key pressed.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/monitoring.h"
#include "engine/setup_model.h"

namespace {

bool PlainDecimal(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return text.find_first_not_of("0123456789.") == std::string_view::npos &&
         text.find_first_of("0123456789") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Enter on odd bytes, so that most inputs are parsed at all.
  char key = data[0] % 2 ? '\r' : static_cast<char>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string terminated = text.substr(0, text.find('\0'));  // what the C readers see

  double number = 0;
  if (ParseNumber(text, number)) {
    if (!text.empty() && (!PlainDecimal(text) || !std::isfinite(number))) __builtin_trap();
    if (!text.empty() && std::strtod(terminated.c_str(), nullptr) != number) __builtin_trap();
  }

  const long long wide = std::strtoll(terminated.c_str(), nullptr, 10);
  if (TextToLong(text) != std::clamp<long long>(wide, INT32_MIN, INT32_MAX)) __builtin_trap();
  (void)ParseNodeKeyFromText(text);

  const int32_t level = HandleVolumeKey(text, key);
  if (level != kLevelOff && level != kNoLevel && (level > 0 || level < kLevelOff)) __builtin_trap();
  return 0;
}
