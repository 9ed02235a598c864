/*
 * Runs the operations that reach many nodes over the link: storing and recalling acoustic
 * settings, reading node settings back into the setup, the video delay, EQ bypass, interface
 * modes, session start and end, and per-model settings of the three-way loudspeakers. Nearly every
 * sending function returns early while offline. Node status is read with control mode 4, a store
 * is control mode 2 and a recall control mode 3. RecallAllAcousticSettings selects each node in
 * turn, reads it into the edit buffers, copies the usable values into its record, then levels
 * every record against the loudest and derives the video delay. All shared state lives in the
 * engine state reached through S().
 */
#include "engine/network_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/acoustic_editor.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/models.h"
#include "engine/monitoring.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/units.h"
#include "engine/value_limits.h"

namespace {

// Shorthand for the engine state that every function here reads and writes.
SystemSetupState& S() { return EngineState(); }
// Upper clamp of the video delay derived in RecallAllAcousticSettings.
constexpr int32_t kMaxVideoDelayMs = 90;

// Set by SetKnobSessionHooks and called at session start and end; while null, nothing is called.
bool (*openKnob)() = nullptr;
void (*closeKnob)() = nullptr;


// The STORED switch's bit in status word 0.
bool StoredSwitchOn(const int32_t status[4], int32_t kindCode) {
  // Kind code 1 (subwoofer, as ReadNodeStatus sets it) tests bit 0x04; the loudspeaker codes test
  // bit 0x01.
  return (status[0] & (kindCode == 1 ? 0x04 : 0x01)) != 0;
}

void SendSlotRouting(uint8_t address, const SubwooferRecord& r) {
  for (uint8_t slot = 1; slot <= 4; ++slot) {
    const uint8_t value = static_cast<uint8_t>((r.inputSlotModes >> (2 * (slot - 1))) & 0x03);
    SendInputRouting(address, 1, S().header.dualWire, slot, value);
    ReceiveReply();
  }
}

// A subwoofer record is looked up first, then a loudspeaker record; an address with neither reads
// as 0 dB.
float NodeLevel(uint8_t address) {
  if (const SubwooferRecord* r = SubwooferRecordAt(address)) return r->level;
  if (const LoudspeakerRecord* r = LoudspeakerRecordAt(address)) return r->level;
  return 0.0f;
}

// A value read back from a node's coefficients may miss a limit by its
// rounding: that close, it is the limit.
bool WithinRounding(double read, double limited) {
  // The tolerance is relative above magnitude 1 and absolute 1e-4 below it: a limit of 12.0
  // accepts reads within 0.0012. A NaN read fails the comparison.
  return std::fabs(read - limited) <= 1e-4 * std::max(1.0, std::fabs(limited));
}

// Takes a read value when the node's limits leave it as it is (up to the
// rounding); otherwise the setup keeps its own and the read counts as
// unusable. NaN is never usable.
template <typename T>
void TakeUsable(T& into, const T& read, const T& limited, bool& usable) {
  // usable is only ever cleared, so callers start it true and let one unusable value mark the
  // whole read.
  if (read == limited || WithinRounding(static_cast<double>(read), static_cast<double>(limited))) {
    into = limited;
  } else {
    usable = false;
  }
}

// A filter goes whole or not at all.
struct FilterRef {
  int32_t& freq;
  float& gain;
  float& q;
};
struct FilterValues {
  int32_t freq;
  float gain, q;
};
void TakeUsableFilter(FilterRef into, FilterValues read, FilterValues limited, bool& usable) {
  // The integer frequency must match exactly; gain and Q only within rounding.
  if (read.freq == limited.freq && WithinRounding(read.gain, limited.gain) && WithinRounding(read.q, limited.q)) {
    into.freq = limited.freq, into.gain = limited.gain, into.q = limited.q;
  } else {
    usable = false;
  }
}

// Copies what a read brought into the record where it is within the node's
// limits. False when any value was not.
bool TakeLoudspeakerSettings(LoudspeakerRecord& r, const EditBuffer& c, bool threeWay) {
  EditBuffer limited = c;
  LimitLoudspeakerSettings(limited, threeWay ? kKindThreeWay : kKindTwoWay);
  bool usable = true;
  TakeUsable(r.level, c.level, limited.level, usable);
  TakeUsable(r.delayMs, c.delayMs, limited.delayMs, usable);
  // The shelf's Q reference writes into this local, which is then discarded.
  float noQ = 0.0f;  // shelves have none
  for (int i = 0; i < 2; ++i) {
    TakeUsableFilter({r.lfShelfFreq[i], r.lfShelfGain[i], noQ}, {c.lfShelfFreq[i], c.lfShelfGain[i], 0.0f},
                     {limited.lfShelfFreq[i], limited.lfShelfGain[i], 0.0f}, usable);
    TakeUsableFilter({r.hfShelfFreq[i], r.hfShelfGain[i], noQ}, {c.hfShelfFreq[i], c.hfShelfGain[i], 0.0f},
                     {limited.hfShelfFreq[i], limited.hfShelfGain[i], 0.0f}, usable);
  }
  // A three-way record has six notches, a two-way record four.
  for (int i = 0; i < (threeWay ? 6 : 4); ++i) {
    TakeUsableFilter({r.notchFreq[i], r.notchGain[i], r.notchQ[i]}, {c.notchFreq[i], c.notchGain[i], c.notchQ[i]},
                     {limited.notchFreq[i], limited.notchGain[i], limited.notchQ[i]}, usable);
  }
  // The extra gain is copied without a limit check, and only for three-way records.
  if (threeWay) r.extraGainDb = c.extraGainDb;
  return usable;
}

bool TakeSubwooferSettings(SubwooferRecord& r, const SubwooferEditBuffer& c) {
  SubwooferEditBuffer limited = c;
  LimitSubwooferSettings(limited);
  bool usable = true;
  TakeUsable(r.level, c.level, limited.level, usable);
  TakeUsable(r.delayMs, c.delayMs, limited.delayMs, usable);
  TakeUsable(r.phaseDeg, c.phaseDeg, limited.phaseDeg, usable);
  TakeUsable(r.crossoverHz, c.crossoverHz, limited.crossoverHz, usable);
  TakeUsable(r.lfeBandwidthHz, c.lfeBandwidthHz, limited.lfeBandwidthHz, usable);
  TakeUsable(r.rollOff, c.rollOff, limited.rollOff, usable);
  // The node tells only whether its LFE gain is on, by a status flag that
  // reads 16: no value out of range, but the +10 dB the editor sets. Without
  // an LFE input the flag is never set, and says nothing of the gain.
  if (c.bassInputMode != 0) r.lfeGainDb = limited.lfeGainDb;
  // These three are copied as read, with no limit check.
  r.lfeRedirect = c.lfeRedirect;
  r.bassInputMode = c.bassInputMode;
  r.bassModeCode = c.bassModeCode;
  for (int i = 0; i < 4; ++i) {
    TakeUsableFilter({r.notchFreq[i], r.notchGain[i], r.notchQ[i]}, {c.notchFreq[i], c.notchGain[i], c.notchQ[i]},
                     {limited.notchFreq[i], limited.notchGain[i], limited.notchQ[i]}, usable);
  }
  return usable;
}

// A distance read from a node is usable from its processing delay's distance
// (less the millimetre the node cuts off) up to 50 m.
bool UsableDistance(int32_t address, float metres) {
  // With a processing-delay distance of 1.2 m, a read must be at least 1.199 m (or the range's low
  // end when that is higher); NaN and infinities fail isfinite.
  return std::isfinite(metres) && metres <= kDistanceRangeM.high &&
         metres >= std::max(kDistanceRangeM.low, ProcessingDelayDistance(address) - 0.001f);
}

// Points into the record so a caller can save and restore it; null when the address has no record.
float* RecordDistanceAt(int32_t address) {
  if (SubwooferRecord* r = SubwooferRecordAt(address)) return &r->distanceM;
  if (LoudspeakerRecord* l = LoudspeakerRecordAt(address)) return &l->distanceM;
  return nullptr;
}

// Sends a loudspeaker's filters with the given gains (its own, or none).
void SendLoudspeakerFilters(uint8_t address, const LoudspeakerRecord& r, int32_t kind, bool flat) {
  for (int i = 0; i < 2; ++i) {
    SendShelfFilter(address, static_cast<uint8_t>(kSectionLfShelf1 + i), Hz(r.lfShelfFreq[i]),
                    flat ? 0 : r.lfShelfGain[i], r.lfShelfRate[i]);
    SendShelfFilter(address, static_cast<uint8_t>(kSectionHfShelf1 + i), Hz(r.hfShelfFreq[i]),
                    flat ? 0 : r.hfShelfGain[i], r.hfShelfRate[i]);
  }
  for (int i = 0; i < (kind == kKindThreeWay ? 6 : 4); ++i)
    SendNotchFilter(address, static_cast<uint8_t>(i + 1), Hz(r.notchFreq[i]), flat ? 0 : r.notchGain[i], r.notchQ[i],
                    r.notchRate[i]);
}

}  // namespace

