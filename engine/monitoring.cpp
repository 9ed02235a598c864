/*
 * Monitoring controls of the engine, all acting on the shared setup state. A master level step
 * becomes a linear gain, which also folds in the dim offset and mute, and is sent to the nodes
 * when online. Preset levels live in the setup header. Typed text and the Enter key give levels.
 * Solo and mute recompute per-node input-enable bits in InputEnableState without sending them;
 * SendSoloMuteState, or the per-node send functions, then push those bits and a matching play
 * mode. Room profiles come from profile.ini in the system folder and set both HF shelves of every
 * online loudspeaker. The last group formats the selected node's values for display.
 */
#include "engine/monitoring.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "engine/channels.h"
#include "engine/discovery.h"
#include "engine/ini_file.h"
#include "engine/link.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "engine/number_text.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/units.h"

namespace {

SystemSetupState& S() { return EngineState(); }

constexpr size_t kMaxProfileNameBytes = 99;  // the menu caption buffer holds 100

bool IsLoudspeakerKind(int32_t kind) { return kind == kKindTwoWay || kind == kKindThreeWay; }

// --- levels ---

double GainOf(int32_t level) {
  // Off levels and a muted system give gain 0, whatever the dim offset.
  if (level <= kLevelOff || S().muteAll) return 0.0;
  // Below -60 dB a step is 2 dB, that is four half-dB steps.
  const int64_t steps = level < kLastHalfDbStep.count() ? (static_cast<int64_t>(level) + 120) * 4 - 120 : level;
  const double x = static_cast<double>(steps) + S().dimOffsetSteps;
  // Steps are half dB, so x·0.5 dB becomes the linear gain 10^(dB/20). Example: -12 steps without
  // dim gives about 0.50. The result never exceeds 1, even with a positive dim offset.
  return std::min(1.0, std::pow(10.0, x * 0.5 * 0.05));
}

void RecordMasterVolume(int32_t level) {
  S().masterLevel = level;
  S().masterGain = static_cast<float>(GainOf(level));
}

std::string LevelText(int32_t level) {
  // Off shows "--"; any other level shows its dB with one decimal.
  return level <= kLevelOff ? "--" : FormatFixed(LevelStepDb(LevelStep(level)).value(), 1);
}

bool ValidPreset(int32_t n) { return n >= 0 && n <= 3; }

// Enter consumes the key and asks for the value; ',' becomes the decimal point.
bool TakeEnter(char& key) {
  // A comma or point is turned into '.' and left for the field, which reads the number with a
  // point.
  if (key == ',' || key == '.') {
    key = '.';
    return false;
  }
  if (key != '\r') return false;
  // Setting the key to 0 keeps the Enter out of the field.
  key = 0;
  return true;
}

std::optional<int32_t> TypedLevel(std::string_view text) {
  if (text.empty()) return std::nullopt;  // an emptied field holds no level
  double db = 0;
  // ParseNumber rejects "--" and "-", so they reach the check below and mean off; any other
  // unparsable text gives no level.
  if (!ParseNumber(text, db)) {
    if (text == "--" || text == "-") return kLevelOff;
    return std::nullopt;
  }
  if (db > 0) db = -db;  // levels are attenuations, typed with or without the sign
  // A typed "12" and "-12" both become -12 dB before being snapped to a level step.
  return LevelStepAt(Db(db)).count();
}

// --- solo and mute ---

void SetOrClear(int32_t& word, int32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

void UpdateOnlineNodes(int32_t channel, bool soloed, bool restricted) {
  // Starts at the first address and lets NextOnlineNode skip to each node with a key. Only state
  // changes here; nothing is sent.
  for (int32_t address = kFirstNodeAddress; NextOnlineNode(address); ++address) {
    const int32_t kind = RecordKindAt(address);
    if (IsLoudspeakerKind(kind)) {
      UpdateLoudspeakerInputEnables(address, channel, soloed, restricted);
    } else if (kind == kKindSubwoofer) {
      UpdateSubwooferInputEnables(address, channel, soloed, restricted);
    }
  }
}

void UpdateSubwooferInputEnable(int32_t address, int32_t channel, ChannelSide side, bool soloed, bool restricted) {
  if (!IsNodeAddress(address)) return;
  const SubwooferRecord* r = SubwooferRecordAt(address);
  const ChannelLocation ch = LocateChannel(channel);
  if (!r || ch.cable == 0) return;
  const int sideIndex = side == ChannelSide::A ? 0 : 1;
  // Only the first slot fed by the cable counts, as the group masks were set on it.
  for (int slot = 0; slot < 4; ++slot) {
    if (r->inputCable[slot] != ch.cable) continue;
    if (r->groupMasks[slot][sideIndex] & GroupBit(S().activeGroup)) {
      // Side A uses bit 1 and side B bit 2 of the slot's word.
      SetOrClear(S().InputEnableState[address][slot], sideIndex == 0 ? 1 : 2, soloed || !restricted);
    }
    // Returns after the first slot on the cable even when its group mask excludes the active
    // group, leaving that slot's bits as they were.
    return;
  }
}

// Playing with an enabled input; a silent group member; idle outside the group.
void SendModeForEnables(int32_t address, bool enabled, bool member) {
  SetNodeMode(static_cast<uint8_t>(address), enabled, !enabled && member, false);
}

// --- profiles ---

std::string IntText(int32_t value) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // An int32 needs at most 11 characters, so the buffer always fits; on failure the text would be
  // empty.
  return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string ProfileSection(int32_t n) { return "PROFILE" + IntText(n); }

// The file is opened anew on each call, at "<systemFolder>/profile.ini".
IniFile ProfileFile() { return IniFile((std::filesystem::path(S().systemFolder) / "profile.ini").string()); }

// Cut to at most max bytes without splitting a UTF-8 character.
std::string Bounded(std::string text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

void SetHfShelf(int32_t address, LoudspeakerRecord& r, int index, int32_t frequencyHz, int32_t gainDb) {
  r.hfShelfFreq[index] = frequencyHz;
  r.hfShelfGain[index] = static_cast<float>(gainDb);
  // The record is updated before the send, and the filter goes to section kSectionHfShelf1 + index
  // with the record's own rate.
  SendShelfFilter(static_cast<uint8_t>(address), static_cast<uint8_t>(kSectionHfShelf1 + index), Hz(frequencyHz),
                  r.hfShelfGain[index], r.hfShelfRate[index]);
}

}  // namespace

// --- master level ------------------------------------------------------------------

void SetMasterVolume(LevelStep level) {
  RecordMasterVolume(level.count());
  // The gain is always recorded; only the send waits for a link.
  if (!IsOffline()) SendMasterVolumeGain(S().masterGain);
}

void FormatVolumeTexts(LevelStep level, std::string& levelText, std::string& splText, bool send) {
  // With send false only the state changes, for example to show texts for a level before it is
  // applied.
  if (send) {
    SetMasterVolume(level);
  } else {
    RecordMasterVolume(level.count());
  }
  const SetupHeader& h = S().header;
  levelText = LevelText(level.count());
  if (level <= kLevelOffStep) {
    // Uncalibrated SPL shows "-" for every level, and off shows "--" only when calibrated.
    // currentLevelDb is left unchanged when off.
    splText = h.splNotCalibrated ? "-" : "--";
    return;
  }
  const double db = LevelStepDb(level).value();
  S().currentLevelDb = static_cast<float>(db);
  // SPL = reference + 25 + level dB. Example: reference 60 and level -10 dB shows "75.0".
  splText = h.splNotCalibrated ? "-" : FormatFixed(h.referenceSplLevel + 25.0 + db, 1);
}

void ToggleMute(uint8_t& state) {
  SystemSetupState& s = EngineState();
  if (!s.muteAll) {
    s.muteAll = 1;
    s.masterGain = 0;
    // Muting zeroes the stored gain and sends 0 at once.
    SendMasterVolumeGain(0);
    state = 1;
  } else {
    // Unmuting only clears the flag; GainOf stops returning 0, so the next master-level call
    // restores the gain.
    s.muteAll = 0;
    state = 0;
  }
}

void SetDim(bool on, LevelStep level) {
  // The offset is added to the level's half-dB steps inside GainOf, so re-applying the level sends
  // the dimmed gain.
  S().dimOffsetSteps = on ? kDimOffsetSteps : 0.0f;
  SetMasterVolume(level);
}

void ToggleBypass() {
  S().bypassOn = S().bypassOn ? 0 : 1;
  // One broadcast switches every node to the new bypass state.
  if (!IsOffline()) SendCommand2D(kBroadcastAddress, S().bypassOn);
}

// --- presets ---------------------------------------------------------------------------

void SetPresetLevel(int32_t n, LevelStep level) {
  if (!ValidPreset(n)) return;
  // Marks the setup as modified so the new preset level is saved with it.
  S().header.volumeLevels[n] = level.count();
  S().SetupModifiedFlag = 1;
}

LevelStep GetPresetLevel(int32_t n) {
  // A preset that does not exist never plays loud.
  return ValidPreset(n) ? LevelStep(S().header.volumeLevels[n]) : kLevelOffStep;
}

void FormatPresetLevel(int32_t n, std::string& text) { text = LevelText(GetPresetLevel(n).count()); }

// --- typed levels -------------------------------------------------------------------------

bool ParseNumber(std::string_view text, double& number) {
  // An empty text counts as 0 here; TypedLevel rejects empty text before calling this.
  if (text.empty()) {
    number = 0;
    return true;
  }
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Plain decimals only: from_chars alone would also take exponents, "inf" and "nan".
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c != '.') {
      return false;
    }
  }
  // A sign alone or a lone "." has no digit and fails. A second point makes from_chars stop early,
  // so "1.2.3" fails the end check.
  if (!digits) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
  number = negative ? -value : value;
  return true;
}

