// A simulated node's answers: pings, identify, status, store and recall,
// input routing and the commands it only acknowledges.

#include "sim/sim_node.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/link.h"
#include "engine/state.h"
#include "tests/sim/node_fixture.h"

namespace {

using namespace sim_tests;

// Builds an expected reply body: the given head, then the text's bytes; head is taken by value so
// brace lists can be passed.
Bytes WithText(Bytes head, const std::string& text) {
  head.insert(head.end(), text.begin(), text.end());
  return head;
}

TEST_F(SimNodeTest, MissedPingsAreSilentThenAnsweredAgain) {
  // Only addressed pings count down the two misses; the broadcast ping and the 0x2D leave the
  // count at 2.
  Node(kTwoWay).MissPings(2);
  SendPing(kBroadcastAddress);  // reaches the node, but is no ping it could miss
  SendCommand2D(kTwoWay, 1);
  EXPECT_TRUE(ReceiveReply()) << "other commands are answered meanwhile";
  // The first two addressed pings are silent, and from the third on the node answers every time.
  for (bool answered : {false, false, true, true}) {
    SendPing(kTwoWay);
    EXPECT_EQ(ReceiveReply(), answered);
  }
  // The last ping's acknowledgement echoes the ping command 0x08 and the node's address.
  EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x08, kTwoWay}));
}

TEST_F(SimNodeTest, IdentifyAnswersModelFamilyAndVersions) {
  const struct {
    uint8_t address;
    const char* text;
  } cases[] = {{kTwoWay, "Mirel 2 1 1 1"}, {kSubwoofer, "Tovra 1 H1 U10 D12"}, {kThreeWay, "Hapsu 3 H2 U14 D30"}};
  // Each kind answers with its own text after the head 0x01 0x09.
  for (const auto& c : cases) {
    SendIdentifyRequest(c.address);
    ASSERT_TRUE(ReceiveReply()) << c.text;
    EXPECT_EQ(ReplyBody(), WithText({0x01, 0x09}, c.text));
  }
}

TEST_F(SimNodeTest, ARawIdentifyTextGoesOutAsItIs) {
  const std::string texts[] = {
      "Hapsurr 3 H123456 U1 D1",        // 7-character fields
      "Hapsu.3.H2.U14.D30",             // dots as separators
      "Hapsurrrr 3 H1234567890 U1 D1",  // fields longer than 8
      "",                               // nothing but code, CRC and end flag
      "Ha~su 3 }2 U1 D1",               // the end flag and the escape inside
  };
  // Whatever text is set, empty, long or holding 0x7E and 0x7D, arrives byte for byte after
  // unescaping.
  for (const std::string& text : texts) {
    Node(kThreeWay).SetIdentifyText(text);
    SendIdentifyRequest(kThreeWay);
    ASSERT_TRUE(ReceiveReply()) << text;
    EXPECT_EQ(ReplyBody(), WithText({0x01, 0x09}, text));
  }
}

TEST_F(SimNodeTest, TextsCanBeFoundWithTheEndFlagInEitherCrcByte) {
  const std::string prefix = "Hapsu 3 H2 U14 D";
  for (SimCrcByte which : {SimCrcByte::High, SimCrcByte::Low}) {
    // The helper returns the prefix plus at most four added characters, chosen so that the chosen
    // CRC byte is 0x7E; both are asserted before use.
    const std::string text = SimTextWithFlagInCrc(prefix, which);
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0);
    ASSERT_LE(text.size(), prefix.size() + 4);
    Node(kThreeWay).SetIdentifyText(text);
    SendIdentifyRequest(kThreeWay);
    ASSERT_TRUE(ReceiveReply());
    const auto reply = LastReply();
    // The reply ends with CRC high, CRC low and the end flag, so the high byte is at size - 3 and
    // the low one at size - 2.
    EXPECT_EQ(reply[reply.size() - (which == SimCrcByte::High ? 3 : 2)], 0x7E) << text;
    EXPECT_EQ(std::string(reply.begin() + 2, reply.end() - 3), text);
  }
}

