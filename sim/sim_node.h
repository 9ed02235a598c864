#pragma once
// One simulated loudspeaker or subwoofer: who it is, how it answers the
// frames that reach it, and what it keeps: its parameters with their
// non-volatile copy, the status it reports, its input routing per slot and
// the payload of the last frame of each command.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/sim_parameters.h"

enum class SimNodeKind { Subwoofer, TwoWay, ThreeWay };

struct SimNodeSpec {
  SimNodeKind kind = SimNodeKind::TwoWay;
  std::string model;
  uint32_t identifier = 0;  // 1..16777215
  std::string hardwareVersion = "1";
  std::string controllerVersion = "1";
  std::string dspVersion = "1";
};

// What comes back for one frame: the reply from 01 on (before CRC, end flag
// and escaping), and how long the sender takes before it goes out.
struct SimAnswer {
  std::vector<uint8_t> bytes;
  uint32_t delayMs = 0;
};

// One input slot's routing as command 0x0D left it: the routing byte
// ((slot shl 4) + (dual wire shl 3) + input) and the value.
struct SimRouting {
  uint8_t routing = 0;
  uint8_t value = 0;
  bool operator==(const SimRouting&) const = default;
};

// Which CRC byte of a reply SimTextWithFlagInCrc puts 0x7E in.
enum class SimCrcByte { High, Low };

// The prefix with the first suffix (letters and digits, at most four) for
// which the identify reply 01 09 <text> carries 0x7E in the chosen CRC byte.
std::string SimTextWithFlagInCrc(const std::string& prefix, SimCrcByte which);

// A node acknowledges a frame with 01 09 <command> <address>, unless the
// command asks for data: identify (01 09 text), a parameter read (01 09 data),
// 0x12 (01 09 b2 b3: redirect, flag and the extra bit; the mode byte of the
// last 0x11) and 0x17 4 (01 09 and three status bytes for a subwoofer, four
// for a loudspeaker). Store and recall (0x15 17 02, 0x15 17 03) are
// acknowledged after the store delay. A payload that does not fit its
// command gets 01 10 <command> <address> and changes nothing.
class SimNode {
 public:
  static constexpr uint32_t kDefaultStoreDelayMs = 100;

  SimNode(const SimNodeSpec& spec, uint8_t address);

  // What the network knows of the node: set by addressing and by tests.
  SimNodeSpec spec;
  uint8_t address = 0;  // 0 while unaddressed
  bool present = true;
  // The payload of the last frame of each command the node took.
  std::map<uint8_t, std::vector<uint8_t>> lastPayload;

  // A frame to the node's address; nullopt when it lets a ping pass.
  std::optional<SimAnswer> Answer(uint8_t command, std::span<const uint8_t> payload);
  // A frame to all nodes: it takes effect like an addressed one, unanswered.
  void Hear(uint8_t command, std::span<const uint8_t> payload);

  // --- identity ---
  // "<model> <family> <hw> <uc> <dsp>", family '1' subwoofer, '2' two-way,
  // '3' three-way; or the text set raw.
  std::string IdentifyText() const;
  // Answers identify with exactly this text from now on.
  void SetIdentifyText(std::string text) { identifyText_ = std::move(text); }

  // --- presence ---
  // The next count pings addressed to the node go unanswered.
  void MissPings(int count) { missPings_ = count; }

  // --- parameters ---
  SimParameterStore& Parameters() { return parameters_; }
  const SimParameterStore& Parameters() const { return parameters_; }
  // Shorthands for the store's written value and its non-volatile copy.
  std::optional<std::vector<uint8_t>> Parameter(uint8_t cls, uint8_t address) const;
  std::optional<std::vector<uint8_t>> SavedParameter(uint8_t cls, uint8_t address) const;
  void SetDelayLimitSamples(uint32_t samples) { parameters_.SetDelayLimitSamples(samples); }
  // The latency moves the factory distance with it (a three-way model's processing delay).
  void SetLatencyMicroseconds(uint32_t microseconds);

  // --- status ---
  // The STORED switch: bit 0 (loudspeaker) or bit 2 (subwoofer) of the
  // first status byte. On unless set off.
  void SetStoredSwitch(bool on) { storedSwitch_ = on; }
  // Bit 3 of the first byte of the answer to 0x12.
  void SetStatusExtraBit(bool on) { statusExtraBit_ = on; }

  // --- store and recall ---
  // How long the node takes to acknowledge a store or a recall.
  void SetStoreDelayMs(uint32_t ms) { storeDelayMs_ = ms; }

  // --- input routing ---
  // The routing and value last sent to an input slot (the routing byte's
  // high nibble); nullopt while none came.
  std::optional<SimRouting> Routing(uint8_t slot) const;

 private:
  SimAnswer Take(uint8_t command, std::span<const uint8_t> payload);
  SimAnswer Ack(uint8_t command) const;
  SimAnswer Failure(uint8_t command) const;
  SimAnswer Identify() const;
  SimAnswer AccessParameter(std::span<const uint8_t> payload);
  SimAnswer Route(std::span<const uint8_t> payload);
  SimAnswer TakeLfeMode(std::span<const uint8_t> payload);
  SimAnswer Status() const;
  SimAnswer ControlMode(std::span<const uint8_t> payload) const;
  SimAnswer StoreOrRecall(std::span<const uint8_t> payload);
  // A node leaves its factory with the settings of a new record.
  void SetFactorySettings();
  void SetFactoryDistance();

  std::optional<std::string> identifyText_;
  int missPings_ = 0;
  SimParameterStore parameters_;
  std::array<uint8_t, 2> lfeMode_{};  // the last 0x11 payload
  bool storedSwitch_ = true;
  bool statusExtraBit_ = false;
  uint32_t storeDelayMs_ = kDefaultStoreDelayMs;
  std::array<std::optional<SimRouting>, 16> routing_;
};
