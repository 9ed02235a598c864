/*
 * Decodes command 0x10 payloads and keeps a node's parameters in three maps: the values written, a
 * non-volatile copy, and factory overrides. Read first checks the variant delay-limit case, then
 * the written value, then Default. Default prefers a factory override, then the built-in values of
 * a fresh node, and finally zero bytes of the class's size. SimParameterDataBytes fixes each
 * class's data size, and both the parser and the zero fallback depend on it.
 */
#include "sim/sim_parameters.h"

#include "engine/filter_coefficients.h"

namespace {

// These are bits of the access byte. Its low nibble is the class, so bits 0x10 and 0x20 are
// ignored.
constexpr uint8_t kRead = 0x80;
constexpr uint8_t kVariant = 0x40;
// Both are address 0x00, in class 1 and class 2 respectively.
constexpr uint8_t kLevel = 0x00;
constexpr uint8_t kDelay = 0x00;
// A fresh node plays at 0 dB: a zero level word would be silence.
constexpr uint32_t kFactoryLevel = 0x7FFFFF;
constexpr uint8_t kLatency = 0x84;
constexpr uint8_t kCrossover = 0x00;
constexpr uint8_t kLfeLowPass = 0x04;

// What a fresh node's filters hold: a flat section at 48 kHz.
constexpr int32_t kFilterRate = 48000;
constexpr Hz kFilterHz{1000};
constexpr Hz kSubwooferFilterHz{50};

// 24-bit big-endian; any higher bits are dropped. Example: 85 becomes 00 00 55.
std::vector<uint8_t> Plain(uint32_t value) {
  return {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

template <size_t N>
std::vector<uint8_t> AsVector(const std::array<uint8_t, N>& data) {
  return {data.begin(), data.end()};
}

}  // namespace

// A class size of 0 is what the parser takes as an unknown class.
size_t SimParameterDataBytes(uint8_t cls) {
  switch (cls) {
    case 1: case 2: case 3: case 8: return 3;
    case 4: return 9;
    case 5: case 6: return 12;
    case 7: return 18;
    default: return 0;
  }
}

// Example: 81 00 is a class-1 read of address 0 and must be exactly 2 bytes long. The matching
// write is 01 00 plus 3 data bytes, 5 bytes in all.
std::optional<SimParameterAccess> SimParseParameterAccess(std::span<const uint8_t> payload) {
  if (payload.size() < 2) return std::nullopt;
  SimParameterAccess access;
  access.key = {static_cast<uint8_t>(payload[0] & 0x0F), payload[1]};
  access.read = (payload[0] & kRead) != 0;
  access.variant = (payload[0] & kVariant) != 0;
  const size_t bytes = SimParameterDataBytes(access.key.cls);
  if (bytes == 0) return std::nullopt;
  if (payload.size() != 2 + (access.read ? 0 : bytes)) return std::nullopt;
  // data points into the caller's payload; Write copies it.
  if (!access.read) access.data = payload.subspan(2);
  return access;
}

void SimParameterStore::Write(SimParameterKey key, std::span<const uint8_t> data) {
  // Write stores the data as given without checking its length.
  values_[key].assign(data.begin(), data.end());
}

std::vector<uint8_t> SimParameterStore::Read(SimParameterKey key, bool variant) const {
  // This answer comes first, so no written value for class 2 address 0x00 ever hides the delay
  // limit from a variant read.
  if (variant && key.cls == 2 && key.address == kDelay) return Plain(delayLimitSamples_);
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return Default(key);
}

std::optional<std::vector<uint8_t>> SimParameterStore::Written(SimParameterKey key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> SimParameterStore::Saved(SimParameterKey key) const {
  if (auto it = saved_.find(key); it != saved_.end()) return it->second;
  return std::nullopt;
}

// Class 5, 6 and 7 defaults are recomputed on each call.
std::vector<uint8_t> SimParameterStore::Default(SimParameterKey key) const {
  if (auto it = factory_.find(key); it != factory_.end()) return it->second;
  switch (key.cls) {
    case 1:
      if (key.address == kLevel) return Plain(kFactoryLevel);
      break;
    case 2:
      if (key.address == kLatency) return Plain(latencyMicroseconds_);
      break;
    case 3:
      if (key.address == kCrossover) return Plain(85);
      if (key.address == kLfeLowPass) return Plain(120);
      break;
    case 5: return AsVector(*SubwooferNotchCoefficients(kSubwooferFilterHz, 0, 1));
    case 6: return AsVector(*ShelfCoefficients(kFilterHz, 0, kFilterRate));
    case 7: return AsVector(*NotchCoefficients(kFilterHz, 0, 1, kFilterRate, true));
    default: break;
  }
  // An unknown class reads as an empty vector.
  return std::vector<uint8_t>(SimParameterDataBytes(key.cls), 0);
}