int32_t HandleVolumeKey(std::string_view text, char& key) {
  // Any key but Enter gives kNoLevel, as does text that holds no level.
  if (!TakeEnter(key)) return kNoLevel;
  return TypedLevel(text).value_or(kNoLevel);
}

bool EnterPresetLevel(std::string_view text, char& key, int32_t n) {
  if (!TakeEnter(key) || !ValidPreset(n)) return false;
  const std::optional<int32_t> level = TypedLevel(text);
  if (!level) return false;
  // Clamped from off up to 0, so a typed level never exceeds 0 dB. An invalid preset number or
  // text leaves the preset unchanged.
  SetPresetLevel(n, LevelStep(std::clamp(*level, kLevelOff, 0)));
  return true;
}

// --- solo and mute ---------------------------------------------------------------------

void SoloChannel(bool solo, int32_t channel, bool anySolo) { UpdateOnlineNodes(channel, solo, anySolo); }

// Muting restricts without a solo, so the channel's bits are cleared; unmuting sets them again.
void MuteChannel(bool mute, int32_t channel) { UpdateOnlineNodes(channel, false, mute); }

bool NextOnlineNode(int32_t& address) {
  // Searches from the given address, or the first node address if lower, for a node with a key.
  for (int32_t a = std::max(address, kFirstNodeAddress); a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] != 0) {
      address = a;
      return true;
    }
  }
  // Leaves the address past the last, so a loop that increments after each hit ends.
  address = kLastNodeAddress + 1;
  return false;
}

