#pragma once
// A simulated network of four nodes of every kind that the engine found by
// running the polling loop's engine steps, tick by tick on virtual time; and
// the node tables of both sides, to compare after a fault.

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "engine/discovery.h"
#include "engine/state.h"
#include "tests/engine/link_fixture.h"

class NetworkTickTest : public SimLinkTest {
 protected:
  // address -> (identifier, kind bit)
  using NodeTable = std::map<int, std::pair<int32_t, int32_t>>;

  static constexpr int kFewTicks = 4;

  void SetUp() override {
    SimLinkTest::SetUp();
    BuildNetwork();
  }
  // A fresh engine and network: four nodes, found within three ticks.
  void BuildNetwork() {
    Connect({SimHidDevice{}});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 4101});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 4102});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::ThreeWay, "Mulen", 4103});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Marel", 4104});
    Ticks(3);
    ASSERT_EQ(EngineTable(), SimTable());
    ASSERT_EQ(EngineTable().size(), 4u);
  }
  static int OnlineTotal() {
    const SystemSetupState& s = EngineState();
    return s.onlineSubwoofers + s.onlineTwoWay + s.onlineThreeWay;
  }

  // What one tick of the polling loop asks of the engine.
  static void Tick() {
    if (QueryInterfaceVersion() == 0) return;
    PollNewNodes();
    int32_t lost = 0;
    ForgetVanishedNodes(lost);
  }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) Tick();
  }

  static int32_t KindBit(SimNodeKind kind) {
    switch (kind) {
      case SimNodeKind::Subwoofer: return kKindSubwoofer;
      case SimNodeKind::TwoWay: return kKindTwoWay;
      case SimNodeKind::ThreeWay: return kKindThreeWay;
    }
    return 0;
  }
  // Every present node that holds an address.
  NodeTable SimTable() {
    NodeTable table;
    for (const SimNode& node : network->Nodes()) {
      if (node.present && node.address != 0)
        table[node.address] = {static_cast<int32_t>(node.spec.identifier), KindBit(node.spec.kind)};
    }
    return table;
  }
  // Every address the engine knows, with the kind of the record it set up there.
  static NodeTable EngineTable() {
    NodeTable table;
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      if (EngineState().NodeKey[a] != 0) table[a] = {EngineState().NodeKey[a], SlotKind(EngineState().NodeSlot[a])};
    }
    return table;
  }
};
