/*
 * Connects network addresses and scratch slots to records in the shared setup model, and adds
 * small accessors over the shared state. NodeKey holds the key of the node at each address, and
 * NodeSlot holds a kind and a 1-based record index made by MakeSlot. A lookup goes from address to
 * slot to the kind's vector to the record, and gives null when the slot is empty, of another kind
 * or out of range. Each append, clear or removal calls SyncRecordCounts, so the header counts
 * follow the vector sizes. Lookups by key for offline records park the record in an offline slot
 * and select that slot.
 */
#include "engine/setup_model.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "engine/channels.h"

namespace {

SystemSetupState& S() { return EngineState(); }

// The range runs past the node addresses up to the offline subwoofer slot.
bool ValidSlotAddress(int address) { return address >= 0 && address <= kOfflineSubwooferSlot; }

// Gives null for any other kind, including subwoofers.
std::vector<LoudspeakerRecord>* LoudspeakerArray(int32_t kind) {
  if (kind == kKindTwoWay) return &S().twoWay;
  if (kind == kKindThreeWay) return &S().threeWay;
  return nullptr;
}

// Keeps the header counts equal to the vector sizes after every change.
void SyncRecordCounts() {
  S().header.twoWayCount = static_cast<int32_t>(S().twoWay.size());
  S().header.threeWayCount = static_cast<int32_t>(S().threeWay.size());
  S().header.subwooferCount = static_cast<int32_t>(S().subwoofers.size());
}

// Index (0-based) of the record with the key, or -1.
template <typename Record>
int FindKey(const std::vector<Record>& records, int32_t key) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// Removes the record with the key and points every NodeSlot entry of the
// kind at the record with its key again, or at nothing.
template <typename Record>
void RemoveAndRemap(std::vector<Record>& records, int32_t kind, int32_t key) {
  const int removed = FindKey(records, key);
  if (removed < 0) return;
  auto& slots = S().NodeSlot;
  int32_t pointedKey[kOfflineSubwooferSlot + 1];
  for (int a = 0; a <= kOfflineSubwooferSlot; ++a) {
    pointedKey[a] = 0;
    if (SlotKind(slots[a]) != kind) continue;
    const int32_t index = SlotIndex(slots[a]);
    // A node's entry follows the node's key; a scratch entry follows its record.
    if (HasNodeAt(a)) {
      pointedKey[a] = S().NodeKey[a];
    } else if (index >= 1 && index <= static_cast<int32_t>(records.size())) {
      pointedKey[a] = records[index - 1].key;
    }
  }
  records.erase(records.begin() + removed);
  SyncRecordCounts();
  for (int a = 0; a <= kOfflineSubwooferSlot; ++a) {
    if (SlotKind(slots[a]) != kind) continue;
    // A remembered key of 0 means there is nothing to follow, so the slot is cleared.
    const int found = pointedKey[a] != 0 ? FindKey(records, pointedKey[a]) : -1;
    slots[a] = found >= 0 ? MakeSlot(kind, found + 1) : 0;
  }
}

}  // namespace

// --- nodes on the network ------------------------------------------------------

bool IsNodeAddress(int32_t address) { return address >= kFirstNodeAddress && address <= kLastNodeAddress; }

// A key of 0 marks an empty address.
bool HasNodeAt(int32_t address) { return IsNodeAddress(address) && S().NodeKey[address] != 0; }

int32_t NodeKeyAt(int32_t address) { return IsNodeAddress(address) ? S().NodeKey[address] : 0; }

int32_t FindAddressOfKey(int32_t key) {
  if (key == 0) return 0;  // 0 marks an empty address, never a node
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] == key) return a;
  }
  return 0;
}

// --- records behind addresses ----------------------------------------------

LoudspeakerRecord* LoudspeakerRecordAt(int address) {
  if (!ValidSlotAddress(address)) return nullptr;
  const int32_t slot = S().NodeSlot[address];
  auto* records = LoudspeakerArray(SlotKind(slot));
  const int32_t index = SlotIndex(slot);
  if (!records || index < 1 || index > static_cast<int32_t>(records->size())) return nullptr;
  return &(*records)[index - 1];
}

SubwooferRecord* SubwooferRecordAt(int address) {
  if (!ValidSlotAddress(address)) return nullptr;
  const int32_t slot = S().NodeSlot[address];
  const int32_t index = SlotIndex(slot);
  if (SlotKind(slot) != kKindSubwoofer || index < 1 || index > static_cast<int32_t>(S().subwoofers.size()))
    return nullptr;
  return &S().subwoofers[index - 1];
}

// Subwoofers are checked first; a loudspeaker's kind is read back from its slot.
int32_t RecordKindAt(int address) {
  if (SubwooferRecordAt(address)) return kKindSubwoofer;
  if (LoudspeakerRecordAt(address)) return SlotKind(S().NodeSlot[address]);
  return 0;
}

LoudspeakerRecord* SelectedLoudspeakerRecord() { return LoudspeakerRecordAt(S().SelectedNode); }
SubwooferRecord* SelectedSubwooferRecord() { return SubwooferRecordAt(S().SelectedNode); }