void UpdateLoudspeakerInputEnables(int32_t address, int32_t channel, bool soloed, bool restricted) {
  if (!IsNodeAddress(address)) return;
  const LoudspeakerRecord* r = LoudspeakerRecordAt(address);
  const ChannelLocation ch = LocateChannel(channel);
  if (!r || ch.cable == 0) return;
  // An analog input takes its one channel on side A's group mask.
  const bool analog = r->inputMode >= 4;
  const bool sideA = analog || ch.side == ChannelSide::A;
  const int32_t mask = sideA ? r->groupMaskA : r->groupMaskB;
  const int32_t bit = analog ? 4 : sideA ? 1 : 2;
  int32_t& word = S().InputEnableState[address][0];
  if (!(mask & GroupBit(S().activeGroup))) {
    // Outside the active group the bit is always cleared, solo or not.
    word &= ~bit;
  } else if (static_cast<uint32_t>(r->channelBits) & ch.loudspeakerBit) {
    SetOrClear(word, bit, soloed || !restricted);
  }
}

void UpdateSubwooferInputEnables(int32_t address, int32_t channel, bool soloed, bool restricted) {
  if (LocateChannel(channel).side == ChannelSide::A) {
    UpdateSubwooferInputEnableA(address, channel, soloed, restricted);
  } else {
    UpdateSubwooferInputEnableB(address, channel, soloed, restricted);
  }
}

