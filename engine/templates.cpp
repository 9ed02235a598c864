/*
 * Builds the rapid cabling presets and the walk that assigns loudspeakers to them.
 * ApplySystemTemplate writes one preset's cabling rows into the shared setup header, and
 * CreateTemplateGroups names its three groups. Then NextRapidNode and PreviousRapidNode step the
 * selected node over the online addresses: each subwoofer passed going forward takes the preset's
 * routing, and each one passed going back loses it. MarkRapidChannel gives the selected
 * loudspeaker a channel and sets that position's mark, which NextRapidChannelName then skips.
 * Every step after ApplySystemTemplate returns early or false until a valid preset has been
 * stored.
 */
#include "engine/templates.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/channels.h"
#include "engine/id_tone.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"

namespace {

// Shorthand for the engine's single setup state, which every function here reads and writes.
SystemSetupState& S() { return EngineState(); }

// Positions: indexes into the position names.
enum Position : int8_t {
  kLeftFront = 0,
  kRightFront,
  kCenterFront,
  kLeftRear,
  kRightRear,
  kCenterRear,
  kLeftFrontExtra,
  kRightFrontExtra,
  kLfe,
  kLeft,
  kRight,
  kLeftCenter,
  kRightCenter,
  // Size of the membership tables below, and the count of names a preset may place on a cable
  // side.
  kPositionsUsed,
  // Negative names never index the position names; SideName turns kSpare into kSpareName and every
  // other negative value into an empty text.
  kSpare = -1,   // "Spare": a side that carries nothing
  kNoName = -2,  // side B of a cable in analog and dual wire
};

constexpr const char* kSpareName = "Spare";

// --- presets ---------------------------------------------------------------------------

struct PresetCounts {
  // Two-way and three-way nodes together; MatchesSystemTemplate compares this with the online
  // count. For example, preset 5 {5, true} needs five loudspeakers and exactly one subwoofer.
  int32_t loudspeakers;
  bool hasSubwoofer;
};

// Indexed by preset number, like every per-preset table here.
constexpr PresetCounts kPresets[kSystemTemplateCount] = {
    {2, false}, {5, false}, {2, false}, {2, true}, {5, false}, {5, true}, {6, true},
    {7, true},  {5, true},  {7, true},  {2, false}, {2, true}, {5, false}, {5, true},
};

// --- cabling ---------------------------------------------------------------------------

enum class Format : uint8_t { Analog, SingleWire, DualWire };

struct Side {
  // The default kNoName makes a default Side an empty, unused, unmanaged slot, which is what
  // ApplySystemTemplate writes into cables past the preset's.
  int8_t name = kNoName;
  uint8_t type = 0;  // 0 not used, 1 main, 2 LFE
  bool bassManaged = false;
};
struct Cable {
  Side a, b;
};
struct Cabling {
  Format format;
  // At most 6, the size of cables; ApplySystemTemplate reads cables[k] only for k below this
  // count.
  int32_t cableCount;
  Cable cables[6];
  int8_t order[8];  // channel numbers in display order, 0 after the last
};

constexpr Side Main(int8_t name) { return {name, 1, false}; }
constexpr Side Managed(int8_t name) { return {name, 1, true}; }
constexpr Side Unused(int8_t name) { return {name, 0, false}; }
constexpr Side LfeSide() { return {kLfe, 2, false}; }
// A cable of analog or dual wire: one channel, side B unused.
constexpr Cable One(Side a) { return {a, Side{}}; }

// Presets 0 and 1 are analog, 2 to 9 single wire with two channels per cable, and 10 to 13 dual
// wire with one channel per cable.
constexpr Cabling kCabling[kSystemTemplateCount] = {
    {Format::Analog, 2, {One(Main(kLeft)), One(Main(kRight))}, {1, 2}},
    {Format::Analog,
     5,
     {One(Main(kLeftFront)), One(Main(kRightFront)), One(Main(kLeftRear)), One(Main(kRightRear)),
      One(Main(kCenterFront))},
     {1, 5, 2, 4, 3}},
    {Format::SingleWire, 1, {{Main(kLeft), Main(kRight)}}, {1, 2}},
    {Format::SingleWire, 1, {{Managed(kLeft), Managed(kRight)}}, {1, 2}},
    {Format::SingleWire,
     3,
     {{Main(kLeftFront), Main(kRightFront)}, {Main(kLeftRear), Main(kRightRear)}, {Main(kCenterFront), Unused(kSpare)}},
     {1, 5, 2, 4, 3}},
    {Format::SingleWire,
     3,
     {{Managed(kLeftFront), Managed(kRightFront)},
      {Managed(kLeftRear), Managed(kRightRear)},
      {Managed(kCenterFront), LfeSide()}},
     {1, 5, 2, 4, 3, 6}},
    {Format::SingleWire,
     4,
     {{Managed(kLeftFront), Managed(kRightFront)},
      {Managed(kLeftRear), Managed(kRightRear)},
      {Managed(kCenterRear), Unused(kSpare)},
      {Managed(kCenterFront), LfeSide()}},
     {1, 7, 2, 4, 5, 3, 8}},
    {Format::SingleWire,
     4,
     {{Managed(kLeftFront), Managed(kRightFront)},
      {Managed(kLeftRear), Managed(kRightRear)},
      {Managed(kLeftFrontExtra), Managed(kRightFrontExtra)},
      {Managed(kCenterFront), LfeSide()}},
     {1, 5, 7, 6, 2, 4, 3, 8}},
    {Format::SingleWire,
     4,
     {{Managed(kLeftFront), Unused(kLeftCenter)},
      {Managed(kCenterFront), Unused(kRightCenter)},
      {Managed(kRightFront), Managed(kRightRear)},
      {Managed(kLeftRear), LfeSide()}},
     {1, 3, 5, 6, 7, 8}},
    {Format::SingleWire,
     4,
     {{Managed(kLeftFront), Managed(kLeftCenter)},
      {Managed(kCenterFront), Managed(kRightCenter)},
      {Managed(kRightFront), Managed(kRightRear)},
      {Managed(kLeftRear), LfeSide()}},
     {1, 2, 3, 4, 5, 6, 7, 8}},
    {Format::DualWire, 2, {One(Main(kLeft)), One(Main(kRight))}, {1, 2}},
    {Format::DualWire, 2, {One(Managed(kLeft)), One(Managed(kRight))}, {1, 2}},
    {Format::DualWire,
     5,
     {One(Main(kLeftFront)), One(Main(kRightFront)), One(Main(kLeftRear)), One(Main(kRightRear)),
      One(Main(kCenterFront))},
     {1, 5, 2, 4, 3}},
    {Format::DualWire,
     6,
     {One(Managed(kLeftFront)),
      One(Managed(kRightFront)),
      One(Main(kLeftRear)),
      One(Main(kRightRear)),
      One(Managed(kCenterFront)),
      One(LfeSide())},
     {1, 5, 2, 4, 3, 6}},
};

// --- positions the marking page offers ---------------------------------------------------

// Channel indexes (single wire) or cable indexes (analog, dual wire), as mark bits.
constexpr uint16_t Offer(std::initializer_list<int> positions) {
  // The positions are below kRapidPositionCount (12), so every bit fits in 16 bits.
  uint16_t bits = 0;
  for (int p : positions) bits = static_cast<uint16_t>(bits | 1u << p);
  return bits;
}

// Bit p set means NextRapidChannelName may propose channel p. For example, preset 8 offers 0, 2,
// 4, 5 and 6.
constexpr uint16_t kOfferedPositions[kSystemTemplateCount] = {
    Offer({0, 1}),                 // 0
    Offer({0, 1, 2, 3, 4}),        // 1
    Offer({0, 1}),                 // 2
    Offer({0, 1}),                 // 3
    Offer({0, 1, 2, 3, 4}),        // 4
    Offer({0, 1, 2, 3, 4}),        // 5
    Offer({0, 1, 2, 3, 4, 6}),     // 6
    Offer({0, 1, 2, 3, 4, 5, 6}),  // 7
    Offer({0, 2, 4, 5, 6}),        // 8
    Offer({0, 1, 2, 3, 4, 5, 6}),  // 9
    Offer({0, 1}),                 // 10
    Offer({0, 1}),                 // 11
    Offer({0, 1, 2, 3, 4}),        // 12
    Offer({0, 1, 2, 3, 4}),        // 13
};

// --- groups ---------------------------------------------------------------------------------

// Stereo presets: groups "Stereo", "Left", "Right"; the others "Surround", "Stereo", "Rears".
constexpr bool kStereoGroups[kSystemTemplateCount] = {true,  false, true,  true,  false, false, false,
                                                      false, false, false, true,  true,  false, false};

// The groups a marked loudspeaker joins, by position, as bits of the three groups.
constexpr int32_t kStereoMembership[kPositionsUsed] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 5, 1, 1};
// With bit 0 as the first group that CreateTemplateGroups names, kLeftFront (3) joins "Surround"
// and "Stereo", and kLeftRear (5) joins "Surround" and "Rears". In the stereo table, kLeft (3)
// joins "Stereo" and "Left", and kRight (5) joins "Stereo" and "Right".
constexpr int32_t kSurroundMembership[kPositionsUsed] = {3, 3, 1, 5, 5, 1, 1, 1, 1, 1, 1, 1, 1};

