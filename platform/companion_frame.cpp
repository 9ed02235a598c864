/*
 * Decides from the bytes held so far whether one companion frame is complete, how many more bytes
 * to read, or whether to reject the frame by its tag or length.
 */
#include "platform/companion_frame.h"

namespace {

uint32_t LittleEndianWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

CompanionFrame ExamineCompanionFrame(std::span<const uint8_t> held) {
  CompanionFrame frame;
  // Short of a full header, this asks only for the rest of the header: 5 bytes held gives missing
  // 3.
  if (held.size() < kCompanionHeaderBytes) {
    frame.missing = kCompanionHeaderBytes - held.size();
    return frame;
  }
  frame.tag = LittleEndianWord(held.data());
  const uint32_t length = LittleEndianWord(held.data() + 4);
  // The tag is judged before the length, so a bad tag is reported even when the length is also too
  // large.
  if (frame.tag != kCompanionTagMessage && frame.tag != kCompanionTagRaise) {
    frame.status = CompanionFrame::Status::BadTag;
    return frame;
  }
  if (length > kCompanionMaxTextBytes) {
    frame.status = CompanionFrame::Status::TooLong;
    return frame;
  }
  const size_t want = kCompanionHeaderBytes + length;
  // With length 10 and 12 bytes held, want is 18 and missing is 6; any bytes past want are
  // ignored.
  if (held.size() < want) {
    frame.missing = want - held.size();
    return frame;
  }
  frame.status = CompanionFrame::Status::Complete;
  // text points into held, so held must outlive any use of the frame's text.
  frame.text = held.subspan(kCompanionHeaderBytes, length);
  return frame;
}
