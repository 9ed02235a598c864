#pragma once
// A clean engine on virtual time, linked to a simulated network (the
// interface still closed), and the same with the interface open.

#include <gtest/gtest.h>

#include <optional>

#include "engine/clock.h"
#include "engine/link.h"
#include "engine/state.h"
#include "sim/sim_hid.h"
#include "sim/sim_network.h"

class SimLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { Connect({SimHidDevice{}}); }
  void TearDown() override {
    SetLinkTransport(nullptr);
    SetEngineClock(nullptr);
  }

  void Connect(std::vector<SimHidDevice> devices) {
    SetLinkTransport(nullptr);
    bus.reset();
    network.emplace(clock);
    bus.emplace(*network, clock, std::move(devices));
    SetEngineClock(&clock);
    SetLinkTransport(&*bus);
    ResetEngineState();
  }

  uint32_t Errors() const {
    uint32_t sent = 0, errors = 0;
    GetLinkCounters(sent, errors);
    return errors;
  }

  VirtualClock clock;
  std::optional<SimNetwork> network;
  std::optional<SimHidBus> bus;
};

// The interface open and one two-way node answering at address 5.
class ConnectedLinkTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    OpenNetworkInterface();
    ASSERT_TRUE(IsInterfaceOpen());
    network->PlaceNode(5, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 1234});
    network->ClearFrames();
    bus->ClearReadWaits();
  }
};
