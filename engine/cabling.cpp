/*
 * Edits the cabling kept in the setup header: the cable count, each cable's per-side name, channel
 * type and bass-managed flag, and the channel order. It also routes the loudspeaker and subwoofer
 * records onto those cables and sends each change to nodes that are online. The shared state lives
 * in the engine state: a 1-based cable cursor that the cable functions act on, the selected node
 * that the routing functions act on, and the copies that let an edit be cancelled. An edit runs
 * BeginCableEdit, which copies the records and order, then FillCableEditTexts, which saves the
 * names, then the type setters and AssignCableChannel; CancelCableEdit puts things back from those
 * copies. The list functions are resumable walks: the caller keeps the position or address between
 * calls, and false marks the end.
 */
#include "engine/cabling.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/channels.h"
#include "engine/discovery.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"

namespace {

SystemSetupState& S() { return EngineState(); }
SetupHeader& H() { return EngineState().header; }

// Slots 0 to 2 are a subwoofer's normal inputs and slot 3 is its LFE input. inputCable,
// inputSlotModes and groupMasks are all indexed by these four slots.
constexpr int32_t kSubwooferSlots = 4;
constexpr int32_t kLfeSlot = 3;

// A count read from a file may be anything; beyond the table it means no cables.
int32_t CableCount() {
  const int32_t count = H().cableCount;
  return count >= 0 && count <= kMaxCables ? count : 0;
}

// Cables are numbered from 1 and the header arrays are indexed cable - 1. ValidCable checks only
// the table's range, while CountedCable also requires the cable to exist in the current setup.
bool ValidCable(int32_t cable) { return cable >= 1 && cable <= kMaxCables; }
bool CountedCable(int32_t cable) { return cable >= 1 && cable <= CableCount(); }
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSubwooferSlots; }

// The header fields of one side of the cables.
struct SideFields {
  // Each pointer is the start of a header array indexed cable - 1. names points at 31-byte text
  // fields.
  char (*names)[31];
  uint8_t* types;
  uint8_t* bassManaged;
};

SideFields Side(ChannelSide side) {
  SetupHeader& h = H();
  if (side == ChannelSide::A) return {h.channelNamesA, h.channelTypeA, h.bassManagedA};
  return {h.channelNamesB, h.channelTypeB, h.bassManagedB};
}

std::string CableName(int32_t cable, ChannelSide side) { return GetFieldText(Side(side).names[cable - 1]); }

// The channel index of one side of a cable, -1 when the cabling has no such
// channel (side B outside single wire). LocateChannel stays the one mapping.
int32_t ChannelIndexOf(int32_t cable, ChannelSide side) {
  if (!ValidCable(cable)) return -1;
  // Every slot is tried in turn, so the lowest index whose location matches is returned.
  for (int32_t index = 0; index < kChannelSlots; ++index) {
    const ChannelLocation at = LocateChannel(index);
    if (at.cable == cable && at.side == side) return index;
  }
  return -1;
}

uint32_t LoudspeakerBitOf(int32_t cable, ChannelSide side) {
  const int32_t index = ChannelIndexOf(cable, side);
  // Yields 0 when the side has no channel, so OR-ing the result into a mask adds nothing.
  return index < 0 ? 0 : LocateChannel(index).loudspeakerBit;
}

uint32_t SubwooferBitOf(int32_t cable, ChannelSide side) {
  return ValidCable(cable) ? SubwooferChannelBit(cable, side, H().dualWire != 0) : 0;
}

// Two bits per slot, side A low and side B high. For example, slot 2 side B gives 1 << 5 = 32, and
// slot 3 side B gives bit 7.
uint32_t SlotModeBit(int32_t slot, ChannelSide side) {
  return 1u << (2 * slot + (side == ChannelSide::B ? 1 : 0));
}

// --- the channel order ---------------------------------------------------------

bool OrderHolds(int32_t number) {
  // Unused positions hold 0, and real channel numbers start at 1.
  const int32_t* order = H().channelOrder;
  return std::find(order, order + kChannelSlots, number) != order + kChannelSlots;
}

void InsertChannelNumber(int32_t number) {
  // A number outside 1..kChannelSlots, or one already present, is ignored. The number takes the
  // first 0 position, and when no 0 is left it is dropped.
  if (number < 1 || number > kChannelSlots || OrderHolds(number)) return;
  int32_t* order = H().channelOrder;
  int32_t* empty = std::find(order, order + kChannelSlots, 0);
  if (empty != order + kChannelSlots) *empty = number;
}

void RemoveChannelNumber(int32_t number) {
  if (number < 1) return;
  int32_t* order = H().channelOrder;
  // std::remove keeps the order of the remaining entries and the tail is zero-filled. For example,
  // {3,1,2,0} without 1 becomes {3,2,0,0}.
  int32_t* end = std::remove(order, order + kChannelSlots, number);
  std::fill(end, order + kChannelSlots, 0);
}

void ClearChannelOrder() { std::fill(std::begin(H().channelOrder), std::end(H().channelOrder), 0); }

void EmptyCabling() {
  // Clears every one of the kChannelSlots cable rows, not only the counted ones, together with the
  // group names, the order and the cursor.
  H().cableCount = 0;
  for (int32_t i = 0; i < kChannelSlots; ++i) ResetCable(i);
  for (auto& name : H().groupNames) SetFieldText(name, "");
  ClearChannelOrder();
  S().cableCursor = 0;
}

// --- nodes -------------------------------------------------------------------------

// The online address whose NodeSlot entry is the slot value, 0 when none.
int32_t OnlineAddressOf(int32_t slot) {
  for (int32_t a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    // A NodeKey of 0 marks an empty address, so only occupied addresses can match the slot.
    if (S().NodeKey[a] != 0 && S().NodeSlot[a] == slot) return a;
  }
  return 0;
}

// Runs fn(record, address, online) with each subwoofer record selected: an
// online one at its address, an offline one through the scratch slot.
template <typename Fn>
void ForEachSubwoofer(Fn fn) {
  // Routing helpers such as DisconnectSubwooferSlot act on the selected record, so each record is
  // made the selection in turn. Both the selection and the scratch slot are saved here and
  // restored after the loop.
  const int32_t selected = S().SelectedNode;
  const int32_t scratch = S().NodeSlot[kOfflineSubwooferSlot];
  for (size_t i = 0; i < S().subwoofers.size(); ++i) {
    // Record i is addressed through its 1-based slot, MakeSlot(kind, i + 1).
    const int32_t slot = MakeSlot(kKindSubwoofer, static_cast<int32_t>(i) + 1);
    int32_t address = OnlineAddressOf(slot);
    const bool online = address != 0;
    if (!online) {
      // An offline record has no address of its own, so the scratch slot is pointed at it and used
      // as the address. online tells fn not to send anything to it.
      S().NodeSlot[kOfflineSubwooferSlot] = slot;
      address = kOfflineSubwooferSlot;
    }
    S().SelectedNode = address;
    fn(S().subwoofers[i], address, online);
  }
  S().NodeSlot[kOfflineSubwooferSlot] = scratch;
  S().SelectedNode = selected;
}

