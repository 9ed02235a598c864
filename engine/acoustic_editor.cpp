// The editor flags, the fields both acoustic editors share, and the helpers
// their units share (engine/acoustic_edit_shared.h).
#include "engine/acoustic_editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/acoustic_edit_shared.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/number_text.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"

namespace {

SystemSetupState& S() { return EngineState(); }

}  // namespace

namespace acoustic_edit {

// The selected node's address when it is a node on the network, else 0.
uint8_t SelectedAddress() {
  const int32_t selected = S().SelectedNode;
  if (!IsNodeAddress(selected)) return 0;
  return static_cast<uint8_t>(selected);
}

std::optional<Loudspeaker> SelectedLoudspeaker() {
  LoudspeakerRecord* record = SelectedLoudspeakerRecord();
  if (!record) return std::nullopt;
  const bool threeWay = IsSelectedThreeWay();
  return Loudspeaker{*record, threeWay ? S().editThreeWay : S().editTwoWay, threeWay};
}

std::optional<Subwoofer> SelectedSubwoofer() {
  SubwooferRecord* record = SelectedSubwooferRecord();
  if (!record) return std::nullopt;
  return Subwoofer{*record, S().editSubwoofer};
}

// A typed distance reaches the node at once: whatever puts the record's
// distance back puts the node's back too.
void SendSelectedDistance(float metres) {
  const uint8_t address = SelectedAddress();
  if (!IsOffline() && address != 0) ReadOrWriteNodeDistance(address, false, metres);
}

namespace {

struct KeptDelays {
  bool taken = false;
  int8_t videoOffsetMs = 0;
  std::vector<float> subwoofers, twoWay, threeWay;
};
KeptDelays& Kept() {
  static KeptDelays kept;
  return kept;
}

template <class Records>
std::vector<float> DelaysOf(const Records& records) {
  std::vector<float> delays;
  for (const auto& r : records) delays.push_back(r.delayMs);
  return delays;
}

}  // namespace

}  // namespace acoustic_edit

void KeepNodeDelays() {
  using namespace acoustic_edit;
  KeptDelays& k = Kept();
  k.taken = true;
  k.videoOffsetMs = S().header.systemDelayOffsetMs;
  k.subwoofers = DelaysOf(S().subwoofers);
  k.twoWay = DelaysOf(S().twoWay);
  k.threeWay = DelaysOf(S().threeWay);
}

namespace acoustic_edit {

void RestoreNodeDelays() {
  KeptDelays& k = Kept();
  // Records added or removed since: nothing to put back by position.
  if (!k.taken || k.subwoofers.size() != S().subwoofers.size() || k.twoWay.size() != S().twoWay.size() ||
      k.threeWay.size() != S().threeWay.size()) {
    AlignNodeDelaysByDistance();
    return;
  }
  const bool offsetChanged = S().header.systemDelayOffsetMs != k.videoOffsetMs;
  S().header.systemDelayOffsetMs = k.videoOffsetMs;
  std::vector<const void*> changed;
  const auto restore = [&changed](auto& records, const std::vector<float>& delays) {
    for (size_t i = 0; i < records.size(); ++i) {
      // Bitwise: a NaN put back is no change either.
      if (std::memcmp(&records[i].delayMs, &delays[i], sizeof(float)) == 0) continue;
      records[i].delayMs = delays[i];
      changed.push_back(&records[i]);
    }
  };
  restore(S().subwoofers, k.subwoofers);
  restore(S().twoWay, k.twoWay);
  restore(S().threeWay, k.threeWay);
  if (IsOffline()) return;
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] == 0) continue;
    const void* record = SubwooferRecordAt(a);
    if (!record) record = LoudspeakerRecordAt(a);
    if (offsetChanged || std::find(changed.begin(), changed.end(), record) != changed.end())
      SendNodeDelay(static_cast<uint8_t>(a), false);
  }
}

// A float that is exactly zero becomes +0, so that it shows as "0.0".
float PositiveZero(float value) { return value == 0.0f ? 0.0f : value; }

// "%+d"-style text of a whole number, "0" for 0.
std::string SignedText(int64_t value) {
  const std::string digits = std::to_string(value);
  return value > 0 ? "+" + digits : digits;
}

}  // namespace acoustic_edit

using namespace acoustic_edit;

