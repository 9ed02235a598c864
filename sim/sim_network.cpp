/*
 * Plays the network side of each verified frame. Handle logs the frame, lets a Vanish fault
 * swallow it, tracks the interface's audio modes and routes it through Answer: to the interface,
 * to all nodes, to the addressing step or to one node. ApplyFaults then takes one use of each
 * fault armed for the address and turns the answer into the escaped stream and its delivery flags.
 * Nodes live in nodes_ and are found by linear search; faults_ maps address and fault to the uses
 * left.
 */
#include "sim/sim_network.h"

#include "engine/frame_codec.h"

namespace {
constexpr uint8_t kInterface = 1;
constexpr uint8_t kUnaddressed = 0xF0;
constexpr uint8_t kBroadcast = 0xFF;
constexpr uint8_t kFirstNodeAddress = 2;
constexpr uint8_t kLastNodeAddress = 124;
constexpr uint8_t kAssignAddress = 0x02;
constexpr uint8_t kPing = 0x08;
constexpr uint8_t kIdentify = 0x22;
constexpr uint8_t kBypass = 0x2D;
constexpr uint8_t kDiscovery = 0xFE;
constexpr uint8_t kUnsolicited[] = {0x01, 0x7E, 0x53, 0x97, 0x7E};
}  // namespace

SimNetwork::SimNetwork(EngineClock& clock, char interfaceKind) : clock_(clock), interfaceKind_(interfaceKind) {}

SimNetwork SimNetwork::FromSpec(EngineClock& clock, const SimNetworkSpec& spec) {
  SimNetwork network(clock, spec.interfaceKind);
  for (const SimNodeSpec& node : spec.nodes) network.PlaceNode(0, node);
  return network;
}

// emplace_back may reallocate nodes_, which is why an earlier reference lapses.
SimNode& SimNetwork::PlaceNode(uint8_t address, const SimNodeSpec& spec) { return nodes_.emplace_back(spec, address); }

SimNode* SimNetwork::NodeAt(uint8_t address) {
  // Address 0 means unaddressed, so it never names a node.
  if (address == 0) return nullptr;
  for (SimNode& node : nodes_) {
    if (node.address == address) return &node;
  }
  return nullptr;
}

SimNode* SimNetwork::NodeWithIdentifier(uint32_t identifier) {
  for (SimNode& node : nodes_) {
    if (node.spec.identifier == identifier) return &node;
  }
  return nullptr;
}

void SimNetwork::SetNodePresent(uint8_t address, bool present) {
  if (SimNode* node = NodeAt(address)) node->present = present;
}

// Injecting again replaces the remaining count rather than adding to it.
void SimNetwork::InjectFault(uint8_t address, SimFault fault, int times) { faults_[{address, fault}] = times; }

void SimNetwork::ClearFaults() { faults_.clear(); }