uint8_t SelectedAddress() { return static_cast<uint8_t>(S().SelectedNode); }

// A record by address (0..125) or by kind word plus 0-based index.
const LoudspeakerRecord* LoudspeakerOf(int32_t node) {
  // A value from 0 to kOfflineSubwooferSlot is read as an address. Anything else is read as a kind
  // word, and a negative index turns into a huge size_t and fails the bounds check.
  if (node >= 0 && node <= kOfflineSubwooferSlot) return LoudspeakerRecordAt(node);
  const int32_t kind = SlotKind(node);
  const auto* records = kind == kKindTwoWay ? &S().twoWay : kind == kKindThreeWay ? &S().threeWay : nullptr;
  const size_t index = static_cast<size_t>(SlotIndex(node));
  return records && index < records->size() ? &(*records)[index] : nullptr;
}

const SubwooferRecord* SubwooferOf(int32_t node) {
  if (node >= 0 && node <= kOfflineSubwooferSlot) return SubwooferRecordAt(node);
  const size_t index = static_cast<size_t>(SlotIndex(node));
  if (SlotKind(node) != kKindSubwoofer || index >= S().subwoofers.size()) return nullptr;
  return &S().subwoofers[index];
}

template <typename Record>
std::string RowText(const Record& r) {
  // Gives "name, model, key", with the key written in decimal.
  return GetFieldText(r.name) + ", " + GetFieldText(r.model) + ", " + std::to_string(r.key);
}

// A name as its field would keep it, so that comparisons see what is stored.
std::string AsStored(std::string_view name, size_t size) {
  // The name is written into a field of the given size (at most 64 bytes) and read back. A name
  // longer than its field is therefore compared in its cut form, the same way it would be stored.
  char field[64] = {};
  SetFieldText(field, std::min(size, sizeof field), name);
  return GetFieldText(field, sizeof field);
}

const char* TypeMark(int32_t cable, ChannelSide side) {
  const SideFields f = Side(side);
  // The bass-managed flag takes precedence over the channel type.
  if (f.bassManaged[cable - 1]) return "BM";
  switch (f.types[cable - 1]) {
    case kChannelLfe: return "LFE";
    case kChannelMain: return "x";
    default: return "-";
  }
}

bool SetChannelType(ChannelSide side, int32_t type) {
  // Acts on the cable under the cursor. The return value does not report success: it is true only
  // when the new type is LFE and a present node's subwoofer record already uses this cable on one
  // of its normal slots 0..2. Every other case returns false, including an invalid call.
  const int32_t cable = S().cableCursor;
  if (!CountedCable(cable) || type < kChannelUnused || type > kChannelLfe) return false;
  const SideFields f = Side(side);
  const int32_t index = ChannelIndexOf(cable, side);
  // Unused takes the side's channel number out of the order, and any other type puts it in; the
  // insert step ignores duplicates.
  if (index >= 0) {
    if (type == kChannelUnused) {
      RemoveChannelNumber(index + 1);
    } else {
      InsertChannelNumber(index + 1);
    }
  }
  f.types[cable - 1] = static_cast<uint8_t>(type);
  // A new type always clears the side's bass-managed flag; RouteCableSide recomputes it.
  f.bassManaged[cable - 1] = 0;
  S().wizardPaths.CableChanged = 1;
  if (type != kChannelLfe) return false;
  for (int32_t a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    const SubwooferRecord* r = HasNodeAt(a) ? SubwooferRecordAt(a) : nullptr;
    if (r && std::find(r->inputCable, r->inputCable + kLfeSlot, cable) != r->inputCable + kLfeSlot) return true;
  }
  return false;
}

// Routes the nodes fed by one side of a cable after its type was chosen.
void RouteCableSide(int32_t cable, ChannelSide side) {
  // With LFE, each subwoofer drops the first normal slot fed by this cable and, if its LFE slot is
  // on the cable and it is online, switches to this side's LFE mode. With any other type, an
  // online LFE mode set to this side goes back to none. Unused also turns off this side on the
  // first slot fed by the cable. A main channel marks the side bass-managed when some subwoofer's
  // channel bits include it.
  const SideFields f = Side(side);
  const uint8_t type = f.types[cable - 1];
  const uint8_t lfeMode = side == ChannelSide::A ? kBassInputSideA : kBassInputSideB;
  const uint32_t subwooferBit = SubwooferBitOf(cable, side);
  bool bassManaged = false;
  ForEachSubwoofer([&](SubwooferRecord& r, int32_t address, bool online) {
    const bool lfeOnCable = r.inputCable[kLfeSlot] == cable;
    if (type == kChannelLfe) {
      // An LFE channel never feeds a normal input.
      for (int32_t slot = 0; slot < kLfeSlot; ++slot) {
        if (r.inputCable[slot] == cable) {
          DisconnectSubwooferSlot(slot);
          break;
        }
      }
      // Only online records get the new mode; an offline record keeps its stored bassInputMode.
      if (lfeOnCable && online) {
        r.bassInputMode = lfeMode;
        SendSubwooferLfeMode(static_cast<uint8_t>(address));
      }
      return;
    }
    if (lfeOnCable && online && r.bassInputMode == lfeMode) {
      r.bassInputMode = kBassInputNone;
      SendSubwooferLfeMode(static_cast<uint8_t>(address));
    }
    if (type == kChannelUnused) {
      for (int32_t slot = 0; slot < kSubwooferSlots; ++slot) {
        if (r.inputCable[slot] == cable) {
          side == ChannelSide::A ? SetSubwooferLeftChannel(slot, false) : SetSubwooferRightChannel(slot, false);
          break;
        }
      }
    } else if (static_cast<uint32_t>(r.channelBits) & subwooferBit) {
      bassManaged = true;
    }
  });
  // Each present loudspeaker fed by this cable is selected and reassigned with this side off and
  // the other side kept as its inputMode has it. The selection is put back afterwards.
  if (type == kChannelUnused) {
    const int32_t selected = S().SelectedNode;
    for (int32_t a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      const LoudspeakerRecord* r = HasNodeAt(a) ? LoudspeakerRecordAt(a) : nullptr;
      if (!r || r->cableNumber != cable) continue;
      S().SelectedNode = a;
      if (side == ChannelSide::A) {
        AssignLoudspeakerChannels(false, LoudspeakerUsesInputB());
      } else {
        AssignLoudspeakerChannels(LoudspeakerUsesInputA(), false);
      }
    }
    S().SelectedNode = selected;
  }
  // Stays false for LFE and unused types, because those paths never set it.
  f.bassManaged[cable - 1] = bassManaged;
}

