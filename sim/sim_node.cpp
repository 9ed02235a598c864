/*
 * Simulates one node on the bus. Answer and Hear both pass a frame to Take, which records the
 * payload under its command and hands it to a handler by command byte; each handler updates the
 * node's state and builds the reply bytes. Parameter reads, writes, store and recall go through
 * the SimParameterStore member, while routing, LFE mode, the status switches and the identify text
 * live on the node itself. The constructor seeds the store's factory values from spec.kind and
 * spec.model, and SetLatencyMicroseconds recomputes the factory distance from them.
 * SimTextWithFlagInCrc searches for identify texts whose reply CRC holds the end flag byte.
 */
#include "sim/sim_node.h"

#include <cmath>

#include "engine/filter_coefficients.h"
#include "engine/frame_codec.h"
#include "engine/models.h"
#include "engine/new_record.h"
#include "engine/parameter_access.h"
#include "engine/units.h"

namespace {

// Every reply starts with kSender, then kNormal for an answer or kFailure for a rejected payload.
// kFailure has the same value as the command kParameterAccess, but one is a reply status byte and
// the other a command byte.
constexpr uint8_t kSender = 0x01;
constexpr uint8_t kNormal = 0x09;
constexpr uint8_t kFailure = 0x10;

// The commands Take hands to a handler. Any other command only gets an Ack.
constexpr uint8_t kForgetAddress = 0x03;
constexpr uint8_t kPing = 0x08;
constexpr uint8_t kInputRouting = 0x0D;
constexpr uint8_t kParameterAccess = 0x10;
constexpr uint8_t kLfeMode = 0x11;
constexpr uint8_t kStatusRequest = 0x12;
constexpr uint8_t kCommand15 = 0x15;
constexpr uint8_t kControlMode = 0x17;
constexpr uint8_t kIdentify = 0x22;

// 0x15 0x17 carries store (2) and recall (3); 0x17 4 asks for the status.
constexpr uint8_t kStoreRecallTag = 0x17;
constexpr uint8_t kStore = 2;
constexpr uint8_t kRecall = 3;
constexpr uint8_t kStatusMode = 4;

constexpr char kSuffixCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Covers the same bytes Identify returns, head plus text, which are what FrameCrc sees before the
// reply is framed.
uint16_t IdentifyReplyCrc(const std::string& text) {
  std::vector<uint8_t> bytes{kSender, kNormal};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return FrameCrc(bytes.data(), bytes.size());
}

// Picks one byte of the 16-bit CRC. With the header's 0x7E, a CRC of 0x7E12 matches High but not
// Low.
bool HasFlag(uint16_t crc, SimCrcByte which) {
  return (which == SimCrcByte::High ? crc >> 8 : crc & 0xFF) == kFrameEndFlag;
}

// Tries every choice of the last `free` characters of text; true when one fits.
bool SearchSuffix(std::string& text, size_t free, SimCrcByte which) {
  // Every free position is filled, so the candidate is complete and only its CRC is left to test.
  if (free == 0) return HasFlag(IdentifyReplyCrc(text), which);
  // sizeof counts the terminating NUL, so i + 1 < sizeof stops before it and tries 62 characters.
  // Positions fill left to right, so the first fit in character order wins and is left in text. A
  // length of four can cost up to 62^4 CRCs.
  for (size_t i = 0; i + 1 < sizeof kSuffixCharacters; ++i) {
    text[text.size() - free] = kSuffixCharacters[i];
    if (SearchSuffix(text, free - 1, which)) return true;
  }
  return false;
}

}  // namespace

// Tries suffix lengths 1 to 4 in order, so the shortest fitting suffix wins. Length 1 has only 62
// candidates and may find none; length 2 then has 3844.
std::string SimTextWithFlagInCrc(const std::string& prefix, SimCrcByte which) {
  for (size_t length = 1; length <= 4; ++length) {
    std::string text = prefix + std::string(length, kSuffixCharacters[0]);
    if (SearchSuffix(text, length, which)) return text;
  }
  return prefix;  // not reached in practice: one in 256 suffixes fits
}

// SetFactorySettings reads spec.kind and spec.model, which the initialiser list has already set.
SimNode::SimNode(const SimNodeSpec& nodeSpec, uint8_t nodeAddress) : spec(nodeSpec), address(nodeAddress) {
  SetFactorySettings();
}

// The store's latency must change first, because SetFactoryDistance reads it back for a three-way
// model.
void SimNode::SetLatencyMicroseconds(uint32_t microseconds) {
  parameters_.SetLatencyMicroseconds(microseconds);
  SetFactoryDistance();
}

