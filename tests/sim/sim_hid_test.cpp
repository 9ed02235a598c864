// The simulator's HID side, seen from the link.

#include "sim/sim_hid.h"

#include <gtest/gtest.h>

#include "engine/link.h"
#include "tests/engine/link_fixture.h"

namespace {

using SimHidTest = ConnectedLinkTest;

// The clock is virtual, so after SleepMs(250) the first frame is stamped at exactly 250 ms.
TEST_F(SimHidTest, LogsFramesWithTimeAndKeepsLastPayloads) {
  clock.SleepMs(250);
  SendCommand2D(5, 1);
  ASSERT_TRUE(ReceiveReply());
  SendCommand2D(kBroadcastAddress, 0);
  ASSERT_EQ(network->Frames().size(), 2u);
  // Frame 0 is the addressed 0x2D with payload 1; the broadcast that follows is frame 1.
  const SimFrame& f = network->Frames()[0];
  EXPECT_EQ(f.timeMs, 250u);
  EXPECT_EQ(f.address, 5);
  EXPECT_EQ(f.command, 0x2D);
  EXPECT_EQ(f.payload, std::vector<uint8_t>{1});
  EXPECT_FALSE(f.malformed);
  // Node 5 kept 1 first, and the later broadcast overwrote it with 0.
  EXPECT_EQ(network->NodeAt(5)->lastPayload[0x2D], std::vector<uint8_t>{0}) << "the broadcast reached it";
  EXPECT_EQ(bus->PendingReports(), 0u) << "a broadcast is never answered";
}

TEST_F(SimHidTest, AckEchoesCommandAndAddress) {
  SendCommand04(5);
  ASSERT_TRUE(ReceiveReply());
  const auto reply = LastReply();
  // Only the first four bytes are compared: the head 0x01 0x09, then the command 0x04 and address
  // 5 sent.
  EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 4), (std::vector<uint8_t>{0x01, 0x09, 0x04, 0x05}));
}

TEST_F(SimHidTest, InterfaceIdentityCarriesItsKind) {
  RequestInterfaceIdentity();
  ASSERT_TRUE(ReceiveReply());
  const auto reply = LastReply();
  // Offset 11 is the '1' after "QELNETIF ", which starts at offset 2; the last three bytes are
  // left out of the text.
  ASSERT_GT(reply.size(), 12u);
  EXPECT_EQ(reply[11], '1');
  EXPECT_EQ(std::string(reply.begin() + 2, reply.end() - 3), "QELNETIF 1 H1 U1 D1");
}

TEST_F(SimHidTest, MalformedFramesAreLoggedAsErrors) {
  // The two reports differ only in their seventh byte: 0x7E ends the frame but its CRC fails, 0x00
  // never ends it.
  const uint8_t badCrc[65] = {0, 0x85, 0x05, 0x08, 0x12, 0x34, 0x7E};
  bus->WriteReport(badCrc, sizeof badCrc, 40);
  const uint8_t noEnd[65] = {0, 0x85, 0x05, 0x08, 0x12, 0x34, 0x00};
  bus->WriteReport(noEnd, sizeof noEnd, 40);
  ASSERT_EQ(network->Frames().size(), 2u);
  EXPECT_TRUE(network->Frames()[0].malformed);
  EXPECT_EQ(network->Frames()[0].error, "CRC error");
  EXPECT_EQ(network->Frames()[1].error, "no end flag");
  // Neither malformed frame is answered.
  EXPECT_EQ(bus->PendingReports(), 0u);
}

TEST_F(SimHidTest, ReportLatencyIsWaitedOnVirtualTime) {
  // After the new device is connected, the interface is opened again and node 5 placed before
  // sending.
  Connect({SimHidDevice{{0x0925, 0x1234}, 8, 8, true}});
  OpenNetworkInterface();
  network->PlaceNode(5, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 1234});
  bus->SetReportLatencyMs(3);
  const uint64_t start = clock.NowMs();
  SendCommand2D(5, 1);
  ASSERT_TRUE(ReceiveReply());
  // With 3 ms per report, two reports take 2 × 3 = 6 ms of virtual time.
  EXPECT_EQ(clock.NowMs() - start, 6u) << "a 7-byte reply in 6-byte reports takes two";
}

TEST_F(SimHidTest, ALateReplyTurnsUpAfterTheNextFlush) {
  // The ping's reply is held back and not delivered in time for ReceiveReply.
  network->InjectFault(5, SimFault::LateReply);
  SendPing(5);
  EXPECT_FALSE(ReceiveReply());
  SendCommand2D(5, 1);  // its flush lets the late ping reply in, before the new reply
  EXPECT_EQ(bus->PendingReports(), 2u) << "the stale ping reply, then the new one";
  ASSERT_TRUE(ReceiveReply());
  EXPECT_EQ(LastReply()[2], 0x2D) << "the link drops the stale ping reply";
}

TEST_F(SimHidTest, FaultsCountDownOrPersist) {
  network->InjectFault(5, SimFault::DropReply, 2);
  // A count of 2 drops the next two replies; the third goes through.
  for (bool expected : {false, false, true}) {
    SendCommand2D(5, 1);
    EXPECT_EQ(ReceiveReply(), expected);
  }
  // kFaultPersistent keeps the node silent through every send until ClearFaults.
  network->InjectFault(5, SimFault::Vanish, kFaultPersistent);
  for (int i = 0; i < 3; ++i) {
    SendCommand2D(5, 1);
    EXPECT_FALSE(ReceiveReply());
  }
  network->ClearFaults();
  SendCommand2D(5, 1);
  EXPECT_TRUE(ReceiveReply());
}

TEST_F(SimHidTest, AbsentNodeIsSilentAndStoresNothing) {
  // The node stays placed at address 5, so NodeAt still finds it.
  network->SetNodePresent(5, false);
  SendCommand2D(5, 1);
  EXPECT_FALSE(ReceiveReply());
  // An absent node keeps no payload, so lastPayload stays empty.
  EXPECT_TRUE(network->NodeAt(5)->lastPayload.empty());
}

}  // namespace
