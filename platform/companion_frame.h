#pragma once
// The companion's frame on the local socket, apart from the socket: a uint32
// tag, a uint32 length and that many text bytes, little-endian. The server
// reads only as many bytes as this asks for, so nothing past one frame is
// ever taken from a peer. Plain C++; no Qt.

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint32_t kCompanionTagRaise = 1;
inline constexpr uint32_t kCompanionTagMessage = 32;
inline constexpr uint32_t kCompanionMaxTextBytes = 199;
inline constexpr size_t kCompanionHeaderBytes = 8;

struct CompanionFrame {
  enum class Status {
    Incomplete,  // read `missing` more bytes, then look again
    BadTag,      // answered 0 unread
    TooLong,     // answered 1 unread: a longer text cut to fit would name another file
    Complete,
  };
  Status status = Status::Incomplete;
  size_t missing = 0;  // > 0 when Incomplete
  uint32_t tag = 0;    // set once the header is in
  std::span<const uint8_t> text;  // the text bytes when Complete
};

// What the bytes read so far from one peer hold. Never asks for a byte past
// the frame: `held.size() + missing` is at most the header and 199 bytes.
CompanionFrame ExamineCompanionFrame(std::span<const uint8_t> held);
