/*
 * Keeps group membership in bit masks on every loudspeaker and subwoofer record, and keeps the
 * group names and count in the setup header. Bit index n belongs to the name at index n. The
 * functions that move or remove groups shift the bits in every mask through ForEachMask, so bits
 * and names stay aligned. currentGroup is a 1-based group number, with 0 for none, and picks the
 * bit that the edit and walk functions touch. ActivateGroup sends activeGroup to the nodes. The
 * channel order functions edit header.channelOrder, whose entries are 1-based channel indexes with
 * 0 for an empty entry, and keep a copy of it so an unchanged edit can be put back.
 */
#include "engine/groups.h"

#include <algorithm>
#include <cstring>

#include "engine/discovery.h"
#include "engine/node_params.h"
#include "engine/records.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"

namespace {

SystemSetupState& S() { return EngineState(); }

// Only the first suffix that matches is removed before the name lookup.
constexpr std::string_view kDisplaySuffixes[] = {" [BM]", " [LFE]"};

// Group indexes are 0-based (0..kMaxGroups - 1); group numbers are 1-based (1..kMaxGroups).
bool ValidGroupIndex(int32_t index) { return index >= 0 && index < kMaxGroups; }
bool ValidGroupNumber(int32_t group) { return group >= 1 && group <= kMaxGroups; }
bool ValidPosition(int32_t position) { return position >= 0 && position < kChannelSlots; }

// The bit of a 0-based group index; callers check the index first.
uint32_t IndexBit(int32_t index) { return 1u << index; }

// EditLoudspeakerGroup and EditSubwooferGroup take a bit of 0 as no group to edit.
uint32_t CurrentGroupBit() { return static_cast<uint32_t>(GroupBit(S().currentGroup)); }

// The bit operations run on unsigned values, so they are defined for bit 31 too; the mask keeps
// the int32 type the records hold.
void SetBits(int32_t& mask, uint32_t bits, bool on) {
  const uint32_t value = static_cast<uint32_t>(mask);
  mask = static_cast<int32_t>(on ? value | bits : value & ~bits);
}

bool HasBits(int32_t mask, uint32_t bits) { return (static_cast<uint32_t>(mask) & bits) != 0; }

// Every membership mask of every record, offline records included: a group
// change must reach records whose node is not on the network.
template <typename Visit>
void ForEachMask(Visit visit) {
  for (auto* records : {&S().twoWay, &S().threeWay}) {
    for (LoudspeakerRecord& r : *records) {
      visit(r.groupMaskA);
      visit(r.groupMaskB);
    }
  }
  // A subwoofer has four input slots, with a mask for side A at [0] and one for side B at [1].
  for (SubwooferRecord& r : S().subwoofers) {
    for (auto& slot : r.groupMasks) {
      visit(slot[0]);
      visit(slot[1]);
    }
  }
}

// An xor is needed only when the two bits differ; flipping both then exchanges them. For example,
// mask 0b01 with a = 0 and b = 1 becomes 0b10.
void SwapBits(int32_t& mask, int32_t a, int32_t b) {
  if (HasBits(mask, IndexBit(a)) != HasBits(mask, IndexBit(b))) {
    mask = static_cast<int32_t>(static_cast<uint32_t>(mask) ^ (IndexBit(a) | IndexBit(b)));
  }
}

// A group count that can index the name table.
int32_t CheckedGroupCount() {
  // A header count outside 0..kMaxGroups is taken as 0, so callers that index by count - 1 do
  // nothing.
  const int32_t count = S().header.groupCount;
  return count >= 0 && count <= kMaxGroups ? count : 0;
}

template <typename Record>
std::string NodeRow(const Record& r) {
  // The row reads "name, model, key".
  return GetFieldText(r.name) + ", " + GetFieldText(r.model) + ", " + std::to_string(r.key);
}

// The channel at an order position; cable 0 for an empty or bad entry.
ChannelLocation ChannelAtPosition(int32_t position) {
  const int32_t entry = S().header.channelOrder[position];
  if (entry < 1 || entry > kChannelSlots) return ChannelLocation{};
  return LocateChannel(entry - 1);
}

// The mask a channel's membership lives in on a node, or nullptr when the
// node does not play the channel at `at`; walking stops there.
int32_t* SubwooferChannelMask(int32_t address, const ChannelLocation& at, bool& plays) {
  SubwooferRecord* r = SubwooferRecordAt(address);
  plays = r && HasBits(r->channelBits, at.subwooferBit);
  if (!plays) return nullptr;
  for (int slot = 0; slot < 4; ++slot) {
    // Side A is held at [0]; any other side is held at [1].
    if (r->inputCable[slot] == at.cable) return &r->groupMasks[slot][at.side == ChannelSide::A ? 0 : 1];
  }
  return nullptr;  // plays the channel on no slot: nothing to mark
}

int32_t* LoudspeakerChannelMask(int32_t address, const ChannelLocation& at, bool& plays) {
  LoudspeakerRecord* r = LoudspeakerRecordAt(address);
  plays = r && HasBits(r->channelBits, at.loudspeakerBit);
  if (!plays) return nullptr;
  return at.side == ChannelSide::A ? &r->groupMaskA : &r->groupMaskB;
}

// Walks the nodes that play the channel at an order position, using address as a cursor. Each true
// return moves the cursor one past the node it found. When the walk ends, the cursor goes back to
// kFirstNodeAddress. For example, with nodes at 3 and 7, successive calls give 3 (cursor 4), then
// 7 (cursor 8), then false (cursor reset). With add set, the bit is set before membership is read,
// so member is then true wherever a mask exists.
bool NextNodeOnChannel(bool subwoofer, int32_t position, std::string& row, bool& member, bool add,
                       int32_t& address) {
  if (!ValidPosition(position)) return false;
  const ChannelLocation at = ChannelAtPosition(position);
  const uint32_t bit = CurrentGroupBit();
  // A location with cable 0 stops the loop before any address is visited.
  for (int32_t a = std::max(address, kFirstNodeAddress); at.cable != 0 && a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] == 0) continue;
    bool plays = false;
    int32_t* mask = subwoofer ? SubwooferChannelMask(a, at, plays) : LoudspeakerChannelMask(a, at, plays);
    if (!plays) continue;
    // plays being true means the record lookup inside the mask search found a record, so the
    // dereference here has a record.
    row = subwoofer ? NodeRow(*SubwooferRecordAt(a)) : NodeRow(*LoudspeakerRecordAt(a));
    if (mask && add) SetBits(*mask, bit, true);
    member = mask && HasBits(*mask, bit);
    address = a + 1;
    return true;
  }
  address = kFirstNodeAddress;
  return false;
}

