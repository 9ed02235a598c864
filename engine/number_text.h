#pragma once
// Numbers as texts, always with the C locale's '.' whatever the user's locale.

#include <string>
#include <string_view>

// "%.Nf": the value rounded to `decimals` places; one that rounds to zero has no sign.
std::string FormatFixed(double value, int decimals);

// The whole text as a finite decimal number ("84.25", "-3", ".5"); 0 for an
// empty text, one that is no number, or one that is not finite.
double ParseFixedOrZero(std::string_view text);
