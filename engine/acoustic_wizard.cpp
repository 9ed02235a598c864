/*
 * Drives the acoustic wizard's node pages: walking node addresses in a subwoofer pass and a
 * loudspeaker pass, moving the test signal between nodes, and routing a subwoofer's test tone and
 * the loudspeakers' inputs for the phase page. The functions share the engine state: SelectedNode
 * is the walk cursor, TestSignalNodeAddress the node playing the signal, LowestNodeAddress the
 * reference, and walkSubwooferPass and walkEnded the walk's phase. Before a node takes the signal,
 * the previous holder is set back to normal mode and its signal stopped. The placement page writes
 * room-compensation shelves and notches either into the record or into the editor's working copy,
 * which is then sent as a modified setting.
 */
#include "engine/acoustic_wizard.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/acoustic_editor.h"
#include "engine/cabling.h"
#include "engine/channels.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"

namespace {

SystemSetupState& S() { return EngineState(); }

// Backward walks start at min(selected, kWalkEnd) - 1, and forward walks at max(selected,
// kWalkStart) + 1.
constexpr int32_t kWalkStart = 1;  // before the first node address
constexpr int32_t kWalkEnd = kOfflineSubwooferSlot;
constexpr LevelStep kWizardSignalLevel{-80};
// Mode 4 with bits 3 plays the signal and bits 0 stops it, the same codes SetDriverMutes and
// SetLowestTestSignal use.
constexpr int32_t kTestSignalMode = 4;
constexpr uint8_t kSignalOn = 3;
constexpr uint8_t kSignalOff = 0;
// Typed node levels are held to -30..0 dB.
constexpr double kTypedLevelMinDb = -30.0;
constexpr int32_t kDesktopNotch = 1;     // notch 2 holds the desktop compensation
constexpr int32_t kDesktopNotchHz = 160;
constexpr float kDesktopNotchQ = 1.3f;
constexpr float kDesktopNotchGainDb = -4.0f;
// Wall and corner placements both put the first LF shelf at this frequency.
constexpr int32_t kBoundaryShelfHz = 252;
constexpr float kWallShelfGainDb = -3.0f;
constexpr float kCornerShelfGainDb = -6.0f;

enum class Mode { Normal, Identify, IdentifyEnd, Active };

bool Online() { return !IsOffline(); }
bool IsLoudspeakerKind(int32_t kind) { return kind == kKindTwoWay || kind == kKindThreeWay; }
// The record kind of a node on the network; 0 for no node or no record.
int32_t NodeKind(int32_t a) { return HasNodeAt(a) ? RecordKindAt(a) : 0; }

// Node modes by their flags (active, silenced, identify); 255 is every node.
void SetMode(int32_t address, Mode mode) {
  // Broadcast passes without a presence check; any other address needs a node on the network.
  if (address != kBroadcastAddress && !HasNodeAt(address)) return;
  const auto node = static_cast<uint8_t>(address);
  switch (mode) {
    case Mode::Normal: SetNodeMode(node, false, false, false); break;
    case Mode::Identify: SetNodeMode(node, true, false, true); break;
    case Mode::IdentifyEnd: SetNodeMode(node, false, false, true); break;
    case Mode::Active: SetNodeMode(node, true, false, false); break;
  }
}

// Absent nodes are skipped without a send.
void LoudspeakerSignal(int32_t address, uint8_t bits) {
  if (HasNodeAt(address)) SendTestSignalMode(static_cast<uint8_t>(address), kTestSignalMode, bits);
}

// Each routing send is followed by ReceiveReply, so successive routings are taken one reply at a
// time.
void SendRouting(uint8_t address, uint8_t input, uint8_t value) {
  SendInputRouting(address, 1, 0, input, value);
  ReceiveReply();
}

// A channel list code 1..8: input j = (code - 1) >> 1 (1-based input j + 1),
// side A for an odd code and B for an even one, tone mask 2^(code - 1).
struct SlotCode {
  int32_t code = 0;
  uint8_t input = 0;  // 1..4, 0 for no channel
  uint8_t side = 0;   // 1 A, 2 B
  uint8_t mask = 0;
};

// Reads SubwooferChannelSlots at index. An index outside the table, or a code outside 1..8, gives
// an empty slot (input 0, mask 0). For example, code 4 gives input ((4 - 1) >> 1) + 1 = 2, side B,
// mask 0x08.
SlotCode DecodeSlot(int32_t index) {
  SlotCode slot;
  // Entry 0 is the lists' "none"; the table has 129 entries.
  if (index < 1 || index >= static_cast<int32_t>(std::size(S().SubwooferChannelSlots))) return slot;
  const int32_t code = S().SubwooferChannelSlots[index];
  if (code < 1 || code > 8) return slot;
  slot.code = code;
  slot.input = static_cast<uint8_t>(((code - 1) >> 1) + 1);
  slot.side = code % 2 == 1 ? 1 : 2;
  slot.mask = static_cast<uint8_t>(1u << (code - 1));
  return slot;
}

// Any nonzero input-enable word for the node counts as solo or mute holding it silent.
bool SilencedBySoloOrMute(int32_t address) {
  const auto& words = S().InputEnableState[address];
  return std::any_of(std::begin(words), std::end(words), [](int32_t w) { return w != 0; });
}

// The test signal of the wizard stops on the node; RouteSubwooferTestSignal
// leaves a subwoofer flashing, so it may get normal mode once more.
void StopSignalAt(int32_t address, bool subwooferNormalAgain) {
  SetMode(address, Mode::Normal);
  const int32_t kind = NodeKind(address);
  if (IsLoudspeakerKind(kind)) {
    LoudspeakerSignal(address, kSignalOff);
  } else if (kind == kKindSubwoofer) {
    // Index 0 with a sine is the case in which RouteSubwooferTestSignal restores the subwoofer's
    // own routing.
    RouteSubwooferTestSignal(address, 0, kSubwooferSine);
    if (subwooferNormalAgain) SetMode(address, Mode::Normal);
  }
}

// "name, model, key" of the node's record.
bool DescribeNode(int32_t address, std::string& text) {
  // One lambda serves both record kinds, since each has name, model and key.
  const auto describe = [&text](const auto& r) {
    text = GetFieldText(r.name) + ", " + GetFieldText(r.model) + ", " + std::to_string(r.key);
    return true;
  };
  if (!IsNodeAddress(address)) return false;
  // A subwoofer record at the address is looked for before a loudspeaker record.
  if (const SubwooferRecord* s = SubwooferRecordAt(address)) return describe(*s);
  if (const LoudspeakerRecord* l = LoudspeakerRecordAt(address)) return describe(*l);
  return false;
}

// The loudspeaker channel bit that carries the subwoofer input of the code.
uint32_t PhaseChannelMask(const SubwooferRecord& sub, const SlotCode& slot, const SignalFormat& format) {
  // Maps the slot's input to its cable, then scans every channel slot for the one on that cable
  // and side. The result is 0 when the input has no cable in 1..kMaxCables or no slot matches.
  if (slot.input == 0) return 0;
  const int32_t cable = sub.inputCable[slot.input - 1];
  if (cable < 1 || cable > kMaxCables) return 0;
  // Only single wire carries a side B; the other cablings have one channel a cable.
  const ChannelSide side = format.SingleWire() && slot.side == 2 ? ChannelSide::B : ChannelSide::A;
  for (int32_t index = 0; index < kChannelSlots; ++index) {
    const ChannelLocation at = LocateChannel(index, format);
    if (at.cable == cable && at.side == side) return at.loudspeakerBit;
  }
  return 0;
}

// The input a loudspeaker plays the channel of the mask on.
int32_t PhaseInputMode(uint32_t mask, const SignalFormat& format) {
  // Analog formats play on input mode 4 and dual wire on 1. Otherwise the mask's bit index
  // decides: even gives 1, odd gives 2. For example, 0x04 (bit 2) gives 1 and 0x08 (bit 3) gives
  // 2.
  if (!format.digital) return 4;
  if (format.dualWire) return 1;
  return std::countr_zero(mask) % 2 == 0 ? 1 : 2;
}

bool TakenInPass(int32_t address) {
  const int32_t kind = NodeKind(address);
  // The subwoofer pass takes only subwoofers; the other pass takes two-way and three-way
  // loudspeakers.
  return S().walkSubwooferPass ? kind == kKindSubwoofer : IsLoudspeakerKind(kind);
}

void SelectNode(int32_t address) { S().SelectedNode = address; }

// Shelves and notches that a placement other than manual EQ leaves flat.
template <typename T>
void FlattenForLocation(T& settings, int32_t notches) {
  // Both LF shelves, the first HF shelf and every notch except the desktop one go to 0 dB;
  // frequencies and Qs stay as they are.
  settings.lfShelfGain[0] = 0.0f;
  settings.lfShelfGain[1] = 0.0f;
  settings.hfShelfGain[0] = 0.0f;
  for (int32_t i = 0; i < notches; ++i) {
    if (i != kDesktopNotch) settings.notchGain[i] = 0.0f;
  }
}

template <typename T>
void ApplyBoundaryShelf(T& settings, int32_t location) {
  // The corner test runs last, so with both bits set the corner gain of -6 dB wins over the wall's
  // -3 dB.
  if (location & kLocationWall) {
    settings.lfShelfFreq[0] = kBoundaryShelfHz;
    settings.lfShelfGain[0] = kWallShelfGainDb;
  }
  if (location & kLocationCorner) {
    settings.lfShelfFreq[0] = kBoundaryShelfHz;
    settings.lfShelfGain[0] = kCornerShelfGainDb;
  }
}

}  // namespace