void EditLoudspeakerGroup(int32_t address, ChannelSide side, bool add) {
  LoudspeakerRecord* r = LoudspeakerRecordAt(address);
  const uint32_t bit = CurrentGroupBit();
  if (!r || bit == 0) return;
  // Outside single-wire format only mask A is used, whichever side was asked for.
  if (!CurrentSignalFormat().SingleWire()) {
    SetBits(r->groupMaskA, bit, add);
    r->groupMaskB = 0;  // one channel per cable: side B plays nothing
    return;
  }
  SetBits(side == ChannelSide::A ? r->groupMaskA : r->groupMaskB, bit, add);
}

void EditSubwooferGroup(int32_t address, int32_t cable, ChannelSide side, bool add) {
  SubwooferRecord* r = SubwooferRecordAt(address);
  const uint32_t bit = CurrentGroupBit();
  if (!r || bit == 0 || cable < 1) return;
  // The slot is the one whose input cable matches; a cable on no slot changes nothing and sends
  // nothing.
  const int32_t* slotCable = std::find(std::begin(r->inputCable), std::end(r->inputCable), cable);
  if (slotCable == std::end(r->inputCable)) return;
  const auto slot = slotCable - std::begin(r->inputCable);
  // Side B is used only in single-wire format; otherwise the side A mask of the slot is edited.
  const int sideIndex = CurrentSignalFormat().SingleWire() && side == ChannelSide::B ? 1 : 0;
  SetBits(r->groupMasks[slot][sideIndex], bit, add);
  // Unlike a loudspeaker edit, a subwoofer edit passes the address and the edited bit to
  // SendSubwooferInputs straight away.
  SendSubwooferInputs(static_cast<uint8_t>(address), static_cast<int32_t>(bit));
}

}  // namespace

void SetActiveGroupIndex(int32_t group) {
  // Any value outside 0..kMaxGroups becomes 0.
  EngineState().activeGroup = group >= 0 && group <= kMaxGroups ? group : 0;
}

