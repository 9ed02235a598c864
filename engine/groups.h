#pragma once
// Groups: the active group is the one that plays and the one solo and mute
// act in. Group numbers are 1-based; 0 means no active group.

#include <cstdint>

// Numbers outside 0..32 mean no group (0).
void SetActiveGroupIndex(int32_t group);
int32_t GetActiveGroupIndex();