// --- subwoofer routing -----------------------------------------------------------------------

constexpr int32_t kKeepBassInputMode = -1;

// Each field is copied as it stands into the matching subwoofer record field by
// ApplyTemplateToSubwoofer.
struct SubwooferRouting {
  int32_t cables[4];
  int32_t channelBits;
  uint32_t slotModes;
  int32_t groupMasks[4][2];  // per slot, side A and side B
  int32_t bassInputMode;
};

// All zero, and the bass input mode is left as it was; the presets with no subwoofer in kPresets
// use this entry.
constexpr SubwooferRouting kNoRouting = {{0, 0, 0, 0}, 0, 0, {}, kKeepBassInputMode};

// Presets 3 and 11 route a subwoofer but keep its bass input mode; the others that route one set
// it.
constexpr SubwooferRouting kRouting[kSystemTemplateCount] = {
    kNoRouting,
    kNoRouting,
    kNoRouting,
    {{1, 0, 0, 0}, 3, 3, {{3, 5}, {0, 0}, {0, 0}, {0, 0}}, kKeepBassInputMode},
    kNoRouting,
    {{1, 2, 0, 3}, 63, 207, {{3, 3}, {5, 5}, {0, 0}, {1, 1}}, 8},
    {{1, 2, 3, 4}, 223, 223, {{3, 3}, {5, 5}, {1, 0}, {1, 1}}, 8},
    {{1, 2, 3, 4}, 255, 255, {{3, 3}, {5, 5}, {1, 1}, {1, 1}}, 8},
    {{1, 2, 3, 4}, 245, 245, {{3, 0}, {1, 0}, {3, 5}, {5, 1}}, 8},
    {{1, 2, 3, 4}, 255, 255, {{3, 1}, {1, 1}, {3, 5}, {5, 1}}, 8},
    kNoRouting,
    {{1, 2, 0, 0}, 3, 5, {{3, 0}, {5, 0}, {0, 0}, {0, 0}}, kKeepBassInputMode},
    kNoRouting,
    {{1, 2, 5, 6}, 51, 85, {{3, 0}, {3, 0}, {1, 0}, {1, 0}}, 7},
};