// These are factory values, not written ones, so Parameter() stays nullopt for them until a frame
// writes them. A subwoofer gets class-5 notch sections 1 to 4. A loudspeaker gets two LF and two
// HF shelf sections in class 6, plus class-7 notch sections 1 to 4, or 1 to 6 for a three-way.
void SimNode::SetFactorySettings() {
  constexpr int32_t kRate = 48000;
  // Copies the bytes the coefficient functions return into the vector the store keeps.
  const auto bytes = [](const auto& data) { return std::vector<uint8_t>(data->begin(), data->end()); };
  if (spec.kind == SimNodeKind::Subwoofer) {
    for (int i = 0; i < 4; ++i) {
      const auto section = static_cast<uint8_t>(i + 1);
      parameters_.SetFactory({5, section}, bytes(SubwooferNotchCoefficients(Hz(kNewSubwooferNotchHz[i]), 0, kNewNotchQ)));
    }
  } else {
    for (int i = 0; i < 2; ++i) {
      parameters_.SetFactory({6, static_cast<uint8_t>(kSectionLfShelf1 + i)}, bytes(ShelfCoefficients(Hz(kNewLfShelfHz[i]), 0, kRate)));
      parameters_.SetFactory({6, static_cast<uint8_t>(kSectionHfShelf1 + i)}, bytes(ShelfCoefficients(Hz(kNewHfShelfHz[i]), 0, kRate)));
    }
    const int notches = spec.kind == SimNodeKind::ThreeWay ? 6 : 4;
    for (int i = 0; i < notches; ++i) {
      parameters_.SetFactory({7, static_cast<uint8_t>(i + 1)}, bytes(NotchCoefficients(Hz(kNewNotchHz[i]), 0, kNewNotchQ, kRate, true)));
    }
  }
  SetFactoryDistance();
}

// Example: 3.5 m gives 3500 mm, stored big-endian as 00 0D AC. Only the low 24 bits of the
// millimetre count are kept.
void SimNode::SetFactoryDistance() {
  // The node holds millimetres, and a three-way model's processing delay as distance on top.
  double metres = kNewRecordDistanceM;
  if (spec.kind == SimNodeKind::ThreeWay)
    metres += ThreeWayModelDelay(spec.model, parameters_.LatencyMicroseconds() * 0.000001) * kSpeedOfSound;
  const auto mm = static_cast<uint32_t>(std::floor(metres * 1000.0));
  parameters_.SetFactory({2, kParamDistance}, {static_cast<uint8_t>(mm >> 16), static_cast<uint8_t>(mm >> 8), static_cast<uint8_t>(mm)});
}

// A missed ping returns before Take, so it changes nothing, not even lastPayload. Other commands
// are answered while pings are being missed.
std::optional<SimAnswer> SimNode::Answer(uint8_t command, std::span<const uint8_t> payload) {
  if (command == kPing && missPings_ > 0) {
    --missPings_;
    return std::nullopt;
  }
  return Take(command, payload);
}

// The reply is built and dropped. A broadcast forget-address still resets the address to 0.
void SimNode::Hear(uint8_t command, std::span<const uint8_t> payload) { Take(command, payload); }

SimAnswer SimNode::Take(uint8_t command, std::span<const uint8_t> payload) {
  // The payload is recorded before the handler checks it, so even one answered with Failure
  // replaces the previous payload.
  lastPayload[command].assign(payload.begin(), payload.end());
  switch (command) {
    case kForgetAddress: {
      SimAnswer ack = Ack(command);  // still from the old address
      address = 0;
      return ack;
    }
    case kInputRouting: return Route(payload);
    case kParameterAccess: return AccessParameter(payload);
    case kLfeMode: return TakeLfeMode(payload);
    case kStatusRequest: return Status();
    case kCommand15: return StoreOrRecall(payload);
    case kControlMode: return ControlMode(payload);
    case kIdentify: return Identify();
    default: return Ack(command);
  }
}

// Both replies are four bytes: head, status, command, and the node's current address.
SimAnswer SimNode::Ack(uint8_t command) const { return {{kSender, kNormal, command, address}}; }

SimAnswer SimNode::Failure(uint8_t command) const { return {{kSender, kFailure, command, address}}; }

// Example: model "M", two-way, default versions gives "M 2 1 1 1".
std::string SimNode::IdentifyText() const {
  if (identifyText_) return *identifyText_;
  const char family = spec.kind == SimNodeKind::Subwoofer ? '1' : spec.kind == SimNodeKind::TwoWay ? '2' : '3';
  return spec.model + ' ' + family + ' ' + spec.hardwareVersion + ' ' + spec.controllerVersion + ' ' +
         spec.dspVersion;
}

