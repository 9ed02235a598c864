#pragma once
// The simulator's node tests: the interface open with a two-way loudspeaker
// at 5, a subwoofer at 6 and a three-way loudspeaker at 7, plus the reply as
// bytes and frames no sender would build.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/link.h"
#include "engine/state.h"
#include "tests/engine/link_fixture.h"

using Bytes = std::vector<uint8_t>;

namespace sim_tests {

// The last reply without its CRC and end flag.
inline Bytes ReplyBody() {
  const auto reply = LastReply();
  if (reply.size() < 3) return {};
  return Bytes(reply.begin(), reply.end() - 3);
}

// Sends a frame with any payload.
inline void SendRawFrame(uint8_t address, uint8_t command, const Bytes& payload) {
  LinkState& link = EngineState().link;
  link.txFrame[0] = address;
  link.txFrame[1] = command;
  if (!payload.empty()) std::memcpy(link.txFrame + 2, payload.data(), payload.size());
  link.frameLength = static_cast<uint8_t>(payload.size() + 5);
  SendFrame();
}

class SimNodeTest : public ConnectedLinkTest {
 protected:
  static constexpr uint8_t kTwoWay = 5;
  static constexpr uint8_t kSubwoofer = 6;
  static constexpr uint8_t kThreeWay = 7;

  void SetUp() override {
    ConnectedLinkTest::SetUp();
    network->PlaceNode(kSubwoofer, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 3001, "H1", "U10", "D12"});
    network->PlaceNode(kThreeWay, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 1001, "H2", "U14", "D30"});
  }

  SimNode& Node(uint8_t address) { return *network->NodeAt(address); }
};

}  // namespace sim_tests