int32_t GetActiveGroupIndex() { return EngineState().activeGroup; }

// --- names and count ------------------------------------------------------------

bool GetGroupNameByIndex(std::string& text, int32_t index) {
  if (!ValidGroupIndex(index)) return false;
  text = GetFieldText(S().header.groupNames[index]);
  // The text is filled for any valid index, but the result says whether the index falls within the
  // current count. With a count of 3, index 2 gives true and index 3 gives false.
  return index + 1 <= S().header.groupCount;
}

void SetGroupNameByIndex(std::string_view text, int32_t index) {
  if (ValidGroupIndex(index)) SetFieldText(S().header.groupNames[index], text);
}

int32_t GetGroupCount() { return S().header.groupCount; }

void SetGroupCount(int32_t count) {
  if (count >= 0 && count <= kMaxGroups) S().header.groupCount = count;
}

bool CanAddGroup() { return S().header.groupCount < kMaxGroups; }

bool GetGroupName(std::string_view prefix, std::string& name) {
  const int32_t group = S().currentGroup;
  if (!ValidGroupNumber(group)) return false;
  char(&stored)[41] = S().header.groupNames[group - 1];
  // An empty name is given the prefix plus the group number, stored in the header, so reading a
  // name also names the group; for example, group 4 becomes prefix + "4".
  if (stored[0] == '\0') SetFieldText(stored, std::string(prefix) + std::to_string(group));
  name = GetFieldText(stored);
  return true;
}

bool SetUniqueGroupName(std::string& name) {
  const int32_t group = S().currentGroup;
  if (!ValidGroupNumber(group)) return false;
  auto& names = S().header.groupNames;
  // Compared as stored, so two texts that store alike count as one name.
  char candidate[sizeof names[0]];
  SetFieldText(candidate, name);
  for (int32_t g = 0; g < kMaxGroups; ++g) {
    if (g != group - 1 && std::strncmp(names[g], candidate, sizeof candidate) == 0) {
      name = GetFieldText(names[group - 1]);
      return false;
    }
  }
  std::memcpy(names[group - 1], candidate, sizeof candidate);
  name = GetFieldText(candidate);
  return true;
}

// --- current group ------------------------------------------------------------

void SetCurrentGroup(int32_t group) { S().currentGroup = group >= 0 && group <= kMaxGroups ? group : 0; }
int32_t GetCurrentGroup() { return S().currentGroup; }
// The next group stops at kMaxGroups and the previous group stops at 0, no group.
void SelectNextGroup() { SetCurrentGroup(std::min(S().currentGroup + 1, kMaxGroups)); }
void SelectPreviousGroup() { SetCurrentGroup(std::max(S().currentGroup - 1, 0)); }

// Takes the current group's name (zeros when there is none) and every mask, by record position. A
// subwoofer's eight masks are flattened as 2 * slot + side.
void SnapshotGroupMasks() {
  auto& snapshot = S().groupSnapshot;
  const int32_t group = S().currentGroup;
  std::memset(snapshot.name, 0, sizeof snapshot.name);
  if (ValidGroupNumber(group)) std::memcpy(snapshot.name, S().header.groupNames[group - 1], sizeof snapshot.name);
  snapshot.twoWay.clear();
  for (const LoudspeakerRecord& r : S().twoWay) snapshot.twoWay.push_back({r.groupMaskA, r.groupMaskB});
  snapshot.threeWay.clear();
  for (const LoudspeakerRecord& r : S().threeWay) snapshot.threeWay.push_back({r.groupMaskA, r.groupMaskB});
  snapshot.subwoofers.clear();
  for (const SubwooferRecord& r : S().subwoofers) {
    std::array<int32_t, 8> masks{};
    for (int slot = 0; slot < 4; ++slot) {
      masks[2 * slot] = r.groupMasks[slot][0];
      masks[2 * slot + 1] = r.groupMasks[slot][1];
    }
    snapshot.subwoofers.push_back(masks);
  }
}