bool SimNetwork::ConsumeFault(uint8_t address, SimFault fault) {
  auto it = faults_.find({address, fault});
  // A count of 0 is spent. kFaultPersistent is negative, so it is never decremented and fires on
  // every frame.
  if (it == faults_.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

std::vector<uint8_t> SimNetwork::FrameReply(std::vector<uint8_t> bytes, uint16_t crcFlip) {
  // Example: a flip of 0x0001 changes the CRC's lowest bit. The CRC (high byte first) and the end
  // flag are appended before StuffFrame runs over the whole. The buffer is twice the raw size and
  // is trimmed to StuffFrame's returned length.
  const uint16_t crc = FrameCrc(bytes.data(), bytes.size()) ^ crcFlip;
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
  bytes.push_back(static_cast<uint8_t>(crc));
  bytes.push_back(kFrameEndFlag);
  std::vector<uint8_t> wire(bytes.size() * 2);
  std::copy(bytes.begin(), bytes.end(), wire.begin());
  wire.resize(StuffFrame(wire.data(), bytes.size(), wire.size()));
  return wire;
}

void SimNetwork::LogMalformed(const uint8_t* bytes, size_t length, std::string error) {
  SimFrame frame;
  frame.timeMs = clock_.NowMs();
  if (length > 0) frame.address = bytes[0];
  if (length > 1) frame.command = bytes[1];
  frame.malformed = true;
  frame.error = std::move(error);
  frames_.push_back(std::move(frame));
}

std::optional<SimReply> SimNetwork::Handle(const uint8_t* frame, size_t length) {
  // length covers address, command, payload, two CRC bytes and the end flag.
  const uint8_t address = frame[0];
  const uint8_t command = frame[1];
  const uint8_t* payload = frame + 2;
  // Relies on frames of at least 5 bytes, which FinishFrame enforces.
  const size_t count = length - 5;
  if (logging_) {
    SimFrame logged;
    logged.timeMs = clock_.NowMs();
    logged.address = address;
    logged.command = command;
    logged.payload.assign(payload, payload + count);
    frames_.push_back(std::move(logged));
  }
  // A frame is logged before a Vanish fault can swallow it, but the observer never hears a
  // vanished frame.
  if (ConsumeFault(address, SimFault::Vanish)) return std::nullopt;
  // Modes are taken before answering, so they change even when the reply is dropped later.
  if (address == kInterface && command == kBypass && count == 1) TakeInterfaceMode(payload[0]);
  auto answer = Answer(address, command, {payload, count});
  if (observer_) observer_(clock_.NowMs(), address, command, {payload, count});
  if (!answer) return std::nullopt;
  return ApplyFaults(address, command, std::move(*answer));
}

std::optional<SimAnswer> SimNetwork::Answer(uint8_t address, uint8_t command, std::span<const uint8_t> payload) {
  if (address == kInterface) return AnswerInterface(command);
  if (address == kBroadcast) return AnswerBroadcast(command, payload);
  if (address == kUnaddressed) {
    if (command == kAssignAddress) return AssignAddress(payload);
    return std::nullopt;
  }
  SimNode* node = NodeAt(address);
  if (!node || !node->present) return std::nullopt;
  return node->Answer(command, payload);
}

void SimNetwork::TakeInterfaceMode(uint8_t value) {
  if (value == 17 || value == 16) attenuationOn_ = value == 17;
  if (value == 33 || value == 32) soundCardOn_ = value == 33;
}

std::optional<SimAnswer> SimNetwork::AnswerInterface(uint8_t command) const {
  // Ping and 0x2D are acknowledged with 01 09, the command and the interface's address.
  if (command == kPing || command == kBypass) return SimAnswer{{0x01, 0x09, command, kInterface}};
  if (command == kIdentify) {
    const std::string text = std::string("QELNETIF ") + interfaceKind_ + " H1 U1 D1";
    SimAnswer answer{{0x01, 0x09}};
    answer.bytes.insert(answer.bytes.end(), text.begin(), text.end());
    return answer;
  }
  return std::nullopt;
}

std::optional<SimAnswer> SimNetwork::AnswerBroadcast(uint8_t command, std::span<const uint8_t> payload) {
  for (SimNode& node : nodes_) {
    // Every present node hears every broadcast, discovery included, before the discovery answer is
    // chosen.
    if (node.present) node.Hear(command, payload);
  }
  if (command != kDiscovery) return std::nullopt;  // a broadcast is never answered otherwise
  const SimNode* lowest = nullptr;
  // Among present unaddressed nodes the smallest identifier wins. Example: with 0x000300 and
  // 0x000120 left, the reply is 01 09 00 01 20.
  for (const SimNode& node : nodes_) {
    if (node.present && node.address == 0 && (!lowest || node.spec.identifier < lowest->spec.identifier))
      lowest = &node;
  }
  if (!lowest) return Quiet(exhaustedAnswer_, command, kBroadcast);
  const uint32_t id = lowest->spec.identifier;
  return SimAnswer{{0x01, 0x09, static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)}};
}

std::optional<SimAnswer> SimNetwork::AssignAddress(std::span<const uint8_t> payload) {
  if (payload.size() != 4) return std::nullopt;
  // The identifier comes big-endian in three bytes, then the new address. Example: 00 01 20 05
  // sends identifier 0x000120 to address 5.
  const uint32_t id = static_cast<uint32_t>(payload[0]) << 16 | static_cast<uint32_t>(payload[1]) << 8 | payload[2];
  const uint8_t newAddress = payload[3];
  SimNode* node = NodeWithIdentifier(id);
  if (!node || !node->present) return Quiet(unknownIdentifierAnswer_, kAssignAddress, kUnaddressed);
  // A node cannot take an address that frames do not reach it at.
  if (newAddress < kFirstNodeAddress || newAddress > kLastNodeAddress)
    return SimAnswer{{0x01, 0x10, kAssignAddress, kUnaddressed}};
  // Only a valid address is taken and its payload stored; an out-of-range address leaves the node
  // as it was.
  node->address = newAddress;
  node->lastPayload[kAssignAddress].assign(payload.begin(), payload.end());
  return SimAnswer{{0x01, 0x09, kAssignAddress, kUnaddressed}};
}

std::optional<SimAnswer> SimNetwork::Quiet(SimQuietAnswer answer, uint8_t command, uint8_t address) {
  switch (answer) {
    case SimQuietAnswer::Silence: break;
    case SimQuietAnswer::FailureReply: return SimAnswer{{0x01, 0x10, command, address}};
    case SimQuietAnswer::NoneLeftReply: return SimAnswer{{0x01, 0x11, command, address}};
  }
  return std::nullopt;
}

std::optional<SimReply> SimNetwork::ApplyFaults(uint8_t address, uint8_t command, SimAnswer answer) {
  std::vector<uint8_t>& reply = answer.bytes;
  // Only answered frames reach here, so these faults count down only on answered frames. They are
  // taken in a fixed order: with both FailureReply and NoneLeftReply armed, both are used and the
  // 0x11 reply wins.
  if (ConsumeFault(address, SimFault::DropReply)) {
    // The interface's own message may still come when the reply does not.
    if (!ConsumeFault(address, SimFault::UnsolicitedBefore)) return std::nullopt;
    return SimReply{std::vector<uint8_t>(std::begin(kUnsolicited), std::end(kUnsolicited))};
  }
  if (ConsumeFault(address, SimFault::FailureReply)) reply = {0x01, 0x10, command, address};
  if (ConsumeFault(address, SimFault::NoneLeftReply)) reply = {0x01, 0x11, command, address};
  // WrongSender comes after the replacements, so it marks a substituted reply too.
  if (ConsumeFault(address, SimFault::WrongSender)) reply[0] = 0x02;

  SimReply out;
  // A flipped CRC bit, before stuffing, keeps the stream well-formed.
  out.stream = FrameReply(std::move(reply), ConsumeFault(address, SimFault::BadCrc) ? 0x0001 : 0);
  if (ConsumeFault(address, SimFault::NoEndFlag)) out.stream.pop_back();
  if (ConsumeFault(address, SimFault::UnsolicitedBefore))
    out.stream.insert(out.stream.begin(), std::begin(kUnsolicited), std::end(kUnsolicited));
  out.oversizedCount = ConsumeFault(address, SimFault::OversizedCount);
  out.late = ConsumeFault(address, SimFault::LateReply);
  out.delayMs = answer.delayMs;
  return out;
}
