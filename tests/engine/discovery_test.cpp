/*
 * Tests node discovery and presence tracking by driving the engine's discovery calls against a
 * simulated network, or a FakeTransport, and then checking EngineState and the frames the
 * simulator recorded. The calls covered are address assignment by broadcast, free-address search,
 * presence polling, forgetting vanished nodes, identify-text parsing, scanning nodes into kind
 * slots and the interface version query. DiscoveryTest adds helpers to place unaddressed nodes and
 * count frames. LostNodeTest runs whole ticks to check that nodes the engine dropped, but which
 * kept their addresses, are found again. Its stepped variants check that each go stays within its
 * time budget on a virtual clock. Tests that swap in a FakeTransport restore the bus transport
 * before the fake leaves scope.
 */
#include "engine/discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/link.h"
#include "engine/models.h"
#include "sim/sim_node.h"
#include "tests/engine/fake_transport.h"
#include "tests/engine/network_tick_fixture.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture for the discovery tests; every test starts with the fixture's node at address 5 marked
// absent, so only nodes the test places take part.
class DiscoveryTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    network->NodeAt(5)->present = false;  // the fixture's node is not part of these networks
  }
  // Places a node at address 0, that is without an address, so only discovery broadcasts reach it
  // until the engine assigns it one.
  SimNode& Unaddressed(SimNodeKind kind, const char* model, uint32_t id) {
    return network->PlaceNode(0, SimNodeSpec{kind, model, id});
  }
  // Counts recorded frames sent to the given address with the given command; each match adds the
  // bool result as 1.
  int Count(int address, int command) const {
    int n = 0;
    for (const SimFrame& f : network->Frames()) n += f.address == address && f.command == command;
    return n;
  }
};

// Three nodes wait with identifiers 300, 100 and 200, in the order they are placed; the
// expectations show answers taken in identifier order, so 100 gets 2, 200 gets 3 and 300 gets 4.
TEST_F(DiscoveryTest, NewNodesGetTheFirstFreeAddresses) {
  Unaddressed(SimNodeKind::TwoWay, "Mirel", 300);
  Unaddressed(SimNodeKind::TwoWay, "Mirel", 100);
  Unaddressed(SimNodeKind::Subwoofer, "Tovra", 200);
  AssignNodeAddresses();
  EXPECT_EQ(EngineState().NodeKey[2], 100) << "the lowest identifier answers first";
  EXPECT_EQ(EngineState().NodeKey[3], 200);
  EXPECT_EQ(EngineState().NodeKey[4], 300);
  EXPECT_EQ(EngineState().NodeCount, 4) << "the interface and three nodes";
  EXPECT_EQ(network->NodeWithIdentifier(300)->address, 4);
  // Three broadcasts are answered and one more hears silence, which ends the pass: four in all.
  EXPECT_EQ(Count(0xFF, 0xFE), 4) << "the fourth broadcast hears silence";
}

// The cursor search covers addresses 2 to 124: from 124 it returns 124 and wraps the cursor to 2;
// a single empty key is found wherever it lies, and a full table yields 0.
TEST_F(DiscoveryTest, FreeAddressCursorWrapsAndNeverGives125) {
  auto& s = EngineState();
  s.addressCursor = 124;
  EXPECT_EQ(FindFreeNodeAddress(), 124);
  EXPECT_EQ(s.addressCursor, 2) << "wraps past 124";
  // Gives every address a key, so the hole opened at 60 is the only free one.
  for (int a = 2; a <= 124; ++a) s.NodeKey[a] = a;
  s.NodeKey[60] = 0;
  EXPECT_EQ(FindFreeNodeAddress(), 60);
  s.NodeKey[60] = 60;
  EXPECT_EQ(FindFreeNodeAddress(), 0) << "everything taken";
}

// With every address from 2 to 124 taken, the one answered broadcast finds no free address, so no
// assignment frame goes out and the pass stops after that broadcast.
TEST_F(DiscoveryTest, AFullNetworkEndsThePass) {
  for (int a = 2; a <= 124; ++a) EngineState().NodeKey[a] = 1000 + a;
  Unaddressed(SimNodeKind::TwoWay, "Mirel", 5);
  AssignNodeAddresses();
  EXPECT_EQ(Count(0xFF, 0xFE), 1);
  EXPECT_EQ(Count(0xF0, 0x02), 0);
}