// ---------------------------------------------------------------------------------------------

bool ValidTemplate(int32_t index) { return index >= 0 && index < kSystemTemplateCount; }
// True only while the stored preset indexes the tables; every step of the walk checks it before
// reading a table.
bool TemplateChosen() { return ValidTemplate(S().systemTemplate); }

// A Spare side still gets a visible name, while kNoName sides and emptied cables get an empty one.
std::string SideName(const Side& side) {
  if (side.name == kSpare) return kSpareName;
  if (side.name < 0) return "";
  return S().positionNames[side.name];
}

// The preset's side behind a channel index, or nullptr past its cables.
const Side* TemplateSide(int32_t index) {
  const Cabling& cabling = kCabling[S().systemTemplate];
  const ChannelLocation at = LocateChannel(index);
  // LocateChannel numbers cables from 1, so cable 0 and cables past the preset's count have no
  // side.
  if (at.cable < 1 || at.cable > cabling.cableCount) return nullptr;
  const Cable& cable = cabling.cables[at.cable - 1];
  return at.side == ChannelSide::A ? &cable.a : &cable.b;
}

int32_t MembershipAt(int32_t index) {
  const Side* side = TemplateSide(index);
  // A channel with no named side, such as a Spare one, joins only the first group (mask 1).
  if (!side || side->name < 0) return 1;
  return (kStereoGroups[S().systemTemplate] ? kStereoMembership : kSurroundMembership)[side->name];
}


