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