bool SetSubwooferChannel(int32_t slot, bool on, ChannelSide side) {
  // Acts on the selected subwoofer and needs a valid cable on the slot. The slot's group mask for
  // the side is cleared in either case.
  SubwooferRecord* r = SelectedSubwooferRecord();
  if (!r || !ValidSlot(slot) || !ValidCable(r->inputCable[slot])) return false;
  const int32_t cable = r->inputCable[slot];
  const uint8_t type = Side(side).types[cable - 1];
  r->groupMasks[slot][side == ChannelSide::A ? 0 : 1] = 0;
  const uint32_t modeBit = SlotModeBit(slot, side);
  const uint32_t channelBit = SubwooferBitOf(cable, side);
  uint32_t bits = static_cast<uint32_t>(r->channelBits);
  // Turning on a side whose channel type is unused takes the off branch, so the bits are cleared
  // rather than set.
  if (on && type != kChannelUnused) {
    r->inputSlotModes |= modeBit;
    bits |= channelBit;
    if (type == kChannelLfe) r->bassInputMode = side == ChannelSide::A ? kBassInputSideA : kBassInputSideB;
  } else {
    r->inputSlotModes &= ~modeBit;
    bits &= ~channelBit;
    if (type == kChannelLfe) r->bassInputMode = kBassInputNone;
  }
  r->channelBits = static_cast<int32_t>(bits);
  // Both messages go to the selected address, then UpdateChannelUsage runs.
  SendSubwooferValue18(SelectedAddress());
  SendSubwooferLfeMode(SelectedAddress());
  UpdateChannelUsage();
  return true;
}

// Removes one cable's bits from a subwoofer's channel bits, the bits above
// moving down one cable (two bits a cable, one in dual wire).
int32_t DropSubwooferCableBits(int32_t bits, int32_t cable) {
  // Takes the side A bit as the lowest of the cable's bits and removes width bits from there. For
  // example, with two bits at position 2, 0b111101 keeps 0b01 below and moves 0b11 down to bits 2
  // and 3, giving 0b1101. A cable with no bit returns the bits unchanged.
  const bool dual = H().dualWire != 0;
  const uint32_t first = SubwooferChannelBit(cable, ChannelSide::A, dual);
  if (first == 0) return bits;
  const int position = std::countr_zero(first);
  const int width = dual ? 1 : 2;
  // Works in 64 bits so that shifting by position + width, which can reach 32, stays defined.
  const uint64_t value = static_cast<uint32_t>(bits);
  const uint64_t below = value & ((uint64_t{1} << position) - 1);
  const uint64_t above = (value >> (position + width)) << position;
  return static_cast<int32_t>(static_cast<uint32_t>(below | above));
}

}  // namespace

// --- format and counts ---------------------------------------------------------------

bool IsDigitalCabling() { return H().digitalAudio != 0; }
bool IsDigitalSingleWire() { return CurrentSignalFormat().SingleWire(); }

void GetAudioModeText(std::string& text) {
  // Analog cabling is always reported as plain Analog, whatever dualWire holds.
  if (!IsDigitalCabling()) {
    text = "Audio: Analog";
  } else {
    text = H().dualWire ? "Audio: Digital (Dual Wire)" : "Audio: Digital (Single Wire)";
  }
}

void SetSignalType(bool analog) {
  // The cabling is emptied even when the format does not change.
  H().digitalAudio = analog ? 0 : 1;
  EmptyCabling();
}

void SetDualWireMode(bool set, bool& dual, bool& single) {
  // With set false this is a query: dual and single are filled from the header. With set true they
  // are the request: dual turns dual wire on and single turns it off. When both are true,
  // whichever differs from the current state wins, so the mode always flips. A change empties the
  // cabling.
  const bool isDual = H().dualWire != 0;
  if (!set) {
    dual = isDual;
    single = !isDual;
    return;
  }
  if ((dual && !isDual) || (single && isDual)) {
    H().dualWire = isDual ? 0 : 1;
    EmptyCabling();
  }
}

void AssignDefaultChannelNumbers() {
  // For example, 3 channels give {1,2,3,0,...}.
  const int32_t channels = ChannelCount();
  for (int32_t k = 0; k < kChannelSlots; ++k) H().channelOrder[k] = k < channels ? k + 1 : 0;
}

bool NextChannelIndex(int32_t& position, int32_t& index) {
  // position is the next order position to examine. index receives the order position found, not
  // the channel number. Entries outside 1..channels are skipped, and at the end position is set to
  // channels.
  const int32_t channels = ChannelCount();
  for (int32_t p = std::max(position, 0); p < channels; ++p) {
    const int32_t number = H().channelOrder[p];
    if (number < 1 || number > channels) continue;  // stored setups may hold gaps
    index = p;
    position = p + 1;
    return true;
  }
  position = channels;
  return false;
}

bool FormatChannelName(int32_t position, std::string& text) {
  text.clear();
  if (position < 0 || position >= kChannelSlots) return false;
  // position indexes the order. Its channel number, counted from 1, is turned into a location, and
  // that cable must be counted for a name to be given.
  const int32_t number = H().channelOrder[position];
  if (number < 1 || number > kChannelSlots) return false;
  const ChannelLocation at = LocateChannel(number - 1);
  if (!CountedCable(at.cable)) return false;
  text = ChannelDisplayName(number - 1);
  return true;
}

// --- cable editing ---------------------------------------------------------------------

