/*
 * Checks the frame codec's CRC, byte stuffing and unstuffing against a bitwise reference and
 * against fixed frames. The round trips and the overflow case show which bytes stuffing touches
 * and what it does when the frame cannot grow.
 */
#include "engine/frame_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Plain bitwise CRC-16/XMODEM, the reference the table must agree with.
uint16_t BitwiseXmodem(const std::vector<uint8_t>& data) {
  uint16_t crc = 0;
  for (uint8_t b : data) {
    crc ^= static_cast<uint16_t>(b << 8);
    // Each bit shifts out of the top; when that bit was set, the polynomial 0x1021 is folded back
    // in.
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : crc << 1;
  }
  return crc;
}

TEST(FrameCodec, TableCrcEqualsBitwiseXmodemOnRandomData) {
  // A fixed seed makes a failing length reproducible.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 63, so the empty input is covered too.
    std::vector<uint8_t> data(rng() % 64);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    // The table CRC is the bitwise XMODEM value with all 16 bits inverted.
    EXPECT_EQ(FrameCrc(data.data(), data.size()), BitwiseXmodem(data) ^ 0xFFFF) << "length " << data.size();
  }
}

TEST(FrameCodec, InterfacePingAndItsReply) {
  const uint8_t ping[] = {0x01, 0x08};
  EXPECT_EQ(FrameCrc(ping, 2), 0x4DC6);
  const uint8_t reply[] = {0x01, 0x09, 0x08, 0x01, 0x8E, 0x52, 0x7E};
  // The length leaves out the trailing 0x7E end flag.
  EXPECT_TRUE(ReplyCrcSound(reply, sizeof reply - 1));
  uint8_t damaged[sizeof reply];
  std::copy(std::begin(reply), std::end(reply), damaged);
  damaged[3] ^= 0x40;
  EXPECT_FALSE(ReplyCrcSound(damaged, sizeof damaged - 1));
}

TEST(FrameCodec, StuffingSparesAddressCommandAndEndFlagAndRoundTrips) {
  uint8_t frame[32] = {0x7E, 0x7D, 0x7E, 0x01, 0x7D, 0x7E};
  // Six bytes with two escapable inner bytes grow to eight, well inside the 32-byte capacity.
  const size_t n = StuffFrame(frame, 6, sizeof frame);
  // The first two bytes and the final flag stay raw, 0x7E becomes 0x7D 0x5E, and 0x7D becomes 0x7D
  // 0x5D, each being 0x7D followed by the byte XOR 0x20.
  const std::vector<uint8_t> expected = {0x7E, 0x7D, 0x7D, 0x5E, 0x01, 0x7D, 0x5D, 0x7E};
  EXPECT_EQ(std::vector<uint8_t>(frame, frame + n), expected);
  const size_t back = UnstuffReply(frame, n);
  EXPECT_EQ(std::vector<uint8_t>(frame, frame + back), (std::vector<uint8_t>{0x7E, 0x7D, 0x7E, 0x01, 0x7D, 0x7E}));
}

TEST(FrameCodec, StuffingThatWouldOverflowLeavesTheFrame) {
  uint8_t frame[6] = {0x02, 0x10, 0x7E, 0x7E, 0x00, 0x7E};
  // The two inner 0x7E bytes need eight bytes, but the capacity is seven, so the call returns 0
  // and leaves the frame untouched.
  EXPECT_EQ(StuffFrame(frame, 6, 7), 0u);
  EXPECT_EQ(frame[2], 0x7E);
}

}  // namespace
