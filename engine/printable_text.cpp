#include "engine/printable_text.h"

std::string PrintableText(std::string_view text, size_t maxBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size() && i < maxBytes; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  if (text.size() > maxBytes) out += "...";
  return out;
}

std::string QuotedWord(std::string_view word) {
  constexpr size_t kWordMax = 32;
  return "\"" + PrintableText(word, kWordMax) + "\"";
}