namespace {

// Routing a cable with other types can drop a node's side or slot for good
// (a type back to main connects nothing again): the records the edit changed
// get their copy back, and an online node its routing.
void RestoreRecordsOfEdit() {
  // Restores only when a vector's size still matches the copy, that is, when no record was added
  // or removed since BeginCableEdit. Records are compared as raw bytes, and only the ones that
  // differ are replaced and resent.
  auto& copy = S().cableEdit;
  const int32_t group = S().activeGroup;
  if (copy.subwoofers.size() == S().subwoofers.size()) {
    size_t i = 0;
    ForEachSubwoofer([&](SubwooferRecord& r, int32_t address, bool online) {
      // i follows the visiting order, which ForEachSubwoofer keeps as index 0 upward.
      const SubwooferRecord& kept = copy.subwoofers[i++];
      if (std::memcmp(&r, &kept, sizeof r) == 0) return;
      r = kept;
      if (!online) return;
      SendSubwooferLfeMode(static_cast<uint8_t>(address));
      SendSubwooferValue18(static_cast<uint8_t>(address));
      SendSubwooferRouting(static_cast<uint8_t>(address));
    });
  }
  for (int32_t kind : {kKindTwoWay, kKindThreeWay}) {
    auto& records = kind == kKindTwoWay ? S().twoWay : S().threeWay;
    const auto& kept = kind == kKindTwoWay ? copy.twoWay : copy.threeWay;
    if (kept.size() != records.size()) continue;
    for (size_t i = 0; i < records.size(); ++i) {
      if (std::memcmp(&records[i], &kept[i], sizeof kept[i]) == 0) continue;
      records[i] = kept[i];
      const int32_t address = OnlineAddressOf(MakeSlot(kind, static_cast<int32_t>(i) + 1));
      if (address == 0) continue;
      // Loudspeakers get their input mode and the active group's group mode again.
      SendInputMode(static_cast<uint8_t>(address), records[i].inputMode);
      SendLoudspeakerGroupMode(static_cast<uint8_t>(address), group);
    }
  }
}

}  // namespace

bool AppendCable() {
  // With the cursor on an existing cable this only steps forward. It adds a cable only when the
  // cursor sits on the last cable, or on 0 with no cables, and there is room.
  int32_t& cursor = S().cableCursor;
  int32_t& count = H().cableCount;
  if (count < 0 || count > kMaxCables) return false;
  // With no cables, any leftover order from a stored setup is cleared first.
  if (count == 0) ClearChannelOrder();
  if (cursor >= 0 && cursor < count) {
    ++cursor;
    return true;
  }
  if (cursor != count || count >= kMaxCables) return false;
  // The order before the new cable is kept so CancelCableEdit can drop the cable again. For
  // example, with count 2 and cursor 2, the count and cursor become 3 and cable 3's channel
  // numbers fill the order's first free positions.
  std::copy(std::begin(H().channelOrder), std::end(H().channelOrder), S().cableEdit.orderBeforeNewCable);
  ++count;
  ++H().channelNameCounter;
  cursor = count;
  ResetCable(cursor - 1);
  for (ChannelSide side : {ChannelSide::A, ChannelSide::B}) {
    const int32_t index = ChannelIndexOf(cursor, side);
    if (index >= 0) InsertChannelNumber(index + 1);
  }
  return true;
}

int32_t PreviousCable() {
  int32_t& cursor = S().cableCursor;
  // At the first cable or before it, the cursor goes to 0 and the result is 1 for digital cabling
  // or 2 for analog. Otherwise the cursor moves back and the result is 0.
  if (cursor <= 1) {
    cursor = 0;
    return IsDigitalCabling() ? 1 : 2;
  }
  --cursor;
  return 0;
}

int32_t NextCable() {
  int32_t& cursor = S().cableCursor;
  // Returns 1 without moving once the cursor is at or past the last counted cable.
  if (cursor >= CableCount()) return 1;
  ++cursor;
  return 0;
}

bool GetCurrentCableNames(std::string& nameA, std::string& nameB) {
  const int32_t cable = S().cableCursor;
  if (!CountedCable(cable)) return false;
  nameA = CableName(cable, ChannelSide::A);
  nameB = CableName(cable, ChannelSide::B);
  return true;
}

int32_t FillCableEditTexts(std::string& nameA, std::string& nameB) {
  // A side with an empty name gets a default built from the counter (counter 3 gives "Channel
  // 3A"), becomes a main channel and enters the order. Side B is handled only in single-wire
  // digital cabling. Returns 0 when the cursor is not on a counted cable.
  const int32_t cable = S().cableCursor;
  if (!CountedCable(cable)) return 0;
  const auto fill = [cable](ChannelSide side, const char* suffix) {
    const SideFields f = Side(side);
    if (f.names[cable - 1][0] != 0) return;
    SetFieldText(f.names[cable - 1], "Channel " + std::to_string(H().channelNameCounter) + suffix);
    f.types[cable - 1] = kChannelMain;
    const int32_t index = ChannelIndexOf(cable, side);
    if (index >= 0) InsertChannelNumber(index + 1);
  };
  fill(ChannelSide::A, "A");
  if (IsDigitalSingleWire()) fill(ChannelSide::B, "B");
  // These names are what CancelCableEdit writes back.
  std::memcpy(S().savedChannelNameA, H().channelNamesA[cable - 1], sizeof S().savedChannelNameA);
  std::memcpy(S().savedChannelNameB, H().channelNamesB[cable - 1], sizeof S().savedChannelNameB);
  nameA = CableName(cable, ChannelSide::A);
  nameB = CableName(cable, ChannelSide::B);
  return 1;
}

void FormatCablePosition(std::string& name, std::string& position, bool& canAdd) {
  // The cursor number is appended to the caller's text, and position reads like "2/5".
  name += std::to_string(S().cableCursor);
  position = std::to_string(S().cableCursor) + "/" + std::to_string(H().cableCount);
  canAdd = H().cableCount < kMaxCables;
}

bool IsChannelNameTaken(std::string_view name) {
  // Compared in stored form. An empty name is never taken, and the cable under the cursor is
  // skipped so a cable can keep its own name. Both sides of every other counted cable are checked.
  const std::string wanted = AsStored(name, sizeof H().channelNamesA[0]);
  if (wanted.empty()) return false;
  for (int32_t cable = 1; cable <= CableCount(); ++cable) {
    if (cable == S().cableCursor) continue;
    if (CableName(cable, ChannelSide::A) == wanted || CableName(cable, ChannelSide::B) == wanted) return true;
  }
  return false;
}

bool BeginCableEdit(int32_t& typeA, int32_t& typeB) {
  // Must run before an edit so that CancelCableEdit has something to restore. It copies the cursor
  // cable's types and bass-managed flags, the channel order and every node record.
  const int32_t cable = S().cableCursor;
  if (!ValidCable(cable)) return false;
  auto& copy = S().cableEdit;
  const int32_t k = cable - 1;
  copy.typeA = H().channelTypeA[k];
  copy.typeB = H().channelTypeB[k];
  copy.bassManagedA = H().bassManagedA[k];
  copy.bassManagedB = H().bassManagedB[k];
  std::copy(std::begin(H().channelOrder), std::end(H().channelOrder), copy.channelOrder);
  copy.twoWay = S().twoWay;
  copy.threeWay = S().threeWay;
  copy.subwoofers = S().subwoofers;
  typeA = copy.typeA;
  typeB = copy.typeB;
  return true;
}