// The name goes back into the group that is current now, so the current group must be the one that
// was current at the snapshot.
void RestoreGroupMasks() {
  const auto& snapshot = S().groupSnapshot;
  const int32_t group = S().currentGroup;
  if (ValidGroupNumber(group)) std::memcpy(S().header.groupNames[group - 1], snapshot.name, sizeof snapshot.name);
  // Records added since the snapshot keep their masks.
  const auto restore = [](std::vector<LoudspeakerRecord>& records, const std::vector<std::array<int32_t, 2>>& kept) {
    for (size_t i = 0; i < std::min(records.size(), kept.size()); ++i) {
      records[i].groupMaskA = kept[i][0];
      records[i].groupMaskB = kept[i][1];
    }
  };
  restore(S().twoWay, snapshot.twoWay);
  restore(S().threeWay, snapshot.threeWay);
  for (size_t i = 0; i < std::min(S().subwoofers.size(), snapshot.subwoofers.size()); ++i) {
    for (int slot = 0; slot < 4; ++slot) {
      S().subwoofers[i].groupMasks[slot][0] = snapshot.subwoofers[i][2 * slot];
      S().subwoofers[i].groupMasks[slot][1] = snapshot.subwoofers[i][2 * slot + 1];
    }
  }
}

// --- membership by channel ----------------------------------------------------------

bool NextSubwooferOnChannel(int32_t position, std::string& row, bool& member, bool add, int32_t& address) {
  return NextNodeOnChannel(true, position, row, member, add, address);
}

bool NextLoudspeakerOnChannel(int32_t position, std::string& row, bool& member, bool add, int32_t& address) {
  return NextNodeOnChannel(false, position, row, member, add, address);
}

// After one suffix is stripped, the order entries are searched in order, and the first one whose
// channel name matches gives the side and cable. Entries outside 1..ChannelCount() are skipped.
bool ParseChannelDisplayName(std::string_view text, ChannelSide& side, int32_t& cable) {
  for (std::string_view suffix : kDisplaySuffixes) {
    if (text.ends_with(suffix)) {
      text.remove_suffix(suffix.size());
      break;
    }
  }
  if (text.empty()) return false;
  const int32_t channels = ChannelCount();
  for (int32_t entry : S().header.channelOrder) {
    const int32_t index = entry - 1;
    if (index < 0 || index >= channels || ChannelName(index) != text) continue;
    const ChannelLocation at = LocateChannel(index);
    side = at.side;
    cable = at.cable;
    return true;
  }
  return false;
}

void AddLoudspeakerToGroup(int32_t address, ChannelSide side) { EditLoudspeakerGroup(address, side, true); }
void RemoveLoudspeakerFromGroup(int32_t address, ChannelSide side) { EditLoudspeakerGroup(address, side, false); }

void AddSubwooferToGroup(int32_t address, int32_t cable, ChannelSide side) {
  EditSubwooferGroup(address, cable, side, true);
}

void RemoveSubwooferFromGroup(int32_t address, int32_t cable, ChannelSide side) {
  EditSubwooferGroup(address, cable, side, false);
}

// Sends the routing to each subwoofer and the active group mode to each two-way and three-way
// node; other kinds get nothing. The result is true when any cable within the clamped cable count
// is bass-managed on either side.
bool ActivateGroup() {
  for (int32_t a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] == 0) continue;
    const int32_t kind = RecordKindAt(a);
    if (kind == kKindSubwoofer) {
      SendSubwooferRouting(static_cast<uint8_t>(a));
    } else if (kind == kKindTwoWay || kind == kKindThreeWay) {
      SendLoudspeakerGroupMode(static_cast<uint8_t>(a), S().activeGroup);
    }
  }
  const SetupHeader& h = S().header;
  const int32_t cables = std::clamp(h.cableCount, 0, kMaxCables);
  for (int32_t k = 0; k < cables; ++k) {
    if (h.bassManagedA[k] || h.bassManagedB[k]) return true;
  }
  return false;
}

// --- moving, removing, copying groups ------------------------------------------------------

bool MoveGroup(int32_t to, int32_t from) {
  if (!ValidGroupIndex(to) || !ValidGroupIndex(from)) return false;
  auto& names = S().header.groupNames;
  char kept[sizeof names[0]];
  std::memcpy(kept, names[from], sizeof kept);
  const int32_t step = to > from ? 1 : -1;
  for (int32_t p = from; p != to; p += step) {
    std::memcpy(names[p], names[p + step], sizeof kept);
    ForEachMask([&](int32_t& mask) { SwapBits(mask, p, p + step); });
  }
  std::memcpy(names[to], kept, sizeof kept);
  S().SetupModifiedFlag = 1;
  return true;
}

