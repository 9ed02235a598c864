#pragma once
// Texts in the fixed-size fields of the file images are Windows-1252 bytes,
// NUL-terminated; in memory and on screen they are UTF-8. These helpers are the
// only crossing between the two.

#include <cstddef>
#include <string>
#include <string_view>

// Converts UTF-8 to Windows-1252; characters it cannot hold (and invalid
// UTF-8 sequences) become '?'.
std::string Utf8ToCp1252(std::string_view utf8);
// Converts Windows-1252 to UTF-8. The five unassigned bytes map to the C1
// control characters of the same value, so a round trip keeps every byte.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Writes text into a field of `size` bytes: converted, truncated to size - 1
// characters (one byte each at the field), NUL-terminated and NUL-padded.
void SetFieldText(char* field, size_t size, std::string_view utf8);
// Reads a field up to its first NUL or its end, as UTF-8.
std::string GetFieldText(const char* field, size_t size);

template <size_t N>
void SetFieldText(char (&field)[N], std::string_view utf8) {
  SetFieldText(field, N, utf8);
}
template <size_t N>
std::string GetFieldText(const char (&field)[N]) {
  return GetFieldText(field, N);
}