void SetKnobSessionHooks(bool (*open)(), void (*close)()) {
  openKnob = open;
  closeKnob = close;
}

// False when offline, when there is no node or record kind, or when a reply is missing or too
// short; status is written only on success. Loudspeakers return four status bytes from one reply
// (at least 9 bytes). A subwoofer returns three (at least 8 bytes), keeps the caller's status[3],
// and a second status request adds bit 0 to word 1 when its byte 2 has 0x08. kindCode is 1
// subwoofer, 2 two-way, 3 three-way.
bool ReadNodeStatus(uint8_t address, int32_t status[4], int32_t& kindCode) {
  if (IsOffline() || !HasNodeAt(address)) return false;
  const int32_t kind = RecordKindAt(address);
  if (kind == 0) return false;
  SendControlMode(address, 4);
  if (!ReceiveReply()) return false;
  const auto reply = LastReply();
  // Status bytes start at 2; CRC and end flag follow them.
  if (kind == kKindTwoWay || kind == kKindThreeWay) {
    if (reply.size() < 6 + 3) return false;
    for (int i = 0; i < 4; ++i) status[i] = reply[2 + i];
    kindCode = kind == kKindTwoWay ? 2 : 3;
    return true;
  }
  if (reply.size() < 5 + 3) return false;
  int32_t words[4] = {reply[2], reply[3], reply[4], status[3]};
  SendStatusRequest(address);
  if (!ReceiveReply() || LastReply().size() < 3 + 3) return false;
  if (LastReply()[2] & 0x08) words[1] |= 1;
  std::copy(std::begin(words), std::end(words), status);
  kindCode = 1;
  return true;
}