bool SetLeftChannelType(int32_t type) { return SetChannelType(ChannelSide::A, type); }
bool SetRightChannelType(int32_t type) { return SetChannelType(ChannelSide::B, type); }

bool AssignCableChannel(std::string_view nameA, std::string_view nameB) {
  const int32_t cable = S().cableCursor;
  if (!CountedCable(cable)) return false;
  // An empty name leaves that side's current name in place.
  if (!nameA.empty()) SetFieldText(H().channelNamesA[cable - 1], nameA);
  if (!nameB.empty()) SetFieldText(H().channelNamesB[cable - 1], nameB);
  // Side B is routed only in single-wire digital cabling.
  RouteCableSide(cable, ChannelSide::A);
  if (IsDigitalSingleWire()) RouteCableSide(cable, ChannelSide::B);
  S().wizardPaths.CableChanged = 1;
  return true;
}

void CancelCableEdit() {
  const int32_t cable = S().cableCursor;
  const auto& copy = S().cableEdit;
  // For an existing cable, the types go back first, then the records, and then AssignCableChannel
  // re-routes with the saved names.
  if (IsEditingExistingCable()) {
    if (CountedCable(cable)) {
      const int32_t k = cable - 1;
      H().channelTypeA[k] = copy.typeA;
      H().channelTypeB[k] = copy.typeB;
      // The nodes first: the cable's routing then finds them as they were.
      RestoreRecordsOfEdit();
      AssignCableChannel(GetFieldText(S().savedChannelNameA), GetFieldText(S().savedChannelNameB));
      // Routing recomputes the bass-managed flags, so the copied values are written over them
      // afterwards.
      H().bassManagedA[k] = copy.bassManagedA;
      H().bassManagedB[k] = copy.bassManagedB;
    }
  } else if (cable >= 1 && cable == CableCount()) {
    // A new cable is always the last one.
    ResetCable(cable - 1);
    --H().cableCount;
    --S().cableCursor;
    // The counter never goes below 0.
    if (H().channelNameCounter > 0) --H().channelNameCounter;
    std::copy(std::begin(copy.orderBeforeNewCable), std::end(copy.orderBeforeNewCable), H().channelOrder);
    return;
  }
  // Reached for an existing cable and for a cursor that is not on the last counted cable; both
  // cases get the order copied at BeginCableEdit.
  std::copy(std::begin(copy.channelOrder), std::end(copy.channelOrder), H().channelOrder);
}

bool ResetCable(int32_t index) {
  // index is 0-based and bounded by kChannelSlots rather than by the cable count. It clears both
  // sides' names, types and bass-managed flags.
  if (index < 0 || index >= kChannelSlots) return false;
  SetupHeader& h = H();
  SetFieldText(h.channelNamesA[index], "");
  SetFieldText(h.channelNamesB[index], "");
  h.channelTypeA[index] = h.channelTypeB[index] = 0;
  h.bassManagedA[index] = h.bassManagedB[index] = 0;
  return true;
}

bool IsCableInUse(int32_t cable) {
  if (!ValidCable(cable)) return false;
  // Every subwoofer slot, the LFE slot included, counts as use, and so does any loudspeaker's
  // cable number. Offline records are included as well.
  for (const auto& r : S().subwoofers) {
    if (std::find(std::begin(r.inputCable), std::end(r.inputCable), cable) != std::end(r.inputCable)) return true;
  }
  const auto uses = [cable](const LoudspeakerRecord& r) { return r.cableNumber == cable; };
  return std::any_of(S().twoWay.begin(), S().twoWay.end(), uses) ||
         std::any_of(S().threeWay.begin(), S().threeWay.end(), uses);
}

bool RenumberCablesAfterDelete(int32_t cable) {
  const int32_t count = CableCount();
  // cable is 1-based and must be counted. The header rows above it move down one and the last row
  // is cleared.
  if (cable < 1 || cable > count) return false;
  S().SetupModifiedFlag = 1;
  SetupHeader& h = H();
  for (int32_t k = cable; k < count; ++k) {
    std::memcpy(h.channelNamesA[k - 1], h.channelNamesA[k], sizeof h.channelNamesA[k]);
    std::memcpy(h.channelNamesB[k - 1], h.channelNamesB[k], sizeof h.channelNamesB[k]);
    h.channelTypeA[k - 1] = h.channelTypeA[k];
    h.channelTypeB[k - 1] = h.channelTypeB[k];
    h.bassManagedA[k - 1] = h.bassManagedA[k];
    h.bassManagedB[k - 1] = h.bassManagedB[k];
  }
  ResetCable(count - 1);

  const int32_t perCable = ChannelsPerCable();
  for (auto* records : {&S().twoWay, &S().threeWay}) {
    for (auto& r : *records) {
      // Only records on a higher cable change: the cable number drops by one and the channel bits
      // shift down by perCable.
      if (r.cableNumber <= cable) continue;
      --r.cableNumber;
      r.channelBits = static_cast<int32_t>(static_cast<uint32_t>(r.channelBits) >> perCable);
    }
  }
  for (auto& r : S().subwoofers) {
    for (int32_t& slotCable : r.inputCable) {
      if (slotCable > cable) --slotCable;
    }
    // Subwoofer slots on higher cables drop by one, and the deleted cable's bits are taken out.
    r.channelBits = DropSubwooferCableBits(r.channelBits, cable);
  }

  // The deleted cable's numbers leave the order; every higher number moves down one cable.
  int32_t highest = 0;
  for (ChannelSide side : {ChannelSide::A, ChannelSide::B}) {
    const int32_t index = ChannelIndexOf(cable, side);
    if (index < 0) continue;
    RemoveChannelNumber(index + 1);
    highest = std::max(highest, index + 1);
  }
  // For example, with two channels per cable, if the deleted cable held numbers 3 and 4, then 5
  // becomes 3 and 6 becomes 4.
  for (int32_t& number : h.channelOrder) {
    if (number > highest) number -= perCable;
  }

  --h.cableCount;
  // The cursor never goes below 0.
  S().cableCursor = std::max(S().cableCursor - 1, 0);
  return true;
}

