#pragma once
// The link fixture plus nodes with records: each call puts a node on the
// simulated network at an address and gives the engine its key and record.

#include <cstring>
#include <ostream>
#include <vector>

#include "engine/setup_model.h"
#include "engine/state.h"
#include "tests/engine/link_fixture.h"

class NodeTest : public ConnectedLinkTest {
 protected:
  static LoudspeakerRecord Speaker(int32_t key, const char* model) {
    LoudspeakerRecord r{};
    r.key = key;
    std::strncpy(r.model, model, sizeof r.model - 1);
    r.distanceM = 2.0f;
    for (int i = 0; i < 8; ++i) {
      r.notchQ[i] = 1.0f;
      r.notchRate[i] = 48000;
    }
    for (int i = 0; i < 2; ++i) r.lfShelfRate[i] = r.hfShelfRate[i] = 48000;
    return r;
  }
  static SubwooferRecord Sub(int32_t key, const char* model) {
    SubwooferRecord r{};
    r.key = key;
    std::strncpy(r.model, model, sizeof r.model - 1);
    r.crossoverHz = 85;
    r.lfeGainDb = 10;
    r.lfeBandwidthHz = 120;
    for (int i = 0; i < 4; ++i) r.notchQ[i] = 1.0f;
    return r;
  }

  // An online loudspeaker (kind kKindTwoWay or kKindThreeWay) with its record.
  // The reference is good until the next record of its kind is added.
  LoudspeakerRecord& AddSpeaker(uint8_t address, int32_t kind, const LoudspeakerRecord& r) {
    network->PlaceNode(address, SimNodeSpec{kind == kKindThreeWay ? SimNodeKind::ThreeWay : SimNodeKind::TwoWay,
                                            r.model, static_cast<uint32_t>(r.key)});
    EngineState().NodeKey[address] = r.key;
    const int32_t index = AppendLoudspeakerRecord(kind << 16, r);
    EngineState().NodeSlot[address] = MakeSlot(kind, index);
    return (kind == kKindThreeWay ? EngineState().threeWay : EngineState().twoWay)[index - 1];
  }
  SubwooferRecord& AddSub(uint8_t address, const SubwooferRecord& r) {
    network->PlaceNode(address, SimNodeSpec{SimNodeKind::Subwoofer, r.model, static_cast<uint32_t>(r.key)});
    EngineState().NodeKey[address] = r.key;
    const int32_t index = AppendSubwooferRecord(r);
    EngineState().NodeSlot[address] = MakeSlot(kKindSubwoofer, index);
    return EngineState().subwoofers[index - 1];
  }

  // One received frame, comparable and printable in assertions.
  struct Frame {
    int address, command;
    std::vector<uint8_t> payload;
    bool operator==(const Frame&) const = default;
  };
  friend std::ostream& operator<<(std::ostream& out, const Frame& f) {
    out << "(" << f.address << ", 0x" << std::hex << f.command << ":";
    for (uint8_t b : f.payload) out << " " << int(b);
    return out << std::dec << ")";
  }
  // The frames since the last call.
  std::vector<Frame> Take() {
    std::vector<Frame> out;
    for (const SimFrame& f : network->Frames()) out.push_back({f.address, f.command, f.payload});
    network->ClearFrames();
    return out;
  }

  // The payload of the last frame the network received.
  std::vector<uint8_t> LastPayload() const {
    return network->Frames().empty() ? std::vector<uint8_t>{} : network->Frames().back().payload;
  }
  // Frames the network received, as (address, command) pairs.
  std::vector<std::pair<int, int>> Commands() const {
    std::vector<std::pair<int, int>> out;
    for (const SimFrame& f : network->Frames()) out.emplace_back(f.address, f.command);
    return out;
  }
};
