#pragma once
// Numbers as texts, always with the C locale's '.' whatever the user's locale.

#include <string>

// "%.Nf": the value rounded to `decimals` places.
std::string FormatFixed(double value, int decimals);