// A node that keeps answering but never takes its address must not loop discovery forever: the
// broadcasts stop at 124 and no address is left holding a key.
TEST_F(DiscoveryTest, ANodeThatIgnoresItsAddressGetsAtMost124Broadcasts) {
  Unaddressed(SimNodeKind::TwoWay, "Mirel", 5);
  network->InjectFault(kUnaddressedNode, SimFault::Vanish, kFaultPersistent);
  AssignNodeAddresses();
  EXPECT_EQ(Count(0xFF, 0xFE), 124);
  for (int a = 2; a <= 124; ++a) EXPECT_EQ(EngineState().NodeKey[a], 0);
}

// Two nodes wait, yet the none-left answer to the first assignment stops the pass after one
// broadcast and records nothing at address 2.
TEST_F(DiscoveryTest, NoneLeftAnswerToAnAssignmentEndsThePass) {
  Unaddressed(SimNodeKind::TwoWay, "Mirel", 5);
  Unaddressed(SimNodeKind::TwoWay, "Mirel", 6);
  network->InjectFault(kUnaddressedNode, SimFault::NoneLeftReply);
  AssignNodeAddresses();
  EXPECT_EQ(EngineState().NodeKey[2], 0) << "a 0x11 answer is no assignment";
  EXPECT_EQ(Count(0xFF, 0xFE), 1);
}

// Two malformed discovery answers go through a FakeTransport: one is a byte short of the second,
// and the other has an identifier of zero; each must count as silence, so the only write is the
// broadcast itself.
TEST_F(DiscoveryTest, ShortAnswersAndIdentifierZeroAreSilence) {
  for (const Bytes& answer : {Bytes{0x01, 0x09, 0x12, 0x34}, Bytes{0x01, 0x09, 0x00, 0x00, 0x00}}) {
    FakeTransport fake;
    SetLinkTransport(&fake);
    // The fake has to be opened as the interface before a queued reply can be read.
    ASSERT_TRUE(OpenInterfaceHid());
    fake.QueueStream(SimNetwork::FrameReply(answer));
    AssignNodeAddresses();
    EXPECT_EQ(fake.writes.size(), 1u) << "no assignment follows";
    for (int a = 2; a <= 124; ++a) EXPECT_EQ(EngineState().NodeKey[a], 0);
    SetLinkTransport(&*bus);
  }
}

// One missed ping keeps the node; two missed in a row in the next poll remove its key and drop
// NodeCount from 2 to 1.
TEST_F(DiscoveryTest, PresenceNeedsTwoMissedPings) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  // NodeCount is set to the interface plus this one node, so the drop can be seen as 2 to 1.
  EngineState().NodeCount = 2;
  network->NodeAt(7)->MissPings(1);
  PollNodePresence();
  EXPECT_EQ(EngineState().NodeKey[7], 70) << "one missed ping keeps it";
  network->NodeAt(7)->MissPings(2);
  PollNodePresence();
  EXPECT_EQ(EngineState().NodeKey[7], 0);
  EXPECT_EQ(EngineState().NodeCount, 1);
}

// Both nodes are absent; the selected node's address 9 comes back through lost, and each online
// counter goes down but stops at 0. The subwoofer count starts at 0 and must not wrap. NodeCount
// falls from 3 to 1, and a second call finds nothing left to forget.
TEST_F(DiscoveryTest, ForgettingReportsTheSelectedNodeAndNeverWrapsCounts) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  AddSub(9, Sub(90, "Tovra"));
  auto& s = EngineState();
  s.NodeCount = 3;
  s.onlineTwoWay = 1;  // the subwoofer's count is already 0
  s.lastOnlineTotal = 1;
  network->SetNodePresent(7, false);
  network->SetNodePresent(9, false);
  SetSelectedNode(9);
  int32_t lost = 0;
  EXPECT_TRUE(ForgetVanishedNodes(lost));
  EXPECT_EQ(lost, 9);
  EXPECT_EQ(s.onlineTwoWay, 0);
  EXPECT_EQ(s.onlineSubwoofers, 0) << "stays at 0, no wrap to 255";
  EXPECT_EQ(s.lastOnlineTotal, 0);
  EXPECT_EQ(s.NodeSlot[7], 0);
  EXPECT_EQ(s.NodeCount, 1);
  EXPECT_EQ(s.twoWay.size(), 1u) << "the record stays, offline";
  lost = 0;
  EXPECT_FALSE(ForgetVanishedNodes(lost));
}

