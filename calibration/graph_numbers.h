#pragma once
// The numbers of the response graphs: read from the tools' text files as
// "%f" reads them, and turned into pixel coordinates that stay in range.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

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

// A pixel coordinate from a computed one, truncated; far-off values (a
// filter's -inf dB) stay far off without leaving the int range.
inline int GraphPixel(double v) {
  if (std::isnan(v)) return 100000;
  return static_cast<int>(std::trunc(std::clamp(v, -100000.0, 100000.0)));
}