void UpdateSubwooferInputEnableA(int32_t address, int32_t channel, bool soloed, bool restricted) {
  UpdateSubwooferInputEnable(address, channel, ChannelSide::A, soloed, restricted);
}

void UpdateSubwooferInputEnableB(int32_t address, int32_t channel, bool soloed, bool restricted) {
  UpdateSubwooferInputEnable(address, channel, ChannelSide::B, soloed, restricted);
}

void SendSoloMuteState() {
  if (IsOffline()) return;
  for (int32_t address = kFirstNodeAddress; address <= kLastNodeAddress; ++address) {
    // Only nodes with both a slot and a key are sent to; the rest keep their computed bits until a
    // later send.
    if (S().NodeSlot[address] == 0 || S().NodeKey[address] == 0) continue;
    const int32_t kind = RecordKindAt(address);
    if (IsLoudspeakerKind(kind)) {
      SendLoudspeakerInputEnables(address);
    } else if (kind == kKindSubwoofer) {
      SendSubwooferInputEnables(address);
    }
  }
}

void SendLoudspeakerInputEnables(int32_t address) {
  if (IsOffline() || !IsNodeAddress(address) || S().NodeKey[address] == 0) return;
  const LoudspeakerRecord* r = LoudspeakerRecordAt(address);
  if (!r) return;
  const int32_t word = S().InputEnableState[address][0];
  // The whole enable word is sent as the input mode; the node plays if any bit is set.
  SendInputMode(static_cast<uint8_t>(address), word);
  const bool member = ((r->groupMaskA | r->groupMaskB) & GroupBit(S().activeGroup)) != 0;
  SendModeForEnables(address, word != 0, member);
}

void SendSubwooferInputEnables(int32_t address) {
  if (IsOffline() || !IsNodeAddress(address) || S().NodeKey[address] == 0) return;
  const SubwooferRecord* r = SubwooferRecordAt(address);
  if (!r) return;
  const int32_t group = GroupBit(S().activeGroup);
  bool enabled = false;
  bool member = false;
  // Slots are numbered from 1 on the wire but indexed from 0 in the state and masks. A reply is
  // awaited after each slot before the next is sent.
  for (int slot = 1; slot <= 4; ++slot) {
    const int32_t word = S().InputEnableState[address][slot - 1];
    SendInputRouting(static_cast<uint8_t>(address), 1, S().header.dualWire, static_cast<uint8_t>(slot),
                     static_cast<uint8_t>(word));
    ReceiveReply();
    enabled = enabled || word != 0;
    member = member || ((r->groupMasks[slot - 1][0] | r->groupMasks[slot - 1][1]) & group) != 0;
  }
  // Any enabled slot makes the subwoofer play. Otherwise any slot whose mask holds the active
  // group makes it a silent member.
  SendModeForEnables(address, enabled, member);
}

// --- room profiles ------------------------------------------------------------------------

void GetProfileName(int32_t n, std::string& text) {
  // For a number outside 1..kProfileCount the text is left as it was.
  if (n < 1 || n > kProfileCount) return;
  const std::string section = ProfileSection(n);
  // A missing name gives "Profile<n>", and any name is cut to fit the 99-byte caption.
  text = Bounded(ProfileFile().ReadString(section, "Name", "Profile" + IntText(n)), kMaxProfileNameBytes);
}

