// A drag's filter sections on their way to the node: each send keeps its
// presence poll of every node, one exchange a step, and carries the latest
// value the working copy holds.

#include "engine/filter_send_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "engine/acoustic_editor.h"
#include "engine/link.h"
#include "engine/node_params.h"
#include "engine/state.h"
#include "tests/engine/node_fixture.h"

namespace {

constexpr int kHfNotch1 = 4;  // the node's notch 1
constexpr int kLfShelf1 = 2;
constexpr uint8_t kEdited = 7;

// The wire as (address, command, class of a parameter write or 0).
struct Sent {
  int address, command, writeClass;
  bool operator==(const Sent&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sent& s) {
  return out << "(" << s.address << ", " << s.command << ", " << s.writeClass << ")";
}

class FilterSendQueueTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    for (uint8_t address : {kEdited, uint8_t{9}, uint8_t{12}}) {
      LoudspeakerRecord r = Speaker(100 + address, "Hapsu");
      for (int i = 0; i < 2; ++i) r.lfShelfFreq[i] = 100, r.hfShelfFreq[i] = 5000;
      for (int i = 0; i < 6; ++i) r.notchFreq[i] = 1000, r.notchGain[i] = -3.0f;
      AddSpeaker(address, kKindThreeWay, r);
    }
    SetSelectedNode(kEdited);
    AcousticLevelStep level;
    int32_t axis = 0, placement = 0;
    ASSERT_TRUE(LoadEditBuffer(0, level, axis, placement));
    network->ClearFrames();
  }

  // A drag tick's change of notch 1: stored and queued.
  static void Drag(int32_t hz) {
    ASSERT_TRUE(StoreFilterSection(kHfNotch1, Hz(hz), Db(-6.0), Q(2.0)));
    QueueFilterSection(kHfNotch1);
  }
  static int RunToIdle() {
    int steps = 1;
    while (StepFilterSends()) ++steps;
    return steps;
  }
  std::vector<Sent> Wire() {
    std::vector<Sent> out;
    for (const Frame& f : Take()) {
      const bool write = f.command == kCmdParameterAccess && !f.payload.empty() && !(f.payload[0] & 0x80);
      out.push_back({f.address, f.command, write ? f.payload[0] : 0});
    }
    return out;
  }
  static int32_t NodeNotch1Hz() {
    Hz hz;
    int32_t rate = 0;
    float gain = 0, q = 0;
    EXPECT_TRUE(ReadFilterSetB(kEdited, 1, hz, gain, q, rate));
    return WholeHz(hz);
  }
};

const std::vector<Sent> kOneNotchSend = {
    {7, kCmdPing, 0}, {9, kCmdPing, 0}, {12, kCmdPing, 0}, {7, kCmdParameterAccess, 7}, {7, kCmdParameterAccess, 7}};

TEST_F(FilterSendQueueTest, ValuesChangedDuringThePollGoOutOnceAsTheLatest) {
  Drag(1000);
  ASSERT_TRUE(StepFilterSends());
  EXPECT_EQ(Wire(), (std::vector<Sent>{{7, kCmdPing, 0}})) << "one exchange a step";
  Drag(2000);
  Drag(3000);
  EXPECT_EQ(RunToIdle(), 4) << "two pings, then the notch's two writes a step each";
  EXPECT_EQ(Wire(), (std::vector<Sent>(kOneNotchSend.begin() + 1, kOneNotchSend.end())))
      << "the poll goes on, then one send";
  EXPECT_FALSE(FilterSendsPending());
  EXPECT_NEAR(NodeNotch1Hz(), 3000, 1);
}

TEST_F(FilterSendQueueTest, AChangeAfterTheSendPollsAgainAndSectionsGoInTurn) {
  Drag(1000);
  FinishFilterSends();
  EXPECT_EQ(Wire(), kOneNotchSend);
  Drag(1500);
  ASSERT_TRUE(StoreFilterSection(kLfShelf1, Hz(300), Db(-2.0), Q(0)));
  QueueFilterSection(kLfShelf1);
  EXPECT_EQ(RunToIdle(), 9);
  std::vector<Sent> both = {{7, kCmdPing, 0}, {9, kCmdPing, 0}, {12, kCmdPing, 0}, {7, kCmdParameterAccess, 6}};
  both.insert(both.end(), kOneNotchSend.begin(), kOneNotchSend.end());
  EXPECT_EQ(Wire(), both) << "the lower section first, each with its own poll";
  EXPECT_FALSE(StepFilterSends()) << "nothing queued: no exchange";
  EXPECT_TRUE(Wire().empty());
  EXPECT_NEAR(NodeNotch1Hz(), 1500, 1);
}