void ClearNodeGroupBits(int32_t address, int32_t bits) {
  const uint32_t clear = static_cast<uint32_t>(bits);
  // The loudspeaker record is tried first; otherwise every slot mask of a subwoofer record is
  // cleared.
  if (LoudspeakerRecord* r = LoudspeakerRecordAt(address)) {
    SetBits(r->groupMaskA, clear, false);
    SetBits(r->groupMaskB, clear, false);
  } else if (SubwooferRecord* s = SubwooferRecordAt(address)) {
    for (auto& slot : s->groupMasks) {
      SetBits(slot[0], clear, false);
      SetBits(slot[1], clear, false);
    }
  }
}

void RemoveLastGroup() {
  const int32_t count = CheckedGroupCount();
  if (count == 0) return;
  // The group's bit is cleared in every mask before its name is zeroed and the count lowered.
  ForEachMask([&](int32_t& mask) { SetBits(mask, IndexBit(count - 1), false); });
  std::memset(S().header.groupNames[count - 1], 0, sizeof S().header.groupNames[0]);
  S().header.groupCount = count - 1;
}

bool RemoveGroupAt(int32_t index) {
  const int32_t count = CheckedGroupCount();
  if (index < 0 || index >= count) return false;
  auto& names = S().header.groupNames;
  // Each later bit moves down one place before the last group is dropped. With a count of 3,
  // removing index 0 gives bit 1 → bit 0 and bit 2 → bit 1, and bit 2 is then cleared.
  for (int32_t p = index + 1; p < count; ++p) {
    std::memcpy(names[p - 1], names[p], sizeof names[0]);
    ForEachMask([&](int32_t& mask) { SetBits(mask, IndexBit(p - 1), HasBits(mask, IndexBit(p))); });
  }
  RemoveLastGroup();
  S().activeGroup = 1;
  S().SetupModifiedFlag = 1;
  return true;
}

// Adds every member of group index bit to the last group; members already in the last group stay
// in it.
bool CopyGroupMembership(int32_t bit) {
  const int32_t count = CheckedGroupCount();
  if (!ValidGroupIndex(bit) || count == 0) return false;
  ForEachMask([&](int32_t& mask) {
    if (HasBits(mask, IndexBit(bit))) SetBits(mask, IndexBit(count - 1), true);
  });
  return true;
}

// --- channel order window ---------------------------------------------------------------

bool NextChannelOrderEntry(std::string& text, int32_t& position) {
  if (position < 0) return false;
  const int32_t channels = ChannelCount();
  while (position < channels) {
    const int32_t entry = S().header.channelOrder[position];
    // Every entry visited, empty ones included, is copied, so FinishChannelOrderEdit can put back
    // the positions the list has walked.
    S().channelOrderCopy[position] = entry;
    ++position;
    if (entry >= 1 && entry <= kChannelSlots) {
      text = ChannelDisplayName(entry - 1);
      return true;
    }
  }
  return false;
}

bool FormatOrderChannelName(int32_t index, std::string& text) {
  if (index < 0 || index >= kChannelSlots) return false;
  text = ChannelDisplayName(index);
  return true;
}

bool MoveChannel(std::string_view text, int32_t position) {
  if (!ValidPosition(position)) return false;
  // The list shows the non-empty entries only; writing list positions over
  // order positions would double a channel wherever the order has a gap.
  int32_t* entry = nullptr;
  for (int32_t& e : S().header.channelOrder) {
    if (e != 0 && position-- == 0) {
      entry = &e;
      break;
    }
  }
  const int32_t channels = ChannelCount();
  // The entry becomes the 1-based index of the first channel whose display name matches. The
  // result is false when position is past the non-empty entries or no name matches.
  for (int32_t i = 0; entry && i < channels; ++i) {
    if (ChannelDisplayName(i) == text) {
      *entry = i + 1;
      return true;
    }
  }
  return false;
}

void SetChannelOrderChanged(bool changed) { S().channelOrderChanged = changed ? 1 : 0; }

void FinishChannelOrderEdit() {
  if (S().channelOrderChanged) {
    S().SetupModifiedFlag = 1;
    return;
  }
  // With no change flagged, the first ChannelCount() order positions are put back from the copy,
  // undoing any MoveChannel writes.
  const int32_t channels = ChannelCount();
  for (int32_t p = 0; p < channels; ++p) S().header.channelOrder[p] = S().channelOrderCopy[p];
}