namespace {

// No typed value means more; tenths of it stay well within an int32.
constexpr FloatRange kTypedValueRange{-100000.0f, 100000.0f};


// A typed number: the whole text one plain decimal number, finite.
std::optional<double> TypedNumber(std::string_view text) {
  double value = 0;
  // An empty field holds no number, although the parser reads it as 0.
  if (text.empty() || !ParseNumber(text, value) || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The first step of every key handler; nullopt for Enter, which the caller handles.
std::optional<int> PlainKey(char& key) {
  if (key == ',' || key == '.') {
    key = '.';
    return 0;
  }
  if (key == kKeyEscape) return 255;
  if (key != kKeyEnter) return 0;
  return std::nullopt;
}

enum class NotchField { Frequency, Gain, Q };

int EnterNotchValue(std::string_view text, int32_t section, char& key, NotchField field) {
  if (const auto plain = PlainKey(key)) return *plain;
  const bool subwoofer = IsSelectedSubwoofer();
  Hz frequency;
  Db gain;
  Q q;
  FilterLimits limits{};
  if (subwoofer) {
    if (!GetSubwooferNotchInRange(section, frequency, gain, q)) return 255;
    limits = kSubwooferNotchLimits;
  } else {
    if (!GetFilterSection(section, frequency, gain, q)) return 255;
    limits = kLoudspeakerFilterLimits[section];
  }
  const std::optional<double> typed = TypedNumber(text);
  if (!typed) return 255;
  S().AcousticSettingsModified = 1;
  const bool notchFloor = !subwoofer && section >= kNotchSections;
  double x = *typed;
  switch (field) {
    case NotchField::Frequency: {
      // Within a hertz of the range first, so that the tenths below fit an integer.
      x = std::clamp(x, limits.minHz - 1.0, limits.maxHz + 1.0);
      if (static_cast<int64_t>(std::trunc(x * 10.0)) % 10 >= 5) x += 0.5;
      x = std::clamp(x, static_cast<double>(limits.minHz), static_cast<double>(limits.maxHz));
      frequency = Hz(std::trunc(x));
      if (notchFloor) q = std::max(q, NotchQFloor(Hz(x)));
      break;
    }
    case NotchField::Gain:
      gain = Db(LimitDouble(x, {limits.minGainDb, limits.maxGainDb}));
      break;
    case NotchField::Q:
      q = Q(LimitDouble(x, {limits.minQ, limits.maxQ}));
      if (notchFloor) q = std::max(q, NotchQFloor(frequency));
      break;
  }
  if (subwoofer) {
    SetSubwooferNotch(section, frequency, gain, q);
    if (!IsOffline()) SendSubwooferNotch(section);
  } else {
    ChangeFilterSection(section, frequency, gain, q);
  }
  return 1;
}

}  // namespace

// --- editor flags -------------------------------------------------------------------

void InitMonitorEditor() {
  S().ResponseLength = kLoudspeakerResponseLength;
  S().AcousticSettingsModified = 0;
}

void InitSubwooferEditor() {
  S().ResponseLength = kSubwooferResponseLength;
  S().AcousticSettingsModified = 0;
}

void BeginSettingsLoad() { S().AcousticSettingsLoading = 1; }
void EndSettingsLoad() { S().AcousticSettingsLoading = 0; }
bool IsSettingsLoading() { return S().AcousticSettingsLoading != 0; }
void MarkSettingsModified() { S().AcousticSettingsModified = 1; }
void ClearSettingsModified() { S().AcousticSettingsModified = 0; }
bool AreSettingsModified() { return S().AcousticSettingsModified != 0; }

// --- the fields both editors share ------------------------------------------------------

bool FormatFilterSection(int32_t section, std::string& frequencyText, std::string& gainText, std::string& qText) {
  Hz frequency;
  Db gain;
  Q q;
  bool notch = true;
  if (IsSelectedSubwoofer()) {
    if (!GetSubwooferNotch(section, frequency, gain, q)) return false;
  } else {
    if (!GetFilterSection(section, frequency, gain, q)) return false;
    notch = section >= kNotchSections;
  }
  frequencyText = std::to_string(WholeHz(frequency));
  gainText = FormatFixed(gain.value(), 1);
  qText = notch ? FormatFixed(q.value(), 1) : "";
  return true;
}

int EnterNotchFrequency(std::string_view text, int32_t section, char& key) {
  return EnterNotchValue(text, section, key, NotchField::Frequency);
}

int EnterNotchGain(std::string_view text, int32_t section, char& key) {
  return EnterNotchValue(text, section, key, NotchField::Gain);
}

int EnterNotchQ(std::string_view text, int32_t section, char& key) {
  return EnterNotchValue(text, section, key, NotchField::Q);
}

int ParseValueKeyPress(std::string_view text, char& key, double& value) {
  if (const auto plain = PlainKey(key)) return *plain;
  const std::optional<double> typed = TypedNumber(text);
  if (!typed) return 255;
  // One decimal, as the field shows it.
  const std::string rounded = FormatFixed(LimitDouble(*typed, kTypedValueRange), 1);
  double back = 0;
  std::from_chars(rounded.data(), rounded.data() + rounded.size(), back);
  value = back;
  S().AcousticSettingsModified = 1;
  return 1;
}

AcousticLevelStep TypedLevelStep(double value) {
  if (!std::isfinite(value)) return AcousticLevelStep(0);
  if (value > 0) value = -value;
  // Floored in double: a single-precision value times ten lands below the
  // step for many one-decimal levels (0.3 as a float is 0.30000001, -0.3 is
  // -0.30000001, and -3.0000001 floors to -4).
  return AcousticLevelStep(static_cast<int32_t>(
      std::clamp(std::floor(value * 10.0), static_cast<double>(kAcousticLevelStepMin.tenths()), 0.0)));
}

std::string SetInputSensitivity(AcousticLevelStep step, bool& previewModified, bool& applyEnabled) {
  const double db = AcousticLevelStepDb(step).value();
  const std::string text = FormatFixed(db, 1);
  float level = 0;
  if (const auto sub = SelectedSubwoofer()) {
    level = static_cast<float>(db);
    sub->record.level = level;
    sub->copy.level = level;
  } else if (const auto l = SelectedLoudspeaker()) {
    // Just below the step, so that the node's own rounding keeps the step.
    level = static_cast<float>(db - 0.001);
    l->copy.level = level;
  } else {
    return text;
  }
  FinishSetter(previewModified, applyEnabled, [level](uint8_t address) { SendNodeLevelTrim(address, level); });
  return text;
}

float GetNodeLevel() {
  if (const SubwooferRecord* r = SelectedSubwooferRecord()) return r->level;
  if (const LoudspeakerRecord* r = SelectedLoudspeakerRecord()) return r->level;
  return 0.0f;
}

AcousticLevelStep GetNodeLevelStep() { return AcousticLevelStepAt(GetNodeLevel()); }
