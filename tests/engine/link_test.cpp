/*
 * Tests the link layer in two ways. WireTest drives a FakeTransport with chosen report lengths and
 * checks the exact bytes framed, escaped and cut into output reports. It also checks how
 * ReceiveReply reassembles, bounds and validates replies from queued input reports. LinkTest and
 * OpenTest run against the fixture's simulated network and HID bus on virtual time, injecting
 * faults per node address to check reply outcomes, error counters, read waits and when the
 * interface opens. LateReplyTest checks that a reply arriving after the next frame went out is
 * never taken as that frame's answer.
 */
#include "engine/link.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/discovery.h"
#include "engine/frame_codec.h"
#include "engine/node_params.h"
#include "engine/state.h"
#include "tests/engine/fake_transport.h"
#include "tests/engine/link_fixture.h"
#include "tests/engine/node_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- the bytes on the wire ----------------------------------------------------

class WireTest : public ::testing::Test {
 protected:
  void Use(int inputLength, int outputLength) {
    // emplace rebuilds the fake in the same storage, so nothing queued or written by an earlier
    // case survives. The clear drops the opening traffic so checks see only their own frames.
    transport.emplace(inputLength, outputLength);
    SetLinkTransport(&*transport);
    ResetEngineState();
    ASSERT_TRUE(OpenInterfaceHid());
    transport->writes.clear();
  }
  void SetUp() override { Use(65, 65); }
  void TearDown() override { SetLinkTransport(nullptr); }

  std::optional<FakeTransport> transport;
};

TEST_F(WireTest, GoldenFrames) {
  struct Case {
    const char* what;
    void (*send)();
    Bytes wire;
  };
  // Each frame is address, command, payload, two CRC bytes and the end flag 0x7E. A CRC byte equal
  // to 0x7E or 0x7D goes out as 0x7D followed by the byte XOR 0x20: 0x7E becomes 0x7D 0x5E and
  // 0x7D becomes 0x7D 0x5D.
  const Case cases[] = {
      {"interface ping", [] { PingInterface(); }, {0x01, 0x08, 0x4D, 0xC6, 0x7E}},
      {"ping 0x1B: CRC byte 0x7E escaped", [] { SendPing(0x1B); }, {0x1B, 0x08, 0xA1, 0x7D, 0x5E, 0x7E}},
      {"ping 0x10: CRC byte 0x7D escaped", [] { SendPing(0x10); }, {0x10, 0x08, 0x7D, 0x5D, 0x84, 0x7E}},
  };
  for (const Case& c : cases) {
    c.send();
    EXPECT_EQ(transport->TakeFrameBytes(), c.wire) << c.what;
  }
}

TEST_F(WireTest, PayloadIsEscapedButAddressAndCommandNeverAre) {
  SendCommand2D(0x7E, 0x7D);
  const Bytes wire = transport->TakeFrameBytes();
  ASSERT_GE(wire.size(), 6u);
  // Address 0x7E stays raw in byte 0 even though it equals the flag; only payload 0x7D is escaped
  // to 0x7D 0x5D. After unstuffing, the CRC is checked over everything but the end flag.
  EXPECT_EQ(wire[0], 0x7E);
  EXPECT_EQ(wire[1], 0x2D);
  EXPECT_EQ(wire[2], 0x7D);
  EXPECT_EQ(wire[3], 0x5D);
  EXPECT_EQ(wire.back(), 0x7E);
  Bytes unescaped = wire;
  unescaped.resize(UnstuffReply(unescaped.data(), unescaped.size()));
  EXPECT_TRUE(ReplyCrcSound(unescaped.data(), unescaped.size() - 1));
}