// --- test signals ------------------------------------------------------------------------

void SetTestSignalNode(bool useLowest, bool stopOnly) {
  // Slot 1 is set back to code 1, so index 1 below routes the subwoofer's signal through input 1
  // side A.
  S().SubwooferChannelSlots[1] = 1;  // input 1 side A
  // stopOnly silences both the signal holder and the selection without moving the signal.
  if (stopOnly) {
    StopSignalAt(S().TestSignalNodeAddress, false);
    StopSignalAt(S().SelectedNode, false);
    return;
  }
  // The old holder is stopped, and a subwoofer is set to normal mode again. Offline, only the
  // address moves and nothing is sent.
  if (Online()) StopSignalAt(S().TestSignalNodeAddress, true);
  S().TestSignalNodeAddress = useLowest ? S().LowestNodeAddress : S().SelectedNode;
  if (!Online()) return;
  const int32_t node = S().TestSignalNodeAddress;
  SetMode(node, Mode::Identify);
  const int32_t kind = NodeKind(node);
  if (IsLoudspeakerKind(kind)) {
    LoudspeakerSignal(node, kSignalOn);
  } else if (kind == kKindSubwoofer) {
    // A subwoofer plays low pink noise through slot 1; a loudspeaker plays the mode 4 signal.
    RouteSubwooferTestSignal(node, 1, kSubwooferLowPinkNoise);
  }
}

