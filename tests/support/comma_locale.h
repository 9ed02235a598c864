#pragma once
// A locale whose decimal point is a comma, for the tests that check numbers stay in
// the C notation whatever the user's locale. scripts/setup generates de_DE.UTF-8, so
// none is missing on a machine the README's commands prepared.

#include <clocale>
#include <cstring>

// Sets LC_ALL to the first decimal-comma locale installed and returns its name, or
// returns nullptr (with LC_ALL back at "C") when none is.
inline const char* UseDecimalCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
    if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) return name;
  }
  std::setlocale(LC_ALL, "C");
  return nullptr;
}

// Puts the C locale back however the test ends.
struct CLocaleGuard {
  ~CLocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

constexpr const char* kNoCommaLocale = "no decimal-comma locale is installed: run scripts/setup";
