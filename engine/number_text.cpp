/*
 * Converts between doubles and fixed-point decimal text with std::to_chars and std::from_chars,
 * which use '.' whatever the locale; non-finite values format as words and parse as zero.
 */
#include "engine/number_text.h"

#include <charconv>
#include <cmath>

std::string FormatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // A value whose fixed text overflows the 64-byte buffer, such as 1e100, gives "0".
  if (ec != std::errc()) return "0";
  std::string text(buffer, end);
  // A value that rounds to zero reads as zero, not as "-0.0".
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

double ParseFixedOrZero(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value)) return 0;
  return value;
}