// Switches the signal on the current holder only. The master level goes to -80 steps or off even
// while offline.
void SetTestSignal(bool on) {
  S().SubwooferChannelSlots[1] = 1;
  if (Online()) {
    const int32_t node = S().TestSignalNodeAddress;
    const int32_t kind = NodeKind(node);
    if (IsLoudspeakerKind(kind)) {
      LoudspeakerSignal(node, on ? kSignalOn : kSignalOff);
    } else if (kind == kKindSubwoofer) {
      RouteSubwooferTestSignal(node, on ? 1 : 0, on ? kSubwooferLowPinkNoise : kSubwooferSine);
    }
  }
  SetMasterVolume(on ? kWizardSignalLevel : kLevelOffStep);
}

void RouteSubwooferTestSignal(int32_t address, int32_t index, int32_t kind) {
  // Nothing happens while settings load. Otherwise it needs to be online, with a present
  // subwoofer, and a tone kind from sine up to high pink noise.
  if (S().AcousticSettingsLoading) return;
  const SlotCode slot = DecodeSlot(index);
  if (!Online() || NodeKind(address) != kKindSubwoofer) return;
  if (kind < kSubwooferSine || kind > kSubwooferHighPinkNoise) return;
  const auto node = static_cast<uint8_t>(address);
  const SubwooferRecord& r = *SubwooferRecordAt(address);
  // Index 0 with a sine restores the subwoofer's routing. Any other call resets routing and sends
  // routing value 0 for input 1 before the tone.
  if (index == 0 && kind == kSubwooferSine) {
    SendSubwooferRouting(node);
  } else {
    ResetNodeRouting(static_cast<uint8_t>(address));
    SendRouting(node, 1, 0);
  }
  // A sine at 0 Hz would be silence.
  SendTestTone(node, static_cast<uint8_t>(kind), slot.mask, static_cast<uint32_t>(EffectiveCrossoverHz(r)));
  // Flashing would take a silenced subwoofer out of its solo or mute mode.
  if (slot.mask == 0 && SilencedBySoloOrMute(address)) return;
  // The node flashes, and a slot with an input has that input routed to the slot's side.
  SetMode(address, Mode::Identify);
  if (slot.input != 0) SendRouting(node, slot.input, slot.side);
}

