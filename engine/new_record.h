#pragma once
// What a record holds when a node is first met: the settings a node leaves
// its factory with. Header only.

#include <cstdint>

inline constexpr float kNewRecordDistanceM = 2.0f;  // where the node stands
inline constexpr int32_t kNewLfShelfHz[2] = {300, 1500};
inline constexpr int32_t kNewHfShelfHz[2] = {4000, 6000};
inline constexpr int32_t kNewNotchHz[6] = {1000, 100, 2000, 200, 400, 300};
inline constexpr int32_t kNewSubwooferNotchHz[4] = {30, 40, 60, 70};
inline constexpr float kNewNotchQ = 1.0f;  // every gain starts at 0 dB
