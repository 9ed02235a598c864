#include "engine/frame_codec.h"

namespace {
bool NeedsEscape(uint8_t b) { return b == kFrameEndFlag || b == kFrameEscape; }
}  // namespace

size_t StuffFrame(uint8_t* frame, size_t length, size_t capacity) {
  if (length < 3) return length;
  const size_t last = length - 1;  // the end flag is never escaped
  size_t escapes = 0;
  for (size_t i = 2; i < last; ++i) escapes += NeedsEscape(frame[i]);
  const size_t stuffed = length + escapes;
  if (stuffed > capacity) return 0;
  // Fill from the back so every byte moves once.
  size_t w = stuffed;
  frame[--w] = frame[last];
  for (size_t r = last; r-- > 2;) {
    if (NeedsEscape(frame[r])) {
      frame[--w] = frame[r] ^ kFrameEscapeXor;
      frame[--w] = kFrameEscape;
    } else {
      frame[--w] = frame[r];
    }
  }
  return stuffed;
}

size_t UnstuffReply(uint8_t* reply, size_t length) {
  if (length < 3) return length;
  size_t r = 2;
  size_t w = 2;
  while (r < length - 1) {
    if (reply[r] == kFrameEscape) {
      ++r;  // the escaped byte may be the last one; it is then taken as data
      reply[w++] = reply[r++] ^ kFrameEscapeXor;
    } else {
      reply[w++] = reply[r++];
    }
  }
  while (r < length) reply[w++] = reply[r++];
  return w;
}