// Before any 0x11 the status body is 0x00, 0x00.
TEST_F(SimNodeTest, StatusReportsTheLastLfeModeAndTheExtraBit) {
  SendStatusRequest(kSubwoofer);
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x00, 0x00})) << "before any 0x11";
  const struct {
    uint8_t b, c, d, e;
    bool extra;
    Bytes body;
  } cases[] = {
      {1, 0, 8, 7, false, {0x01, 0x09, 0x01, 0x78}},  // redirect
      {0, 1, 0, 5, false, {0x01, 0x09, 0x02, 0x50}},  // flag
      {1, 1, 15, 8, true, {0x01, 0x09, 0x0B, 0x8F}},  // both, and the extra bit
      {0, 2, 0, 0, false, {0x01, 0x09, 0x00, 0x00}},  // c = 2 lands on bit 2, which is not reported
  };
  // By the cases, the third byte has b in bit 0, c in bit 1 (c = 2 is dropped) and the extra bit
  // in bit 3, and the fourth is e << 4 | d: b = 1, c = 1, d = 15, e = 8 with extra gives 0x0B and
  // 0x8F.
  for (const auto& c : cases) {
    SendCommand11(kSubwoofer, c.b, c.c, c.d, c.e);
    ASSERT_TRUE(ReceiveReply());
    // Set after the 0x11 and before the request, so it changes only what the status reports.
    Node(kSubwoofer).SetStatusExtraBit(c.extra);
    SendStatusRequest(kSubwoofer);
    ASSERT_TRUE(ReceiveReply());
    EXPECT_EQ(ReplyBody(), c.body) << int(c.b) << int(c.c) << int(c.d) << int(c.e);
  }
}

// With mode 4, loudspeakers answer a six-byte body with 0x01 when the switch is stored, and the
// subwoofer a five-byte body with 0x04; without it that byte is 0x00.
TEST_F(SimNodeTest, ControlModeFourAnswersTheStatusWithTheStoredSwitch) {
  const struct {
    uint8_t address;
    bool stored;
    Bytes body;
  } cases[] = {
      {kTwoWay, true, {0x01, 0x09, 0x01, 0, 0, 0}},   {kTwoWay, false, {0x01, 0x09, 0x00, 0, 0, 0}},
      {kThreeWay, true, {0x01, 0x09, 0x01, 0, 0, 0}}, {kSubwoofer, true, {0x01, 0x09, 0x04, 0, 0}},
      {kSubwoofer, false, {0x01, 0x09, 0x00, 0, 0}},
  };
  for (const auto& c : cases) {
    Node(c.address).SetStoredSwitch(c.stored);
    SendControlMode(c.address, 4);
    ASSERT_TRUE(ReceiveReply());
    EXPECT_EQ(ReplyBody(), c.body) << int(c.address) << " stored " << c.stored;
  }
  // Modes 0 and 1 only get a plain acknowledgement echoing 0x17.
  for (uint8_t mode : {0, 1}) {
    SendControlMode(kSubwoofer, mode);
    ASSERT_TRUE(ReceiveReply());
    EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x17, kSubwoofer})) << int(mode);
  }
}

