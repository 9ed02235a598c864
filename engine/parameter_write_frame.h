#pragma once
// Parameter writes kept to be sent later, by a sender that reads the replies
// itself between the window's events.

#include <array>
#include <cstdint>

struct ParameterWriteFrame {
  uint8_t access = 0;
  uint8_t parameter = 0;
  std::array<uint8_t, 18> data = {};
};

// The writes of one filter section in the order they go out: a shelf's one,
// a notch's two (none where the section cannot be sent).
struct FilterSectionFrames {
  std::array<ParameterWriteFrame, 2> frame = {};
  int32_t count = 0;
};