void SelectPhaseChannel(int32_t index) {
  const int32_t selected = S().SelectedNode;
  if (NodeKind(selected) != kKindSubwoofer) return;
  const SubwooferRecord& sub = *SubwooferRecordAt(selected);
  if (Online()) {
    // Every input's routing goes to 0 first; RouteSubwooferTestSignal then routes only the chosen
    // slot's input.
    for (uint8_t input = 1; input <= 4; ++input) SendRouting(static_cast<uint8_t>(selected), input, 0);
  }
  RouteSubwooferTestSignal(selected, index, kSubwooferSine);
  // The broadcast to normal mode clears the flashing RouteSubwooferTestSignal left, before the
  // modes below are set.
  SetMode(kBroadcastAddress, Mode::Normal);
  // Index 0 ends the check: the master level goes off and the subwoofer is left in IdentifyEnd
  // mode.
  if (index == 0) {
    SetMasterVolume(kLevelOffStep);
    SetMode(selected, Mode::IdentifyEnd);
    return;
  }
  const SignalFormat format = CurrentSignalFormat();
  const uint32_t mask = PhaseChannelMask(sub, DecodeSlot(index), format);
  SetMode(selected, Mode::Active);
  for (int32_t a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    const int32_t kind = NodeKind(a);
    if (IsLoudspeakerKind(kind)) {
      // A loudspeaker plays when its channelBits share the channel bit. A mask of 0 makes every
      // loudspeaker normal with input mode 0.
      const bool plays = (static_cast<uint32_t>(LoudspeakerRecordAt(a)->channelBits) & mask) != 0;
      SendInputMode(static_cast<uint8_t>(a), plays ? PhaseInputMode(mask, format) : 0);
      SetMode(a, plays ? Mode::Active : Mode::Normal);
    } else if (kind == kKindSubwoofer) {
      SetMode(a, a == selected ? Mode::Active : Mode::Normal);
    }
  }
  SetMasterVolume(kWizardSignalLevel);
}

// Only the signal address moves and the lowest node flashes; no signal is sent. It is false when
// the node has no record.
bool IdentifyReferenceNode(std::string& text) {
  const int32_t lowest = S().LowestNodeAddress;
  S().TestSignalNodeAddress = lowest;
  SetMode(lowest, Mode::Identify);
  return DescribeNode(lowest, text);
}