// Fields are split on spaces or dots. The model and hardware fields are cut to 8 characters, and a
// text without separators is all model with no family. Missing trailing fields are empty, and
// empty text fails.
TEST(IdentifyText, Fields) {
  struct Case {
    std::string text;
    bool ok;
    std::string model;
    char family;
    std::string hardware, controller, dsp;
  } cases[] = {
      {"Hapsu 3 H2 U14 D30", true, "Hapsu", '3', "H2", "U14", "D30"},
      {"Hapsu.3.H2.U1.D3", true, "Hapsu", '3', "H2", "U1", "D3"},
      {"Hapsur 3 H2", true, "Hapsur", '3', "H2", "", ""},
      {"Tovra1", true, "Tovra1", 0, "", "", ""},
      {"Abcdefg 2 H1 U1 D1", true, "Abcdefg", '2', "H1", "U1", "D1"},
      {"Abcdefgh 2 H1 U1 D1", true, "Abcdefgh", '2', "H1", "U1", "D1"},
      {"Abcdefghijkl 1 H1 U1 D1", true, "Abcdefgh", '1', "H1", "U1", "D1"},
      {"Hapsu 3 HW123456789 U1 D1", true, "Hapsu", '3', "HW123456", "U1", "D1"},
      {"", false, "", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    IdentifyFields f;
    // SplitIdentifyText takes raw bytes plus a length, so the string's characters are passed as
    // uint8_t.
    EXPECT_EQ(SplitIdentifyText(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size(), f), c.ok) << c.text;
    EXPECT_EQ(std::string(f.field[0]), c.model) << c.text;
    // The family is checked as a single character, with 0 when the text has no second field.
    EXPECT_EQ(f.Family(), c.family) << c.text;
    EXPECT_EQ(std::string(f.field[2]), c.hardware) << c.text;
    EXPECT_EQ(std::string(f.field[3]), c.controller) << c.text;
    EXPECT_EQ(std::string(f.field[4]), c.dsp) << c.text;
  }
}

// For both CRC bytes, the identify text is built so that the CRC byte equals the end flag; the
// reply must still be read to its true end, so the last field is the whole final word.
TEST_F(DiscoveryTest, IdentifyTakesTheWholeTextEvenWhenTheCrcHoldsTheEndFlag) {
  for (SimCrcByte which : {SimCrcByte::High, SimCrcByte::Low}) {
    const std::string text = SimTextWithFlagInCrc("Hapsu 3 H2 U1 D", which);
    network->PlaceNode(8, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 80}).SetIdentifyText(text);
    IdentifyFields f;
    ASSERT_TRUE(IdentifyNodeModel(8, f));
    EXPECT_EQ(std::string(f.field[4]), text.substr(text.rfind(' ') + 1)) << text;
    // Moves the node off address 8 so the next PlaceNode at 8 does not meet the earlier node.
    network->NodeAt(8)->address = 0;
  }
  network->PlaceNode(8, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 81}).SetIdentifyText("");
  IdentifyFields f;
  EXPECT_FALSE(IdentifyNodeModel(8, f)) << "a reply without text";
}

