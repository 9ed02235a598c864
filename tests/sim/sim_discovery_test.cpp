// Discovery, address assignment and forgetting addresses on the simulated network.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/link.h"
#include "engine/state.h"
#include "sim/network_file.h"
#include "sim/sim_network.h"
#include "tests/sim/node_fixture.h"

namespace {

using namespace sim_tests;

// Fixture that opens the network interface before each test, so every test starts with a working
// link; Discover and Assign each send one request and read its reply.
class SimDiscoveryTest : public SimLinkTest {
 protected:
  void SetUp() override {
    SimLinkTest::SetUp();
    OpenNetworkInterface();
    // An ASSERT inside SetUp stops the test at once if the interface did not open, instead of
    // letting later sends fail one by one.
    ASSERT_TRUE(IsInterfaceOpen());
  }

  // One discovery broadcast: the identifier that answered, nullopt for silence or a 7-byte reply.
  std::optional<uint32_t> Discover() {
    SendDiscoveryBroadcast();
    // ReplyNoneLeft is asked only after a reply arrived, so both "no reply" and "a none-left
    // reply" end as nullopt.
    if (!ReceiveReply() || ReplyNoneLeft()) return std::nullopt;
    const auto reply = LastReply();
    EXPECT_EQ(reply.size(), 8u);
    // The identifier is bytes 2 to 4, high byte first: the reply 0x10, 0x7E, 0x01 there gives
    // 0x107E01, so an escaped 0x7E comes back unescaped in LastReply.
    return static_cast<uint32_t>(reply[2]) << 16 | static_cast<uint32_t>(reply[3]) << 8 | reply[4];
  }

  // Addressed to kUnaddressedNode and picked out by identifier; true only when a reply was
  // received.
  bool Assign(uint32_t identifier, uint8_t address) {
    SendAssignAddress(kUnaddressedNode, identifier, address);
    return ReceiveReply();
  }
};

// Identifier 2 is the lowest but absent, and 5 already has address 9, so of the present
// unaddressed nodes 0x107E01 is below 0x300401 and answers first.
TEST_F(SimDiscoveryTest, TheLowestUnaddressedIdentifierAnswersUntilItHasAnAddress) {
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 0x300401});
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 0x107E01});  // 0x7E goes escaped
  network->PlaceNode(9, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 5});      // lower, but addressed
  // Clearing present through the returned reference keeps the node placed but silent.
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 2}).present = false;

  EXPECT_EQ(Discover(), 0x107E01u);
  // Discovery changes nothing on the node, so the same node keeps answering until it is given an
  // address.
  EXPECT_EQ(Discover(), 0x107E01u) << "unaddressed, it answers again";
  ASSERT_TRUE(Assign(0x107E01, 12));
  // The acknowledgement's last byte is not the new address 12, so the new address is checked
  // through NodeAt below.
  EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x02, 0xF0}));
  ASSERT_NE(network->NodeAt(12), nullptr);
  EXPECT_EQ(network->NodeAt(12)->spec.identifier, 0x107E01u);

  EXPECT_EQ(Discover(), 0x300401u);
  ASSERT_TRUE(Assign(0x300401, 13));
  // Errors is read before the last discovery so that only what that silence adds is compared.
  const uint32_t before = Errors();
  EXPECT_EQ(Discover(), std::nullopt);
  // Silence is not a none-left reply; Discover gives nullopt for both, but they differ here.
  EXPECT_FALSE(ReplyNoneLeft());
  EXPECT_EQ(Errors(), before) << "silence ends discovery without a link error";

  SendPing(12);
  EXPECT_TRUE(ReceiveReply()) << "the node answers at its new address";
}

TEST_F(SimDiscoveryTest, EveryNodeOfTheExampleNetworkIsDiscovered) {
  const NetworkFileResult file = LoadNetworkFile(std::string(QEL_SOURCE_DIR) + "/sim/networks/example.txt");
  ASSERT_TRUE(file.ok) << file.error;
  // The transport is detached and the bus destroyed before the network is replaced, because the
  // bus is built on *network and must not outlive it.
  SetLinkTransport(nullptr);
  bus.reset();
  network.emplace(SimNetwork::FromSpec(clock, file.spec));
  bus.emplace(*network, clock);
  SetLinkTransport(&*bus);
  // The new bus is a new transport, so the interface has to be opened again.
  OpenNetworkInterface();
  ASSERT_TRUE(IsInterfaceOpen());

  // Addresses are handed out one by one from kFirstNodeAddress until discovery goes quiet.
  uint8_t next = kFirstNodeAddress;
  while (const auto id = Discover()) {
    ASSERT_TRUE(Assign(*id, next));
    // next counts one past the last address used, and the assertion stops the loop before it could
    // run past kLastNodeAddress.
    ASSERT_LE(++next, kLastNodeAddress);
  }
  std::vector<uint32_t> identifiers;
  for (const SimNodeSpec& node : file.spec.nodes) identifiers.push_back(node.identifier);
  // Discovery answers with the lowest unaddressed identifier each time, so address
  // kFirstNodeAddress + i should hold the i-th smallest identifier.
  std::sort(identifiers.begin(), identifiers.end());
  ASSERT_EQ(next - kFirstNodeAddress, static_cast<int>(identifiers.size()));
  for (size_t i = 0; i < identifiers.size(); ++i)
    EXPECT_EQ(network->NodeAt(static_cast<uint8_t>(kFirstNodeAddress + i))->spec.identifier, identifiers[i]);
}

