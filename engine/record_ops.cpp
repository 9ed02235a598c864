/*
 * Works on a node's record in the shared engine state, reached through S(), and sends the node its
 * messages. A record is found by key or by the selection, trying the subwoofer kind first.
 * Distance edits write both the record and the working copy of its kind. The connections page
 * fills the shared ConnectionScratch with CopyRecordToEditor and writes it back with
 * CommitRecordBySerial.
 */
#include "engine/record_ops.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/models.h"
#include "engine/monitoring.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "engine/number_text.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/units.h"
#include "engine/value_limits.h"

namespace {

SystemSetupState& S() { return EngineState(); }


// A linear search that returns the first record with the key, or null; a duplicate key hides the
// records after it.
template <typename Record>
Record* FindByKey(std::vector<Record>& records, int32_t key) {
  for (Record& r : records) {
    if (r.key == key) return &r;
  }
  return nullptr;
}

template <typename Record>
void SwapIdentity(Record& m, Record& n) {
  std::swap(m.key, n.key);
  std::swap(m.model, n.model);
  std::swap(m.name, n.name);
  for (int v = 1; v <= 3; ++v) std::swap(m.versions[v], n.versions[v]);
}

// The selected record's distance field and the working copy's, whichever kind.
float* SelectedDistance(float*& editorDistance) {
  // editorDistance is written only when the return is not null.
  if (SubwooferRecord* r = SelectedSubwooferRecord()) {
    editorDistance = &S().editSubwoofer.distanceM;
    return &r->distanceM;
  }
  if (LoudspeakerRecord* r = SelectedLoudspeakerRecord()) {
    editorDistance = IsSelectedThreeWay() ? &S().editThreeWay.distanceM : &S().editTwoWay.distanceM;
    return &r->distanceM;
  }
  return nullptr;
}

}  // namespace

// After the swap, m holds newKey with the old settings and n holds oldKey with the new node's own
// settings, so removing oldKey drops n. Example: with old key 11 and new key 12, the settings of
// record 11 end up under key 12.
void ReplaceNode(int32_t oldKey, int32_t newKey, int32_t kindWord) {
  const int32_t kind = SlotKind(kindWord);
  const int32_t selected = S().SelectedNode;
  const auto replace = [&](auto& records) {
    auto* m = FindByKey(records, oldKey);
    auto* n = FindByKey(records, newKey);
    // Equal keys find the same record, and then nothing is swapped or removed.
    if (!m || !n || m == n) return false;
    SwapIdentity(*m, *n);  // m keeps the settings and now names the new node
    return true;
  };
  bool replaced = false;
  if (kind == kKindSubwoofer) {
    replaced = replace(S().subwoofers);
  } else if (kind == kKindTwoWay) {
    replaced = replace(S().twoWay);
  } else if (kind == kKindThreeWay) {
    replaced = replace(S().threeWay);
  }
  if (!replaced) return;
  // Only a selection that is a node address is read again, or sent SendCommand03 when online. In
  // every case the old record is removed after.
  if (IsNodeAddress(selected)) {
    const uint8_t address = static_cast<uint8_t>(selected);
    if (kind == kKindTwoWay) ReadLoudspeakerTwoWay(address);
    if (kind == kKindThreeWay) ReadLoudspeakerThreeWay(address);
    if (kind == kKindSubwoofer && !IsOffline()) SendCommand03(address);
  }
  RemoveNodeRecord(oldKey, kindWord);
}

void IdentifyNode() {
  // The broadcast has to go first. Sent after, it would also reach the selected node and undo its
  // mode.
  SetNodeMode(kBroadcastAddress, false, false, false);
  const int32_t selected = S().SelectedNode;
  if (IsNodeAddress(selected)) SetNodeMode(static_cast<uint8_t>(selected), true, false, true);
}

void IdentifyListNode(int32_t address) {
  if (IsOffline() || !HasNodeAt(address)) return;
  // Identify is turned on only for a member of the active group: a subwoofer with the group's bit
  // in any slot's side A or B mask, or a loudspeaker with it in either mask.
  const int32_t bit = GroupBit(S().activeGroup);
  bool member = false;
  if (const SubwooferRecord* r = SubwooferRecordAt(address)) {
    for (const auto& slot : r->groupMasks) member = member || (slot[0] & bit) || (slot[1] & bit);
  } else if (const LoudspeakerRecord* l = LoudspeakerRecordAt(address)) {
    member = (l->groupMaskA & bit) || (l->groupMaskB & bit);
  }
  SetNodeMode(static_cast<uint8_t>(address), member, false, true);
  S().identifiedNode = address;
}

int DistanceEditKey(std::string_view text, char& key) {
  // The caller's key is rewritten to a dot, so either decimal mark types as '.', and the key goes
  // on.
  if (key == ',' || key == '.') {
    key = '.';
    return 0;
  }
  if (key == kKeyEscape) return 255;
  if (key != kKeyEnter) return 0;
  double value = 0;
  if (!ParseNumber(text, value)) return 255;
  // The typed number is converted and stored in metres in both the record and the working copy.
  // With no record for the selection, only the modified flag changes.
  const float metres = RecordDistance(S().SelectedNode, TypedDistanceMetres(value));
  float* editor = nullptr;
  if (float* distance = SelectedDistance(editor)) {
    *distance = metres;
    *editor = metres;
  }
  S().AcousticSettingsModified = 1;
  return 1;
}