// Family digit and model name together pick the slot kind: Tovra 1, Mirel 2 and Hapsu 3 are
// supported, while Hapsu 9 and the unknown Zorro become unsupported and are listed each with a
// trailing space.
TEST_F(DiscoveryTest, ScanNodeByFamilyAndModel) {
  struct Case {
    const char* text;
    int32_t slotKind;
  } cases[] = {
      {"Tovra 1 H1 U1 D1", kKindSubwoofer}, {"Mirel 2 H1 U1 D1", kKindTwoWay}, {"Hapsu 3 H1 U1 D1", kKindThreeWay},
      {"Hapsu 9 H1 U1 D1", kKindUnsupported}, {"Zorro 2 H1 U1 D1", kKindUnsupported},
  };
  // Addresses run from 10, so the Mirel case lands on 11, which is why its name ends in "[11]".
  uint8_t address = 10;
  for (const Case& c : cases) {
    network->PlaceNode(address, SimNodeSpec{SimNodeKind::TwoWay, "x", address}).SetIdentifyText(c.text);
    // The address is given a key first, as a node addressed by discovery would have one.
    EngineState().NodeKey[address] = address;
    EXPECT_TRUE(ScanNode(address)) << c.text;
    EXPECT_EQ(SlotKind(EngineState().NodeSlot[address]), c.slotKind) << c.text;
    ++address;
  }
  std::string listed;
  ListUnsupportedModels(listed);
  EXPECT_EQ(listed, "Hapsu Zorro ");
  EXPECT_EQ(EngineState().subwoofers[0].versions[0][0], 0) << "a subwoofer keeps no family";
  EXPECT_EQ(std::string(EngineState().twoWay[0].versions[0]), "2");
  EXPECT_EQ(std::string(EngineState().twoWay[0].name), "Mirel [11]");
}

// A lost identify reply leaves NodeSlot at 0; because the slot is still empty, the next
// PollNewNodes scans the node again, gives it its two-way slot and counts it online.
TEST_F(DiscoveryTest, AFailedScanLeavesNoSlotSoTheNextPollTriesAgain) {
  AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
  network->InjectFault(7, SimFault::DropReply);  // the identify reply is lost
  ScanNetwork();
  EXPECT_EQ(EngineState().NodeSlot[7], 0);
  EngineState().NodeCount = 2;
  EXPECT_TRUE(PollNewNodes());
  EXPECT_EQ(SlotKind(EngineState().NodeSlot[7]), kKindTwoWay);
  EXPECT_EQ(EngineState().onlineTwoWay, 1);
}

// PollNewNodes is true only when a node was added; after that growth the bypass state goes out as
// a broadcast whose payload is bypassOn (1 here), and a poll with no new node sends none.
TEST_F(DiscoveryTest, PollNewNodesIsTrueOnlyOnGrowthAndSendsTheBypass) {
  OpenNetworkInterface();
  EngineState().bypassOn = 1;
  Unaddressed(SimNodeKind::TwoWay, "Mirel", 77);
  EXPECT_TRUE(PollNewNodes());
  EXPECT_EQ(EngineState().onlineTwoWay, 1);
  EXPECT_EQ(network->Frames().back().address, 0xFF);
  EXPECT_EQ(network->Frames().back().command, 0x2D);
  EXPECT_EQ(network->Frames().back().payload, Bytes{1});
  network->ClearFrames();
  EXPECT_FALSE(PollNewNodes());
  EXPECT_EQ(Count(0xFF, 0x2D), 0);
}

// Walks the version query through its states: when closed it opens and answers 0, then asks once
// and keeps the kind '1'. A dropped ping reopens the interface and keeps the kind. With the bus
// unplugged the reopening fails too, and the next call on the closed interface finds nothing and
// answers 0.
TEST_F(DiscoveryTest, QueryInterfaceVersionOverTheSimulator) {
  CloseInterfaceHid();
  EXPECT_EQ(QueryInterfaceVersion(), 0) << "closed: opens, answers 0";
  EXPECT_TRUE(IsInterfaceOpen());
  EXPECT_TRUE(InterfaceFoundByLastQuery()) << "the opening's ping was answered";
  EXPECT_EQ(QueryInterfaceVersion(), '1');
  network->ClearFrames();
  EXPECT_EQ(QueryInterfaceVersion(), '1');
  // No frame with command 0x22 to the interface address after the kind is known shows the cached
  // kind was used.
  EXPECT_EQ(Count(1, 0x22), 0) << "a known kind is not asked again";
  network->InjectFault(1, SimFault::DropReply);
  EXPECT_EQ(QueryInterfaceVersion(), '1') << "a failed ping reopens and keeps the kind";
  EXPECT_EQ(bus->OpenCount(), 3);

  bus->Unplug();
  QueryInterfaceVersion();  // the ping fails and so does the reopening; the kind stays
  EXPECT_TRUE(InterfaceFoundByLastQuery());
  EXPECT_EQ(QueryInterfaceVersion(), 0) << "closed: the opening finds nothing";
  EXPECT_FALSE(InterfaceFoundByLastQuery());
}

