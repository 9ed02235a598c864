#pragma once
// The numbers of the response graphs: read from the tools' text files as
// "%f" reads them, and turned into pixel coordinates that stay in range.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>
#include <vector>

// The largest graph file read: 32768 rows of four numbers fit many times
// over; a larger file is no graph.
inline constexpr size_t kGraphFileMaxBytes = size_t{32} << 20;

// One number after any white space; false at the end or at anything that is
// not a finite float, leaving p where it was.
inline bool ReadGraphNumber(const char*& p, const char* end, float& value) {
  const char* at = p;
  while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n' || *at == '\v' || *at == '\f')) ++at;
  if (at < end && *at == '+') ++at;  // "%f" takes a leading plus, from_chars does not
  const auto [next, error] = std::from_chars(at, end, value);
  if (error != std::errc() || !std::isfinite(value)) return false;
  p = next;
  return true;
}

// Rows of N numbers while whole rows are read, at most maxRows: a partial or
// broken row ends the reading. p is left after the last whole row.
template <size_t N>
std::vector<std::array<float, N>> ReadGraphRows(const char*& p, const char* end, size_t maxRows) {
  std::vector<std::array<float, N>> rows;
  std::array<float, N> row{};
  while (rows.size() < maxRows) {
    const char* at = p;
    size_t read = 0;
    while (read < N && ReadGraphNumber(at, end, row[read])) ++read;
    if (read < N) break;
    p = at;
    rows.push_back(row);
  }
  return rows;
}

// A pixel coordinate from a computed one, truncated; far-off values (a
// filter's -inf dB) stay far off without leaving the int range.
inline int GraphPixel(double v) {
  if (std::isnan(v)) return 100000;
  return static_cast<int>(std::trunc(std::clamp(v, -100000.0, 100000.0)));
}