void MoveCableCursorToEnd() { S().cableCursor = H().cableCount; }

bool FormatCableChannelNames(std::string& text, int32_t index) {
  if (index < 0 || index >= CableCount()) return false;
  text = CableName(index + 1, ChannelSide::A);
  if (IsDigitalSingleWire()) text += ", " + CableName(index + 1, ChannelSide::B);
  return true;
}

// --- node routing ---------------------------------------------------------------------------

bool AssignLoudspeakerInput() {
  LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  // Not used in single-wire digital cabling. Side A's bit is taken, and the mode is 1 on digital
  // cabling or 4 on analog.
  if (!r || IsDigitalSingleWire() || !CountedCable(r->cableNumber)) return false;
  r->channelBits = static_cast<int32_t>(LoudspeakerBitOf(r->cableNumber, ChannelSide::A));
  r->inputMode = IsDigitalCabling() ? 1 : 4;
  SendInputMode(SelectedAddress(), r->inputMode);
  return true;
}

bool AssignLoudspeakerChannels(bool sideA, bool sideB) {
  LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  if (!r) return false;
  // A side turned off also loses its group mask.
  if (!sideA) r->groupMaskA = 0;
  if (!sideB) r->groupMaskB = 0;
  const int32_t cable = r->cableNumber;
  uint32_t bits = 0;
  int32_t mode = 0;
  if (CountedCable(cable)) {
    // A side counts only when it is requested and its channel type is not unused. Single wire
    // combines side A as mode 1 with side B as mode 2, so both give mode 3. An uncounted cable
    // gives bits 0 and mode 0, and that is sent too.
    const bool usedA = sideA && H().channelTypeA[cable - 1] != kChannelUnused;
    const bool usedB = sideB && H().channelTypeB[cable - 1] != kChannelUnused;
    if (IsDigitalSingleWire()) {
      if (usedA) {
        bits |= LoudspeakerBitOf(cable, ChannelSide::A);
        mode |= 1;
      }
      if (usedB) {
        bits |= LoudspeakerBitOf(cable, ChannelSide::B);
        mode |= 2;
      }
    } else if (usedA) {
      // One channel a cable: side A alone, on the digital or the analog input.
      bits = LoudspeakerBitOf(cable, ChannelSide::A);
      mode = IsDigitalCabling() ? 1 : 4;
    }
  }
  r->channelBits = static_cast<int32_t>(bits);
  r->inputMode = mode;
  SendInputMode(SelectedAddress(), mode);
  return true;
}

void ClearLoudspeakerInput() {
  // Touches only the record: the channel bits stay as they are and nothing is sent.
  if (LoudspeakerRecord* r = SelectedLoudspeakerRecord()) {
    r->inputMode = 0;
    r->cableNumber = 0;
  }
}

bool LoudspeakerUsesInputA() {
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  // Bit 1 is side A. The analog mode 4 reads as false for both sides.
  return r && (r->inputMode & 1) != 0;
}

bool LoudspeakerUsesInputB() {
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  return r && (r->inputMode & 2) != 0;
}

bool SetSubwooferInput(int32_t slot, int32_t cable) {
  SubwooferRecord* r = SelectedSubwooferRecord();
  // Only stores the cable; cable 0 empties the slot. No bits change and nothing is sent.
  if (!r || !ValidSlot(slot) || cable < 0 || cable > kMaxCables) return false;
  r->inputCable[slot] = cable;
  return true;
}

bool SubwooferUsesInput(int32_t cable) {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  // Cable 0 never matches, since empty slots hold 0.
  return r && cable != 0 && std::find(std::begin(r->inputCable), std::end(r->inputCable), cable) != std::end(r->inputCable);
}

bool SetSubwooferLeftChannel(int32_t slot, bool on) { return SetSubwooferChannel(slot, on, ChannelSide::A); }
bool SetSubwooferRightChannel(int32_t slot, bool on) { return SetSubwooferChannel(slot, on, ChannelSide::B); }

bool DisconnectSubwooferSlot(int32_t slot) {
  SubwooferRecord* r = SelectedSubwooferRecord();
  if (!r || !ValidSlot(slot)) return false;
  const int32_t cable = r->inputCable[slot];
  // A slot without a valid cable still has its masks, mode bits and cable cleared.
  if (ValidCable(cable)) {
    // Dual wire gives a cable one bit; the next bit up is another cable's.
    uint32_t cableBits = SubwooferBitOf(cable, ChannelSide::A);
    if (!H().dualWire) cableBits |= SubwooferBitOf(cable, ChannelSide::B);
    r->channelBits = static_cast<int32_t>(static_cast<uint32_t>(r->channelBits) & ~cableBits);
    // The cable's bass-managed flags are cleared only when nodeFlag is 0.
    if (r->nodeFlag == 0) H().bassManagedA[cable - 1] = H().bassManagedB[cable - 1] = 0;
  }
  r->groupMasks[slot][0] = r->groupMasks[slot][1] = 0;
  r->inputSlotModes &= ~(SlotModeBit(slot, ChannelSide::A) | SlotModeBit(slot, ChannelSide::B));
  r->inputCable[slot] = 0;
  if (slot == kLfeSlot) r->bassInputMode = kBassInputNone;
  return true;
}

bool GetSubwooferCableInputs(bool& takenA, bool& takenB, bool& usedA, bool& usedB, std::string& nameA,
                             std::string& nameB, int32_t cable, int32_t slot) {
  takenA = takenB = usedA = usedB = false;
  nameA.clear();
  nameB.clear();
  const SubwooferRecord* r = SelectedSubwooferRecord();
  // taken means the slot is on this cable with the side's mode bit set, and used means the side's
  // type is not unused. Analog dual wire reports side A only.
  if (!r || !ValidSlot(slot) || !CountedCable(cable)) return false;
  const bool onSlot = r->inputCable[slot] == cable;
  takenA = onSlot && (r->inputSlotModes & SlotModeBit(slot, ChannelSide::A));
  usedA = H().channelTypeA[cable - 1] != kChannelUnused;
  nameA = CableName(cable, ChannelSide::A);
  if (!IsDigitalCabling() && H().dualWire) return true;
  takenB = onSlot && (r->inputSlotModes & SlotModeBit(slot, ChannelSide::B));
  usedB = H().channelTypeB[cable - 1] != kChannelUnused;
  nameB = CableName(cable, ChannelSide::B);
  return true;
}