// Over a FakeTransport, the first call opens the interface and pings it; the second pings and then
// reads the text, whose second field's character is the kind. A kind of '0' is asked again on the
// next call, which shows as a ping write plus a query write.
TEST_F(DiscoveryTest, QueryInterfaceVersionReadsTheKindFromItsByte) {
  const Bytes ping = {0x01, 0x09, 0x08, 0x01};
  // Builds a reply payload from the same two leading bytes as the ping reply, followed by the
  // text's characters.
  const auto text = [](const std::string& t) {
    Bytes b = {0x01, 0x09};
    for (char ch : t) b.push_back(static_cast<uint8_t>(ch));
    return b;
  };
  struct Case {
    const char* text;
    char kind;
  } cases[] = {{"QELNETIF 4 H1 U1 D1", '4'}, {"QELNETI 4 H1 U1", '4'}, {"QELNETIF 0 H1", '0'}, {"QEL 4", 0}};
  for (const Case& c : cases) {
    FakeTransport fake;
    SetLinkTransport(&fake);
    // Clears the kind cached by the previous case, so each case starts with the interface unopened
    // and unknown.
    ResetEngineState();
    fake.QueueStream(SimNetwork::FrameReply(ping));
    ASSERT_EQ(QueryInterfaceVersion(), 0);  // opens and pings
    fake.QueueStream(SimNetwork::FrameReply(ping));
    fake.QueueStream(SimNetwork::FrameReply(text(c.text)));
    EXPECT_EQ(QueryInterfaceVersion(), c.kind) << c.text;
    if (c.kind == '0') {
      fake.writes.clear();
      fake.QueueStream(SimNetwork::FrameReply(ping));
      QueryInterfaceVersion();
      EXPECT_EQ(fake.writes.size(), 2u) << "'0' asks again";
    }
    SetLinkTransport(&*bus);  // before the fake goes
  }
}

}  // namespace

// --- nodes the engine lost while they kept their addresses ----------------------

namespace {

using LostNodeTest = NetworkTickTest;

// For each fault on the answer to the address assignment, the node takes its address though the
// engine did not record it. Within kFewTicks it must be found again: five nodes in both tables,
// all online, and NodeCount 6 with the interface.
TEST_F(LostNodeTest, ANodeWhoseAssignmentAnswerWasLostIsFoundAgain) {
  for (SimFault fault : {SimFault::DropReply, SimFault::BadCrc, SimFault::FailureReply, SimFault::NoneLeftReply,
                         SimFault::NoEndFlag, SimFault::WrongSender, SimFault::LateReply}) {
    // Each fault gets a freshly built network, so faults from earlier iterations cannot carry
    // over.
    BuildNetwork();
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 4105});
    network->InjectFault(kUnaddressedNode, fault);
    Tick();
    ASSERT_NE(network->NodeWithIdentifier(4105)->address, 0) << "the node took its address";
    Ticks(kFewTicks);
    EXPECT_EQ(EngineTable(), SimTable()) << static_cast<int>(fault);
    EXPECT_EQ(EngineTable().size(), 5u) << static_cast<int>(fault);
    EXPECT_EQ(OnlineTotal(), 5) << static_cast<int>(fault);
    EXPECT_EQ(EngineState().NodeCount, 6) << "the interface and five nodes; fault " << static_cast<int>(fault);
  }
}