// A node address stores that node only, after writing the edit buffer's distance (and, for
// loudspeakers, its placement flags). The broadcast address first resends routing, distance and
// flags from every record, then one broadcast store. The report counts nodes that did not answer
// and answered nodes whose switch is off.
bool StoreAcousticSettings(uint8_t address, bool atCurrentLevel, StoreReport* report) {
  if (IsOffline()) return false;
  StoreReport counted;
  // Each node's status tells whether it answered and whether its switch is on.
  const auto note = [&](bool answered, bool switchOn) {
    if (!answered) {
      ++counted.notAnswered;
    } else if (!switchOn) {
      ++counted.switchOff;
    }
    return answered && switchOn;
  };
  int32_t status[4] = {};
  int32_t kindCode = 0;
  if (address != kBroadcastAddress) {
    const int32_t kind = RecordKindAt(address);
    if (kind == 0 || !IsNodeAddress(address)) return false;
    if (kind == kKindSubwoofer) {
      ReadOrWriteNodeDistance(address, false, S().editSubwoofer.distanceM);
    } else {
      const EditBuffer& copy = kind == kKindThreeWay ? S().editThreeWay : S().editTwoWay;
      ReadOrWriteNodeDistance(address, false, copy.distanceM);
      WriteNodeParameter81(address, copy.placementFlags);
    }
    const bool statusRead = ReadNodeStatus(address, status, kindCode);
    SendControlMode(address, 2);
    const bool stored = ReceiveReply();
    // Answered means both the status read and the store reply came back.
    const bool ok = note(statusRead && stored, statusRead && StoredSwitchOn(status, kindCode));
    if (report) *report = counted;
    return ok;
  }
  bool allStored = true;
  // With atCurrentLevel each node's trim carries the current master level during the broadcast
  // store and is set back to the record's level afterwards.
  const float masterDb = atCurrentLevel ? S().currentLevelDb : 0.0f;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (!HasNodeAt(a)) continue;
    const uint8_t node = static_cast<uint8_t>(a);
    const int32_t kind = RecordKindAt(node);
    if (kind == kKindSubwoofer) {
      const SubwooferRecord& r = *SubwooferRecordAt(node);
      SendSlotRouting(node, r);
      ReadOrWriteNodeDistance(node, false, r.distanceM);
    } else if (kind == kKindTwoWay || kind == kKindThreeWay) {
      const LoudspeakerRecord& r = *LoudspeakerRecordAt(node);
      SendInputMode(node, r.inputMode);
      ReadOrWriteNodeDistance(node, false, r.distanceM);
      WriteNodeParameter81(node, r.placementFlags);
      if (kind == kKindThreeWay) SendExtraGain(node, r.extraGainDb);
    } else {
      continue;
    }
    const bool read = ReadNodeStatus(node, status, kindCode);
    // note runs before the && so every node is counted even after an earlier failure.
    allStored = note(read, read && StoredSwitchOn(status, kindCode)) && allStored;
    SendNodeLevelTrim(node, NodeLevel(node) + masterDb);
  }
  // The broadcast store expects no reply; the 200 ms wait precedes the trims being set back.
  SendControlMode(kBroadcastAddress, 2);
  GetEngineClock().SleepMs(200);
  if (atCurrentLevel) {
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      if (HasNodeAt(a) && RecordKindAt(a) != 0) SendNodeLevelTrim(static_cast<uint8_t>(a), NodeLevel(static_cast<uint8_t>(a)));
    }
  }
  if (report) *report = counted;
  return allStored;
}

