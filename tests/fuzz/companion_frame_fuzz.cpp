// Feeds an arbitrary peer byte stream to the companion frame reader the way
// the server does: in chunks (their size from the first byte), never more
// than the reader asks for. It must never ask past one frame, and its verdict
// must not depend on how the bytes were cut.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/companion_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 16;
  const std::span<const uint8_t> stream(data + 1, size - 1);

  std::vector<uint8_t> held;
  size_t at = 0;
  CompanionFrame frame = ExamineCompanionFrame(held);
  while (frame.status == CompanionFrame::Status::Incomplete) {
    if (frame.missing == 0 || held.size() + frame.missing > kCompanionHeaderBytes + kCompanionMaxTextBytes)
      __builtin_trap();
    const size_t take = std::min({frame.missing, chunk, stream.size() - at});
    if (take == 0) break;
    held.insert(held.end(), stream.begin() + at, stream.begin() + at + take);
    at += take;
    frame = ExamineCompanionFrame(held);
  }

  const CompanionFrame whole = ExamineCompanionFrame(stream);
  if (whole.status != frame.status) __builtin_trap();
  if (frame.status != CompanionFrame::Status::Complete) return 0;
  if (frame.tag != kCompanionTagMessage && frame.tag != kCompanionTagRaise) __builtin_trap();
  if (held.size() != kCompanionHeaderBytes + frame.text.size() || frame.text.size() > kCompanionMaxTextBytes)
    __builtin_trap();
  if (!std::equal(frame.text.begin(), frame.text.end(), whole.text.begin(), whole.text.end())) __builtin_trap();
  return 0;
}