// Steps the selection to the next loudspeaker other than the reference; a direction of 1 goes
// forward, anything else goes back.
bool SelectLevelNode(std::string& text, AcousticLevelStep& levelStep, int32_t direction) {
  const int32_t lowest = S().LowestNodeAddress;
  const int32_t playing = S().TestSignalNodeAddress;
  // The signal plays from the calibrating node, not from the reference.
  const bool followsNode = playing != lowest;
  if (followsNode && Online()) {
    SetMode(playing, Mode::Normal);
    LoudspeakerSignal(playing, kSignalOff);
  }
  const int32_t step = direction == 1 ? 1 : -1;
  const int32_t selected = S().SelectedNode;
  int32_t found = 0;
  for (int32_t a = std::clamp(selected + step, kFirstNodeAddress - 1, kLastNodeAddress + 1);
       a >= kFirstNodeAddress && a <= kLastNodeAddress; a += step) {
    if (a != lowest && IsLoudspeakerKind(NodeKind(a))) {
      found = a;
      break;
    }
  }
  // With no further loudspeaker, signal and flashing stop on the playing, selected and reference
  // nodes, and false ends the page.
  if (found == 0) {
    SetMode(playing, Mode::Normal);
    LoudspeakerSignal(playing, kSignalOff);
    SetMode(selected, Mode::Normal);
    LoudspeakerSignal(selected, kSignalOff);
    SetMode(lowest, Mode::Normal);
    return false;
  }
  SelectNode(found);
  // The signal moves only when it was already following the calibrated node; while the reference
  // plays, it stays there.
  if (followsNode) {
    if (Online()) SetMode(found, Mode::Identify);
    S().TestSignalNodeAddress = found;
    if (Online()) LoudspeakerSignal(found, kSignalOn);
  }
  DescribeNode(found, text);
  int32_t axisStep = 0;
  int32_t placementFlags = 0;
  // Record index 0 loads the newly selected node's own record; only the level step goes back to
  // the caller.
  LoadEditBuffer(0, levelStep, axisStep, placementFlags);
  return true;
}

void SetLoudspeakerLevel(AcousticLevelStep step) {
  // The step is held to kAcousticLevelStepMin..0 and converted to dB. The record keeps it, and a
  // present node gets it online as its level trim.
  const float level = static_cast<float>(
      AcousticLevelStepDb(std::clamp(step, kAcousticLevelStepMin, AcousticLevelStep(0))).value());
  if (LoudspeakerRecord* l = SelectedLoudspeakerRecord()) {
    l->level = level;
  } else if (SubwooferRecord* s = SelectedSubwooferRecord()) {
    // The phase page's level slider: the record keeps what the node plays.
    s->level = level;
  } else {
    return;
  }
  const int32_t selected = S().SelectedNode;
  if (Online() && HasNodeAt(selected)) SendNodeLevelTrim(static_cast<uint8_t>(selected), level);
}

int32_t EnterNodeLevel(std::string_view text, char& key) {
  // Handles keys like the editor fields do: decimal keys become '.', Esc rewrites, and Enter with
  // a number takes it.
  if (key == ',' || key == '.') {
    key = '.';
    return kKeyPassed;
  }
  if (key == kKeyEscape) return kKeyRewrite;
  if (key != kKeyEnter) return kKeyPassed;
  double db = 0;
  // An emptied field holds no level.
  if (text.empty() || !ParseNumber(text, db) || !std::isfinite(db)) return kKeyRewrite;
  // Without a record of either kind there is nothing to store, so the field is rewritten.
  if (!SelectedLoudspeakerRecord() && !SelectedSubwooferRecord()) return kKeyRewrite;
  // A positive value counts as a cut. The value is held to -30..0 dB and truncated to tenths; for
  // example, typed 4.56 becomes -4.56, then step -45.
  if (db > 0) db = -db;
  db = std::clamp(db, kTypedLevelMinDb, 0.0);
  SetLoudspeakerLevel(AcousticLevelStep(static_cast<int32_t>(std::trunc(db * 10.0))));
  return kKeyTaken;
}

// Online, the lowest-node signal stops and every node returns to normal mode. The walk then resets
// to its end, since -1 is not 1.
void EndAcousticWizard() {
  if (Online()) {
    SetLowestTestSignal(false);
    SetMode(kBroadcastAddress, Mode::Normal);
  }
  ResetWizardNode(-1);
}

// --- walks -----------------------------------------------------------------------------------

void ResetWizardNode(int32_t start) {
  // Only start 1 puts the cursor before the first address; every other value puts it at kWalkEnd.
  // Both clear the pass and ended flags.
  S().SelectedNode = start == 1 ? kWalkStart : kWalkEnd;
  S().walkSubwooferPass = 0;
  S().walkEnded = 0;
}