// The only node has address 4, so no node is unaddressed (discovery is exhausted) and identifier
// 999 belongs to no node.
TEST_F(SimDiscoveryTest, QuietAnswersCanBeSetForAnExhaustedDiscoveryAndAnUnknownIdentifier) {
  network->PlaceNode(4, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 1234});
  struct Case {
    const char* what;
    SimQuietAnswer answer;
    bool discovery;  // else an assignment for identifier 999
    bool ok;
    bool noneLeft;
    Bytes body;
  } cases[] = {
      {"discovery, silence", SimQuietAnswer::Silence, true, false, false, {}},
      {"discovery, none left", SimQuietAnswer::NoneLeftReply, true, true, true, {0x01, 0x11, 0xFE, 0xFF}},
      {"discovery, failure", SimQuietAnswer::FailureReply, true, false, false, {0x01, 0x10, 0xFE, 0xFF}},
      {"assignment, silence", SimQuietAnswer::Silence, false, false, false, {}},
      {"assignment, failure", SimQuietAnswer::FailureReply, false, false, false, {0x01, 0x10, 0x02, 0xF0}},
      {"assignment, none left", SimQuietAnswer::NoneLeftReply, false, true, true, {0x01, 0x11, 0x02, 0xF0}},
  };
  for (const Case& c : cases) {
    // Both answers are set each time, so whichever situation the request hits uses the case's
    // answer.
    network->SetDiscoveryExhaustedAnswer(c.answer);
    network->SetUnknownIdentifierAnswer(c.answer);
    if (c.discovery) {
      SendDiscoveryBroadcast();
    } else {
      SendAssignAddress(kUnaddressedNode, 999, 9);
    }
    // Only the none-left reply counts as received; a failure reply makes ReceiveReply false but
    // still leaves its body in ReplyBody.
    EXPECT_EQ(ReceiveReply(), c.ok) << c.what;
    EXPECT_EQ(ReplyNoneLeft(), c.noneLeft) << c.what;
    EXPECT_EQ(ReplyBody(), c.body) << c.what;
    // No case creates a node at address 9, not even the ones with a reply.
    EXPECT_EQ(network->NodeAt(9), nullptr) << c.what;
  }
}

// Of the shown values only 2 and 124 are taken; 1, 125, 0xF0 and 0 are refused and leave the
// address as it was.
TEST_F(SimDiscoveryTest, AssignmentGoesByIdentifierToNodeAddressesOnly) {
  SimNode& node = network->PlaceNode(4, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 1234});
  struct Case {
    uint8_t address;
    bool taken;
  } cases[] = {{2, true}, {124, true}, {1, false}, {125, false}, {0xF0, false}, {0, false}};
  for (const Case& c : cases) {
    // Taken per case because accepted cases move the node: after 124 the refused values must leave
    // it at 124.
    const uint8_t before = node.address;
    EXPECT_EQ(Assign(1234, c.address), c.taken) << int(c.address);
    EXPECT_EQ(node.address, c.taken ? c.address : before) << int(c.address);
  }
}

TEST_F(SimDiscoveryTest, ForgottenNodesAnswerDiscoveryAgain) {
  network->PlaceNode(4, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 40});
  network->PlaceNode(5, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 50});
  network->PlaceNode(6, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 60});

  // The acknowledgement comes from address 5 while the node drops to address 0.
  SendCommand03(5);
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x03, 0x05})) << "acknowledged from the old address";
  EXPECT_EQ(network->NodeWithIdentifier(50)->address, 0);
  SendPing(5);
  // After the forget, address 5 no longer answers a ping.
  EXPECT_FALSE(ReceiveReply());
  // Node 50 is now the only unaddressed one, so it is the one discovery finds.
  EXPECT_EQ(Discover(), 50u);

  // The broadcast form clears every node's address and gets no reply.
  SendCommand03(kBroadcastAddress);
  EXPECT_EQ(bus->PendingReports(), 0u) << "unanswered";
  for (const SimNode& node : network->Nodes()) EXPECT_EQ(node.address, 0) << node.spec.identifier;
  // With every node unaddressed again, the lowest identifier, 40, answers first.
  EXPECT_EQ(Discover(), 40u);
}

}  // namespace