// The reply is the head followed by the raw text bytes, with no length or terminator.
SimAnswer SimNode::Identify() const {
  const std::string text = IdentifyText();
  SimAnswer answer{{kSender, kNormal}};
  // One allocation; growing from the two-byte head makes GCC 12 at -O3 warn of a copy out of bounds.
  answer.bytes.reserve(answer.bytes.size() + text.size());
  answer.bytes.insert(answer.bytes.end(), text.begin(), text.end());
  return answer;
}

SimAnswer SimNode::AccessParameter(std::span<const uint8_t> payload) {
  const auto access = SimParseParameterAccess(payload);
  // A payload the parser rejects changes nothing in the store.
  if (!access) return Failure(kParameterAccess);
  if (!access->read) {
    // The parser has already checked that the data length matches the class.
    parameters_.Write(access->key, access->data);
    return Ack(kParameterAccess);
  }
  std::vector<uint8_t> data;
  // The variant flag is ignored on this path.
  if (spec.kind == SimNodeKind::Subwoofer && access->key.cls == 7) {
    // A subwoofer answers a notch read from its own notch section, padded.
    data = parameters_.Read({5, access->key.address});
    // Class 5 holds 12 bytes and class 7 reads as 18, so the last 6 bytes are zeros.
    data.resize(SimParameterDataBytes(7), 0);
  } else {
    data = parameters_.Read(access->key, access->variant);
  }
  // A read reply carries only the head and the data, with no command or address bytes.
  SimAnswer answer{{kSender, kNormal}};
  answer.bytes.insert(answer.bytes.end(), data.begin(), data.end());
  return answer;
}

std::optional<std::vector<uint8_t>> SimNode::Parameter(uint8_t cls, uint8_t parameterAddress) const {
  // Factory values and defaults do not count here; only a value a frame wrote does.
  return parameters_.Written({cls, parameterAddress});
}

std::optional<std::vector<uint8_t>> SimNode::SavedParameter(uint8_t cls, uint8_t parameterAddress) const {
  return parameters_.Saved({cls, parameterAddress});
}

SimAnswer SimNode::Route(std::span<const uint8_t> payload) {
  if (payload.size() < 2) return Failure(kInputRouting);
  // The slot is the routing byte's high nibble, 0 to 15, so it always fits the 16 entries.
  // Example: 0x29 goes to slot 2. Bytes past the second are ignored.
  routing_[payload[0] >> 4] = SimRouting{payload[0], payload[1]};
  return Ack(kInputRouting);
}

std::optional<SimRouting> SimNode::Routing(uint8_t slot) const {
  // A slot of 16 or more reads as none.
  return slot < routing_.size() ? routing_[slot] : std::nullopt;
}

SimAnswer SimNode::TakeLfeMode(std::span<const uint8_t> payload) {
  if (payload.size() < 2) return Failure(kLfeMode);
  // Only the first two bytes are kept; Status reads them back.
  lfeMode_ = {payload[0], payload[1]};
  return Ack(kLfeMode);
}

SimAnswer SimNode::Status() const {
  // Redirect and flag come back where 0x11 put them; the mode byte as sent.
  const uint8_t first = static_cast<uint8_t>((lfeMode_[0] & 0x03) | (statusExtraBit_ ? 0x08 : 0));
  return {{kSender, kNormal, first, lfeMode_[1]}};
}

SimAnswer SimNode::ControlMode(std::span<const uint8_t> payload) const {
  if (payload.empty()) return Failure(kControlMode);
  // Any mode other than 4 is acknowledged without changing anything.
  if (payload[0] != kStatusMode) return Ack(kControlMode);
  // A subwoofer reports the stored switch as bit 2 in three status bytes; a loudspeaker reports it
  // as bit 0 in four.
  if (spec.kind == SimNodeKind::Subwoofer) return {{kSender, kNormal, uint8_t(storedSwitch_ ? 0x04 : 0), 0, 0}};
  return {{kSender, kNormal, uint8_t(storedSwitch_ ? 0x01 : 0), 0, 0, 0}};
}

SimAnswer SimNode::StoreOrRecall(std::span<const uint8_t> payload) {
  // Any other 0x15 payload, even a short one, is acknowledged, not failed, and does nothing.
  if (payload.size() < 2 || payload[0] != kStoreRecallTag || (payload[1] != kStore && payload[1] != kRecall))
    return Ack(kCommand15);
  if (payload[1] == kStore) {
    parameters_.Save();
  } else {
    parameters_.Restore();
  }
  SimAnswer answer = Ack(kCommand15);
  // Only store and recall acknowledgements carry the delay.
  answer.delayMs = storeDelayMs_;
  return answer;
}