void ResetNodeWalkToEnd() { S().SelectedNode = kWalkEnd; }

bool NextWizardNode() {
  const int32_t selected = S().SelectedNode;
  // The node being left returns to normal mode before the search.
  if (Online() && HasNodeAt(selected)) SetMode(selected, Mode::Normal);
  int32_t a = std::max(selected, kWalkStart) + 1;
  for (;;) {
    for (; a <= kLastNodeAddress; ++a) {
      if (TakenInPass(a)) {
        SelectNode(a);
        return true;
      }
    }
    // A finished loudspeaker pass sets walkEnded and returns false. A finished subwoofer pass
    // continues with the loudspeakers from the first address.
    if (!S().walkSubwooferPass) {
      S().walkEnded = 1;
      return false;
    }
    // Past the last subwoofer the loudspeakers follow.
    SelectNode(kWalkStart);
    S().walkSubwooferPass = 0;
    a = kFirstNodeAddress;
  }
}

bool PreviousWizardNode() {
  const int32_t selected = S().SelectedNode;
  // IsNodeAddress suffices here, because SetMode checks presence itself.
  if (Online() && IsNodeAddress(selected)) SetMode(selected, Mode::Normal);
  int32_t a = std::min(selected, kWalkEnd) - 1;
  for (;;) {
    for (; a >= kFirstNodeAddress; --a) {
      if (TakenInPass(a)) {
        SelectNode(a);
        return true;
      }
    }
    // When a backward pass runs out, the cursor goes to kWalkEnd. A finished subwoofer pass ends
    // the walk. A finished loudspeaker pass switches to subwoofers, searched from the last address
    // only with digital cabling; otherwise false comes back with the subwoofer pass set.
    SelectNode(kWalkEnd);
    if (S().walkSubwooferPass) {
      S().walkSubwooferPass = 0;
      S().walkEnded = 1;
      return false;
    }
    // Before the first loudspeaker come the subwoofers, which only digital
    // cabling walks here.
    S().walkSubwooferPass = 1;
    if (!IsDigitalCabling()) return false;
    a = kLastNodeAddress;
  }
}

bool NextWizardSubwoofer() {
  // Every node goes back to normal mode. Subwoofers are searched without regard to the pass flags,
  // which stay untouched.
  if (Online()) SetMode(kBroadcastAddress, Mode::Normal);
  for (int32_t a = std::max(S().SelectedNode, kWalkStart) + 1; a <= kLastNodeAddress; ++a) {
    if (NodeKind(a) == kKindSubwoofer) {
      SelectNode(a);
      return true;
    }
  }
  return false;
}

bool PreviousWizardSubwoofer() {
  if (Online()) SetMode(kBroadcastAddress, Mode::Normal);
  for (int32_t a = std::min(S().SelectedNode, kWalkEnd) - 1; a >= kFirstNodeAddress; --a) {
    if (NodeKind(a) == kKindSubwoofer) {
      SelectNode(a);
      return true;
    }
  }
  return false;
}

bool NextSplCalibrationNode(bool advance) {
  const int32_t selected = S().SelectedNode;
  // The selected node's signal and flashing always stop. The walk moves on only with advance and
  // online.
  if (Online() && HasNodeAt(selected)) {
    LoudspeakerSignal(selected, kSignalOff);
    SetMode(selected, Mode::Normal);
  }
  if (!advance || !Online()) return false;
  constexpr int32_t kAddresses = kLastNodeAddress - kFirstNodeAddress + 1;
  const int32_t first = IsNodeAddress(selected) ? selected + 1 : kFirstNodeAddress;
  // One round over every address, the selected one last.
  for (int32_t i = 0; i < kAddresses; ++i) {
    int32_t a = first + i;
    // Wraps past kLastNodeAddress to kFirstNodeAddress. Since the walk starts at selected + 1, the
    // selected address is tried last, so a lone loudspeaker is found again.
    if (a > kLastNodeAddress) a -= kAddresses;
    if (IsLoudspeakerKind(NodeKind(a))) {
      SelectNode(a);
      SetMode(a, Mode::Identify);
      SendInputMode(static_cast<uint8_t>(a), 0);
      return true;
    }
  }
  return false;
}