// Ends the identify mode of the node being left; the tone ends on its own.
void EndIdentification(int32_t address) {
  // Nothing is sent while offline, to a non-node address, or to an address with no node key.
  if (IsOffline() || !IsNodeAddress(address) || S().NodeKey[address] == 0) return;
  SetNodeMode(static_cast<uint8_t>(address), false, false, false);
}

template <typename Record>
void NameAfterModel(Record& r) {
  // For example, model "X" with key 7 gives the name "X [7]".
  SetFieldText(r.name, GetFieldText(r.model) + " [" + std::to_string(r.key) + "]");
}

// "name, model" of the selected loudspeaker; an unnamed one is named after its model first.
std::string DescribeSelectedLoudspeaker() {
  LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  if (!r) return "";
  // The generated name is written back into the record, so it persists after the walk moves on.
  if (r->name[0] == '\0') NameAfterModel(*r);
  return GetFieldText(r->name) + ", " + GetFieldText(r->model);
}

bool IsLoudspeakerKind(int32_t kind) { return kind == kKindTwoWay || kind == kKindThreeWay; }

}  // namespace

bool ApplySystemTemplate(int32_t index, const PositionNames& names) {
  if (!ValidTemplate(index)) return false;
  SystemSetupState& s = S();
  s.systemTemplate = index;
  // All 20 names are stored, although presets use only the first kPositionsUsed.
  std::copy(names.begin(), names.end(), std::begin(s.positionNames));
  const Cabling& cabling = kCabling[index];
  SetupHeader& h = s.header;
  h.digitalAudio = cabling.format != Format::Analog;
  h.dualWire = cabling.format == Format::DualWire;
  h.cableCount = cabling.cableCount;
  // The name counter starts at the preset's cable count.
  h.channelNameCounter = cabling.cableCount;
  // Every cable past the preset's is emptied, so no earlier preset shows through.
  for (int32_t k = 0; k < kChannelSlots; ++k) {
    // Slots past the preset's cables take a default Cable: empty names, type 0, no bass
    // management.
    const Cable cable = k < cabling.cableCount ? cabling.cables[k] : Cable{};
    SetFieldText(h.channelNamesA[k], SideName(cable.a));
    SetFieldText(h.channelNamesB[k], SideName(cable.b));
    h.channelTypeA[k] = cable.a.type;
    h.channelTypeB[k] = cable.b.type;
    h.bassManagedA[k] = cable.a.bassManaged;
    h.bassManagedB[k] = cable.b.bassManaged;
  }
  for (int32_t p = 0; p < kChannelSlots; ++p) {
    // Preset order entries after the listed ones are already 0; slots past the 8 entries are set
    // to 0 too.
    h.channelOrder[p] = p < static_cast<int32_t>(std::size(cabling.order)) ? cabling.order[p] : 0;
  }
  return true;
}

