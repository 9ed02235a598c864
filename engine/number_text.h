#pragma once
// Numbers as texts, always with the C locale's '.' whatever the user's locale.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// "%.Nf": the value rounded to `decimals` places; one that rounds to zero has no sign.
std::string FormatFixed(double value, int decimals);

// The whole text as a finite decimal number ("84.25", "-3", ".5"); 0 for an
// empty text, one that is no number, or one that is not finite.
double ParseFixedOrZero(std::string_view text);

// Whether a number's text may start with '+', as "%f" reads it ("+5"; never
// "+-5" or "++5").
enum class LeadingPlus { Refused, Taken };

// The whole word as one finite number (float or double), exponents allowed:
// nullopt for an empty word, anything after the number, a number out of the
// type's range, infinity or NaN. Inline: header-only readers (the result
// files) take it without linking the engine.
template <class T>
std::optional<T> ParseFiniteNumber(std::string_view word, LeadingPlus plus = LeadingPlus::Refused) {
  // from_chars takes no '+'.
  if (plus == LeadingPlus::Taken && word.size() > 1 && word[0] == '+' && word[1] != '-' && word[1] != '+') {
    word.remove_prefix(1);
  }
  T value = 0;
  const char* end = word.data() + word.size();
  const auto [stop, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The same within low..high, as the text files' settings take it: false, and
// value untouched, for anything else.
inline bool ParseFiniteNumberIn(std::string_view word, double low, double high, double& value) {
  const std::optional<double> number = ParseFiniteNumber<double>(word);
  if (!number || *number < low || *number > high) return false;
  value = *number;
  return true;
}