// Each case makes the engine drop nodes that still answer at their addresses, either by missed
// pings or by unplugging the interface. After kFewTicks every node is back with exactly one
// record, so rediscovery must reuse records and not append duplicates.
TEST_F(LostNodeTest, NodesThatMissedPingsOrOutlivedTheInterfaceAreFoundAgain) {
  struct Case {
    const char* what;
    std::function<void()> fault;
  } cases[] = {
      {"two missed pings", [this] {
         network->NodeWithIdentifier(4102)->MissPings(2);
         Tick();
       }},
      {"the probe's ping missed too", [this] {
         network->NodeWithIdentifier(4103)->MissPings(4);
         Tick();
         Tick();
       }},
      {"two nodes missed their pings", [this] {
         network->NodeWithIdentifier(4101)->MissPings(2);
         network->NodeWithIdentifier(4104)->MissPings(2);
         Tick();
       }},
      {"interface unplugged for two ticks", [this] {
         bus->Unplug();
         Ticks(2);
         bus->Replug();
       }},
      {"interface unplugged for one tick", [this] {
         bus->Unplug();
         Tick();
         bus->Replug();
       }},
  };
  for (const Case& c : cases) {
    BuildNetwork();
    const NodeTable before = SimTable();
    c.fault();
    // Guards the test's premise: if the fault lost no node, recovery would not be exercised.
    ASSERT_NE(EngineTable(), SimTable()) << c.what << ": the fault lost nodes";
    Ticks(kFewTicks);
    EXPECT_EQ(EngineTable(), SimTable()) << c.what;
    EXPECT_EQ(EngineTable().size(), before.size()) << c.what;
    EXPECT_EQ(OnlineTotal(), 4) << c.what;
    EXPECT_EQ(EngineState().NodeCount, 5) << c.what;
    EXPECT_EQ(EngineState().twoWay.size() + EngineState().threeWay.size() + EngineState().subwoofers.size(), 4u)
        << c.what << ": each node keeps its one record";
  }
}

// Late replies are injected at several points while node 4105 is set up at address 6. Once the
// faults are cleared, the tables agree, no unsupported model was counted, and the new record's
// rates equal those of a record of the same model set up without faults.
TEST_F(LostNodeTest, LateRepliesWhileANodeIsSetUpLeaveTheTablesAndRecordsTrue) {
  struct Case {
    const char* what;
    uint8_t address;  // where the replies come late
    int times;
  } cases[] = {
      {"the new node's first reply", 6, 1},  {"its first two", 6, 2},   {"its first five", 6, 5},
      {"its first twelve", 6, 12},           {"the discovery answer", 0xFF, 1},
      {"the interface's ping answer", 1, 1}, {"an old node's ping answers", 3, 3},
  };
  for (const Case& c : cases) {
    BuildNetwork();
    // With the cursor at 6 the new node is handed address 6, the address the first four cases
    // delay.
    ASSERT_EQ(EngineState().addressCursor, 6);
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Marel", 4105});
    network->InjectFault(c.address, SimFault::LateReply, c.times);
    Ticks(2);
    network->ClearFaults();
    Ticks(kFewTicks);
    EXPECT_EQ(EngineTable(), SimTable()) << c.what;
    EXPECT_EQ(EngineTable().size(), 5u) << c.what;
    EXPECT_EQ(EngineState().unsupportedModelCount, 0) << c.what;
    ASSERT_EQ(EngineState().twoWay.size(), 3u) << c.what;
    const LoudspeakerRecord& clean = EngineState().twoWay[1];  // 4104, the same model, set up without faults
    const LoudspeakerRecord& added = EngineState().twoWay[2];
    EXPECT_EQ(added.key, 4105) << c.what;
    EXPECT_STREQ(added.model, "Marel") << c.what;
    EXPECT_TRUE(std::equal(std::begin(added.notchRate), std::end(added.notchRate), std::begin(clean.notchRate)))
        << c.what;
    EXPECT_EQ(added.hfShelfRate[0], clean.hfShelfRate[0]) << c.what;
  }
}

// A silent node's address is held in lostKey; on the next tick that address costs exactly one
// ping, and the newly placed node is given some other address.
TEST_F(LostNodeTest, AnAddressThatStaysSilentCostsOnePingATickAndIsNeverHandedOut) {
  network->NodeWithIdentifier(4102)->present = false;
  Tick();
  // Finds the address whose lostKey holds 4102, or 0 when the engine recorded none.
  const int lost = [] {
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a)
      if (EngineState().lostKey[a] == 4102) return a;
    return 0;
  }();
  ASSERT_NE(lost, 0);
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 4105});
  network->ClearFrames();
  Tick();
  int probes = 0;
  for (const SimFrame& f : network->Frames()) probes += f.address == lost && f.command == kCmdPing;
  EXPECT_EQ(probes, 1);
  EXPECT_NE(network->NodeWithIdentifier(4105)->address, lost);
  EXPECT_EQ(EngineTable(), SimTable());
}