bool IsNodeNameTaken(std::string_view name) {
  // The selected subwoofer is checked before the selected loudspeaker. Returns true on a clash
  // with another key's stored name in any list, and then stores nothing. An empty name stores
  // nothing either.
  char* field = nullptr;
  int32_t key = 0;
  if (SubwooferRecord* s = SelectedSubwooferRecord()) {
    field = s->name;
    key = s->key;
  } else if (LoudspeakerRecord* l = SelectedLoudspeakerRecord()) {
    field = l->name;
    key = l->key;
  } else {
    return false;
  }
  const std::string wanted = AsStored(name, sizeof(SubwooferRecord::name));
  const auto clash = [&](const auto& records) {
    return std::any_of(records.begin(), records.end(),
                       [&](const auto& r) { return r.key != key && GetFieldText(r.name) == wanted; });
  };
  if (!wanted.empty()) {
    if (clash(S().twoWay) || clash(S().threeWay) || clash(S().subwoofers)) return true;
    SetFieldText(field, sizeof(SubwooferRecord::name), wanted);
  }
  // Reached for an empty name and for one that was accepted; with no selection it is never
  // reached.
  CommitWizardConnection();
  return false;
}

// --- list texts ---------------------------------------------------------------------------------

void FormatNodeChannels(int32_t node, std::string& text) {
  // node may be an address or a kind word plus index. Single wire shows side A, side B or both by
  // inputMode 1, 2 or 3, and otherwise mode bit 1 or 4 shows side A. "-" marks nothing.
  text.clear();
  if (SubwooferOf(node)) {
    JoinSubwooferChannels(node, text);
    return;
  }
  const LoudspeakerRecord* r = LoudspeakerOf(node);
  if (r && CountedCable(r->cableNumber)) {
    const std::string nameA = CableName(r->cableNumber, ChannelSide::A);
    const std::string nameB = CableName(r->cableNumber, ChannelSide::B);
    if (IsDigitalSingleWire()) {
      if (r->inputMode == 1) text = nameA;
      if (r->inputMode == 2) text = nameB;
      if (r->inputMode == 3) text = nameA + ", " + nameB;
    } else if (r->inputMode & (1 | 4)) {
      text = nameA;
    }
  }
  if (text.empty()) text = "-";
}

void JoinSubwooferChannels(int32_t node, std::string& text) {
  // Slots are joined in order 0 to 3, skipping empty names. Side B is included only in single-wire
  // digital cabling, and "-None-" marks nothing.
  text.clear();
  const auto add = [&text](const std::string& name) {
    if (name.empty()) return;
    if (!text.empty()) text += ", ";
    text += name;
  };
  if (const SubwooferRecord* r = SubwooferOf(node)) {
    for (int32_t slot = 0; slot < kSubwooferSlots; ++slot) {
      const int32_t cable = r->inputCable[slot];
      if (!CountedCable(cable)) continue;
      if (r->inputSlotModes & SlotModeBit(slot, ChannelSide::A)) add(CableName(cable, ChannelSide::A));
      if (IsDigitalSingleWire() && (r->inputSlotModes & SlotModeBit(slot, ChannelSide::B)))
        add(CableName(cable, ChannelSide::B));
    }
  }
  if (text.empty()) text = "-None-";
}

bool NextSubwooferListRow(int32_t& address, std::string& row, std::string& channels) {
  // address is the next address to try and is left past the row returned. At the end it is set
  // past the last address.
  for (int32_t a = std::max(address, kFirstNodeAddress); a <= kLastNodeAddress; ++a) {
    const SubwooferRecord* r = HasNodeAt(a) ? SubwooferRecordAt(a) : nullptr;
    if (!r) continue;
    row = RowText(*r);
    JoinSubwooferChannels(a, channels);
    address = a + 1;
    return true;
  }
  address = kLastNodeAddress + 1;
  return false;
}

bool NextLoudspeakerListRow(int32_t& address, int32_t& position, std::string& row, std::string& channels) {
  const auto list = [&](int32_t a) {
    // The mark keeps a loudspeaker fed by several channels from appearing twice; ResetListedMarks
    // must run before a new walk.
    S().listedMarks[a] = 1;
    row = RowText(*LoudspeakerRecordAt(a));
    FormatNodeChannels(a, channels);
    address = a + 1;
  };
  const auto unlisted = [](int32_t a) { return HasNodeAt(a) && LoudspeakerRecordAt(a) && !S().listedMarks[a]; };
  const int32_t channelCount = ChannelCount();
  // Each order position is searched from the first address again.
  for (position = std::max(position, 0); position < channelCount; ++position, address = kFirstNodeAddress) {
    const int32_t number = H().channelOrder[position];
    if (number < 1 || number > channelCount) continue;
    const uint32_t bit = LocateChannel(number - 1).loudspeakerBit;
    for (int32_t a = std::max(address, kFirstNodeAddress); a <= kLastNodeAddress; ++a) {
      if (unlisted(a) && (static_cast<uint32_t>(LoudspeakerRecordAt(a)->channelBits) & bit)) {
        list(a);
        return true;
      }
    }
  }
  // After the order is done, loudspeakers on no ordered channel follow in address order.
  for (int32_t a = std::max(address, kFirstNodeAddress); a <= kLastNodeAddress; ++a) {
    if (unlisted(a)) {
      list(a);
      return true;
    }
  }
  address = kLastNodeAddress + 1;
  return false;
}

void ResetListedMarks() { std::fill(std::begin(S().listedMarks), std::end(S().listedMarks), 0); }

bool NextConnectionRow(int32_t& address, int32_t channelIndex, std::string& row) {
  const ChannelLocation at = LocateChannel(channelIndex);
  if (!ValidCable(at.cable)) return false;
  // The walk covers subwoofers only when walkSubwooferPass is set, then two-way nodes, then
  // three-way. With both flags clear it covers three-way nodes only.
  uint8_t& subwooferPass = S().walkSubwooferPass;
  uint8_t& twoWayPass = S().twoWayPass;
  for (;;) {
    const int32_t kind = subwooferPass ? kKindSubwoofer : twoWayPass ? kKindTwoWay : kKindThreeWay;
    for (int32_t a = std::max(address, kFirstNodeAddress); a <= kLastNodeAddress; ++a) {
      if (!HasNodeAt(a) || RecordKindAt(a) != kind) continue;
      if (kind == kKindSubwoofer) {
        const SubwooferRecord& r = *SubwooferRecordAt(a);
        if (!(static_cast<uint32_t>(r.channelBits) & at.subwooferBit)) continue;
        row = RowText(r);
      } else {
        const LoudspeakerRecord& r = *LoudspeakerRecordAt(a);
        if (!(static_cast<uint32_t>(r.channelBits) & at.loudspeakerBit)) continue;
        row = RowText(r);
      }
      address = a + 1;
      return true;
    }
    if (kind == kKindThreeWay) {
      address = kLastNodeAddress + 1;
      return false;
    }
    // From subwoofers the walk moves to two-way; from two-way, with subwooferPass already 0, it
    // moves to three-way.
    address = kFirstNodeAddress;
    twoWayPass = subwooferPass ? 1 : 0;
    subwooferPass = 0;
  }
}

