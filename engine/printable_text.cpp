/*
 * Makes file text fit to show: every byte outside 0x20..0x7E becomes \xNN with uppercase hex
 * digits, output stops at maxBytes, and "..." is added when text was cut. PrintableText and
 * PrintableReason share one escaper that differs only in whether a backslash is escaped.
 * ToolErrorMessage passes an error file's first word through PrintableText and the line after the
 * first newline through PrintableReason.
 */
#include "engine/printable_text.h"

namespace {

std::string Escaped(std::string_view text, size_t maxBytes, bool keepBackslash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size() && i < maxBytes; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // An escaped backslash shows as \x5C, so in PrintableText an input holding the four bytes \x41
    // cannot pass for an escape made here.
    if (byte >= 0x20 && byte < 0x7F && (byte != '\\' || keepBackslash)) {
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

}  // namespace

std::string PrintableText(std::string_view text, size_t maxBytes) { return Escaped(text, maxBytes, false); }

std::string PrintableReason(std::string_view text, size_t maxBytes) { return Escaped(text, maxBytes, true); }

std::string QuotedWord(std::string_view word) {
  constexpr size_t kWordMax = 32;
  return "\"" + PrintableText(word, kWordMax) + "\"";
}

std::string ToolErrorMessage(std::string_view errorFile) {
  constexpr size_t kReasonMax = 300;
  const size_t first = errorFile.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::string_view fromWord = errorFile.substr(first);
  // The word is the tool's own, but the file is read as any other: printable.
  std::string message = PrintableText(fromWord.substr(0, fromWord.find_first_of(" \t\r\n")), kReasonMax);
  const size_t lineEnd = errorFile.find('\n');
  if (lineEnd == std::string_view::npos) return message;
  std::string_view reason = errorFile.substr(lineEnd + 1);
  reason = reason.substr(0, reason.find('\n'));
  // A CRLF ending leaves \r on the line; it is dropped so it does not show as \x0D.
  if (!reason.empty() && reason.back() == '\r') reason.remove_suffix(1);
  if (!reason.empty()) message += "\n" + PrintableReason(reason, kReasonMax);
  return message;
}