// The polling loop's presence poll run in goes of a frame's link time to its
// end: whether it forgot nodes, its longest go, how many goes, and the link
// time waited in all. Virtual time: the clock moves only by waits.
struct SteppedPoll {
  bool forgot = false;
  uint64_t longest = 0;
  int goes = 0;
  uint64_t waited = 0;
};
// Calls the budgeted presence poll until it reports no poll under way, with the clock read around
// each go. The cap of 100 goes keeps a poll that never ends from hanging the test.
SteppedPoll RunSteppedPoll(VirtualClock& clock, int32_t& lost) {
  SteppedPoll run;
  const uint64_t start = clock.NowMs();
  do {
    const uint64_t before = clock.NowMs();
    // The call comes before the ||, so it runs on every go even once forgot is already true.
    run.forgot = ForgetVanishedNodesWithin(kPresenceStepBudgetMs, lost) || run.forgot;
    run.longest = std::max(run.longest, clock.NowMs() - before);
    ++run.goes;
  } while (PresencePollUnderWay() && run.goes < 100);
  run.waited = clock.NowMs() - start;
  return run;
}

// No go waits past its budget, yet a node that misses two pings in a row is
// forgotten within the one poll, each ping waited for in full (and the
// address it left probed at the poll's end), and one that misses a single
// ping stays.
TEST_F(LostNodeTest, AStepwisePresencePollKeepsToItsBudgetAndStillForgetsWithinOnePoll) {
  struct Case {
    const char* what;
    int missed;  // pings the node 4102 misses
    bool forgotten;
  };
  // A silent node (1000 misses) must be forgotten within the one poll; a node missing a single
  // ping must stay.
  for (const Case& c : {Case{"silent", 1000, true}, Case{"one ping missed", 1, false}}) {
    SCOPED_TRACE(c.what);
    BuildNetwork();
    SimNode& node = *network->NodeWithIdentifier(4102);
    const int32_t address = node.address;
    // Selecting the node lets the test check that the poll reports its address through lost.
    EngineState().SelectedNode = address;
    node.MissPings(c.missed);
    network->ClearFrames();
    int32_t lost = 0;
    const SteppedPoll run = RunSteppedPoll(clock, lost);
    EXPECT_FALSE(PresencePollUnderWay()) << "came round";
    EXPECT_LE(run.longest, kPresenceStepBudgetMs);
    EXPECT_GT(run.goes, 3) << "the waits took goes of their own";
    // Silent case: two pings to the node and the probe of its empty address each wait kReplyWaitMs
    // in full, giving 3 × kReplyWaitMs. With one missed ping, only that ping's wait counts.
    EXPECT_EQ(run.waited, c.forgotten ? 3 * kReplyWaitMs : kReplyWaitMs);
    EXPECT_EQ(run.forgot, c.forgotten);
    EXPECT_EQ(lost, c.forgotten ? address : 0) << "the editor of the lost node is closed";
    EXPECT_EQ(EngineState().NodeKey[address] == 0, c.forgotten);
    EXPECT_EQ(OnlineTotal(), c.forgotten ? 3 : 4);
    // Every other node must keep its key and be pinged exactly once in the poll.
    for (const auto& [other, entry] : SimTable()) {
      if (other == address) continue;
      EXPECT_EQ(EngineState().NodeKey[other], entry.first) << "a live node stays";
      int pings = 0;
      for (const SimFrame& f : network->Frames()) pings += f.address == other && f.command == kCmdPing;
      EXPECT_EQ(pings, 1) << other;
    }
  }
}