// Resends only routing: slot modes to subwoofers, the input mode to loudspeakers.
void ResendInputRouting() {
  if (IsOffline()) return;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (!HasNodeAt(a)) continue;
    const uint8_t node = static_cast<uint8_t>(a);
    if (const SubwooferRecord* r = SubwooferRecordAt(node)) {
      SendSlotRouting(node, *r);
    } else if (const LoudspeakerRecord* l = LoudspeakerRecordAt(node)) {
      SendInputMode(node, l->inputMode);
    }
  }
}

// A broadcast recall sends command 04 first, expects no reply, waits 100 ms and always returns
// true; a single node returns whether it replied.
bool RecallAcousticSettings(uint8_t address) {
  if (IsOffline()) return false;
  if (address == kBroadcastAddress) {
    SendCommand04(kBroadcastAddress);
    SendControlMode(kBroadcastAddress, 3);
    GetEngineClock().SleepMs(100);
    return true;
  }
  if (!IsNodeAddress(address) || RecordKindAt(address) == 0) return false;
  SendControlMode(address, 3);
  return ReceiveReply();
}

// Reads every node with a record, keeping the setup's values where a read fails or falls outside
// the node's limits. failedKeys collects unread nodes; unusableKeys, when given, collects read
// nodes with any unusable value. Returns false when any read failed.
bool RecallAllAcousticSettings(float& levelOffsetDb, int32_t& videoDelayMs, std::vector<int32_t>* unusableKeys) {
  SystemSetupState& s = S();
  bool allRead = true;
  bool readBack[kAddressTableSize] = {};
  std::vector<int32_t> failedKeys;
  float largestLevel = -100.0f;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    const int32_t kind = RecordKindAt(a);
    if (kind == 0 || !HasNodeAt(a)) continue;
    // Selecting the node makes the read fill the matching edit buffer, which the Take functions
    // then compare against the limits.
    SetSelectedNode(a);
    // The read puts the node's distance straight into the record.
    float* distance = RecordDistanceAt(a);
    // Kept so a failed read or an unusable distance leaves the setup's distance.
    const float setupDistance = *distance;
    const bool read = kind == kKindSubwoofer ? ReadSubwooferSettings() : ReadLoudspeakerSettings();
    if (!read) {
      *distance = setupDistance;
      allRead = false;
      failedKeys.push_back(s.NodeKey[a]);
      continue;
    }
    bool usable = UsableDistance(a, *distance);
    if (!usable) *distance = setupDistance;
    if (kind == kKindSubwoofer) {
      // The Take call comes first in the && so values are copied even when the distance was
      // unusable.
      usable = TakeSubwooferSettings(*SubwooferRecordAt(a), s.editSubwoofer) && usable;
    } else {
      usable = TakeLoudspeakerSettings(*LoudspeakerRecordAt(a), kind == kKindThreeWay ? s.editThreeWay : s.editTwoWay,
                                       kind == kKindThreeWay) &&
               usable;
    }
    if (!usable && unusableKeys) unusableKeys->push_back(s.NodeKey[a]);
    readBack[a] = true;
    // Stays -100 when no node was read, and that is what levelOffsetDb then returns.
    largestLevel = std::max(largestLevel, NodeLevel(static_cast<uint8_t>(a)));
  }
  // Marked modified even when no node was read.
  s.SetupModifiedFlag = 1;

  // The video delay comes from the loudspeaker records; a node that could not
  // be read back says nothing about it.
  float nearest = 999.0f, farthest = 0.0f, longestDelay = 0.0f;
  bool anyLoudspeaker = false;
  for (const auto* records : {&s.twoWay, &s.threeWay}) {
    for (const LoudspeakerRecord& r : *records) {
      if (std::find(failedKeys.begin(), failedKeys.end(), r.key) != failedKeys.end()) continue;
      anyLoudspeaker = true;
      nearest = std::min(nearest, r.distanceM);
      farthest = std::max(farthest, r.distanceM);
      longestDelay = std::max(longestDelay, r.delayMs);
    }
  }
  int32_t video = 0;
  if (anyLoudspeaker) {
    // A 12.4 ms longest delay with a distance spread worth 5.0 ms gives trunc(7.41) = 7 ms; the
    // +0.01 keeps 6.9999 from truncating to 6. A non-finite result becomes 0 and the result is
    // clamped to 0..90.
    const double v = std::trunc(longestDelay - DistanceAsDelay(farthest - nearest) + 0.01);
    video = static_cast<int32_t>(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, double{kMaxVideoDelayMs}));
  }

  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (!readBack[a]) continue;
    float* level = nullptr;
    float* delay = nullptr;
    if (SubwooferRecord* r = SubwooferRecordAt(a)) {
      level = &r->level;
      delay = &r->delayMs;
    } else if (LoudspeakerRecord* l = LoudspeakerRecordAt(a)) {
      level = &l->level;
      delay = &l->delayMs;
    }
    *level -= largestLevel;
    SendNodeLevelTrim(static_cast<uint8_t>(a), *level);
    *delay = std::max(*delay - static_cast<float>(video), 0.0f);
    if (s.delayLimitMs > 0) *delay = std::min(*delay, s.delayLimitMs);
  }
  SetVideoDelay(true, video);
  levelOffsetDb = largestLevel;
  videoDelayMs = video;
  return allRead;
}