// The kind word is decoded with SlotKind; an unknown kind appends nothing and returns 0. Otherwise
// the result is the new record's 1-based index, the form MakeSlot takes.
int32_t AppendLoudspeakerRecord(int32_t kindWord, const LoudspeakerRecord& record) {
  auto* records = LoudspeakerArray(SlotKind(kindWord));
  if (!records) return 0;
  records->push_back(record);
  SyncRecordCounts();
  return static_cast<int32_t>(records->size());
}

int32_t AppendSubwooferRecord(const SubwooferRecord& record) {
  S().subwoofers.push_back(record);
  SyncRecordCounts();
  return static_cast<int32_t>(S().subwoofers.size());
}

void ClearRecordArrays() {
  S().twoWay.clear();
  S().threeWay.clear();
  S().subwoofers.clear();
  SyncRecordCounts();
}

// --- accessors ---------------------------------------------------------------

void SetSelectedNode(int32_t address) { S().SelectedNode = address; }
int32_t GetSelectedNode() { return S().SelectedNode; }
bool IsSelectedSubwoofer() { return RecordKindAt(S().SelectedNode) == kKindSubwoofer; }
bool IsSelectedTwoWay() { return RecordKindAt(S().SelectedNode) == kKindTwoWay; }
bool IsSelectedThreeWay() { return RecordKindAt(S().SelectedNode) == kKindThreeWay; }
void SetOffline(bool offline) { S().OfflineFlag = offline; }
bool IsOffline() { return S().OfflineFlag != 0; }
void SetWizardFlowActive(bool active) { S().WizardFlowActive = active; }
bool IsWizardFlowActive() { return S().WizardFlowActive != 0; }
void SetMainWindowAvailable(bool available) { S().MainWindowAvailable = available; }
bool IsMainWindowAvailable() { return S().MainWindowAvailable != 0; }

// Only 0 and 1 are ever stored or returned: a value of 5 is stored as 1.
void GetOrSetDistanceUnit(bool set, int32_t& value) {
  if (set) {
    S().header.distanceUnit = value != 0 ? 1 : 0;
  } else {
    value = S().header.distanceUnit != 0 ? 1 : 0;
  }
}

void SetCableCursor(int32_t index) { S().cableCursor = index; }
int32_t GetCableCount() { return S().header.cableCount; }
bool IsCableTableFull() { return S().header.cableCount >= kMaxCables; }
bool IsEditingExistingCable() { return S().wizardPaths.EditCablePath != 0; }
int32_t GetSystemTemplate() { return S().systemTemplate; }
bool IsRapidSetupFlow() { return S().rapidSetupFlow != 0; }
int32_t GetLowestNodeAddress() { return S().LowestNodeAddress; }

// A value of 1 selects address 1 and starts on the subwoofer pass; any other value selects the
// offline subwoofer slot.
void SelectFirstOrLastNode(int32_t which) {
  if (which == 1) {
    S().SelectedNode = 1;
    S().walkSubwooferPass = 1;
  } else {
    S().SelectedNode = kOfflineSubwooferSlot;
    S().walkSubwooferPass = 0;
  }
  S().walkEnded = 0;
}

bool GetSubwooferFlag() {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  return r && r->nodeFlag != 0;
}

// The input index runs from 0 to 3.
int32_t GetSubwooferInput(int32_t i) {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  if (!r || i < 0 || i > 3) return 0;
  return r->inputCable[i];
}

void SetLoudspeakerCable(int32_t value) {
  if (LoudspeakerRecord* r = SelectedLoudspeakerRecord()) r->cableNumber = value;
}

int32_t GetLoudspeakerCable() {
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  return r ? r->cableNumber : 0;
}

// The cable number is 1-based into the channel-type arrays; a type of 2 in either array counts as
// LFE.
bool CableHasLfeChannel(int32_t cable, int32_t slot) {
  if (slot > 2 || cable < 1 || cable > kChannelSlots) return false;
  const SetupHeader& h = S().header;
  return h.channelTypeA[cable - 1] == 2 || h.channelTypeB[cable - 1] == 2;
}