bool NextLoudspeakerListEntry(std::string& text, bool& isReference) {
  // Each call gives the next loudspeaker after the cursor and moves the cursor onto it.
  // ResetWizardNode(1) lists from the start again.
  for (int32_t a = std::max(S().SelectedNode, kWalkStart) + 1; a <= kLastNodeAddress; ++a) {
    if (!IsLoudspeakerKind(NodeKind(a))) continue;
    SelectNode(a);
    DescribeNode(a, text);
    // The entry is the reference when its node key equals the setup's reference key.
    isReference = S().NodeKey[a] == S().header.referenceNodeKey;
    return true;
  }
  return false;
}

bool FindPreviousNodeOfKind(int32_t kindBits) {
  // Only reports whether a present node below the cursor has one of kindBits in its slot; the
  // cursor does not move.
  for (int32_t a = std::min(S().SelectedNode, kWalkEnd) - 1; a >= kFirstNodeAddress; --a) {
    if (HasNodeAt(a) && (S().NodeSlot[a] & kindBits) != 0) return true;
  }
  return false;
}

void PrepareConnectionsWizard() {
  if (Online()) SetMode(kBroadcastAddress, Mode::Normal);
}

void ResetSetupLayout(bool rapid) {
  SetupHeader& h = S().header;
  h.dualWire = 0;
  SetSignalType(false);  // digital, and the cables, names, group names, order and cursor emptied
  h.groupCount = 0;
  h.channelNameCounter = 0;
  SetMode(kBroadcastAddress, Mode::Normal);
  // rapid is only recorded here, for the setup flow that follows.
  S().rapidSetupFlow = rapid ? 1 : 0;
}

void SetSubwooferChannelCheck(bool left, bool checked, int32_t slot) {
  // Any check, set or cleared, marks the wizard's channels assigned.
  MarkWizardChannelAssigned();
  if (left) {
    SetSubwooferLeftChannel(slot, checked);
  } else {
    SetSubwooferRightChannel(slot, checked);
  }
}

// --- getters and the placement page ------------------------------------------------------------

bool GetSubwooferCrossoverOptions(int32_t& crossoverStep, int32_t& lfeStep, bool& redirect, int32_t& lfeGainStep) {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  if (!r) return false;
  // Steps as stored, not held to the page's lists: the editor's 150 Hz
  // crossover (step 20) must survive a visit of the page.
  crossoverStep = (r->crossoverHz - 50) / 5;
  // Both steps are (Hz - 50) / 5: for example, 80 Hz gives 6 and 150 Hz gives 20.
  lfeStep = (r->lfeBandwidthHz - 50) / 5;
  redirect = false;
  lfeGainStep = 0;
  if (SubwooferHasLfeRedirect()) {
    redirect = r->lfeRedirect != 0;
    // The gain step is the stored gain divided by 10, truncated toward 0; both stay 0 and false
    // without an allowed redirect.
    lfeGainStep = r->lfeGainDb / 10;
  }
  return true;
}

int32_t GetSubwooferPhase() {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  // 0 when the selection is not a subwoofer.
  return r ? r->phaseDeg : 0;
}

bool GetRecordCounts(int32_t& subwoofers, int32_t& twoWay, int32_t& threeWay) {
  subwoofers = S().header.subwooferCount;
  twoWay = S().header.twoWayCount;
  threeWay = S().header.threeWayCount;
  // True when the header counts a record of any kind.
  return subwoofers != 0 || twoWay != 0 || threeWay != 0;
}

int32_t GetRoomCompensations(bool fromCopy) {
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  if (!r) return 0;
  // fromCopy reads the working copy of the selected node's kind; otherwise the record's flags come
  // back. It is 0 without a loudspeaker record.
  if (!fromCopy) return r->placementFlags;
  return RecordKindAt(S().SelectedNode) == kKindThreeWay ? S().editThreeWay.placementFlags
                                                           : S().editTwoWay.placementFlags;
}

