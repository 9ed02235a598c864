#pragma once
// The simulated Control Network behind the simulated Network Interface: the
// interface itself (address 1) and the loudspeakers and subwoofers. It takes
// whole, verified frames, logs them, and answers the way the hardware does,
// unless a fault injected for the frame's address says otherwise. Discovery
// and addressing are the network's: 0xFE to all nodes is answered by the
// unaddressed node with the lowest identifier (01 09 id2 id1 id0), and 0x02
// to 0xF0 gives the node with the identifier, addressed or not, its new
// address (acknowledged as 01 09 02 F0; an address outside 2..124 gets
// 01 10 02 F0). Every other frame to a node, and every broadcast, is the
// node's own (SimNode).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "sim/sim_node.h"

struct SimNetworkSpec {
  char interfaceKind = '1';
  std::vector<SimNodeSpec> nodes;
};

// One received frame as the simulator saw it.
struct SimFrame {
  uint64_t timeMs = 0;
  uint8_t address = 0;
  uint8_t command = 0;
  std::vector<uint8_t> payload;
  bool malformed = false;
  std::string error;  // why a malformed frame was refused
};

enum class SimFault {
  DropReply,          // the reply never comes
  BadCrc,             // one CRC bit flipped
  FailureReply,       // a 7-byte 0x10 reply instead
  NoneLeftReply,      // a 7-byte 0x11 reply instead
  NoEndFlag,          // the reply lacks its end flag
  WrongSender,        // byte 0 is not 0x01 (CRC still sound)
  UnsolicitedBefore,  // the interface's 01 7E 53 97 7E comes first
  OversizedCount,     // the first input report's count byte exceeds the report
  LateReply,          // the reply arrives only after the next flush
  WriteTimeout,       // the frame's output reports are not taken
  Vanish,             // the addressee is gone (it neither answers nor stores)
};
constexpr int kFaultPersistent = -1;

// How the network answers where it may also stay silent: discovery with no
// unaddressed node left, an assignment for an identifier nobody has.
enum class SimQuietAnswer {
  Silence,
  FailureReply,   // 7 bytes: 01 10 <command> <address>
  NoneLeftReply,  // 7 bytes: 01 11 <command> <address>
};

// What the network sends back for one frame: the escaped reply stream, and
// how the HID level must deliver it.
struct SimReply {
  std::vector<uint8_t> stream;
  bool oversizedCount = false;
  bool late = false;
  uint32_t delayMs = 0;  // the sender's own time before the first byte
};

class SimNetwork {
 public:
  explicit SimNetwork(EngineClock& clock, char interfaceKind = '1');

  // Builds a network from a description; its nodes start unaddressed.
  static SimNetwork FromSpec(EngineClock& clock, const SimNetworkSpec& spec);

  // --- nodes ---
  // Places a present node at an address (2..124), or unaddressed with 0. The
  // reference holds until the next node is placed.
  SimNode& PlaceNode(uint8_t address, const SimNodeSpec& spec);
  SimNode* NodeAt(uint8_t address);
  // The present or absent node with that identifier, addressed or not.
  SimNode* NodeWithIdentifier(uint32_t identifier);
  std::vector<SimNode>& Nodes() { return nodes_; }
  const std::vector<SimNode>& Nodes() const { return nodes_; }
  void SetNodePresent(uint8_t address, bool present);
  char InterfaceKind() const { return interfaceKind_; }
  // The kind the interface reports from now on (its identity text).
  void SetInterfaceKind(char kind) { interfaceKind_ = kind; }

  // --- discovery and addressing (silence unless set) ---
  void SetDiscoveryExhaustedAnswer(SimQuietAnswer answer) { exhaustedAnswer_ = answer; }
  void SetUnknownIdentifierAnswer(SimQuietAnswer answer) { unknownIdentifierAnswer_ = answer; }

  // --- faults, per destination address (1 = the interface) ---
  // times: how many frames to that address it affects, or kFaultPersistent.
  void InjectFault(uint8_t address, SimFault fault, int times = 1);
  void ClearFaults();
  // Takes one use of a fault when it is armed for the address.
  bool ConsumeFault(uint8_t address, SimFault fault);

  // --- frames ---
  // Handles one unescaped frame whose CRC was verified (address, command,
  // payload, CRC, end flag); nullopt when nothing answers.
  std::optional<SimReply> Handle(const uint8_t* frame, size_t length);
  void LogMalformed(const uint8_t* bytes, size_t length, std::string error);
  const std::vector<SimFrame>& Frames() const { return frames_; }
  void ClearFrames() { frames_.clear(); }
  // Called for every whole frame after the network took it, logged or not
  // (the simulated room listens here); an empty function removes it.
  using FrameObserver = std::function<void(uint64_t timeMs, uint8_t address, uint8_t command,
                                           std::span<const uint8_t> payload)>;
  void SetFrameObserver(FrameObserver observer) { observer_ = std::move(observer); }
  // The interface's audio modes as the last 0x2D to address 1 left them:
  // 17/16 the attenuation of its sync pulse on/off, 33/32 its sound card.
  bool InterfaceAttenuationOn() const { return attenuationOn_; }
  bool InterfaceSoundCardOn() const { return soundCardOn_; }
  // Logging every frame costs an allocation; benchmarks switch it off.
  // A long-running program switches it off too.
  void SetLogging(bool on) { logging_ = on; }
  bool Logging() const { return logging_; }

  // The bytes of a reply from the interface: 01, code, data, CRC, end flag,
  // escaped as on the wire. crcFlip is xor-ed into the CRC (0: a sound reply).
  static std::vector<uint8_t> FrameReply(std::vector<uint8_t> bytes, uint16_t crcFlip = 0);

 private:
  std::optional<SimAnswer> Answer(uint8_t address, uint8_t command, std::span<const uint8_t> payload);
  std::optional<SimAnswer> AnswerInterface(uint8_t command) const;
  void TakeInterfaceMode(uint8_t value);
  std::optional<SimAnswer> AnswerBroadcast(uint8_t command, std::span<const uint8_t> payload);
  std::optional<SimAnswer> AssignAddress(std::span<const uint8_t> payload);
  static std::optional<SimAnswer> Quiet(SimQuietAnswer answer, uint8_t command, uint8_t address);
  std::optional<SimReply> ApplyFaults(uint8_t address, uint8_t command, SimAnswer answer);

  EngineClock& clock_;
  char interfaceKind_;
  std::vector<SimNode> nodes_;
  std::map<std::pair<uint8_t, SimFault>, int> faults_;
  std::vector<SimFrame> frames_;
  bool logging_ = true;
  FrameObserver observer_;
  bool attenuationOn_ = false;
  bool soundCardOn_ = false;
  SimQuietAnswer exhaustedAnswer_ = SimQuietAnswer::Silence;
  SimQuietAnswer unknownIdentifierAnswer_ = SimQuietAnswer::Silence;
};