// Parses optional leading spaces, a sign and digits, stopping at the first non-digit. " -12abc"
// gives -12, "99999999999" gives INT32_MAX and "" gives 0. Capping at INT32_MAX+1 keeps the int64
// value from growing and still lets "-2147483648" reach INT32_MIN.
int32_t TextToLong(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string GetSetupFilePath() { return S().currentSetupFile; }

// The start-up volume is preset 3, and storing it marks the setup as modified.
void StoreStartupVolume(int32_t value) {
  S().header.volumeLevels[3] = value;
  S().SetupModifiedFlag = 1;
}

int32_t GetStartupVolume() { return S().header.volumeLevels[3]; }

void GetNodeCounts(int32_t& twoWay, int32_t& threeWay, int32_t& subwoofers) {
  twoWay = S().onlineTwoWay;
  threeWay = S().onlineThreeWay;
  subwoofers = S().onlineSubwoofers;
}

// Parses the text after the last blank, or from index 1 when there is no blank or it is the first
// character, and reads at most 14 characters: "Sub 214001" gives 214001.
int32_t ParseNodeKeyFromText(std::string_view text) {
  if (text.size() < 2) return 0;
  const size_t blank = text.rfind(' ');
  const size_t start = (blank == std::string_view::npos || blank == 0) ? 1 : blank + 1;
  return TextToLong(text.substr(start, 14));
}

int32_t FindNodeAddressByText(std::string_view text) { return FindAddressOfKey(ParseNodeKeyFromText(text)); }

// Walks the channels in channelOrder; the stored number is 1-based and the result is the 0-based
// channel, or -1.
int32_t FindChannelByName(std::string_view text) {
  const int32_t channels = ChannelCount();
  for (int32_t position = 0; position < channels && position < kChannelSlots; ++position) {
    const int32_t number = S().header.channelOrder[position];
    if (number < 1 || number > channels) continue;
    if (ChannelDisplayName(number - 1) == text) return number - 1;
  }
  return -1;
}

// A key online at an address returns that address. Otherwise the record is parked in the offline
// slot for its kind, selected, and the kind word plus one is returned.
int32_t FindNodeByKey(int32_t key) {
  if (key == 0) return 0;
  if (const int32_t address = FindAddressOfKey(key)) return address;
  if (int i = FindKey(S().twoWay, key); i >= 0) {
    S().NodeSlot[kOfflineLoudspeakerSlot] = MakeSlot(kKindTwoWay, i + 1);
    S().SelectedNode = kOfflineLoudspeakerSlot;
    return kKindWordTwoWay + 1;
  }
  if (int i = FindKey(S().threeWay, key); i >= 0) {
    S().NodeSlot[kOfflineLoudspeakerSlot] = MakeSlot(kKindThreeWay, i + 1);
    S().SelectedNode = kOfflineLoudspeakerSlot;
    return kKindWordThreeWay + 1;
  }
  if (int i = FindKey(S().subwoofers, key); i >= 0) {
    S().NodeSlot[kOfflineSubwooferSlot] = MakeSlot(kKindSubwoofer, i + 1);
    S().SelectedNode = kOfflineSubwooferSlot;
    return kKindWordSubwoofer + 1;
  }
  return 0;
}

// An unknown kind word removes nothing.
void RemoveNodeRecord(int32_t key, int32_t kindWord) {
  const int32_t kind = SlotKind(kindWord);
  if (kind == kKindSubwoofer) {
    RemoveAndRemap(S().subwoofers, kind, key);
  } else if (auto* records = LoudspeakerArray(kind)) {
    RemoveAndRemap(*records, kind, key);
  }
}

// --- wizard paths --------------------------------------------------------------

namespace {
WizardPathFlags& W() { return S().wizardPaths; }
// Sets one group path and clears the others, and drops any earlier naming mark.
void SetGroupPath(uint8_t add, uint8_t edit, uint8_t copy) {
  W().AddGroupPath = add;
  W().EditGroupPath = edit;
  W().CopyGroupPath = copy;
  W().GroupNamed = 0;
}
}  // namespace

void BeginNewCableWizard() {
  W().NewCablePath = 1;
  W().EditCablePath = 0;
  W().CableChanged = 0;
}

void BeginEditCableWizard() {
  W().EditCablePath = 1;
  W().NewCablePath = 0;
  W().CableChanged = 0;
}

bool IsNewCableOrChanged() { return W().NewCablePath || W().CableChanged; }
void BeginAddGroupWizard() { SetGroupPath(1, 0, 0); }
void BeginEditGroupWizard() { SetGroupPath(0, 1, 0); }
void BeginCopyGroupWizard() { SetGroupPath(0, 0, 1); }
bool IsAddGroupWizard() { return W().AddGroupPath != 0; }
bool IsEditGroupWizard() { return W().EditGroupPath != 0; }
bool IsCopyGroupWizard() { return W().CopyGroupPath != 0; }
void MarkWizardGroupNamed() { W().GroupNamed = 1; }
// Add and copy always count as new, while edit counts only after MarkWizardGroupNamed.
bool IsGroupNewOrRenamed() { return W().AddGroupPath || W().CopyGroupPath || W().GroupNamed; }

void BeginConnectionsWizard() {
  W().ConnectionsPath = 1;
  W().ChannelAssigned = 0;
}

void MarkWizardChannelAssigned() { W().ChannelAssigned = 1; }

int32_t RecordCount(int32_t kind) {
  if (kind == kKindSubwoofer) return static_cast<int32_t>(S().subwoofers.size());
  return static_cast<int32_t>(LoudspeakerArray(kind)->size());
}

// The index here is 0-based, unlike slot indices.
int32_t RecordKey(int32_t kind, int32_t index) {
  if (kind == kKindSubwoofer) return S().subwoofers[index].key;
  return (*LoudspeakerArray(kind))[index].key;
}

// Group 3 gives 4, and groups outside 1..32 give 0; the unsigned shift keeps group 32 as 1u << 31
// before the cast.
int32_t GroupBit(int32_t group) {
  if (group < 1 || group > 32) return 0;
  return static_cast<int32_t>(1u << (group - 1));
}
