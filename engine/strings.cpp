/*
 * Finds a text by binary search over the id-sorted table; an unknown id gives an empty string.
 */
#include "engine/strings.h"

#include <algorithm>

#include "engine/string_table.h"

std::string LoadStr(int32_t id) {
  const StringTableEntry* end = kStringTable + kStringTableSize;
  const StringTableEntry* hit =
      std::lower_bound(kStringTable, end, id, [](const StringTableEntry& e, int32_t v) { return e.id < v; });
  return hit != end && hit->id == id ? std::string(hit->text) : std::string();
}