// Ticks that leave the lost addresses to the stepped poll: the address a
// silent node left costs one ping a poll, read in slices, and the node is
// found again when it answers there. Discovery ends on the interface's
// none-left answer, so the waits are the probe's alone.
TEST_F(LostNodeTest, TheSteppedPollProbesALostAddressWithoutAFramesWait) {
  // The interface answers the last broadcast with none-left instead of silence, so discovery adds
  // no reply wait and any time waited belongs to the probe.
  network->SetDiscoveryExhaustedAnswer(SimQuietAnswer::NoneLeftReply);
  SimNode& node = *network->NodeWithIdentifier(4102);
  const int32_t address = node.address;
  node.present = false;
  int32_t lost = 0;
  // A first stepped poll turns 4102's address into a lost address.
  RunSteppedPoll(clock, lost);
  ASSERT_EQ(EngineState().lostKey[address], 4102);
  // One tick: the version query and PollNewNodes, with lost addresses left to the stepped poll,
  // must not move the virtual clock; then a stepped poll does the waiting.
  const auto tick = [&] {
    const uint64_t before = clock.NowMs();
    EXPECT_NE(QueryInterfaceVersion(), 0);
    PollNewNodes(LostAddresses::LeftToSteppedPoll);
    EXPECT_EQ(clock.NowMs(), before) << "the tick itself waits for nothing";
    return RunSteppedPoll(clock, lost);
  };
  // In each of three ticks the lost address gets one ping, waited for in full but within the step
  // budget.
  for (int i = 0; i < 3; ++i) {
    network->ClearFrames();
    const SteppedPoll run = tick();
    EXPECT_LE(run.longest, kPresenceStepBudgetMs);
    EXPECT_EQ(run.waited, kReplyWaitMs) << "the probe's ping waited for in full";
    int probes = 0;
    for (const SimFrame& f : network->Frames()) probes += f.address == address && f.command == kCmdPing;
    EXPECT_EQ(probes, 1);
  }
  // Once the node answers at its old address again, the ticks must bring it back into the engine's
  // table.
  node.present = true;
  for (int i = 0; i < kFewTicks; ++i) tick();
  EXPECT_EQ(EngineTable(), SimTable());
  EXPECT_EQ(OnlineTotal(), 4);
}

// The polling loop's discovery in goes of a frame's link time: no go waits
// past its budget, yet each broadcast's silence is waited for in full (sent
// again when another frame took the link between goes), and a node that
// answers is addressed and scanned. No budget starts no pass.
TEST_F(LostNodeTest, ASteppedDiscoveryKeepsToItsBudgetAndStillAddressesANewNode) {
  // A zero budget reports no growth and leaves no discovery pass under way.
  EXPECT_FALSE(PollNewNodesWithin(0));
  EXPECT_FALSE(NodeDiscoveryUnderWay());
  struct Case {
    const char* what;
    bool linkTaken;  // a ping of the tick's own between the first two goes
    bool newNode;
    int broadcasts;
    uint64_t waited;
  };
  // Silence gives one broadcast and one reply wait. When another frame takes the link, the
  // broadcast is resent, adding one budget's worth of waiting. A new node gives an answered
  // broadcast plus a silent one, with only the silent one's wait.
  for (const Case& c : {Case{"silence", false, false, 1, kReplyWaitMs},
                        Case{"link taken", true, false, 2, kPresenceStepBudgetMs + kReplyWaitMs},
                        Case{"new node", false, true, 2, kReplyWaitMs}}) {
    SCOPED_TRACE(c.what);
    if (c.newNode) network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 4105});
    network->ClearFrames();
    const uint64_t start = clock.NowMs();
    uint64_t longest = 0;
    bool grew = false;
    int goes = 0;
    do {
      const uint64_t before = clock.NowMs();
      grew = PollNewNodesWithin(kPresenceStepBudgetMs);
      longest = std::max(longest, clock.NowMs() - before);
      // After the first go, a ping and its reply use the link between goes, which forces the
      // broadcast to be sent again.
      if (c.linkTaken && goes == 0) {
        SendPing(static_cast<uint8_t>(network->NodeWithIdentifier(4101)->address));
        EXPECT_TRUE(ReceiveReply());
      }
    } while (NodeDiscoveryUnderWay() && ++goes < 100);
    EXPECT_LE(longest, kPresenceStepBudgetMs);
    EXPECT_GT(goes, 2) << "the wait took goes of its own";
    EXPECT_EQ(clock.NowMs() - start, c.waited);
    int broadcasts = 0;
    for (const SimFrame& f : network->Frames()) broadcasts += f.command == kCmdDiscovery;
    EXPECT_EQ(broadcasts, c.broadcasts);
    EXPECT_EQ(grew, c.newNode);
    EXPECT_EQ(EngineTable(), SimTable());
    EXPECT_EQ(OnlineTotal(), c.newNode ? 5 : 4);
  }
}

}  // namespace