// All: command 04 and command 15 both broadcast, then 700 ms. Otherwise only the selected node,
// when it lies in the node range, gets command 15 and its reply is awaited.
void ResetNetwork(bool all) {
  if (IsOffline()) return;
  SendCommand04(kBroadcastAddress);
  if (all) {
    GetEngineClock().SleepMs(10);
    SendCommand15(kBroadcastAddress, 1);
    GetEngineClock().SleepMs(700);
    return;
  }
  GetEngineClock().SleepMs(100);
  const int32_t selected = S().SelectedNode;
  if (selected >= kFirstNodeAddress && selected <= kLastNodeAddress) {
    SendCommand15(static_cast<uint8_t>(selected), 1);
    ReceiveReply();
  }
  GetEngineClock().SleepMs(300);
}

// Set clamps to the int8 range (200 becomes 127), stores it, resends every node's delay and marks
// the setup modified; either way delayMs returns the stored offset, so set false only reads it.
void SetVideoDelay(bool set, int32_t& delayMs) {
  int8_t& offset = S().header.systemDelayOffsetMs;
  if (set) {
    offset = static_cast<int8_t>(std::clamp<int32_t>(delayMs, -128, 127));
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      if (HasNodeAt(a)) SendNodeDelay(static_cast<uint8_t>(a), false);
    }
    S().SetupModifiedFlag = 1;
  }
  delayMs = offset;
}

// On sends neutral values (trim 0, roll-off 0, phase 0, filter gains 0, the delay with its bypass
// flag); off resends the record's values. A subwoofer record is checked before a loudspeaker
// record.
void BypassNodeEq(uint8_t node, bool on) {
  if (IsOffline() || !HasNodeAt(node)) return;
  if (const SubwooferRecord* r = SubwooferRecordAt(node)) {
    SendNodeDelay(node, on);
    SendNodeLevelTrim(node, on ? 0.0f : r->level);
    WriteSubwooferLevelStep(node, on ? 0 : r->rollOff);
    for (int i = 0; i < 4; ++i)
      SendSubwooferFilter(node, static_cast<uint8_t>(i + 1), Hz(r->notchFreq[i]), on ? 0.0f : r->notchGain[i],
                          r->notchQ[i]);
  } else if (const LoudspeakerRecord* l = LoudspeakerRecordAt(node)) {
    SendNodeLevelTrim(node, on ? 0.0f : l->level);
    SendNodeDelay(node, on);
    SendNodePhase(node, on ? 0 : l->acousticAxis);
    SendLoudspeakerFilters(node, *l, RecordKindAt(node), on);
  }
}

