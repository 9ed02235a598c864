#include "engine/filter_send_queue.h"

#include <bit>

#include "engine/acoustic_edit_shared.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/parameter_access.h"
#include "engine/state.h"

using acoustic_edit::SectionTarget;
using acoustic_edit::SelectedAddress;
using acoustic_edit::WorkingSectionFrames;

namespace {

SystemSetupState::FilterSendQueue& Queue() { return EngineState().filterSends; }

// A step waits this long at most for a reply, well inside a display frame:
// a node that stopped answering takes several steps, not one stall.
constexpr uint32_t kReplySliceMs = 8;

// One step of the section's send: the next frame goes out, or a slice of the
// awaited reply is read. As in a blocking write, a missed reply does not
// hold back the next frame. False once every frame is past.
bool WriteStep(SystemSetupState::FilterSendQueue& q) {
  if (!q.writePending) {
    if (q.nextWrite >= q.writes.count) return false;
    const ParameterWriteFrame& f = q.writes.frame[static_cast<size_t>(q.nextWrite)];
    if (!SendParameterWrite(q.address, f.access, f.parameter, f.data.data())) return false;
    q.writePending = true;
    q.writeFrame = FramesSent();
  }
  // A frame sent by anyone else since has taken the link: that reply is not ours to wait for.
  if (q.writeFrame == FramesSent() && ReceiveReplyWithin(kReplySliceMs) == ReplyWait::Pending) return true;
  q.writePending = false;
  ++q.nextWrite;
  return q.nextWrite < q.writes.count;
}

}  // namespace

void QueueFilterSection(int32_t section) {
  const uint8_t address = SectionTarget(section);
  if (address == 0) return;
  if (FilterSendsPending() && Queue().address != address) FinishFilterSends();
  Queue().address = address;
  Queue().wanted = static_cast<uint16_t>(Queue().wanted | (1u << section));
}

bool StepFilterSends() {
  auto& q = Queue();
  if (!FilterSendsPending()) return false;
  // Offline, or another node selected since: the node the sections were for is not ours to send to.
  if (IsOffline() || SelectedAddress() != q.address) {
    DropFilterSends();
    return false;
  }
  if (q.section < 0) {
    q.section = std::countr_zero(static_cast<unsigned>(q.wanted));
    q.poll = {};
    q.nextWrite = -1;
  }
  if (q.nextWrite < 0) {
    if (StepNodePresence(q.poll, kReplySliceMs)) return true;
    // The section goes as the working copy holds it now (a change from here
    // on sends it again), unless the poll has just forgotten the node: its
    // frames would only wait for replies.
    q.wanted = static_cast<uint16_t>(q.wanted & ~(1u << q.section));
    q.writes = EngineState().NodeKey[q.address] != 0 ? WorkingSectionFrames(q.address, q.section)
                                                     : FilterSectionFrames{};
    q.nextWrite = 0;
    q.writePending = false;
  }
  if (WriteStep(q)) return true;
  q.section = -1;
  return q.wanted != 0;
}

bool FilterSendsPending() { return Queue().wanted != 0 || Queue().section >= 0; }

void FinishFilterSends() {
  while (StepFilterSends()) {
  }
}

void DropFilterSends() { Queue() = {}; }