TEST_F(SimNodeTest, StoreAndRecallMoveTheParametersAfterTheNodesDelay) {
  SimNode& node = Node(kTwoWay);
  const uint8_t stored[] = {0x00, 0x11, 0x22, 0x33};
  const uint8_t changed[] = {0x00, 0x44, 0x55, 0x66};
  // The first data byte is the parameter address 0x00, so the value kept is 0x11 0x22 0x33.
  SendParameterAccess(kTwoWay, 0x01, stored);
  ASSERT_TRUE(ReceiveReply());

  uint64_t start = clock.NowMs();
  SendControlMode(kTwoWay, 2);
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x15, kTwoWay}));
  // The acknowledgement comes only after the node's store delay has passed on the virtual clock.
  EXPECT_EQ(clock.NowMs() - start, SimNode::kDefaultStoreDelayMs);
  EXPECT_EQ(node.SavedParameter(1, 0x00), (Bytes{0x11, 0x22, 0x33}));

  SendParameterAccess(kTwoWay, 0x01, changed);
  ASSERT_TRUE(ReceiveReply());
  // A later write changes the live value, not the stored copy.
  EXPECT_EQ(node.SavedParameter(1, 0x00), (Bytes{0x11, 0x22, 0x33})) << "the copy keeps what was stored";

  node.SetStoreDelayMs(1000);
  start = clock.NowMs();
  // Mode 3 copies the stored values back to the live ones after the 1000 ms delay set above.
  SendControlMode(kTwoWay, 3);
  ASSERT_TRUE(ReceiveReply()) << "within the link's wait after 0x15";
  EXPECT_EQ(clock.NowMs() - start, 1000u);
  EXPECT_EQ(node.Parameter(1, 0x00), (Bytes{0x11, 0x22, 0x33}));
}

TEST_F(SimNodeTest, RecallWithNothingStoredBringsBackTheDefaults) {
  const uint8_t level[] = {0x00, 0x11, 0x22, 0x33};
  SendParameterAccess(kThreeWay, 0x01, level);
  ASSERT_TRUE(ReceiveReply());
  SendControlMode(kThreeWay, 3);
  ASSERT_TRUE(ReceiveReply());
  // Recall with no stored copy leaves the parameter unset rather than keeping 0x11 0x22 0x33.
  EXPECT_EQ(Node(kThreeWay).Parameter(1, 0x00), std::nullopt);
}

TEST_F(SimNodeTest, StoreToAllNodesIsUnansweredAndReachesEveryNode) {
  const uint8_t level[] = {0x00, 0x01, 0x02, 0x03};
  for (uint8_t address : {kTwoWay, kSubwoofer}) {
    SendParameterAccess(address, 0x01, level);
    ASSERT_TRUE(ReceiveReply());
  }
  SendControlMode(kBroadcastAddress, 2);
  // The broadcast store is not answered, yet each node stores its own value.
  EXPECT_EQ(bus->PendingReports(), 0u);
  for (uint8_t address : {kTwoWay, kSubwoofer})
    EXPECT_EQ(Node(address).SavedParameter(1, 0x00), (Bytes{0x01, 0x02, 0x03})) << int(address);
}

// These 0x15 payloads get an acknowledgement at once: the clock does not move and nothing is
// stored.
TEST_F(SimNodeTest, OtherCommand15PayloadsAreAcknowledgedAtOnce) {
  const uint8_t level[] = {0x00, 0x01, 0x02, 0x03};
  SendParameterAccess(kSubwoofer, 0x01, level);
  ASSERT_TRUE(ReceiveReply());
  for (const Bytes& payload : {Bytes{0x31, 0x01}, Bytes{0x31, 0x00}, Bytes{0x17, 0x04}}) {
    const uint64_t start = clock.NowMs();
    SendRawFrame(kSubwoofer, 0x15, payload);
    ASSERT_TRUE(ReceiveReply());
    EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x15, kSubwoofer}));
    EXPECT_EQ(clock.NowMs(), start);
  }
  EXPECT_EQ(Node(kSubwoofer).SavedParameter(1, 0x00), std::nullopt) << "nothing stored";
}

