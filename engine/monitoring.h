#pragma once
// Monitoring control: Mute All and typed numbers.

#include <cstdint>
#include <string_view>

// Mute All on: the gain 0 goes out at once, state 1. Off: state 0 and nothing
// is sent; the level follows with the next master-volume update.
void ToggleMute(uint8_t& state);
// True when the whole text is one decimal number (optional sign, digits, an
// optional point); an empty text is 0. Always the C locale's '.'.
bool ParseNumber(std::string_view text, double& number);