// Payload bytes for a frame of `length` bytes whose CRC needs no escaping,
// so the frame keeps its length on the wire.
void FillUnescapedFrame(size_t length) {
  // Bytes 0 and 1 are address 5 and command 0x10; the payload runs from index 2 to length - 4. The
  // CRC over those length - 3 bytes and the end flag make up the length. Seeds are tried until
  // neither payload nor CRC holds 0x7E or 0x7D.
  LinkState& l = EngineState().link;
  l.txFrame[0] = 0x05;
  l.txFrame[1] = 0x10;
  for (uint8_t seed = 0;; ++seed) {
    for (size_t i = 2; i < length - 3; ++i) l.txFrame[i] = static_cast<uint8_t>(i + seed);
    const uint16_t crc = FrameCrc(l.txFrame, length - 3);
    const uint8_t hi = crc >> 8, lo = crc & 0xFF;
    bool clean = hi != 0x7E && hi != 0x7D && lo != 0x7E && lo != 0x7D;
    for (size_t i = 2; i < length - 3; ++i) clean = clean && l.txFrame[i] != 0x7E && l.txFrame[i] != 0x7D;
    if (clean) break;
  }
  l.frameLength = static_cast<uint8_t>(length);
}

TEST_F(WireTest, FramesAreCutIntoReports) {
  for (int L : {8, 65}) {
    // Byte 0 of each output report is 0 and byte 1 the count of frame bytes, with 0x80 set on the
    // last report; a report holds L - 2 frame bytes. For L = 8, a 6-byte frame goes in one report
    // marked 0x86. A 7-byte frame fills one report with count 6, then sends 0x81 with only the
    // flag 0x7E and zero padding.
    Use(65, L);
    // L - 2 bytes: one report, marked last.
    FillUnescapedFrame(L - 2);
    SendFrame();
    ASSERT_EQ(transport->writes.size(), 1u) << "L=" << L;
    EXPECT_EQ(transport->writes[0].size(), static_cast<size_t>(L));
    EXPECT_EQ(transport->writes[0][0], 0);
    EXPECT_EQ(transport->writes[0][1], 0x80 + (L - 2));
    transport->writes.clear();
    // L - 1 bytes: a full report, then one byte in the last.
    FillUnescapedFrame(L - 1);
    SendFrame();
    ASSERT_EQ(transport->writes.size(), 2u) << "L=" << L;
    EXPECT_EQ(transport->writes[0][1], L - 2);
    EXPECT_EQ(transport->writes[1][1], 0x81);
    EXPECT_EQ(transport->writes[1][2], 0x7E);
    for (size_t i = 3; i < transport->writes[1].size(); ++i) EXPECT_EQ(transport->writes[1][i], 0) << "padding";
    EXPECT_EQ(transport->flushes, 2) << "every frame flushes first";
  }
}

TEST_F(WireTest, TestSignalCarriesThePhaseStep) {
  // 1000 Hz gives 274517, which is 0x043055. Above 24000 Hz the step stays at the 24000 Hz value.
  EXPECT_EQ(TestSignalPhaseStep(1000), 274517u);
  EXPECT_EQ(TestSignalPhaseStep(24000), 6588398u);
  EXPECT_EQ(TestSignalPhaseStep(30000), 6588398u) << "limited to 24000 Hz";
  const uint8_t bytes[10] = {0, 0x40, 0, 0x20, 0x7F, 0xFF, 0xFF, 0x00, 0x03, 0xE8};  // 1000 Hz
  SendTestSignal(5, 10, bytes);
  Bytes frame = transport->TakeFrameBytes();
  frame.resize(UnstuffReply(frame.data(), frame.size()));
  ASSERT_EQ(frame.size(), 12u + 3);
  // The 10 payload bytes plus address and command make 12, plus CRC and flag make 15. Indices 9 to
  // 11 are payload bytes 7 to 9, where 1000 (0x0003E8) has been replaced by the step 0x04 0x30
  // 0x55.
  EXPECT_EQ(Bytes(frame.begin() + 9, frame.begin() + 12), (Bytes{0x04, 0x30, 0x55}));
}

