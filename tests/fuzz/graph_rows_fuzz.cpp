// Feeds arbitrary texts to the graph row reader behind the optimiser's live
// graph ("balivor.txt", "<key>.tt", four columns) and the measured-response
// files (".gra", ".grr", three columns); the first byte picks the columns.
// Every number read is finite, the reading stops where the rows stop, and
// the rows written out in the shortest form read back the same.

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "calibration/graph_numbers.h"

namespace {

constexpr size_t kMaxRows = 32768;

template <size_t N>
void Check(const char* begin, const char* end) {
  const char* p = begin;
  const std::vector<std::array<float, N>> rows = ReadGraphRows<N>(p, end, kMaxRows);
  if (rows.size() > kMaxRows || p < begin || p > end) __builtin_trap();
  if (rows.empty() && p != begin) __builtin_trap();
  std::string written;
  char number[32];
  for (const auto& row : rows) {
    for (float value : row) {
      if (!std::isfinite(value)) __builtin_trap();
      const auto [last, error] = std::to_chars(number, number + sizeof number, value);
      if (error != std::errc()) __builtin_trap();
      written.append(number, last);
      written += '\t';
    }
    written += '\n';
  }
  const char* q = written.data();
  if (ReadGraphRows<N>(q, written.data() + written.size(), kMaxRows) != rows) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* begin = reinterpret_cast<const char*>(data + 1);
  const char* end = begin + (size - 1);
  if (data[0] % 2 == 0) Check<4>(begin, end);
  else Check<3>(begin, end);
  return 0;
}