TEST_F(SimNodeTest, InputRoutingIsKeptPerSlot) {
  for (uint8_t slot = 1; slot <= 4; ++slot) {
    // Slots 1 to 4 get values 1, 2, 3 and 0 (slot % 4).
    SendInputRouting(kSubwoofer, 1, 1, slot, slot % 4);
    ASSERT_TRUE(ReceiveReply());
  }
  SendInputRouting(kSubwoofer, 1, 0, 2, 3);  // slot 2 again, single wire
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x0D, kSubwoofer}));
  // By the cases, the first routing byte is slot << 4, plus 0x08 for the third argument and 0x01
  // for the second: slot 3 gives 0x39, and slot 2 rewritten with 0 gives 0x21.
  const SimNode& sub = Node(kSubwoofer);
  EXPECT_EQ(sub.Routing(1), (SimRouting{0x19, 1}));
  EXPECT_EQ(sub.Routing(2), (SimRouting{0x21, 3}));
  EXPECT_EQ(sub.Routing(3), (SimRouting{0x39, 3}));
  EXPECT_EQ(sub.Routing(4), (SimRouting{0x49, 0}));
  // Slot 0 was never written on the subwoofer, so it has no routing.
  EXPECT_EQ(sub.Routing(0), std::nullopt);

  SendInputRouting(kTwoWay, 1, 1, 0, 2);
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(Node(kTwoWay).Routing(0), (SimRouting{0x09, 2}));
}

TEST_F(SimNodeTest, OtherCommandsAreAcknowledgedAndTheirLastValueKept) {
  SendNodeMode(kThreeWay, 12);
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x2B, kThreeWay}));
  // A later 0x2B replaces the kept payload 12 with 4.
  SendNodeMode(kThreeWay, 4);
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(Node(kThreeWay).lastPayload[0x2B], Bytes{4});

  const uint8_t value18[] = {0x40, 0x12, 0x34};
  SendCommand18(kSubwoofer, value18);
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(Node(kSubwoofer).lastPayload[0x18], (Bytes{0x40, 0x12, 0x34}));

  // The added node has address 0, yet it gets the broadcast master gain like the addressed nodes.
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 77});
  const uint8_t gain[] = {0x00, 0x7F, 0xFF, 0xFF};
  SendMasterGain(kBroadcastAddress, gain);
  EXPECT_EQ(bus->PendingReports(), 0u);
  // Every node keeps 0x7F 0xFF 0xFF for 0x1F, without the leading 0x00 of the array sent.
  for (SimNode& node : network->Nodes())
    EXPECT_EQ(node.lastPayload[0x1F], (Bytes{0x7F, 0xFF, 0xFF})) << node.spec.identifier;
}

TEST_F(SimNodeTest, MalformedPayloadsGetAFailureReplyAndChangeNothing) {
  const struct {
    const char* what;
    uint8_t command;
    Bytes payload;
  } cases[] = {
      {"parameter class 0", 0x10, {0x80, 0x00}},
      {"parameter class 9", 0x10, {0x89, 0x00}},
      {"no parameter address", 0x10, {0x81}},
      {"write one byte short", 0x10, {0x01, 0x00, 1, 2}},
      {"write one byte long", 0x10, {0x01, 0x00, 1, 2, 3, 4}},
      {"read with data", 0x10, {0x81, 0x00, 1, 2, 3}},
      {"routing without value", 0x0D, {0x11}},
      {"LFE mode without its second byte", 0x11, {0x03}},
      {"control mode without value", 0x17, {}},
  };
  // Each malformed frame gets the failure head 0x01 0x10 with the command and address echoed, and
  // ReceiveReply returns false.
  for (const auto& c : cases) {
    SendRawFrame(kSubwoofer, c.command, c.payload);
    EXPECT_FALSE(ReceiveReply()) << c.what;
    EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x10, c.command, kSubwoofer})) << c.what;
  }
  // None of the failed frames left a parameter, a routing or an LFE mode behind.
  const SimNode& sub = Node(kSubwoofer);
  EXPECT_EQ(sub.Parameter(1, 0x00), std::nullopt);
  EXPECT_EQ(sub.Routing(1), std::nullopt);
  SendStatusRequest(kSubwoofer);
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(ReplyBody(), (Bytes{0x01, 0x09, 0x00, 0x00}));
}

}  // namespace
