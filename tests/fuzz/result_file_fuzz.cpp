// Feeds arbitrary text to the optimiser's result-file reader; the first byte
// picks the node kind. What it accepts must be finite, and writing it out
// again must read back to the same values.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/result_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto kind = static_cast<ResultFileKind>(data[0] % 3);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto result = ParseResultFile(text, kind);
  if (!result) return 0;
  NodeResult values = *result;
  ForEachResultValue(kind, values, [](const char*, int, double& value) {
    if (!std::isfinite(value)) __builtin_trap();
  });
  const std::string written = FormatResultFile(values, kind);
  const auto again = ParseResultFile(written, kind);
  if (!again || FormatResultFile(*again, kind) != written) __builtin_trap();
  return 0;
}
