#include "engine/filter_send_queue.h"

#include <bit>

#include "engine/acoustic_edit_shared.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/state.h"

using acoustic_edit::SectionTarget;
using acoustic_edit::SelectedAddress;
using acoustic_edit::SendWorkingSection;

namespace {

SystemSetupState::FilterSendQueue& Queue() { return EngineState().filterSends; }

// A step waits this long at most for a ping's reply, well inside a display
// frame: a node that stopped answering takes several steps, not one stall.
constexpr uint32_t kReplySliceMs = 8;

// One slice of the poll of nextPoll: pings it (again when another frame took
// the link since) and reads a slice of the reply; past the node once it
// answered, or missed its last ping and is forgotten.
void PollStep(SystemSetupState::FilterSendQueue& q) {
  const auto address = static_cast<uint8_t>(q.nextPoll);
  if (!q.pinging || q.pingFrame != FramesSent()) {
    SendPing(address);
    q.pinging = true;
    q.pingFrame = FramesSent();
  }
  const ReplyWait reply = ReceiveReplyWithin(kReplySliceMs);
  if (reply == ReplyWait::Pending) return;
  q.pinging = false;
  const bool answered = reply == ReplyWait::Received;
  // A node that missed its first ping is pinged again at the next step.
  if (NoteNodeReply(address, answered, q.pingsMissed) || answered) ++q.nextPoll;
}

}  // namespace

void QueueFilterSection(int32_t section) {
  const uint8_t address = SectionTarget(section);
  if (address == 0) return;
  if (Queue().wanted != 0 && Queue().address != address) FinishFilterSends();
  Queue().address = address;
  Queue().wanted = static_cast<uint16_t>(Queue().wanted | (1u << section));
}

bool StepFilterSends() {
  auto& q = Queue();
  if (q.wanted == 0) return false;
  // Offline, or another node selected since: the node the sections were for is not ours to send to.
  if (IsOffline() || SelectedAddress() != q.address) {
    DropFilterSends();
    return false;
  }
  if (q.section < 0) {
    q.section = std::countr_zero(static_cast<unsigned>(q.wanted));
    q.nextPoll = kFirstNodeAddress;
  }
  while (q.nextPoll <= kLastNodeAddress && EngineState().NodeKey[q.nextPoll] == 0) ++q.nextPoll;
  if (q.nextPoll <= kLastNodeAddress) {
    PollStep(q);
    return true;
  }
  const int32_t section = q.section;
  q.wanted = static_cast<uint16_t>(q.wanted & ~(1u << section));
  q.section = -1;
  // A node the poll has just forgotten would hold the thread a reply wait per frame of the send.
  if (EngineState().NodeKey[q.address] != 0) SendWorkingSection(q.address, section);
  return q.wanted != 0;
}

bool FilterSendsPending() { return Queue().wanted != 0; }

void FinishFilterSends() {
  while (StepFilterSends()) {
  }
}

void DropFilterSends() { Queue() = {}; }