void BypassAllEq(bool on) {
  if (IsOffline()) return;
  // Addresses without a node are skipped inside BypassNodeEq.
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) BypassNodeEq(static_cast<uint8_t>(a), on);
}

namespace {
// The two wrappers below pass each mode its own off and on values; the reply is awaited but not
// checked.
void SetInterfaceMode(uint8_t value) {
  if (IsOffline()) return;
  SendCommand2D(kInterfaceAddress, value);
  ReceiveReply();
}
}  // namespace

void SetInterfaceMode1(bool on) { SetInterfaceMode(on ? 17 : 16); }
void SetInterfaceMode2(bool on) { SetInterfaceMode(on ? 33 : 32); }

// Clears the unsupported-model list, turns Mute All off, sets the master gain to 0 (sent when
// online), flags the start-up scan and calls the open hook, whose result is ignored.
void StartEngineSession() {
  SystemSetupState& s = S();
  s.unsupportedModelCount = 0;
  std::memset(s.unsupportedModels, 0, sizeof s.unsupportedModels);
  s.muteAll = 0;
  s.masterGain = 0;
  if (!IsOffline()) SendMasterVolumeGain(0);
  s.startupScan = 1;
  if (openKnob) openKnob();
}

// Broadcasts control mode 0 when online before closing the HID interface and the hook, then clears
// the setup model.
void EndEngineSession() {
  if (!IsOffline()) SendControlMode(kBroadcastAddress, 0);
  CloseInterfaceHid();
  if (closeKnob) closeKnob();
  ClearSetupModel(true);
}

namespace {

// -1 when any node failed, otherwise -2 when the setup holds an older model, else 0.
int32_t Outcome(bool failed, bool olderPresent) { return failed ? -1 : olderPresent ? -2 : 0; }

}  // namespace

int32_t SetUqxSleep(uint8_t setting) {
  if (IsOffline()) return 0;
  const bool older = SetupHasOldModel();
  // True when Mute All was off, so this function mutes and later unmutes; when Mute All is already
  // on it is left alone.
  const bool muted = S().muteAll == 0;
  uint8_t state = 0;
  if (muted) ToggleMute(state);  // silent while the nodes recall and store
  bool failed = false;
  for (size_t i = 0; i < S().threeWay.size(); ++i) {
    const int32_t key = S().threeWay[i].key;
    const uint8_t address = static_cast<uint8_t>(FindAddressOfKey(key));
    // A key with no address counts as a failure; the loop goes on to the next record.
    if (address == 0) {
      failed = true;
      continue;
    }
    // Other models are skipped without counting a failure.
    if (!IsNewGenerationModel(ModelOf(S().threeWay[i]))) continue;
    SendCommand04(kBroadcastAddress);
    SendControlMode(address, 3);  // recall
    const bool recalled = ReceiveReply();
    GetEngineClock().SleepMs(100);
    if (!recalled) {
      failed = true;
      continue;
    }
    // The setting goes in the third data byte.
    const uint8_t data[3] = {0, 0, setting};
    if (!WriteParameter(address, 2, kParamSleep, data)) {
      failed = true;
      continue;
    }
    SendControlMode(address, 2);  // store
    if (!ReceiveReply()) {
      failed = true;
      continue;
    }
    // The stored result is read back into the node's record.
    ReadLoudspeakerThreeWay(address);
  }
  if (muted) ToggleMute(state);
  return Outcome(failed, older);
}

int32_t SetExtraGainAll(int32_t gainDb) {
  // The records change first, even offline; models that are not new-generation get 0.
  for (auto& r : S().threeWay) r.extraGainDb = IsNewGenerationModel(ModelOf(r)) ? static_cast<uint8_t>(gainDb) : 0;
  if (IsOffline()) return 0;
  const bool older = SetupHasOldModel();
  bool failed = false;
  for (size_t i = 0; i < S().threeWay.size(); ++i) {
    const uint8_t address = static_cast<uint8_t>(FindAddressOfKey(S().threeWay[i].key));
    if (address == 0) {
      failed = true;
      continue;
    }
    if (!IsNewGenerationModel(ModelOf(S().threeWay[i]))) continue;
    // A node not yet scanned has no record behind its address: nothing reaches it.
    if (RecordKindAt(address) == 0 || SendExtraGain(address, gainDb) == -1) failed = true;
  }
  return Outcome(failed, older);
}
