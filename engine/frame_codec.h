#pragma once
// Control Network frame coding shared by the link and the network simulator:
// the frame CRC (CRC-16/XMODEM computed in augmented, table-driven form, sent
// inverted, high byte first) and the 0x7D byte stuffing.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint8_t kFrameEndFlag = 0x7E;
constexpr uint8_t kFrameEscape = 0x7D;
constexpr uint8_t kFrameEscapeXor = 0x20;

// Remainders of the polynomial 0x1021 for every value of the register's high byte.
constexpr std::array<uint32_t, 256> MakeFrameCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t top = 0; top < 256; ++top) {
    uint32_t reg = top << 8;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000) ? ((reg << 1) ^ 0x1021) : (reg << 1);
    table[top] = reg & 0xFFFF;
  }
  return table;
}
inline constexpr std::array<uint32_t, 256> FrameCrcTable = MakeFrameCrcTable();

// One step of the augmented register: shift the byte in, reduce by the byte shifted out.
constexpr uint16_t CrcFeed(uint16_t reg, uint8_t byte) {
  return static_cast<uint16_t>((static_cast<uint32_t>(reg) << 8 | byte) ^ FrameCrcTable[reg >> 8]);
}

constexpr uint16_t CrcRegister(const uint8_t* bytes, size_t count, uint16_t reg = 0) {
  for (size_t i = 0; i < count; ++i) reg = CrcFeed(reg, bytes[i]);
  return reg;
}

// The CRC a frame carries after address, command and payload (already inverted).
constexpr uint16_t FrameCrc(const uint8_t* bytes, size_t count) {
  return static_cast<uint16_t>(CrcFeed(CrcFeed(CrcRegister(bytes, count), 0), 0) ^ 0xFFFF);
}

// A received frame is sound when the register over its data and both CRC
// bytes (everything but the end flag) ends at 0xFFFF.
constexpr bool ReplyCrcSound(const uint8_t* bytes, size_t countWithoutEndFlag) {
  return CrcRegister(bytes, countWithoutEndFlag) == 0xFFFF;
}

// Escapes, in place, every 0x7E or 0x7D from index 2 up to the last byte (the
// end flag, which stays as it is). Returns the new length, or 0 when the
// escaped frame would not fit in capacity (the frame is then unchanged).
size_t StuffFrame(uint8_t* frame, size_t length, size_t capacity);

// Removes the escapes, in place, from index 2 up to the last byte: a 0x7D is
// dropped and the byte after it is xor-ed with 0x20. Returns the new length.
size_t UnstuffReply(uint8_t* reply, size_t length);
