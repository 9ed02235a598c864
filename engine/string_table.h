#pragma once
// The compiled string table: entries sorted by id (generated at build time
// from resources/strings.tsv).

#include <cstddef>
#include <cstdint>

struct StringTableEntry {
  int32_t id;
  const char* text;
};

extern const StringTableEntry kStringTable[];
extern const size_t kStringTableSize;