bool MatchesSystemTemplate() {
  if (!TemplateChosen()) return false;
  int32_t twoWay = 0, threeWay = 0, subwoofers = 0;
  GetNodeCounts(twoWay, threeWay, subwoofers);
  const PresetCounts& preset = kPresets[S().systemTemplate];
  // A subwoofer count of two or more never matches, since a preset allows one subwoofer or none.
  return twoWay + threeWay == preset.loudspeakers && subwoofers == (preset.hasSubwoofer ? 1 : 0);
}

void CreateTemplateGroups(const TemplateGroupNames& names) {
  if (!TemplateChosen()) return;
  SetupHeader& h = S().header;
  // Every group name is cleared first, so names from an earlier group setup past the third are
  // dropped.
  std::memset(h.groupNames, 0, sizeof h.groupNames);
  h.groupCount = 3;
  const bool stereo = kStereoGroups[S().systemTemplate];
  const std::string* chosen[3] = {&names[0], &names[1], &names[2]};
  // Surround presets use "Surround", "Stereo", "Rears", in the group order that
  // kSurroundMembership bits assume.
  if (!stereo) chosen[0] = &names[3], chosen[1] = &names[0], chosen[2] = &names[4];
  for (int g = 0; g < 3; ++g) SetFieldText(h.groupNames[g], *chosen[g]);
  // The first NextRapidLoudspeaker then starts at address 2 or kFirstNodeAddress, whichever is
  // greater.
  S().SelectedNode = 1;
}

void ClearChannelMarks() { std::fill(std::begin(S().channelMarks), std::end(S().channelMarks), 0); }
void SetChannelMarks() { std::fill(std::begin(S().channelMarks), std::end(S().channelMarks), 1); }

// For example, with preset 8, position 0 and channel 0 already marked, the search skips 0 and 1,
// returns channel 2's name and leaves position at 3. A negative position gives false.
bool NextRapidChannelName(std::string& text, int32_t& position) {
  if (!TemplateChosen() || position < 0) return false;
  const uint16_t offered = kOfferedPositions[S().systemTemplate];
  for (int32_t p = position; p < kRapidPositionCount; ++p) {
    // A position is skipped if it is marked or if the preset does not offer it.
    if (S().channelMarks[p] || !(offered >> p & 1u)) continue;
    // A position is a channel index: in analog and dual wire the cable's only channel.
    text = ChannelName(p);
    position = p + 1;
    return true;
  }
  return false;
}

bool MarkRapidChannel(std::string_view name) {
  LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  if (!r || !TemplateChosen() || name.empty()) return false;
  const SignalFormat format = CurrentSignalFormat();
  // Single wire looks at cables 1..4 (two channels each), the others at cables 1..12.
  const int32_t channels = format.SingleWire() ? 8 : kRapidPositionCount;
  for (int32_t index = 0; index < channels; ++index) {
    // The first channel whose name matches wins; duplicate names after it are never reached.
    if (ChannelName(index) != name) continue;
    const ChannelLocation at = LocateChannel(index);
    const bool sideA = at.side == ChannelSide::A;
    r->cableNumber = at.cable;
    r->channelBits = static_cast<int32_t>(at.loudspeakerBit);
    // Analog cables use input mode 4; digital ones use mode 1 for side A and mode 2 for side B.
    r->inputMode = !format.digital ? 4 : sideA ? 1 : 2;
    SetFieldText(r->name, name);
    const int32_t groups = MembershipAt(index);
    // The group mask goes on the side that carries the channel; the other side's mask is 0.
    r->groupMaskA = sideA ? groups : 0;
    r->groupMaskB = sideA ? 0 : groups;
    // Marking the index keeps NextRapidChannelName from offering this channel again, until
    // UnassignLoudspeakerChannel clears the mark.
    S().channelMarks[index] = 1;
    return true;
  }
  return false;
}