TEST_F(WireTest, ParameterWritesCarryTheirClassLength) {
  const uint8_t bytes[19] = {0x03};
  struct Case {
    uint8_t access;
    size_t frameBytes;  // address, command and payload
  } cases[] = {{0x01, 7}, {0x04, 13}, {0x06, 16}, {0x07, 22}, {0x87, 4}, {0xC2, 4}};
  for (const Case& c : cases) {
    Use(65, 65);  // no unread reply before a read, so no interface ping goes first
    SendParameterAccess(5, c.access, bytes);
    Bytes frame = transport->TakeFrameBytes();
    frame.resize(UnstuffReply(frame.data(), frame.size()));
    EXPECT_EQ(frame.size(), c.frameBytes + 3) << "access 0x" << std::hex << int(c.access);
  }
}

TEST_F(WireTest, ControlModeStoreAndRecallTravelAsCommand15) {
  SendControlMode(5, 2);
  Bytes store = transport->TakeFrameBytes();
  // Mode 2 goes out as command 0x15 whose payload starts with 0x17 and the mode. Mode 1 goes out
  // as command 0x17 itself.
  EXPECT_EQ(Bytes(store.begin(), store.begin() + 4), (Bytes{0x05, 0x15, 0x17, 0x02}));
  SendControlMode(5, 1);
  Bytes active = transport->TakeFrameBytes();
  EXPECT_EQ(Bytes(active.begin(), active.begin() + 3), (Bytes{0x05, 0x17, 0x01}));
}

