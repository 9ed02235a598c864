#pragma once
// Text taken from an untrusted file and shown to the user (a message box, the
// error output): every byte outside printable ASCII becomes \xNN, so no
// terminal escape, control character or broken character reaches the screen.

#include <cstddef>
#include <string>
#include <string_view>

// At most maxBytes of the text, each shown as above; "..." marks a cut.
std::string PrintableText(std::string_view text, size_t maxBytes);

// A word of such a file, quoted, for "unknown word \"...\"": at most 32 bytes.
std::string QuotedWord(std::string_view word);

// A reason a program gave (a tool's "error.txt", its error output): at most
// maxBytes, every byte outside printable ASCII as \xNN, but a backslash kept,
// so that an input escaped once where it was quoted is shown escaped once.
std::string PrintableReason(std::string_view text, size_t maxBytes);

// What a tool's "error.txt" tells the user: its first word, then the reason
// the tool gave on the next line, when it gave one, as PrintableReason shows
// it. Empty when the file holds no word.
std::string ToolErrorMessage(std::string_view errorFile);