void SetRoomCompensations(bool toCopy, int32_t flags, bool& previewModified, bool& applyEnabled) {
  LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  if (!r) return;
  const int32_t selected = S().SelectedNode;
  const bool threeWay = RecordKindAt(selected) == kKindThreeWay;
  const int32_t notches = threeWay ? 6 : 4;
  const int32_t location = flags & kLocationMask;
  const bool desktop = (flags & kDesktopCompensation) != 0;
  const bool send = Online() && HasNodeAt(selected);
  const auto node = static_cast<uint8_t>(selected);

  // With toCopy false the record itself changes, and only the desktop notch and parameter 81 are
  // sent, with no editor marks. With toCopy true the working copy changes and, unless loading, it
  // is sent whole and the editor is marked.
  if (!toCopy) {
    // The record's desktop notch is always rewritten at 160 Hz, Q 1.3: -4 dB with desktop
    // compensation, 0 dB without.
    const float gain = desktop ? kDesktopNotchGainDb : 0.0f;
    r->notchFreq[kDesktopNotch] = kDesktopNotchHz;
    r->notchGain[kDesktopNotch] = gain;
    r->notchQ[kDesktopNotch] = kDesktopNotchQ;
    if (send) {
      SendNotchFilter(node, kDesktopNotch + 1, Hz(kDesktopNotchHz), gain, kDesktopNotchQ, r->notchRate[kDesktopNotch]);
    }
    r->placementFlags = flags;
    // Locations below manual EQ flatten the filters and reapply the boundary shelf; manual EQ and
    // above leave the filters as they are.
    if (location < kLocationManualEq) {
      FlattenForLocation(*r, notches);
      ApplyBoundaryShelf(*r, location);
    }
    if (send) WriteNodeParameter81(node, flags);
    return;
  }

  EditBuffer& copy = threeWay ? S().editThreeWay : S().editTwoWay;
  // Switching desktop off zeroes the notch gain only when the copy had the flag. Otherwise notch 2
  // keeps its value at manual EQ.
  if (desktop) {
    copy.notchFreq[kDesktopNotch] = kDesktopNotchHz;
    copy.notchGain[kDesktopNotch] = kDesktopNotchGainDb;
    copy.notchQ[kDesktopNotch] = kDesktopNotchQ;
  } else if (copy.placementFlags & kDesktopCompensation) {
    copy.notchGain[kDesktopNotch] = 0.0f;
  }
  copy.placementFlags = flags;
  if (location < kLocationManualEq) {
    FlattenForLocation(copy, notches);
    // A screen setting keeps the second HF shelf that shapes it.
    if ((flags & (kScreenCompensation | kScreenEmulation)) == 0) copy.hfShelfGain[1] = 0.0f;
    if (!desktop) copy.notchGain[kDesktopNotch] = 0.0f;
    ApplyBoundaryShelf(copy, location);
  }
  // While loading, the copy takes the values but nothing is sent and nothing is marked.
  if (S().AcousticSettingsLoading) return;
  if (send) WriteNodeParameter81(node, flags);
  SendModifiedAcousticSettings();
  previewModified = true;
  applyEnabled = true;
  S().AcousticSettingsModified = 1;
}

void ClearDesktopCompensation(bool& previewModified, bool& applyEnabled) {
  const int32_t selected = S().SelectedNode;
  if (!SelectedLoudspeakerRecord()) return;
  EditBuffer& copy = RecordKindAt(selected) == kKindThreeWay ? S().editThreeWay : S().editTwoWay;
  // Nothing happens when the flag is already off. Only the flag is cleared; the desktop notch
  // values stay in the copy.
  if ((copy.placementFlags & kDesktopCompensation) == 0) return;
  copy.placementFlags &= ~kDesktopCompensation;
  if (S().AcousticSettingsLoading) return;
  if (Online() && HasNodeAt(selected)) WriteNodeParameter81(static_cast<uint8_t>(selected), copy.placementFlags);
  previewModified = true;
  applyEnabled = true;
  S().AcousticSettingsModified = 1;
}