TEST_F(WireTest, ReplyReadingTable) {
  // Replies fed report by report through 8-byte input reports.
  const Bytes good = SimNetwork::FrameReply({0x01, 0x09, 0x2D, 0x05});
  Bytes code7E = SimNetwork::FrameReply({0x01, 0x7E, 0x2D, 0x05});
  Bytes sender7E = SimNetwork::FrameReply({0x7E, 0x09, 0x2D, 0x05});
  // 12 bytes plus CRC and end flag make 15, which takes three 8-byte input reports. The bytes
  // after the flag must be ignored.
  Bytes long3 = SimNetwork::FrameReply({0x01, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // 15 bytes: 3 reports
  long3.insert(long3.end(), {0xAA, 0x7E, 0x55});  // trailing garbage in the last report
  struct Case {
    const char* what;
    std::vector<Bytes> reports;  // each a whole input report's payload (count taken from size)
    bool ok;
    size_t replyLength;
    bool dataRequest = false;  // a data reply answers only a request for data
  } cases[] = {
      {"sound reply", {good}, true, 7},
      {"0x7E at index 1 does not end reading", {code7E}, true, 7},
      {"0x7E at index 0 does not end reading; sender refused", {sender7E}, false, 7},
      {"over three reports, garbage after the end flag ignored", {long3}, true, 15, true},
      {"no end flag", {Bytes(good.begin(), good.end() - 1)}, false, 6},
  };
  for (const Case& c : cases) {
    Use(8, 8);
    for (const Bytes& r : c.reports) transport->QueueStream(r);
    if (c.dataRequest) {
      SendStatusRequest(5);
    } else {
      SendCommand2D(5, 1);
    }
    EXPECT_EQ(ReceiveReply(), c.ok) << c.what;
    EXPECT_EQ(LastReply().size(), c.replyLength) << c.what;
  }
}

TEST_F(WireTest, OversizedCountIsClampedToTheReport) {
  Use(8, 8);
  transport->QueueStream(SimNetwork::FrameReply({0x01, 0x09, 0x2D, 0x05}));
  // Byte 1 of the first input report is its count; 0xFF is clamped to what the report holds, and
  // the 7-byte reply still reads whole.
  transport->reads.front()[1] = 0xFF;
  SendCommand2D(5, 1);
  EXPECT_TRUE(ReceiveReply());
  EXPECT_EQ(LastReply().size(), 7u);
}

TEST_F(WireTest, EmptyReportsWithoutEndAreBounded) {
  Use(8, 8);
  // Zero-count reports with no end flag keep coming, yet ReceiveReply stops after
  // kMaxReportsPerReply waits and fails.
  for (int i = 0; i < kMaxReportsPerReply + 10; ++i) transport->reads.push_back(Bytes(8, 0));
  SendCommand2D(5, 1);
  EXPECT_FALSE(ReceiveReply());
  EXPECT_EQ(transport->waits.size(), static_cast<size_t>(kMaxReportsPerReply));
}

TEST_F(WireTest, ARunawayReplyStopsAt255Bytes) {
  // 600 bytes with no end flag: reading stops at 255 bytes and fails instead of growing the reply.
  Bytes endless(600, 0x33);
  endless[0] = 0x01;
  transport->QueueStream(endless);
  SendCommand2D(5, 1);
  EXPECT_FALSE(ReceiveReply());
  EXPECT_EQ(LastReply().size(), 255u);
}

// --- transactions against the simulated network ------------------------------

using LinkTest = ConnectedLinkTest;

TEST_F(LinkTest, InterfaceAnswersItsPingExactly) {
  PingInterface();
  ASSERT_TRUE(ReceiveReply());
  const auto reply = LastReply();
  // The interface answers from 0x01 with 0x09 and its ping command 0x08 echoed, in 7 bytes.
  EXPECT_EQ(Bytes(reply.begin(), reply.end()), (Bytes{0x01, 0x09, 0x08, 0x01, 0x8E, 0x52, 0x7E}));
  EXPECT_TRUE(IsInterfacePingReply());
}

TEST_F(LinkTest, ReceiveReplyTable) {
  enum Send { NodeWrite, NodePing, Discovery, AbsentWrite };
  struct Case {
    const char* what;
    std::vector<SimFault> faults;
    Send send;
    bool ok;
    bool noneLeft;
    uint32_t errors;
  } cases[] = {
      {"sound acknowledgement", {}, NodeWrite, true, false, 0},
      {"7-byte 0x10", {SimFault::FailureReply}, NodeWrite, false, false, 1},
      {"7-byte 0x11", {SimFault::NoneLeftReply}, NodeWrite, true, true, 1},
      {"silence after 0xFE", {}, Discovery, false, false, 0},
      {"silence after a node ping", {SimFault::DropReply}, NodePing, false, false, 0},
      {"silence after a write", {}, AbsentWrite, false, false, 1},
      {"bad CRC", {SimFault::BadCrc}, NodeWrite, false, false, 1},
      {"byte 0 not 0x01", {SimFault::WrongSender}, NodeWrite, false, false, 1},
      {"no end flag", {SimFault::NoEndFlag}, NodeWrite, false, false, 1},
      {"the interface message alone", {SimFault::DropReply, SimFault::UnsolicitedBefore}, NodeWrite, false, false, 1},
      {"the interface message, then the reply", {SimFault::UnsolicitedBefore}, NodeWrite, true, false, 0},
      {"an oversized count byte", {SimFault::OversizedCount}, NodeWrite, true, false, 0},
  };
  for (const Case& c : cases) {
    for (SimFault f : c.faults) network->InjectFault(5, f);
    const uint32_t before = Errors();
    switch (c.send) {
      case NodeWrite: SendCommand2D(5, 1); break;
      case NodePing: SendPing(5); break;
      case Discovery: SendDiscoveryBroadcast(); break;
      case AbsentWrite: SendCommand2D(9, 1); break;
    }
    EXPECT_EQ(ReceiveReply(), c.ok) << c.what;
    EXPECT_EQ(ReplyNoneLeft(), c.noneLeft) << c.what;
    EXPECT_EQ(Errors() - before, c.errors) << c.what;
    network->ClearFaults();
  }
}

TEST_F(LinkTest, FourInterfaceMessagesAreDroppedAndTheReplyKept) {
  // Five messages in one stream: four are dropped, the fifth ends the read.
  const Bytes message = {0x01, 0x7E, 0x53, 0x97, 0x7E};
  for (int discards : {4, 5}) {
    FakeTransport fake(65, 65);
    SetLinkTransport(&fake);
    ASSERT_TRUE(OpenInterfaceHid());
    Bytes stream;
    for (int i = 0; i < discards; ++i) stream.insert(stream.end(), message.begin(), message.end());
    const Bytes reply = SimNetwork::FrameReply({0x01, 0x09, 0x2D, 0x05});
    stream.insert(stream.end(), reply.begin(), reply.end());
    fake.QueueStream(stream);
    SendCommand2D(5, 1);
    EXPECT_EQ(ReceiveReply(), discards == 4) << discards << " messages";
    // Points the link back at the fixture's bus before the local fake is destroyed at the end of
    // the iteration.
    SetLinkTransport(&*bus);
  }
}

TEST_F(LinkTest, ReadWaitIs40msPerReportAnd1020msAfterCommand15) {
  SendCommand2D(9, 1);
  ReceiveReply();
  SendCommand15(9, 1);
  ReceiveReply();
  // Nobody answers at address 9, so each read waits out its full limit: 40 ms after a write, 1020
  // ms after command 0x15. Virtual time advances by exactly 1060.
  EXPECT_EQ(bus->ReadWaits(), (std::vector<uint32_t>{40, 1020}));
  EXPECT_EQ(clock.NowMs(), 1060u) << "silence costs exactly the waits, on virtual time";
}

TEST_F(LinkTest, WriteTimeOutCountsAnErrorAndTheFrameIsLost) {
  network->InjectFault(5, SimFault::WriteTimeout);
  uint32_t before = Errors();
  SendCommand2D(5, 1);
  // The write timeout costs one error and leaves bytesWritten at 0. The following read adds two
  // more, one for the timeout and one for the unwritten frame.
  EXPECT_EQ(Errors() - before, 1u);
  EXPECT_EQ(EngineState().link.bytesWritten, 0);
  before = Errors();
  EXPECT_FALSE(ReceiveReply());
  EXPECT_EQ(Errors() - before, 2u) << "timed out, and nothing was written";
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(LinkTest, ClosedInterfaceSendsNothingAndFails) {
  CloseInterfaceHid();
  const uint32_t before = Errors();
  SendCommand2D(5, 1);
  EXPECT_FALSE(ReceiveReply());
  // Closed, the send counts one error and the read two, and the network sees no frame.
  EXPECT_EQ(Errors() - before, 3u) << "not written, timed out, nothing written";
  EXPECT_TRUE(network->Frames().empty());
}

TEST_F(LinkTest, FramesSentCountEveryFrame) {
  uint32_t sent0 = 0, errors0 = 0, sent1 = 0, errors1 = 0;
  GetLinkCounters(sent0, errors0);
  SendPing(5);
  SendPing(5);
  GetLinkCounters(sent1, errors1);
  // Two pings raise the sent counter by exactly two; the error counter is read but not checked.
  EXPECT_EQ(sent1 - sent0, 2u);
}

// --- opening the interface -----------------------------------------------------

class OpenTest : public SimLinkTest {};

TEST_F(OpenTest, EitherIdentityIsTheInterface) {
  // Both vendor and product pairs are accepted as the interface. After a successful open NodeCount
  // is 1.
  for (HidDeviceId id : {HidDeviceId{0x0925, 0x1234}, HidDeviceId{0x1781, 0x0E38}}) {
    Connect({SimHidDevice{id}});
    OpenNetworkInterface();
    EXPECT_TRUE(IsInterfaceOpen()) << std::hex << id.vendor;
    EXPECT_EQ(EngineState().NodeCount, 1);
  }
}

TEST_F(OpenTest, ForeignDevicesAreSkipped) {
  Connect({SimHidDevice{{0x046D, 0xC52B}, 8, 8, false}, SimHidDevice{{0x1781, 0x0E38}, 65, 65, true}});
  OpenNetworkInterface();
  EXPECT_TRUE(IsInterfaceOpen());
  // The foreign device is skipped without being written to, so the only frame on the network is
  // the ping to the matching interface.
  EXPECT_EQ(network->Frames().size(), 1u);
}

TEST_F(OpenTest, AWrongPingReplyClosesAndForgetsTheNodes) {
  for (SimFault fault : {SimFault::FailureReply, SimFault::WrongSender, SimFault::DropReply, SimFault::BadCrc}) {
    Connect({SimHidDevice{}});
    EngineState().NodeCount = 4;
    EngineState().NodeKey[5] = 1234;
    // Any of these faults on the interface's ping at address 1 leaves it closed. NodeCount and the
    // NodeKey entry set beforehand are both cleared.
    network->InjectFault(1, fault);
    OpenNetworkInterface();
    EXPECT_FALSE(IsInterfaceOpen());
    EXPECT_EQ(EngineState().NodeCount, 0);
    EXPECT_EQ(EngineState().NodeKey[5], 0);
  }
}

TEST_F(OpenTest, ReportLengthsTheLinkCannotCarryAreNeverPinged) {
  struct Case {
    int in, out;
    bool opens;
  } cases[] = {{65, 2, false}, {65, 3, true}, {65, 129, true}, {65, 130, false},
               {2, 65, false}, {255, 65, true}, {256, 65, false}};
  for (const Case& c : cases) {
    Connect({SimHidDevice{{0x0925, 0x1234}, c.in, c.out, true}});
    OpenNetworkInterface();
    EXPECT_EQ(IsInterfaceOpen(), c.opens) << "in " << c.in << " out " << c.out;
    EXPECT_EQ(network->Frames().size(), c.opens ? 1u : 0u) << "in " << c.in << " out " << c.out;
  }
}

TEST_F(OpenTest, ReopensAfterUnplugAndReplug) {
  OpenNetworkInterface();
  ASSERT_TRUE(IsInterfaceOpen());
  bus->Unplug();
  PingInterface();
  EXPECT_FALSE(ReceiveReply());
  // While unplugged the ping gets no reply and reopening fails. After the replug the open
  // succeeds, and the bus has been opened twice in all.
  OpenNetworkInterface();
  EXPECT_FALSE(IsInterfaceOpen());
  bus->Replug();
  OpenNetworkInterface();
  EXPECT_TRUE(IsInterfaceOpen());
  EXPECT_EQ(bus->OpenCount(), 2);
}

TEST_F(OpenTest, NodeCountKeepsItsValueWhenTheInterfaceStaysOpen) {
  OpenNetworkInterface();
  EngineState().NodeCount = 4;
  // Opening again while already open keeps NodeCount, unlike a failed open, which zeroes it.
  OpenNetworkInterface();
  EXPECT_EQ(EngineState().NodeCount, 4);
}

}  // namespace

// --- late replies -----------------------------------------------------------------

namespace {

class LateReplyTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
    // The distance holds 3000 (300.0 m): read as a delay it would be 62.5 ms.
    network->NodeAt(7)->Parameters().Write({2, kParamDistance}, Bytes{0x00, 0x0B, 0xB8});
    // Delay 0x000030 is 48, which reads as 1 ms, while distance 3000 would read as 62.5 ms. A
    // reply taken for the wrong request therefore shows up as a wrong number.
    network->NodeAt(7)->Parameters().Write({2, kParamDelay}, Bytes{0x00, 0x00, 0x30});  // 1 ms
  }
  static std::string Model(uint8_t address) {
    IdentifyFields fields;
    // Returns the first identify field, which is the node's model, or "(failed)" when
    // identification fails.
    return IdentifyNodeModel(address, fields) ? fields.field[0] : "(failed)";
  }
  static std::string Number(std::optional<float> value) { return value ? std::to_string(*value) : "(failed)"; }
};

TEST_F(LateReplyTest, ALateReplyNeverAnswersTheNextRequest) {
  struct Case {
    const char* what;
    std::function<void()> late;  // its reply comes only after the next frame is sent
    std::function<std::string()> next;
    std::string expected;
  } cases[] = {
      {"distance read, then delay read", [] { TryReadNodeDistance(7); }, [] { return Number(TryReadNodeDelay(7, false)); },
       Number(1.0f)},
      {"delay read, then distance read", [] { TryReadNodeDelay(7, false); },
       [] { return Number(TryReadNodeDistance(7)); }, Number(300.0f)},
      {"identify, then delay read", [] { Model(7); }, [] { return Number(TryReadNodeDelay(7, false)); }, Number(1.0f)},
      {"delay read, then identify", [] { TryReadNodeDelay(7, false); }, [] { return Model(7); }, "Mirel"},
      {"delay read, then a read of another node", [] { TryReadNodeDelay(7, false); }, [] { return Model(5); },
       "Mirel"},
      {"write, then delay read", [] { SendNodeLevelTrim(7, -6.0f); },
       [] { return Number(TryReadNodeDelay(7, false)); }, Number(1.0f)},
      {"ping, then a write's acknowledgement", [] { SendPing(7); ReceiveReply(); },
       [] {
         SendCommand2D(7, 1);
         if (!ReceiveReply() || LastReply().size() != 7) return std::string("(failed)");
         // Byte 2 of a 7-byte acknowledgement echoes the command, so command 0x2D reads as
         // "acknowledged 45".
         return "acknowledged " + std::to_string(LastReply()[2]);
       },
       "acknowledged 45"},
  };
  for (const Case& c : cases) {
    // LateReply at node 7 holds back the first request's reply until the next frame has been sent;
    // the next request must still get its own value.
    network->InjectFault(7, SimFault::LateReply);
    c.late();
    EXPECT_EQ(c.next(), c.expected) << c.what;
    network->ClearFaults();
  }
}

// Two faults in a row: a read's reply comes late, and the next request gets no answer of its own.
TEST_F(LateReplyTest, ALateDataReplyNeverAcknowledgesARequestNobodyAnswered) {
  // Adds a second node at 5 so the next request goes to a known node whose reply can be dropped.
  AddSpeaker(5, kKindTwoWay, Speaker(50, "Tamsel"));
  const auto acknowledged = [](auto send) {
    return [send] {
      send();
      return ReceiveReply() ? "acknowledged " + std::to_string(LastReply().size()) : std::string("(failed)");
    };
  };
  struct Case {
    const char* what;
    std::function<void()> late;
    std::function<std::string()> next;  // its own reply is dropped
  } cases[] = {
      {"delay read, then a write", [] { TryReadNodeDelay(7, false); }, acknowledged([] { SendCommand2D(5, 1); })},
      {"identify, then a level write", [] { Model(7); },
       [] { return SendNodeLevelTrim(5, -6.0f) ? std::string("acknowledged") : std::string("(failed)"); }},
      {"distance read, then a ping", [] { TryReadNodeDistance(7); }, acknowledged([] { SendPing(5); })},
      {"identify, then a ping", [] { Model(7); }, acknowledged([] { SendPing(5); })},
  };
  for (const Case& c : cases) {
    network->InjectFault(7, SimFault::LateReply);
    // Node 7 answers late while node 5 answers nothing. The request to 5 must fail instead of
    // taking node 7's late reply as its answer.
    network->InjectFault(5, SimFault::DropReply);
    c.late();
    EXPECT_EQ(c.next(), "(failed)") << c.what;
    network->ClearFaults();
    // Back in step: the next write is acknowledged by its own reply.
    EXPECT_EQ(acknowledged([] { SendCommand2D(5, 1); })(), "acknowledged 7") << c.what;
  }
}

}  // namespace
