#include "sim/sim_network.h"

#include "engine/frame_codec.h"

namespace {
constexpr uint8_t kInterface = 1;
constexpr uint8_t kBroadcast = 0xFF;
constexpr uint8_t kPing = 0x08;
constexpr uint8_t kIdentify = 0x22;
constexpr uint8_t kBypass = 0x2D;
constexpr uint8_t kUnsolicited[] = {0x01, 0x7E, 0x53, 0x97, 0x7E};
}  // namespace

SimNetwork::SimNetwork(EngineClock& clock, char interfaceKind) : clock_(clock), interfaceKind_(interfaceKind) {}

SimNetwork SimNetwork::FromSpec(EngineClock& clock, const SimNetworkSpec& spec) {
  SimNetwork network(clock, spec.interfaceKind);
  for (const SimNodeSpec& node : spec.nodes) network.PlaceNode(0, node);
  return network;
}

SimNode& SimNetwork::PlaceNode(uint8_t address, const SimNodeSpec& spec) {
  SimNode node;
  node.spec = spec;
  node.address = address;
  nodes_.push_back(std::move(node));
  return nodes_.back();
}

SimNode* SimNetwork::NodeAt(uint8_t address) {
  if (address == 0) return nullptr;
  for (SimNode& node : nodes_) {
    if (node.address == address) return &node;
  }
  return nullptr;
}

void SimNetwork::SetNodePresent(uint8_t address, bool present) {
  if (SimNode* node = NodeAt(address)) node->present = present;
}

void SimNetwork::InjectFault(uint8_t address, SimFault fault, int times) { faults_[{address, fault}] = times; }

void SimNetwork::ClearFaults() { faults_.clear(); }

bool SimNetwork::ConsumeFault(uint8_t address, SimFault fault) {
  auto it = faults_.find({address, fault});
  if (it == faults_.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

std::vector<uint8_t> SimNetwork::FrameReply(std::vector<uint8_t> bytes, uint16_t crcFlip) {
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
  const size_t count = length - 5;
  if (logging_) {
    SimFrame logged;
    logged.timeMs = clock_.NowMs();
    logged.address = address;
    logged.command = command;
    logged.payload.assign(payload, payload + count);
    frames_.push_back(std::move(logged));
  }
  if (ConsumeFault(address, SimFault::Vanish)) return std::nullopt;
  auto reply = Answer(address, command, payload, count);
  if (!reply) return std::nullopt;
  return ApplyFaults(address, command, std::move(*reply));
}

std::optional<std::vector<uint8_t>> SimNetwork::Answer(uint8_t address, uint8_t command, const uint8_t* payload,
                                                       size_t count) {
  if (address == kInterface) {
    if (command == kPing || command == kBypass) return std::vector<uint8_t>{0x01, 0x09, command, kInterface};
    if (command == kIdentify) {
      const std::string text = std::string("QELNETIF ") + interfaceKind_ + " H1 U1 D1";
      std::vector<uint8_t> reply{0x01, 0x09};
      reply.insert(reply.end(), text.begin(), text.end());
      return reply;
    }
    return std::nullopt;
  }
  if (address == kBroadcast) {
    for (SimNode& node : nodes_) {
      if (node.present) node.lastPayload[command].assign(payload, payload + count);
    }
    return std::nullopt;  // a broadcast is never answered
  }
  SimNode* node = NodeAt(address);
  if (!node || !node->present) return std::nullopt;
  node->lastPayload[command].assign(payload, payload + count);
  return std::vector<uint8_t>{0x01, 0x09, command, address};
}

std::optional<SimReply> SimNetwork::ApplyFaults(uint8_t address, uint8_t command, std::vector<uint8_t> reply) {
  if (ConsumeFault(address, SimFault::DropReply)) {
    // The interface's own message may still come when the reply does not.
    if (!ConsumeFault(address, SimFault::UnsolicitedBefore)) return std::nullopt;
    return SimReply{std::vector<uint8_t>(std::begin(kUnsolicited), std::end(kUnsolicited))};
  }
  if (ConsumeFault(address, SimFault::FailureReply)) reply = {0x01, 0x10, command, address};
  if (ConsumeFault(address, SimFault::NoneLeftReply)) reply = {0x01, 0x11, command, address};
  if (ConsumeFault(address, SimFault::WrongSender)) reply[0] = 0x02;

  SimReply out;
  // A flipped CRC bit, before stuffing, keeps the stream well-formed.
  out.stream = FrameReply(std::move(reply), ConsumeFault(address, SimFault::BadCrc) ? 0x0001 : 0);
  if (ConsumeFault(address, SimFault::NoEndFlag)) out.stream.pop_back();
  if (ConsumeFault(address, SimFault::UnsolicitedBefore))
    out.stream.insert(out.stream.begin(), std::begin(kUnsolicited), std::end(kUnsolicited));
  out.oversizedCount = ConsumeFault(address, SimFault::OversizedCount);
  out.late = ConsumeFault(address, SimFault::LateReply);
  return out;
}
