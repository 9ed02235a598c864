/*
 * Converts text between UTF-8 strings and the Windows-1252 bytes of fixed-size record fields.
 * Decoding goes through code points: DecodeUtf8 and CodePointToCp1252 in one direction,
 * Cp1252ToCodePoint and AppendUtf8 in the other. SetFieldText and GetFieldText put this conversion
 * behind NUL-terminated, fixed-length buffers.
 */
#include "engine/text_field.h"

#include <cstdint>
#include <cstring>

namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F; 0 marks the
// unassigned bytes, which stand for the C1 control of the same value.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t Cp1252ToCodePoint(uint8_t b) {
  // Bytes outside 0x80..0x9F, and unassigned bytes inside that range, keep their own value as a
  // code point.
  if (b >= 0x80 && b <= 0x9F && kHighTable[b - 0x80] != 0) return kHighTable[b - 0x80];
  return b;
}

int CodePointToCp1252(char32_t cp) {
  // These code points have the same byte value in both encodings.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHighTable[i] == cp) return 0x80 + i;
  }
  // C1 controls come back to the unassigned bytes they were decoded from, which keeps the round
  // trip.
  if (cp >= 0x80 && cp <= 0x9F && kHighTable[cp - 0x80] == 0) return static_cast<int>(cp);
  return '?';
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid input gives
// U+FFFD and advances by one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is not below min, so i advances by
    // 2.
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // The last byte of the sequence, at i + extra, must lie inside the text.
  if (i + extra >= text.size()) {  // truncated sequence
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const uint8_t c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms (below min), values past Unicode, and surrogates are all rejected.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += 1 + extra;
  return cp;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Each decoded code point gives exactly one byte, and U+FFFD from invalid input becomes '?'.
  for (size_t i = 0; i < utf8.size();) out += static_cast<char>(CodePointToCp1252(DecodeUtf8(utf8, i)));
  return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() * 2);
  for (char c : cp1252) AppendUtf8(out, Cp1252ToCodePoint(static_cast<uint8_t>(c)));
  return out;
}

void SetFieldText(char* field, size_t size, std::string_view utf8) {
  if (size == 0) return;
  const std::string bytes = Utf8ToCp1252(utf8);
  // The limit counts converted bytes. For example, size 4 and "abcdef" store "abc" and one NUL.
  const size_t n = bytes.size() < size - 1 ? bytes.size() : size - 1;
  std::memcpy(field, bytes.data(), n);
  // The NUL padding reaches the end of the field, so no earlier text is left in it.
  std::memset(field + n, 0, size - n);
}

std::string GetFieldText(const char* field, size_t size) {
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return Cp1252ToUtf8(std::string_view(field, n));
}
