// The subwoofer editor's working copy and saved values: its setters and
// notches, storing and sending, and the channels the subwoofer plays.
#include "engine/acoustic_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/acoustic_edit_shared.h"
#include "engine/channels.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "engine/number_text.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"
#include "engine/units.h"
#include "engine/value_limits.h"

using namespace acoustic_edit;

namespace {

SystemSetupState& S() { return EngineState(); }

// A notch write waits this long at most for its reply, well inside a display
// frame: the rest of a silent subwoofer's wait falls on the next calls (the
// drag's next ticks), and after two missed replies it is forgotten.
constexpr uint32_t kNotchReplySliceMs = 8;

// Notch sections per subwoofer; the node numbers them from 1, so notch index i is sent as section
// i + 1.
constexpr int32_t kSubwooferNotches = 4;
// At step 20 (50 + 5 * 20 = 150 Hz) a crossover change does not also resend the delay.
constexpr int32_t kCrossoverStepKeepingDelay = 20;

// Sends every notch, then delay, level trim, LFE mode, LFE filter, crossover and roll-off. The
// notches come from notches, which may be the working copy or the record; the level and roll-off
// come from record.
template <typename Notches>
void SendSubwooferSettings(uint8_t address, const Notches& notches, const SubwooferRecord& record) {
  for (int32_t i = 0; i < kSubwooferNotches; ++i)
    SendSubwooferFilter(address, static_cast<uint8_t>(i + 1), Hz(notches.notchFreq[i]), notches.notchGain[i],
                        notches.notchQ[i]);
  SendNodeDelay(address, false);
  SendNodeLevelTrim(address, record.level);
  SendSubwooferLfeMode(address);
  SendSubwooferLfeFilter(address);
  SendSubwooferCrossover(address);
  WriteSubwooferLevelStep(address, record.rollOff);
}

// The record and the working copy name these fields alike.
template <typename To, typename From>
void CopyNotches(To& to, const From& from) {
  for (int i = 0; i < kSubwooferNotches; ++i) {
    to.notchFreq[i] = from.notchFreq[i];
    to.notchGain[i] = from.notchGain[i];
    to.notchQ[i] = from.notchQ[i];
  }
}

// The acoustic values between the record, the working copy and the values
// Cancel goes back to (which hold the phase as a float).
template <typename To, typename From>
void CopySubwooferValues(To& to, const From& from) {
  to.delayMs = from.delayMs;
  to.level = from.level;
  to.distanceM = from.distanceM;
  to.cancelDistanceM = from.cancelDistanceM;
  // The cast lets the phase copy both ways; from the float saved value into an int32 field it
  // truncates toward zero.
  to.phaseDeg = static_cast<decltype(to.phaseDeg)>(from.phaseDeg);
  to.cancelInverted = from.cancelInverted;
  to.crossoverHz = from.crossoverHz;
  to.lfeBandwidthHz = from.lfeBandwidthHz;
  to.lfeGainDb = from.lfeGainDb;
  to.lfeRedirect = from.lfeRedirect;
  to.rollOff = from.rollOff;
}

// Linear search of the subwoofer array by key; nullptr when no record has the key.
SubwooferRecord* SubwooferRecordWithKey(int32_t key) {
  for (SubwooferRecord& r : S().subwoofers) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

}  // namespace

// recordIndex 0 takes the selected node's record. Any other value is a 1-based index into the
// subwoofer array: with three records, 4 gives false and copies nothing. On success the record's
// values become both the Cancel values and the working copy, including model, versions and
// notches.
bool SnapshotSubwooferSettings(int32_t recordIndex) {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  if (recordIndex != 0) {
    if (recordIndex < 1 || recordIndex > static_cast<int32_t>(S().subwoofers.size())) return false;
    r = &S().subwoofers[static_cast<size_t>(recordIndex - 1)];
  }
  if (!r) return false;
  CopySubwooferValues(S().subwooferSaved, *r);
  KeepNodeDelays();
  SubwooferEditBuffer& c = S().editSubwoofer;
  std::memcpy(c.model, r->model, sizeof c.model);
  std::memcpy(c.versions, r->versions, sizeof c.versions);
  CopyNotches(c, *r);
  CopySubwooferValues(c, *r);
  return true;
}

// Each step is 15 degrees: step -3 gives -45. The text is returned even without a selected
// subwoofer.
std::string SetSubwooferPhase(int32_t step, bool& previewModified, bool& applyEnabled) {
  const std::string text = SignedText(15 * static_cast<int64_t>(step));
  const auto sub = SelectedSubwoofer();
  if (!sub) return text;
  // The record and the working copy take the same value. Cancel goes back to subwooferSaved, not
  // to the working copy.
  sub->record.phaseDeg = sub->copy.phaseDeg = 15 * step;
  // The node takes the phase as part of its delay.
  FinishSetter(previewModified, applyEnabled, [](uint8_t address) { SendNodeDelay(address, false); });
  return text;
}

void SetSubwooferCancel(bool on, float distance, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  // The typed distance is converted to metres and clamped to kDistanceRangeM before both copies
  // take it.
  const double metres = TypedDistanceMetres(distance);
  const float limited = static_cast<float>(LimitDouble(metres, kDistanceRangeM));
  sub->record.cancelDistanceM = sub->copy.cancelDistanceM = limited;
  sub->record.cancelInverted = sub->copy.cancelInverted = on ? 1 : 0;
  // The level is captured by value, so the send uses the level as it was when the setter ran.
  const float level = sub->record.level;
  FinishSetter(previewModified, applyEnabled, [level](uint8_t address) {
    SendNodeDelay(address, false);
    SendNodeLevelTrim(address, level);  // the inversion is in the level's sign
  });
}

void SetSubwooferBassRollOff(int32_t step, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  // The roll-off is stored as -2 per step: step 3 gives -6. FormatSubwooferOptions divides by -2
  // to get the step back.
  sub->record.rollOff = sub->copy.rollOff = -2 * step;
  const int32_t rollOff = sub->record.rollOff;
  FinishSetter(previewModified, applyEnabled,
               [rollOff](uint8_t address) { WriteSubwooferLevelStep(address, rollOff); });
}

void SetLfeGainRedirect(bool redirect, int32_t gainStep, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  // LFE gain is 10 per step: step -2 gives -20.
  sub->record.lfeGainDb = sub->copy.lfeGainDb = static_cast<int8_t>(10 * gainStep);
  sub->record.lfeRedirect = sub->copy.lfeRedirect = redirect ? 1 : 0;
  FinishSetter(previewModified, applyEnabled, [](uint8_t address) { SendSubwooferLfeMode(address); });
}

void SetLfeBandwidth(int32_t step, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  // Step 0 is 50 Hz and each step adds 5: step 6 gives 80 Hz. FormatSubwooferOptions inverts this
  // as (Hz - 50) / 5.
  sub->record.lfeBandwidthHz = sub->copy.lfeBandwidthHz = 50 + 5 * step;
  FinishSetter(previewModified, applyEnabled, [](uint8_t address) { SendSubwooferLfeFilter(address); });
}

void SetCrossoverBandwidth(int32_t step, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  sub->record.crossoverHz = sub->copy.crossoverHz = 50 + 5 * step;
  FinishSetter(previewModified, applyEnabled, [step](uint8_t address) {
    SendSubwooferCrossover(address);
    if (step != kCrossoverStepKeepingDelay) SendNodeDelay(address, false);
  });
}

// Redirect is offered only when the record's bass input mode is non-zero; false without a selected
// subwoofer record.
bool SubwooferHasLfeRedirect() {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  return r && r->bassInputMode != 0;
}

// Turns the working copy back into the dialog's step positions by inverting each setter's formula;
// false, with options untouched, when no subwoofer is selected.
bool FormatSubwooferOptions(SubwooferOptions& options) {
  if (!SelectedSubwooferRecord()) return false;
  const SubwooferEditBuffer& c = S().editSubwoofer;
  options.phaseStep = c.phaseDeg / 15;
  // The level goes in as tenths after subtracting 0.01: a level of 1.5 gives 14.9 tenths before
  // AcousticLevelStepOfTenths picks the step.
  options.levelStep = AcousticLevelStepOfTenths((c.level - 0.01f) * 10.0f);
  options.crossoverStep = (c.crossoverHz - 50) / 5;
  options.lfeStep = (c.lfeBandwidthHz - 50) / 5;
  options.rollOffStep = c.rollOff / -2;
  options.redirectAllowed = SubwooferHasLfeRedirect();
  // Without redirect allowed, the gain step shows 0 and redirect shows off, whatever the working
  // copy holds.
  options.lfeGainStep = options.redirectAllowed ? c.lfeGainDb / 10 : 0;
  options.redirect = options.redirectAllowed && c.lfeRedirect != 0;
  options.cancellation = c.cancelInverted != 0;
  options.distanceText = StandingDistanceText(S().SelectedNode, c.distanceM);
  options.cancelDistanceText = DistanceText(c.cancelDistanceM);
  // One model and version pair, matched on the model field and the second version field, shows "@
  // 30Hz"; every other subwoofer shows "@ 20Hz".
  const bool steeperModel = GetFieldText(c.model) == "Tovra" && GetFieldText(c.versions[1]) == "0100";
  options.rollOffText = steeperModel ? "@ 30Hz" : "@ 20Hz";
  return true;
}

std::string FormatSubwooferDistance() { return DistanceText(S().editSubwoofer.cancelDistanceM); }

float EditedSubwooferDelayMs() { return S().editSubwoofer.delayMs; }

// Valid indexes are 0..3. Outside that range it answers false and leaves the outputs untouched.
// Values come from the working copy, not the record.
bool GetSubwooferNotch(int32_t index, Hz& frequency, Db& gain, Q& q) {
  if (index < 0 || index >= kSubwooferNotches) return false;
  const SubwooferEditBuffer& c = S().editSubwoofer;
  frequency = Hz(c.notchFreq[index]);
  gain = Db(c.notchGain[index]);
  q = Q(c.notchQ[index]);
  return true;
}

// Identical to GetSubwooferNotch; no further limiting is done here.
bool GetSubwooferNotchInRange(int32_t index, Hz& frequency, Db& gain, Q& q) {
  return GetSubwooferNotch(index, frequency, gain, q);
}

// Gain and Q are clamped to kSubwooferNotchLimits and the frequency is made whole Hz.
// LimitSubwooferNotch may then adjust all three together before the working copy takes them.
// Nothing is sent.
void SetSubwooferNotch(int32_t index, Hz frequency, Db gainDb, Q q) {
  if (index < 0 || index >= kSubwooferNotches) return;
  const FilterLimits& limits = kSubwooferNotchLimits;
  float gain = PositiveZero(static_cast<float>(LimitDouble(gainDb.value(), {limits.minGainDb, limits.maxGainDb})));
  float quality = static_cast<float>(LimitDouble(q.value(), {limits.minQ, limits.maxQ}));
  int32_t frequencyHz = WholeHz(frequency);
  LimitSubwooferNotch(frequencyHz, gain, quality);
  SubwooferEditBuffer& c = S().editSubwoofer;
  c.notchFreq[index] = frequencyHz;
  c.notchGain[index] = gain;
  c.notchQ[index] = quality;
}

// Sends the working copy's notch to the selected node, spending at most one 8 ms slice per call on
// replies. A reply that does not arrive in time stays pending for the next call.
void SendSubwooferNotch(int32_t index) {
  if (index < 0 || index >= kSubwooferNotches) return;
  const uint8_t address = SelectedAddress();
  if (address == 0) return;
  auto& write = S().subwooferNotchWrite;
  // One slice a call in all: what the last write's reply takes is not waited again for this one's.
  const uint64_t start = GetEngineClock().NowMs();
  // The time left of the slice since the call began, 0 once spent. The second wait gets only what
  // the first left: a first wait of 5 ms leaves 3.
  const auto sliceLeft = [start] {
    const uint64_t spent = GetEngineClock().NowMs() - start;
    return spent < kNotchReplySliceMs ? static_cast<uint32_t>(kNotchReplySliceMs - spent) : 0u;
  };
  // The last write's reply, when it is still awaited and nothing has taken the link since.
  if (write.pending && write.address == address && write.frame == FramesSent()) {
    const ReplyWait reply = ReceiveReplyWithin(sliceLeft());
    if (reply == ReplyWait::Pending) return;  // a later tick sends the value as the buffer holds it then
    write.pending = false;
    // When NoteNodeReply answers true, the new value is not sent in this call.
    if (NoteNodeReply(address, reply == ReplyWait::Received, write.missed)) return;
  }
  // This also drops a pending write to another address, or one overtaken by other frames: its
  // reply is no longer waited for.
  write.pending = false;
  const SubwooferEditBuffer& c = S().editSubwoofer;
  // A frame that cannot go out leaves nothing pending.
  if (!SendSubwooferFilterFrame(address, static_cast<uint8_t>(index + 1), Hz(c.notchFreq[index]), c.notchGain[index],
                                c.notchQ[index]))
    return;
  write.address = address;
  // The frame count identifies this write. A later call waits on its reply only if no other frame
  // has gone out in between.
  write.frame = FramesSent();
  const ReplyWait reply = ReceiveReplyWithin(sliceLeft());
  write.pending = reply == ReplyWait::Pending;
  // A reply or its absence within the slice is counted at once. Otherwise the next call picks up
  // the wait.
  if (!write.pending) NoteNodeReply(address, reply == ReplyWait::Received, write.missed);
}

// Copies notches, delay, distance, level and roll-off into the record and marks the setup
// modified. Unlike Apply, it leaves the Cancel values in subwooferSaved as they were.
void StoreSubwooferEditBuffer() {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  CopyNotches(sub->record, sub->copy);
  sub->record.delayMs = sub->copy.delayMs;
  sub->record.distanceM = sub->copy.distanceM;
  sub->record.level = sub->copy.level;
  sub->record.rollOff = sub->copy.rollOff;
  S().SetupModifiedFlag = 1;
  KeepNodeDelays();
}

// Apply: the notches go into the record, and the working copy's acoustic values become the values
// Cancel returns to. The other acoustic values already reached the record through the setters.
void ApplySubwooferEditBuffer() {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  const SubwooferEditBuffer& c = sub->copy;
  CopyNotches(sub->record, c);
  S().SetupModifiedFlag = 1;
  CopySubwooferValues(S().subwooferSaved, c);
  KeepNodeDelays();
}

// Copies the working copy's acoustic values into the record and realigns node delays by distance.
// When online with an address, it also sends everything, with the notches taken from the working
// copy.
void SendModifiedSubwooferSettings() {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  SubwooferRecord& r = sub->record;
  const SubwooferEditBuffer& c = sub->copy;
  CopySubwooferValues(r, c);
  AlignNodeDelaysByDistance();
  const uint8_t address = SelectedAddress();
  if (IsOffline() || address == 0) return;
  SendSubwooferSettings(address, c, r);
}

// Cancel: puts subwooferSaved back into the record. Without a selected subwoofer record, the
// record is found by the key that ends listText; then only that record changes and node delays are
// restored, with nothing sent.
void SendAllSubwooferSettings(std::string_view listText) {
  SubwooferRecord* r = SelectedSubwooferRecord();
  const bool selectedHasRecord = r != nullptr;
  if (!r) {
    const int32_t key = ParseNodeKeyFromText(listText);
    if (key != 0) r = SubwooferRecordWithKey(key);
  }
  if (!r) return;
  const auto& saved = S().subwooferSaved;
  r->level = saved.level;
  r->distanceM = saved.distanceM;
  r->cancelDistanceM = saved.cancelDistanceM;
  // Whole degrees, as the record holds them; the saved phase always came from there.
  r->phaseDeg = static_cast<int32_t>(LimitDouble(std::trunc(saved.phaseDeg), {-1.0e6f, 1.0e6f}));
  r->cancelInverted = saved.cancelInverted;
  r->crossoverHz = saved.crossoverHz;
  r->lfeBandwidthHz = saved.lfeBandwidthHz;
  r->lfeGainDb = saved.lfeGainDb;
  r->lfeRedirect = saved.lfeRedirect;
  r->rollOff = saved.rollOff;
  if (selectedHasRecord) SendSelectedDistance(r->distanceM);
  RestoreNodeDelays();
  const uint8_t address = SelectedAddress();
  if (IsOffline() || !selectedHasRecord || address == 0) return;
  // Here the notches are sent from the record, not the working copy.
  SendSubwooferSettings(address, *r, *r);
}

// Called repeatedly. position walks header.channelOrder, skipping channels with no cable or
// lacking the subwoofer's bit. With names, each matched channel yields its name and advances
// position. Without names, a channel is revisited once per online loudspeaker carrying it, with
// nodeCursor as the next address to try; once none is left, the cursor resets, position advances
// and count grows. Returns true while something is yielded; false at the end or without a
// subwoofer record.
bool NextSubwooferChannel(bool withNames, int32_t& position, std::string& text, int32_t& count,
                          int32_t& nodeCursor) {
  const SubwooferRecord* sub = SelectedSubwooferRecord();
  if (!sub) return false;
  const SetupHeader& h = S().header;
  const int32_t perCable = ChannelsPerCable();
  const int32_t end = std::min(ChannelCount(), kChannelSlots);
  const uint32_t subBits = static_cast<uint32_t>(sub->channelBits);
  position = std::max(position, 0);
  while (position < end) {
    const int32_t number = h.channelOrder[position];
    const int32_t channel = number - 1;
    const ChannelLocation at = LocateChannel(channel);
    if (at.cable == 0 || (subBits & at.subwooferBit) == 0) {
      ++position;
      continue;
    }
    const int32_t channelPosition = position;
    bool speakerFound = false;
    if (withNames) {
      text = ChannelName(channel);
    } else {
      for (int32_t a = std::max(nodeCursor, kFirstNodeAddress); a <= kLastNodeAddress; ++a) {
        const LoudspeakerRecord* r = LoudspeakerRecordAt(a);
        if (!HasNodeAt(a) || !r || (static_cast<uint32_t>(r->channelBits) & at.loudspeakerBit) == 0) continue;
        text = GetFieldText(r->name) + ", " + std::to_string(r->key);
        nodeCursor = a + 1;
        speakerFound = true;
        break;
      }
      if (!speakerFound) {
        nodeCursor = kFirstNodeAddress;
        position = channelPosition + 1;
        ++count;
      }
    }
    // The inputs that take the channel's cable, side A or B by the channel.
    int32_t c = channel;
    if (perCable == 1) c *= 2;
    bool matched = false;
    for (int32_t j = 0; j < 4; ++j) {
      if (sub->inputCable[j] != c / 2 + 1) continue;
      if (count >= 0 && count < static_cast<int32_t>(std::size(S().SubwooferChannelSlots)))
        S().SubwooferChannelSlots[count] = c % 2 == 0 ? 2 * j + 1 : 2 * j + 2;
      if (withNames) {
        position = channelPosition + 1;
        ++count;
      }
      matched = true;
    }
    if (matched) return true;
    // No input takes it: on to the next channel (without names, once its loudspeakers are done).
    if (withNames) position = channelPosition + 1;
  }
  return false;
}

// Shifts a phase step by 12 (12 steps of 15 degrees is 180): step 5 gives -7 and -3 gives 9. A
// step of 12 or -12 gives 0 and is remembered; step 0 then returns it once and clears it, or gives
// 0 when nothing is remembered.
int32_t InvertPhaseStep(int32_t step, int32_t& remembered) {
  if (step == 0) {
    const int32_t back = remembered;
    remembered = 0;
    return back;
  }
  if (step == 12 || step == -12) remembered = step;
  return step > 0 ? step - 12 : step + 12;
}