bool NextRapidLoudspeaker() {
  const int32_t current = S().SelectedNode;
  EndIdentification(current);
  // The walk continues past subwoofers; only a two-way or three-way node stops it.
  for (int32_t a = std::max(current + 1, kFirstNodeAddress); a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] == 0) continue;
    const int32_t kind = RecordKindAt(a);
    if (kind == kKindSubwoofer) {
      // The subwoofer must be selected first, because ApplyTemplateToSubwoofer works on the
      // selected record.
      S().SelectedNode = a;
      ApplyTemplateToSubwoofer();
    } else if (IsLoudspeakerKind(kind)) {
      S().SelectedNode = a;
      return true;
    }
  }
  // Leaving the selection past the end lets PreviousRapidLoudspeaker start again from
  // kLastNodeAddress.
  S().SelectedNode = kOfflineSubwooferSlot;  // past the last address
  return false;
}

bool PreviousRapidLoudspeaker() {
  const int32_t current = S().SelectedNode;
  EndIdentification(current);
  // From the slot past the end, the min clamps the start to kLastNodeAddress.
  for (int32_t a = std::min(current - 1, kLastNodeAddress); a >= kFirstNodeAddress; --a) {
    if (S().NodeKey[a] == 0) continue;
    const int32_t kind = RecordKindAt(a);
    if (kind == kKindSubwoofer) {
      S().SelectedNode = a;
      // Undoes the routing that the forward walk gave this subwoofer.
      ClearSubwooferRouting();
    } else if (IsLoudspeakerKind(kind)) {
      S().SelectedNode = a;
      return true;
    }
  }
  // Parked at the first address, so the next forward walk starts after it.
  S().SelectedNode = kFirstNodeAddress;
  return false;
}

bool NextRapidNode(std::string& description) {
  if (!NextRapidLoudspeaker()) return false;
  if (!IsOffline()) StartIdTone();
  description = DescribeSelectedLoudspeaker();
  return true;
}

bool PreviousRapidNode(std::string& description) {
  if (!PreviousRapidLoudspeaker()) return false;
  if (!IsOffline()) StartIdTone();
  // Runs after the selection moves back, so it is the loudspeaker now selected that gives up its
  // channel and mark.
  UnassignLoudspeakerChannel();
  description = DescribeSelectedLoudspeaker();
  return true;
}

void ApplyTemplateToSubwoofer() {
  SubwooferRecord* r = SelectedSubwooferRecord();
  if (!r || !TemplateChosen()) return;
  const SubwooferRouting& routing = kRouting[S().systemTemplate];
  NameAfterModel(*r);
  std::copy(std::begin(routing.cables), std::end(routing.cables), std::begin(r->inputCable));
  r->channelBits = routing.channelBits;
  r->inputSlotModes = routing.slotModes;
  std::memcpy(r->groupMasks, routing.groupMasks, sizeof r->groupMasks);
  // Presets with kKeepBassInputMode leave the record's current bass input mode as it is.
  if (routing.bassInputMode != kKeepBassInputMode) r->bassInputMode = static_cast<uint8_t>(routing.bassInputMode);
}

void UnassignLoudspeakerChannel() {
  LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  if (!r) return;
  const uint32_t bits = static_cast<uint32_t>(r->channelBits);
  for (int32_t p = 0; p < kRapidPositionCount; ++p) {
    // The marks must be cleared before channelBits is zeroed below, since the bits select which
    // positions to clear.
    if (bits & LocateChannel(p).loudspeakerBit) S().channelMarks[p] = 0;
  }
  r->cableNumber = 0;
  r->channelBits = 0;
  r->inputMode = 0;
  r->groupMaskA = 0;
  r->groupMaskB = 0;
  std::memset(r->name, 0, sizeof r->name);
}

void ClearSubwooferRouting() {
  SubwooferRecord* r = SelectedSubwooferRecord();
  if (!r) return;
  // The name and bass input mode that ApplyTemplateToSubwoofer may have set are left unchanged.
  std::fill(std::begin(r->inputCable), std::end(r->inputCable), 0);
  r->channelBits = 0;
  r->inputSlotModes = 0;
  std::memset(r->groupMasks, 0, sizeof r->groupMasks);
}