// Nothing is filled when the selection has no record. AlignNodeDelaysByDistance runs before the
// delay is read, so delayText shows the delay after that call, to two decimals.
void FillDistanceTexts(std::string& distanceText, std::string& delayText, bool& previewModified, bool& applyEnabled) {
  float* editor = nullptr;
  const float* distance = SelectedDistance(editor);
  if (!distance) return;
  const float metres = *distance;
  AlignNodeDelaysByDistance();
  const int32_t selected = S().SelectedNode;
  if (IsNodeAddress(selected)) ReadOrWriteNodeDistance(static_cast<uint8_t>(selected), false, metres);
  float delayMs = 0;
  if (const SubwooferRecord* r = SelectedSubwooferRecord()) delayMs = r->delayMs;
  if (const LoudspeakerRecord* r = SelectedLoudspeakerRecord()) delayMs = r->delayMs;
  delayText = FormatFixed(delayMs, 2);
  // Raised once per edit: not while settings load, and not again while the preview is already
  // marked modified.
  if (!S().AcousticSettingsLoading && !previewModified) {
    S().AcousticSettingsModified = 1;
    previewModified = true;
    applyEnabled = true;
  }
  distanceText = StandingDistanceText(selected, metres);
}

// groupMasks[slot][side] goes to index 2 * slot + side, so slot 2 side B lands at index 5. The
// bass-managed lists come from the setup header. A loudspeaker fills only indexes 0 and 1 and
// cable 0, and the rest of the scratch keeps its earlier values.
void CopyRecordToEditor() {
  ConnectionScratch& c = S().connection;
  if (const SubwooferRecord* r = SelectedSubwooferRecord()) {
    c.inputModes = static_cast<int32_t>(r->inputSlotModes);
    std::copy(std::begin(r->inputCable), std::end(r->inputCable), c.inputCables);
    c.channelBits = r->channelBits;
    c.nodeFlag = r->nodeFlag != 0;
    std::memcpy(c.name, r->name, sizeof c.name);
    std::memcpy(c.bassManagedA, S().header.bassManagedA, sizeof c.bassManagedA);
    std::memcpy(c.bassManagedB, S().header.bassManagedB, sizeof c.bassManagedB);
    for (int slot = 0; slot < 4; ++slot) {
      c.groupMasks[2 * slot] = r->groupMasks[slot][0];
      c.groupMasks[2 * slot + 1] = r->groupMasks[slot][1];
    }
    S().walkSubwooferPass = 1;
  } else if (const LoudspeakerRecord* l = SelectedLoudspeakerRecord()) {
    c.inputModes = l->inputMode;
    c.channelBits = l->channelBits;
    c.inputCables[0] = l->cableNumber;
    std::memcpy(c.name, l->name, sizeof c.name);
    c.groupMasks[0] = l->groupMaskA;
    c.groupMasks[1] = l->groupMaskB;
    S().walkSubwooferPass = 0;
  }
  --S().SelectedNode;  // the next walk step selects the same node again
}

// Without a record for the selection, the text is read as a key and looked up in subwoofers, then
// two-way, then three-way. A key of 0 or an unknown key commits nothing.
void CommitRecordBySerial(std::string_view text) {
  const ConnectionScratch& c = S().connection;
  SubwooferRecord* sub = SelectedSubwooferRecord();
  LoudspeakerRecord* speaker = sub ? nullptr : SelectedLoudspeakerRecord();
  const bool selectedHasRecord = sub || speaker;
  if (!selectedHasRecord) {
    const int32_t key = TextToLong(text);
    if (key != 0) {
      sub = FindByKey(S().subwoofers, key);
      if (!sub) speaker = FindByKey(S().twoWay, key);
      if (!sub && !speaker) speaker = FindByKey(S().threeWay, key);
    }
  }
  if (sub) {
    std::copy(std::begin(c.inputCables), std::end(c.inputCables), sub->inputCable);
    for (int slot = 0; slot < 4; ++slot) {
      sub->groupMasks[slot][0] = c.groupMasks[2 * slot];
      sub->groupMasks[slot][1] = c.groupMasks[2 * slot + 1];
    }
    sub->inputSlotModes = static_cast<uint32_t>(c.inputModes);
    sub->channelBits = c.channelBits;
    std::memcpy(sub->name, c.name, sizeof sub->name);
    std::memcpy(S().header.bassManagedA, c.bassManagedA, sizeof c.bassManagedA);
    std::memcpy(S().header.bassManagedB, c.bassManagedB, sizeof c.bassManagedB);
    sub->nodeFlag = c.nodeFlag;
    const int32_t selected = S().SelectedNode;
    // Only a subwoofer found through the selection is sent its LFE mode and flag. One found by key
    // is written to its record alone.
    if (selectedHasRecord && IsNodeAddress(selected)) {
      SendSubwooferLfeMode(static_cast<uint8_t>(selected));
      SendSubwooferFlag16(static_cast<uint8_t>(selected));
    }
  } else if (speaker) {
    speaker->cableNumber = c.inputCables[0];
    speaker->groupMaskA = c.groupMasks[0];
    speaker->groupMaskB = c.groupMasks[1];
    speaker->inputMode = c.inputModes;
    speaker->channelBits = c.channelBits;
    std::memcpy(speaker->name, c.name, sizeof speaker->name);
  }
}

bool CommitWizardConnection() {
  const int32_t selected = S().SelectedNode;
  if (IsNodeAddress(selected) && SelectedSubwooferRecord()) SendSubwooferLfeMode(static_cast<uint8_t>(selected));
  return S().wizardPaths.ChannelAssigned != 0;
}