bool FormatConnectionTexts(std::string& textA, std::string& textB, int32_t& channelA, int32_t& channelB) {
  // The cursor is used as a 0-based index here and advanced each call, so after a call it holds
  // the cable's number. It keeps advancing up to kMaxCables, while the return is false for
  // uncounted cables.
  const int32_t k = S().cableCursor;
  if (k < 0 || k >= kMaxCables) return false;
  S().cableCursor = k + 1;
  const int32_t cable = k + 1;
  const auto describe = [cable](ChannelSide side, std::string& text, int32_t& channel) {
    text = "-";
    // "-" with channel -1 marks an uncounted cable, a side without a channel or an unused type.
    channel = -1;
    const int32_t index = ChannelIndexOf(cable, side);
    if (!CountedCable(cable) || index < 0) return;
    const SideFields f = Side(side);
    if (f.types[cable - 1] == kChannelUnused) return;
    // The cable lists' marks: a main channel is "x" here too, "-" only ever says "not used".
    text = CableName(cable, side) + " [" + TypeMark(cable, side) + "]";
    channel = index;
  };
  describe(ChannelSide::A, textA, channelA);
  describe(ChannelSide::B, textB, channelB);
  return CountedCable(cable);
}

bool CableDescription(std::string& text, int32_t index) {
  // index is 0-based and bounded by the cable count.
  if (index < 0 || index >= CableCount()) return false;
  const int32_t cable = index + 1;
  if (IsDigitalSingleWire()) {
    text = CableName(cable, ChannelSide::A) + ", " + CableName(cable, ChannelSide::B) + " [" +
           TypeMark(cable, ChannelSide::A) + ", " + TypeMark(cable, ChannelSide::B) + "]";
  } else {
    text = CableName(cable, ChannelSide::A) + " [" + TypeMark(cable, ChannelSide::A) + "]";
  }
  return true;
}

// --- connection result rows and rapid cabling ---------------------------------------------------

void BeginSubwooferPass() {
  // Starts the cable walk of FormatConnectionTexts at cable 1.
  S().cableCursor = 0;
  ResumeSubwooferPass();
}

void ResumeSubwooferPass() {
  // Must run before each channel's NextConnectionRow walk for subwoofers to be included.
  S().walkSubwooferPass = 1;
  S().twoWayPass = 0;
}

bool DescribeRapidNode(std::string& text) {
  const auto describe = [&text](auto& r) {
    // An empty name is given "model [key]", which is stored in the record. A selected subwoofer is
    // checked before a selected loudspeaker.
    if (r.name[0] == 0) SetFieldText(r.name, GetFieldText(r.model) + " [" + std::to_string(r.key) + "]");
    text = GetFieldText(r.name) + ", " + GetFieldText(r.model);
    return true;
  };
  if (SubwooferRecord* s = SelectedSubwooferRecord()) return describe(*s);
  if (LoudspeakerRecord* l = SelectedLoudspeakerRecord()) return describe(*l);
  return false;
}

namespace {

bool IsListKind(int32_t kind) { return kind == kKindSubwoofer || kind == kKindTwoWay || kind == kKindThreeWay; }

bool KeyIsOnline(int32_t key) { return FindAddressOfKey(key) != 0; }

}  // namespace

bool DescribeNodeForReplace(std::string& text, std::string& channels, int32_t kindWord, int32_t& position) {
  // Finds online nodes of the kind whose channel bits are exactly 0, meaning no channel is routed
  // to them.
  const int32_t kind = SlotKind(kindWord);
  if (!IsListKind(kind)) return false;
  for (int32_t a = std::max(position, kFirstNodeAddress); a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] == 0 || RecordKindAt(a) != kind) continue;
    const int32_t bits = kind == kKindSubwoofer ? SubwooferRecordAt(a)->channelBits : LoudspeakerRecordAt(a)->channelBits;
    if (bits != 0) continue;
    // The selection is left on the node found.
    S().SelectedNode = a;
    text = SelectedNodeText();
    FormatNodeChannels(a, channels);
    position = a + 1;
    return true;
  }
  position = kLastNodeAddress + 1;
  return false;
}

bool DescribeNodeForSetup(int32_t& position, int32_t& kindWord, std::string& text, std::string& channels) {
  static constexpr int32_t kKinds[] = {kKindSubwoofer, kKindTwoWay, kKindThreeWay};
  // kindWord 0 starts a fresh walk at subwoofers. Otherwise the walk resumes with the kind in
  // kindWord at position. A kind outside the list ends the walk at once.
  if (kindWord == 0) position = 0;
  const int32_t start = kindWord == 0 ? kKindSubwoofer : SlotKind(kindWord);
  const int32_t* kind = std::find(std::begin(kKinds), std::end(kKinds), start);
  for (; kind != std::end(kKinds); ++kind, position = 0) {
    // Records whose key has an online address are skipped, so only offline records are listed.
    kindWord = *kind << 16;
    for (int32_t i = std::max(position, 0); i < RecordCount(*kind); ++i) {
      if (KeyIsOnline(RecordKey(*kind, i))) continue;
      // The record is read through its scratch slot, and the selection put back.
      const int32_t scratch = *kind == kKindSubwoofer ? kOfflineSubwooferSlot : kOfflineLoudspeakerSlot;
      const int32_t savedSlot = S().NodeSlot[scratch];
      const int32_t savedSelection = S().SelectedNode;
      // The scratch slot takes the record's 1-based index, while FormatNodeChannels below takes
      // the kind word plus the 0-based index.
      S().NodeSlot[scratch] = MakeSlot(*kind, i + 1);
      S().SelectedNode = scratch;
      text = SelectedNodeText();
      S().NodeSlot[scratch] = savedSlot;
      S().SelectedNode = savedSelection;
      FormatNodeChannels(kindWord + i, channels);
      position = i + 1;
      return true;
    }
  }
  // Stays at the end: a further call answers false again.
  kindWord = kKindWordThreeWay;
  position = RecordCount(kKindThreeWay);
  return false;
}