TEST_F(FilterSendQueueTest, ANodeLostDuringThePollIsForgottenAndTheSendStillGoes) {
  network->SetNodePresent(9, false);
  Drag(1200);
  FinishFilterSends();
  EXPECT_EQ(EngineState().NodeKey[9], 0);
  EXPECT_EQ(EngineState().lostKey[9], 109);
  EXPECT_NEAR(NodeNotch1Hz(), 1200, 1);
}

// A node that stops answering mid-drag: its reply waits are spread over
// steps, so no step holds the GUI thread on the link for a display frame
// (virtual time: the clock moves only by the link's waits). The edited node
// may fall silent after answering its ping: then the section's writes meet
// the silence, each still waited for in full.
TEST_F(FilterSendQueueTest, ASilentNodeNeverHoldsAStepForAFrame) {
  constexpr uint64_t kFrameMs = 16;
  struct Case {
    const char* what;
    uint8_t silent;
    bool afterItsPing;
    int pings;       // to the silent node
    bool forgotten;  // by the poll
    int writes;      // of the section to the edited node
  };
  for (const Case& c : {Case{"another node", 9, false, 2, true, 2}, Case{"the edited node", kEdited, false, 2, true, 0},
                        Case{"the edited node after its ping", kEdited, true, 1, false, 2}}) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh network and engine for each case
    if (!c.afterItsPing) network->SetNodePresent(c.silent, false);
    Drag(1700);
    uint64_t longest = 0, waited = 0;
    int steps = 0;
    for (bool more = true; more; ++steps) {
      if (c.afterItsPing && EngineState().filterSends.poll.next > c.silent) network->SetNodePresent(c.silent, false);
      const uint64_t before = clock.NowMs();
      more = StepFilterSends();
      longest = std::max(longest, clock.NowMs() - before);
      waited += clock.NowMs() - before;
    }
    EXPECT_LT(longest, kFrameMs);
    EXPECT_GT(steps, 4) << "the silent node's waits took steps of their own";
    EXPECT_EQ(waited, 2 * kReplyWaitMs) << "every missed reply waited for in full";
    EXPECT_EQ(EngineState().NodeKey[c.silent] == 0, c.forgotten);
    EXPECT_EQ(EngineState().lostKey[c.silent], c.forgotten ? 100 + c.silent : 0);
    const std::vector<Sent> wire = Wire();
    EXPECT_EQ(std::count(wire.begin(), wire.end(), Sent{c.silent, kCmdPing, 0}), c.pings);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), Sent{kEdited, kCmdParameterAccess, 7}), c.writes)
        << "no send to a node the poll has just forgotten";
  }
}

// A frame of someone else's between the slices takes the link: the node is
// pinged again, not forgotten for a reply that went to that frame.
TEST_F(FilterSendQueueTest, AFrameBetweenTheSlicesMakesTheNodePingedAgain) {
  network->SetNodePresent(9, false);
  Drag(1800);
  // Node 9 misses its first ping; its second is out, its reply awaited.
  while (EngineState().filterSends.poll.pingsMissed == 0) ASSERT_TRUE(StepFilterSends());
  ASSERT_TRUE(StepFilterSends());
  ASSERT_TRUE(EngineState().filterSends.poll.pinging);
  network->SetNodePresent(9, true);
  SendStatusRequest(12);
  ReceiveReply();
  FinishFilterSends();
  EXPECT_EQ(EngineState().NodeKey[9], 109) << "answered the ping sent again";
  EXPECT_NEAR(NodeNotch1Hz(), 1800, 1);
}

TEST_F(FilterSendQueueTest, NothingLateOverwritesTheStoredSettingsOrReachesAnotherNode) {
  Drag(2500);
  ASSERT_TRUE(StepFilterSends());
  SendAllAcousticSettings();  // Cancel: the record's sections, every one
  EXPECT_FALSE(FilterSendsPending());
  EXPECT_FALSE(StepFilterSends());
  EXPECT_NEAR(NodeNotch1Hz(), 1000, 1) << "the record's notch stays on the node";

  Drag(2500);
  SetSelectedNode(9);
  network->ClearFrames();
  EXPECT_FALSE(StepFilterSends());
  EXPECT_TRUE(Wire().empty()) << "the section was for node 7";

  SetSelectedNode(kEdited);
  SetOffline(true);
  QueueFilterSection(kHfNotch1);
  EXPECT_FALSE(FilterSendsPending());
  SetOffline(false);
  for (int32_t none : {-1, 10}) QueueFilterSection(none);
  EXPECT_FALSE(FilterSendsPending()) << "no such section";
  QueueFilterSection(9);  // LF Notch 4, a three-way node's last
  EXPECT_TRUE(FilterSendsPending());
  DropFilterSends();
  EXPECT_FALSE(StepFilterSends());
}

}  // namespace