void ApplyProfile(bool apply, int32_t n, int32_t& f1Hz, int32_t& g1Db, int32_t& f2Hz, int32_t& g2Db) {
  // These defaults also apply to numbers outside the profile range. They are clamped like read
  // values, so f1 starts at 4000, not 2000.
  int32_t f1 = 2000, g1 = 0, f2 = 8000, g2 = 0;
  if (n >= 1 && n <= kProfileCount) {
    const IniFile ini = ProfileFile();
    const std::string section = ProfileSection(n);
    f1 = ini.ReadInteger(section, "F1", f1);
    g1 = ini.ReadInteger(section, "G1", g1);
    f2 = ini.ReadInteger(section, "F2", f2);
    g2 = ini.ReadInteger(section, "G2", g2);
  }
  f1 = std::clamp(f1, 4000, 15000);
  g1 = std::clamp(g1, -10, 0);
  f2 = std::clamp(f2, 4000, 15000);
  g2 = std::clamp(g2, -10, 3);
  // Removing the tilt zeroes both gains; the returned frequencies still show the profile's values.
  if (!apply) g1 = g2 = 0;  // removing the tilt keeps the profile's frequencies
  f1Hz = f1;
  g1Db = g1;
  f2Hz = f2;
  g2Db = g2;
  // Both shelves go to every address with a key and a loudspeaker record; subwoofers are skipped.
  for (int32_t address = kFirstNodeAddress; address <= kLastNodeAddress; ++address) {
    if (S().NodeKey[address] == 0) continue;
    LoudspeakerRecord* r = LoudspeakerRecordAt(address);
    if (!r) continue;
    SetHfShelf(address, *r, 0, f1, g1);
    SetHfShelf(address, *r, 1, f2, g2);
  }
}

int32_t GetProfileIndex() { return S().header.profileIndex; }

void SetProfileIndex(int32_t index) {
  S().header.profileIndex = index;
  // Marks the setup as modified so the profile choice is saved with it.
  S().SetupModifiedFlag = 1;
}

// --- value texts of the selected node ----------------------------------------------------------

namespace {
// One field of the selected record, whichever kind it is; false without a record.
template <typename Field>
bool SelectedRecordValue(Field field, double& value) {
  // A loudspeaker record is tried first, then a subwoofer record; the same lambda reads the field
  // from either.
  if (const LoudspeakerRecord* r = SelectedLoudspeakerRecord()) {
    value = field(*r);
  } else if (const SubwooferRecord* s = SelectedSubwooferRecord()) {
    value = field(*s);
  } else {
    return false;
  }
  return true;
}
}  // namespace

bool FormatNodeDistance(std::string& text) {
  double metres = 0;
  if (!SelectedRecordValue([](const auto& r) { return r.distanceM; }, metres)) return false;
  text = StandingDistanceText(S().SelectedNode, static_cast<float>(metres));
  return true;
}

bool FormatNodeDelay(std::string& text) {
  double ms = 0;
  if (!SelectedRecordValue([](const auto& r) { return r.delayMs; }, ms)) return false;
  text = FormatFixed(ms, 2) + " ms";
  return true;
}

bool FormatNodePhase(std::string& text) {
  int64_t degrees = 0;
  if (const LoudspeakerRecord* r = SelectedLoudspeakerRecord()) {
    // Models with the vertical axis option have no axis trim to show.
    if (!LacksAxisTrim(static_cast<uint8_t>(S().SelectedNode))) degrees = static_cast<int64_t>(r->acousticAxis) * 2;
  } else if (!SelectedSubwooferRecord()) {
    return false;
  }
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, degrees);
  text = std::string(buffer, ec == std::errc() ? end : buffer) + " deg";
  return true;
}

bool FormatNodeGain(std::string& text) {
  double db = 0;
  // The record's level field is shown with one decimal in dB.
  if (!SelectedRecordValue([](const auto& r) { return r.level; }, db)) return false;
  text = FormatFixed(db, 1) + " dB";
  return true;
}
