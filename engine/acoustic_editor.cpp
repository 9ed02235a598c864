#include "engine/acoustic_editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/atomic_file.h"
#include "engine/byte_order.h"
#include "engine/channels.h"
#include "engine/discovery.h"
#include "engine/models.h"
#include "engine/monitoring.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "engine/number_text.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"
#include "engine/units.h"
#include "engine/value_limits.h"

namespace {

SystemSetupState& S() { return EngineState(); }

constexpr int32_t kNotchSections = 4;    // sections 4 and up are notches
constexpr int32_t kSubwooferNotches = 4;
constexpr int32_t kLowestSignalOnLevel = -80;
constexpr int32_t kLowestSignalOffLevel = -140;
constexpr int32_t kCrossoverStepKeepingDelay = 20;
// No typed value means more; tenths of it stay well within an int32.
constexpr FloatRange kTypedValueRange{-100000.0f, 100000.0f};
constexpr int32_t kLevelStepMin = -300;  // -30.0 dB, the level field's track bar

size_t ImageBytes(int32_t kind) {
  if (kind == kAcousticSubwoofer) return kSubwooferEditBufferBytes;
  if (kind == kAcousticTwoWay || kind == kAcousticThreeWay) return kEditBufferBytes;
  return 0;
}

EditBuffer& LoudspeakerCopy(int32_t kind) {
  return kind == kAcousticThreeWay ? S().editThreeWay : S().editTwoWay;
}

// The selected node's address when it is a node on the network, else 0.
uint8_t SelectedAddress() {
  const int32_t selected = S().SelectedNode;
  if (!IsNodeAddress(selected)) return 0;
  return static_cast<uint8_t>(selected);
}

// Stores a read value when it arrived; notes the failure when it did not.
template <typename T, typename U>
void Take(const std::optional<T>& value, U& field, bool& ok) {
  if (value) {
    field = static_cast<U>(*value);
  } else {
    ok = false;
  }
}

// The selected loudspeaker: its record and the working copy of its kind.
struct Loudspeaker {
  LoudspeakerRecord& record;
  EditBuffer& copy;
  bool threeWay;
  int32_t Sections() const { return threeWay ? 10 : 8; }
  int32_t Notches() const { return threeWay ? 6 : 4; }
  bool HasSection(int32_t section) const { return section >= 0 && section < Sections(); }
};

std::optional<Loudspeaker> SelectedLoudspeaker() {
  LoudspeakerRecord* record = SelectedLoudspeakerRecord();
  if (!record) return std::nullopt;
  const bool threeWay = IsSelectedThreeWay();
  return Loudspeaker{*record, threeWay ? S().editThreeWay : S().editTwoWay, threeWay};
}

// The selected subwoofer's record and the subwoofer working copy.
struct Subwoofer {
  SubwooferRecord& record;
  SubwooferEditBuffer& copy;
};

std::optional<Subwoofer> SelectedSubwoofer() {
  SubwooferRecord* record = SelectedSubwooferRecord();
  if (!record) return std::nullopt;
  return Subwoofer{*record, S().editSubwoofer};
}

// One filter of a working copy or record; q is null for a shelf.
template <typename Settings>
auto FieldsOf(Settings& s, int32_t section) {
  struct {
    int32_t* frequency;
    float* gain;
    float* q;
  } f{};
  if (section < 2) {
    f = {&s.hfShelfFreq[section], &s.hfShelfGain[section], nullptr};
  } else if (section < kNotchSections) {
    f = {&s.lfShelfFreq[section - 2], &s.lfShelfGain[section - 2], nullptr};
  } else {
    const int32_t n = section - kNotchSections;
    f = {&s.notchFreq[n], &s.notchGain[n], &s.notchQ[n]};
  }
  return f;
}

// One section to the node: the values from `values` (working copy or
// record), the rate word always the record's for that same filter.
template <typename Settings>
void SendSection(uint8_t address, int32_t section, const Settings& values, const LoudspeakerRecord& rates) {
  if (section < 2) {
    SendShelfFilter(address, static_cast<uint8_t>(kSectionHfShelf1 + section), values.hfShelfFreq[section],
                    values.hfShelfGain[section], rates.hfShelfRate[section]);
  } else if (section < kNotchSections) {
    const int32_t i = section - 2;
    SendShelfFilter(address, static_cast<uint8_t>(kSectionLfShelf1 + i), values.lfShelfFreq[i], values.lfShelfGain[i],
                    rates.lfShelfRate[i]);
  } else {
    const int32_t n = section - kNotchSections;
    SendNotchFilter(address, static_cast<uint8_t>(n + 1), values.notchFreq[n], values.notchGain[n],
                    values.notchQ[n], rates.notchRate[n]);
  }
}

// Every filter, the level and the axis (and the extra gain) of `values`.
template <typename Settings>
void SendLoudspeakerSettings(const Loudspeaker& l, const Settings& values) {
  const uint8_t address = SelectedAddress();
  if (IsOffline() || address == 0) return;
  for (int32_t section = 0; section < l.Sections(); ++section) SendSection(address, section, values, l.record);
  SendNodeLevelTrim(address, values.level);
  SendNodePhase(address, values.acousticAxis);
  if (l.threeWay) SendExtraGain(address, values.extraGainDb);
}

// Tenths of a dB from a product already formed in single precision: in
// double, steps stored as s x 0.1 would come back one off.
int32_t TruncateTenths(float tenths) {
  if (std::isnan(tenths)) return 0;
  return static_cast<int32_t>(std::clamp(tenths, -1.0e6f, 1.0e6f));
}

int32_t LoudspeakerLevelStep(float level) { return TruncateTenths(level * 10.0f); }

// A typed distance reaches the node at once: whatever puts the record's
// distance back puts the node's back too.
void SendSelectedDistance(float metres) {
  const uint8_t address = SelectedAddress();
  if (!IsOffline() && address != 0) ReadOrWriteNodeDistance(address, false, metres);
}

// A float that is exactly zero becomes +0, so that it shows as "0.0".
float PositiveZero(float value) { return value == 0.0f ? 0.0f : value; }

// The end of every setter: unless loading, send (online) and mark.
template <typename Send>
void FinishSetter(bool& previewModified, bool& applyEnabled, Send send) {
  if (S().AcousticSettingsLoading) return;
  const uint8_t address = SelectedAddress();
  if (!IsOffline() && address != 0) send(address);
  previewModified = true;
  applyEnabled = true;
  S().AcousticSettingsModified = 1;
}

// "%+d"-style text of a whole number, "0" for 0.
std::string SignedText(int64_t value) {
  const std::string digits = std::to_string(value);
  return value > 0 ? "+" + digits : digits;
}

std::string DistanceText(float metres) {
  double shown = metres;
  if (S().header.distanceUnit == 1) shown *= kInchesPerMetre;
  return FormatFixed(shown, 2);
}

double QFloor(double frequencyHz) { return 2.0 * std::numbers::pi * frequencyHz / (48000.0 * 0.5); }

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
  int32_t frequency = 0;
  double gain = 0, q = 0;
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
      frequency = static_cast<int32_t>(x);
      if (notchFloor) q = std::max(q, QFloor(x));
      break;
    }
    case NotchField::Gain:
      gain = LimitDouble(x, {limits.minGainDb, limits.maxGainDb});
      break;
    case NotchField::Q:
      q = LimitDouble(x, {limits.minQ, limits.maxQ});
      if (notchFloor) q = std::max(q, QFloor(frequency));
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

template <typename Notches>
void SendSubwooferSettings(uint8_t address, const Notches& notches, const SubwooferRecord& record) {
  for (int32_t i = 0; i < kSubwooferNotches; ++i)
    SendSubwooferFilter(address, static_cast<uint8_t>(i + 1), notches.notchFreq[i], notches.notchGain[i],
                        notches.notchQ[i]);
  SendNodeDelay(address, false);
  SendNodeLevelTrim(address, record.level);
  SendSubwooferLfeMode(address);
  SendSubwooferLfeFilter(address);
  SendSubwooferCrossover(address);
  WriteSubwooferLevelStep(address, record.rollOff);
}

SubwooferRecord* SubwooferRecordWithKey(int32_t key) {
  for (SubwooferRecord& r : S().subwoofers) {
    if (r.key == key) return &r;
  }
  return nullptr;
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

// --- loudspeaker working copy -------------------------------------------------------------

bool LoadEditBuffer(int32_t recordIndex, int32_t& sensitivityStep, int32_t& axisStep, int32_t& placementFlags) {
  const auto l = SelectedLoudspeaker();
  if (!l) return false;
  const LoudspeakerRecord* r = &l->record;
  if (recordIndex != 0) {
    const auto& records = l->threeWay ? S().threeWay : S().twoWay;
    if (recordIndex < 1 || recordIndex > static_cast<int32_t>(records.size())) return false;
    r = &records[static_cast<size_t>(recordIndex - 1)];
  }
  EditBuffer& c = l->copy;
  std::memcpy(c.model, r->model, sizeof c.model);
  std::memcpy(c.versions, r->versions, sizeof c.versions);
  c.level = r->level;
  c.delayMs = r->delayMs;
  c.distanceM = r->distanceM;
  c.acousticAxis = r->acousticAxis;
  c.placementFlags = r->placementFlags;
  std::copy(std::begin(r->lfShelfFreq), std::end(r->lfShelfFreq), c.lfShelfFreq);
  std::copy(std::begin(r->lfShelfGain), std::end(r->lfShelfGain), c.lfShelfGain);
  std::copy(std::begin(r->hfShelfFreq), std::end(r->hfShelfFreq), c.hfShelfFreq);
  std::copy(std::begin(r->hfShelfGain), std::end(r->hfShelfGain), c.hfShelfGain);
  std::copy(std::begin(r->notchFreq), std::end(r->notchFreq), c.notchFreq);
  std::copy(std::begin(r->notchGain), std::end(r->notchGain), c.notchGain);
  std::copy(std::begin(r->notchQ), std::end(r->notchQ), c.notchQ);
  if (l->threeWay) c.extraGainDb = r->extraGainDb;
  S().SavedLoudspeakerDistance = r->distanceM;
  // The stored level lies 0.001 dB below its step; this brings it back up.
  sensitivityStep = TruncateTenths(c.level * 10.0f - 0.0001f);
  axisStep = c.acousticAxis / 2;
  placementFlags = c.placementFlags;
  return true;
}

namespace {

void StoreEditBuffer(bool threeWay) {
  const auto l = SelectedLoudspeaker();
  if (!l || l->threeWay != threeWay) return;
  LoudspeakerRecord& r = l->record;
  const EditBuffer& c = l->copy;
  for (int i = 0; i < 2; ++i) {
    r.hfShelfFreq[i] = c.hfShelfFreq[i];
    r.hfShelfGain[i] = c.hfShelfGain[i];
    r.lfShelfFreq[i] = c.lfShelfFreq[i];
    r.lfShelfGain[i] = c.lfShelfGain[i];
  }
  for (int i = 0; i < l->Notches(); ++i) {
    r.notchFreq[i] = c.notchFreq[i];
    r.notchGain[i] = c.notchGain[i];
    r.notchQ[i] = c.notchQ[i];
  }
  r.delayMs = c.delayMs;
  r.distanceM = c.distanceM;
  r.level = c.level;
  r.placementFlags = c.placementFlags;
  r.acousticAxis = c.acousticAxis;
  if (threeWay) r.extraGainDb = c.extraGainDb;
  S().SavedLoudspeakerDistance = r.distanceM;
  // The record changed: the setup file must take it.
  S().SetupModifiedFlag = 1;
}

}  // namespace

void StoreTwoWayEditBuffer() { StoreEditBuffer(false); }
void StoreThreeWayEditBuffer() { StoreEditBuffer(true); }

void SendAllAcousticSettings() {
  const auto l = SelectedLoudspeaker();
  if (!l) return;
  SendLoudspeakerSettings(*l, l->record);
  l->record.distanceM = S().SavedLoudspeakerDistance;
  SendSelectedDistance(l->record.distanceM);
  AlignNodeDelaysByDistance();
}

void SendModifiedAcousticSettings() {
  const auto l = SelectedLoudspeaker();
  if (!l) return;
  SendLoudspeakerSettings(*l, l->copy);
  l->record.distanceM = l->copy.distanceM;
  SendSelectedDistance(l->record.distanceM);
  AlignNodeDelaysByDistance();
}

bool SendLoadedEditBuffer(int32_t& sensitivityStep, int32_t& axisStep, int32_t& placementFlags) {
  const auto l = SelectedLoudspeaker();
  if (!l) return false;
  if (!IsOffline()) {
    for (int32_t section = 0; section < l->Sections(); ++section) SendFilterSection(section);
  }
  l->record.distanceM = l->copy.distanceM;
  sensitivityStep = LoudspeakerLevelStep(l->copy.level);
  axisStep = l->copy.acousticAxis / 2;
  placementFlags = l->copy.placementFlags;
  return true;
}

void SendFilterSection(int32_t section) {
  if (IsOffline()) return;
  const auto l = SelectedLoudspeaker();
  const uint8_t address = SelectedAddress();
  if (!l || !l->HasSection(section) || address == 0) return;
  PollNodePresence();
  SendSection(address, section, l->copy, l->record);
}

void ChangeFilterSection(int32_t section, int32_t frequencyHz, double gainDb, double q) {
  const auto l = SelectedLoudspeaker();
  if (!l || !l->HasSection(section)) return;
  const FilterLimits& limits = kLoudspeakerFilterLimits[section];
  float gain = PositiveZero(static_cast<float>(LimitDouble(gainDb, {limits.minGainDb, limits.maxGainDb})));
  float quality = static_cast<float>(LimitDouble(q, {limits.minQ, limits.maxQ}));
  LimitLoudspeakerFilter(section, frequencyHz, gain, quality);
  const auto fields = FieldsOf(l->copy, section);
  *fields.frequency = frequencyHz;
  *fields.gain = gain;
  if (fields.q) *fields.q = quality;
  if (S().AcousticSettingsLoading || IsOffline()) return;
  SendFilterSection(section);
}

bool GetFilterSection(int32_t section, int32_t& frequencyHz, double& gainDb, double& q) {
  const auto l = SelectedLoudspeaker();
  if (!l || !l->HasSection(section)) return false;
  const auto fields = FieldsOf(l->copy, section);
  frequencyHz = *fields.frequency;
  gainDb = *fields.gain;
  q = fields.q ? *fields.q : 0.0;
  return true;
}

bool FormatFilterSection(int32_t section, std::string& frequencyText, std::string& gainText, std::string& qText) {
  int32_t frequency = 0;
  double gain = 0, q = 0;
  bool notch = true;
  if (IsSelectedSubwoofer()) {
    if (!GetSubwooferNotch(section, frequency, gain, q)) return false;
  } else {
    if (!GetFilterSection(section, frequency, gain, q)) return false;
    notch = section >= kNotchSections;
  }
  frequencyText = std::to_string(frequency);
  gainText = FormatFixed(gain, 1);
  qText = notch ? FormatFixed(q, 1) : "";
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

int32_t TypedLevelStep(double value) {
  if (!std::isfinite(value)) return 0;
  if (value > 0) value = -value;
  // Floored in double: a single-precision value times ten lands below the
  // step for many one-decimal levels (0.3 as a float is 0.30000001, -0.3 is
  // -0.30000001, and -3.0000001 floors to -4).
  return static_cast<int32_t>(std::clamp(std::floor(value * 10.0), static_cast<double>(kLevelStepMin), 0.0));
}

std::string SetInputSensitivity(int32_t step, bool& previewModified, bool& applyEnabled) {
  const std::string text = FormatFixed(step / 10.0, 1);
  float level = 0;
  if (const auto sub = SelectedSubwoofer()) {
    level = static_cast<float>(step * 0.1);
    sub->record.level = level;
    sub->copy.level = level;
  } else if (const auto l = SelectedLoudspeaker()) {
    // Just below the step, so that the node's own rounding keeps the step.
    level = static_cast<float>(step * 0.1 - 0.001);
    l->copy.level = level;
  } else {
    return text;
  }
  FinishSetter(previewModified, applyEnabled, [level](uint8_t address) { SendNodeLevelTrim(address, level); });
  return text;
}

std::string SetVerticalAxis(int32_t step, bool& previewModified, bool& applyEnabled) {
  const std::string text = SignedText(4 * static_cast<int64_t>(step));
  const auto l = SelectedLoudspeaker();
  if (!l) return text;
  l->copy.acousticAxis = 2 * step;
  const int32_t axis = l->copy.acousticAxis;
  // SendNodePhase leaves out the three-way models without the axis parameter.
  FinishSetter(previewModified, applyEnabled, [axis](uint8_t address) { SendNodePhase(address, axis); });
  return text;
}

int32_t GetVerticalAxis() {
  const auto l = SelectedLoudspeaker();
  return l ? l->copy.acousticAxis / 2 : 0;
}

int32_t GetInputSensitivity() {
  const auto l = SelectedLoudspeaker();
  return l ? LoudspeakerLevelStep(l->copy.level) : 0;
}

float GetNodeLevel() {
  if (const SubwooferRecord* r = SelectedSubwooferRecord()) return r->level;
  if (const LoudspeakerRecord* r = SelectedLoudspeakerRecord()) return r->level;
  return 0.0f;
}

int32_t GetNodeLevelStep() { return TruncateTenths(GetNodeLevel() * 10.0f); }

int32_t GetLoudspeakerInputMode() {
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  return r ? r->inputMode : 0;
}

std::string FormatLoudspeakerDelay() {
  const auto l = SelectedLoudspeaker();
  return l ? FormatFixed(l->copy.delayMs, 2) : "";
}

// --- subwoofer ------------------------------------------------------------------------------

bool SnapshotSubwooferSettings(int32_t recordIndex) {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  if (recordIndex != 0) {
    if (recordIndex < 1 || recordIndex > static_cast<int32_t>(S().subwoofers.size())) return false;
    r = &S().subwoofers[static_cast<size_t>(recordIndex - 1)];
  }
  if (!r) return false;
  auto& saved = S().subwooferSaved;
  saved.delayMs = r->delayMs;
  saved.level = r->level;
  saved.distanceM = r->distanceM;
  saved.cancelDistanceM = r->cancelDistanceM;
  saved.phaseDeg = static_cast<float>(r->phaseDeg);
  saved.cancelInverted = r->cancelInverted;
  saved.crossoverHz = r->crossoverHz;
  saved.lfeBandwidthHz = r->lfeBandwidthHz;
  saved.lfeGainDb = r->lfeGainDb;
  saved.lfeRedirect = r->lfeRedirect;
  saved.rollOff = r->rollOff;
  SubwooferEditBuffer& c = S().editSubwoofer;
  std::memcpy(c.model, r->model, sizeof c.model);
  std::memcpy(c.versions, r->versions, sizeof c.versions);
  for (int i = 0; i < kSubwooferNotches; ++i) {
    c.notchFreq[i] = r->notchFreq[i];
    c.notchGain[i] = r->notchGain[i];
    c.notchQ[i] = r->notchQ[i];
  }
  c.level = r->level;
  c.delayMs = r->delayMs;
  c.distanceM = r->distanceM;
  c.cancelDistanceM = r->cancelDistanceM;
  c.phaseDeg = r->phaseDeg;
  c.crossoverHz = r->crossoverHz;
  c.lfeBandwidthHz = r->lfeBandwidthHz;
  c.lfeGainDb = r->lfeGainDb;
  c.lfeRedirect = r->lfeRedirect;
  c.cancelInverted = r->cancelInverted;
  c.rollOff = r->rollOff;
  return true;
}

std::string SetSubwooferPhase(int32_t step, bool& previewModified, bool& applyEnabled) {
  const std::string text = SignedText(15 * static_cast<int64_t>(step));
  const auto sub = SelectedSubwoofer();
  if (!sub) return text;
  sub->record.phaseDeg = sub->copy.phaseDeg = 15 * step;
  // The node takes the phase as part of its delay.
  FinishSetter(previewModified, applyEnabled, [](uint8_t address) { SendNodeDelay(address, false); });
  return text;
}

void SetSubwooferCancel(bool on, float distance, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  double metres = distance;
  if (S().header.distanceUnit == 1) metres *= kMetresPerInch;
  const float limited = static_cast<float>(LimitDouble(metres, kDistanceRangeM));
  sub->record.cancelDistanceM = sub->copy.cancelDistanceM = limited;
  sub->record.cancelInverted = sub->copy.cancelInverted = on ? 1 : 0;
  const float level = sub->record.level;
  FinishSetter(previewModified, applyEnabled, [level](uint8_t address) {
    SendNodeDelay(address, false);
    SendNodeLevelTrim(address, level);  // the inversion is in the level's sign
  });
}

void SetSubwooferBassRollOff(int32_t step, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  sub->record.rollOff = sub->copy.rollOff = -2 * step;
  const int32_t rollOff = sub->record.rollOff;
  FinishSetter(previewModified, applyEnabled,
               [rollOff](uint8_t address) { WriteSubwooferLevelStep(address, rollOff); });
}

void SetLfeGainRedirect(bool redirect, int32_t gainStep, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  sub->record.lfeGainDb = sub->copy.lfeGainDb = static_cast<int8_t>(10 * gainStep);
  sub->record.lfeRedirect = sub->copy.lfeRedirect = redirect ? 1 : 0;
  FinishSetter(previewModified, applyEnabled, [](uint8_t address) { SendSubwooferLfeMode(address); });
}

void SetLfeBandwidth(int32_t step, bool& previewModified, bool& applyEnabled) {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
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

bool SubwooferHasLfeRedirect() {
  const SubwooferRecord* r = SelectedSubwooferRecord();
  return r && r->bassInputMode != 0;
}

bool FormatSubwooferOptions(SubwooferOptions& options) {
  if (!SelectedSubwooferRecord()) return false;
  const SubwooferEditBuffer& c = S().editSubwoofer;
  options.phaseStep = c.phaseDeg / 15;
  options.levelStep = TruncateTenths((c.level - 0.01f) * 10.0f);
  options.crossoverStep = (c.crossoverHz - 50) / 5;
  options.lfeStep = (c.lfeBandwidthHz - 50) / 5;
  options.rollOffStep = c.rollOff / -2;
  options.redirectAllowed = SubwooferHasLfeRedirect();
  options.lfeGainStep = options.redirectAllowed ? c.lfeGainDb / 10 : 0;
  options.redirect = options.redirectAllowed && c.lfeRedirect != 0;
  options.cancellation = c.cancelInverted != 0;
  options.distanceText = StandingDistanceText(S().SelectedNode, c.distanceM);
  options.cancelDistanceText = DistanceText(c.cancelDistanceM);
  const bool steeperModel = GetFieldText(c.model) == "Tovra" && GetFieldText(c.versions[1]) == "0100";
  options.rollOffText = steeperModel ? "@ 30Hz" : "@ 20Hz";
  return true;
}

std::string FormatSubwooferDistance() { return DistanceText(S().editSubwoofer.cancelDistanceM); }

float EditedSubwooferDelayMs() { return S().editSubwoofer.delayMs; }

bool GetSubwooferNotch(int32_t index, int32_t& frequencyHz, double& gainDb, double& q) {
  if (index < 0 || index >= kSubwooferNotches) return false;
  const SubwooferEditBuffer& c = S().editSubwoofer;
  frequencyHz = c.notchFreq[index];
  gainDb = c.notchGain[index];
  q = c.notchQ[index];
  return true;
}

bool GetSubwooferNotchInRange(int32_t index, int32_t& frequencyHz, double& gainDb, double& q) {
  return GetSubwooferNotch(index, frequencyHz, gainDb, q);
}

void SetSubwooferNotch(int32_t index, int32_t frequencyHz, double gainDb, double q) {
  if (index < 0 || index >= kSubwooferNotches) return;
  const FilterLimits& limits = kSubwooferNotchLimits;
  float gain = PositiveZero(static_cast<float>(LimitDouble(gainDb, {limits.minGainDb, limits.maxGainDb})));
  float quality = static_cast<float>(LimitDouble(q, {limits.minQ, limits.maxQ}));
  LimitSubwooferNotch(frequencyHz, gain, quality);
  SubwooferEditBuffer& c = S().editSubwoofer;
  c.notchFreq[index] = frequencyHz;
  c.notchGain[index] = gain;
  c.notchQ[index] = quality;
}

void SendSubwooferNotch(int32_t index) {
  if (index < 0 || index >= kSubwooferNotches) return;
  const uint8_t address = SelectedAddress();
  if (address == 0) return;
  const SubwooferEditBuffer& c = S().editSubwoofer;
  SendSubwooferFilter(address, static_cast<uint8_t>(index + 1), c.notchFreq[index], c.notchGain[index],
                      c.notchQ[index]);
}

void StoreSubwooferEditBuffer() {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  for (int i = 0; i < kSubwooferNotches; ++i) {
    sub->record.notchFreq[i] = sub->copy.notchFreq[i];
    sub->record.notchGain[i] = sub->copy.notchGain[i];
    sub->record.notchQ[i] = sub->copy.notchQ[i];
  }
  sub->record.delayMs = sub->copy.delayMs;
  sub->record.distanceM = sub->copy.distanceM;
  sub->record.level = sub->copy.level;
  sub->record.rollOff = sub->copy.rollOff;
  S().SetupModifiedFlag = 1;
}

void ApplySubwooferEditBuffer() {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  const SubwooferEditBuffer& c = sub->copy;
  for (int i = 0; i < kSubwooferNotches; ++i) {
    sub->record.notchFreq[i] = c.notchFreq[i];
    sub->record.notchGain[i] = c.notchGain[i];
    sub->record.notchQ[i] = c.notchQ[i];
  }
  S().SetupModifiedFlag = 1;
  auto& saved = S().subwooferSaved;
  saved.delayMs = c.delayMs;
  saved.level = c.level;
  saved.distanceM = c.distanceM;
  saved.cancelDistanceM = c.cancelDistanceM;
  saved.phaseDeg = static_cast<float>(c.phaseDeg);
  saved.cancelInverted = c.cancelInverted;
  saved.crossoverHz = c.crossoverHz;
  saved.lfeBandwidthHz = c.lfeBandwidthHz;
  saved.lfeGainDb = c.lfeGainDb;
  saved.lfeRedirect = c.lfeRedirect;
  saved.rollOff = c.rollOff;
}

void SendModifiedSubwooferSettings() {
  const auto sub = SelectedSubwoofer();
  if (!sub) return;
  SubwooferRecord& r = sub->record;
  const SubwooferEditBuffer& c = sub->copy;
  r.lfeBandwidthHz = c.lfeBandwidthHz;
  r.crossoverHz = c.crossoverHz;
  r.phaseDeg = c.phaseDeg;
  r.level = c.level;
  r.cancelInverted = c.cancelInverted;
  r.cancelDistanceM = c.cancelDistanceM;
  r.lfeGainDb = c.lfeGainDb;
  r.lfeRedirect = c.lfeRedirect;
  r.delayMs = c.delayMs;
  r.distanceM = c.distanceM;
  r.rollOff = c.rollOff;
  AlignNodeDelaysByDistance();
  const uint8_t address = SelectedAddress();
  if (IsOffline() || address == 0) return;
  SendSubwooferSettings(address, c, r);
}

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
  AlignNodeDelaysByDistance();
  const uint8_t address = SelectedAddress();
  if (IsOffline() || !selectedHasRecord || address == 0) return;
  SendSubwooferSettings(address, *r, *r);
}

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

// --- test signals and the lowest-frequency node -------------------------------------------

void SetDriverMutes(bool pink, bool muteTweeter, bool muteMid, bool muteWoofer) {
  const uint8_t address = SelectedAddress();
  if (address == 0 || !HasNodeAt(address) || !SelectedLoudspeakerRecord()) return;
  const bool mid = muteMid && IsSelectedThreeWay();  // a two-way node has no mid driver
  uint8_t value = 0;
  if (muteTweeter) value |= 0x20;
  if (mid) value |= 0x40;
  if (muteWoofer) value |= 0x80;
  if (pink || value != 0) value |= 0x03;
  SendTestSignalMode(address, pink ? 4 : 6, value);
}

void SetLowestTestSignal(bool on) {
  const int32_t address = S().TestSignalNodeAddress;
  if (!IsOffline() && HasNodeAt(address))
    SendTestSignalMode(static_cast<uint8_t>(address), 4, on ? 3 : 0);
  SetMasterVolume(on ? kLowestSignalOnLevel : kLowestSignalOffLevel);
}

void SelectLowestNode(std::string_view listText) {
  const int32_t key = ParseNodeKeyFromText(listText);
  if (key == 0) return;
  const int32_t address = FindAddressOfKey(key);
  if (address == 0) return;
  const int32_t previous = S().TestSignalNodeAddress;
  if (previous > 1 && !IsOffline()) {
    SetNodeMode(kBroadcastAddress, false, false, false);
    if (HasNodeAt(previous)) SendTestSignalMode(static_cast<uint8_t>(previous), 0, 0);
  }
  S().TestSignalNodeAddress = address;
  S().header.referenceNodeKey = key;
  S().LowestNodeAddress = address;
  S().SelectedNode = 1;
  SendTestSignalMode(static_cast<uint8_t>(address), 4, 3);
  SetNodeMode(static_cast<uint8_t>(address), true, false, true);
}

// --- settings files --------------------------------------------------------------------------

bool LoadAcousticImage(int32_t kind, std::span<const uint8_t> bytes) {
  const size_t size = ImageBytes(kind);
  if (size == 0 || bytes.size() != size) return false;
  if (kind == kAcousticSubwoofer) {
    SubwooferEditBuffer copy;
    ConvertSubwooferSettingsToHost(bytes.data(), copy);
    LimitSubwooferSettings(copy);
    S().editSubwoofer = copy;
  } else {
    EditBuffer copy;
    ConvertLoudspeakerSettingsToHost(bytes.data(), copy);
    LimitLoudspeakerSettings(copy, kind == kAcousticThreeWay ? kKindThreeWay : kKindTwoWay);
    LoudspeakerCopy(kind) = copy;
  }
  return true;
}

bool SaveLoadAcousticFile(bool load, int32_t kind, const std::string& path, std::string* error) {
  const size_t size = ImageBytes(kind);
  if (size == 0) {
    if (error) *error = "unknown kind of settings file";
    return false;
  }
  if (load) {
    std::vector<uint8_t> bytes;
    if (!ReadRegularFile(path, size, bytes, error)) return false;
    if (!LoadAcousticImage(kind, bytes)) {
      if (error) *error = path + " is not a settings file of this kind of node (wrong size)";
      return false;
    }
    return true;
  }
  return WriteFileAtomically(path, EncodeAcousticImage(kind), error);
}

std::vector<uint8_t> EncodeAcousticImage(int32_t kind) {
  std::vector<uint8_t> bytes(ImageBytes(kind));
  if (kind == kAcousticSubwoofer) {
    ConvertSubwooferSettingsToFile(S().editSubwoofer, bytes.data());
  } else if (!bytes.empty()) {
    ConvertLoudspeakerSettingsToFile(LoudspeakerCopy(kind), bytes.data());
  }
  return bytes;
}

bool ReadLoudspeakerSettings() {
  const uint8_t address = SelectedAddress();
  LoudspeakerRecord* record = SelectedLoudspeakerRecord();
  if (address == 0 || !record || IsOffline()) return false;
  const bool threeWay = IsSelectedThreeWay();
  EditBuffer& copy = threeWay ? S().editThreeWay : S().editTwoWay;
  bool ok = true;
  if (threeWay && LacksAxisTrim(address)) {
    copy.acousticAxis = 0;  // no axis parameter to read: not a failure
  } else if (const auto step = TryReadNodeAxis(address)) {
    copy.acousticAxis = 2 * *step;  // the node holds the step; the copy twice that, as everywhere
  } else {
    ok = false;
  }
  Take(TryReadNodeDelayAsStored(address, record->delayMs), copy.delayMs, ok);
  Take(TryReadSensitivity(address), copy.level, ok);
  if (const auto distance = TryReadNodeDistance(address)) {
    record->distanceM = *distance * 0.01f;
  } else {
    ok = false;
  }
  Take(TryReadNodeParameter81(address), copy.placementFlags, ok);
  if (threeWay) {
    int32_t gain = 0;
    if (ReadExtraGain(address, gain) == 0) {
      copy.extraGainDb = static_cast<uint8_t>(gain);
    } else {
      ok = false;
    }
  }
  const uint8_t lf[2] = {kSectionLfShelf1, kSectionLfShelf1 + 1};
  const uint8_t hf[2] = {kSectionHfShelf1, kSectionHfShelf1 + 1};
  for (int i = 0; i < 2; ++i) {
    int32_t rate = 0;
    ok = ReadFilterSetA(address, lf[i], copy.lfShelfFreq[i], copy.lfShelfGain[i], rate) && ok;
    if (threeWay && copy.lfShelfFreq[i] < 10) copy.lfShelfFreq[i] = 11;
    ok = ReadFilterSetA(address, hf[i], copy.hfShelfFreq[i], copy.hfShelfGain[i], rate) && ok;
  }
  const int notches = threeWay ? 6 : 4;
  for (int i = 0; i < notches; ++i) {
    int32_t rate = 0;
    ok = ReadFilterSetB(address, static_cast<uint8_t>(i + 1), copy.notchFreq[i], copy.notchGain[i], copy.notchQ[i],
                        rate) &&
         ok;
  }
  return ok;
}

bool ReadSubwooferSettings() {
  const uint8_t address = SelectedAddress();
  SubwooferRecord* record = SelectedSubwooferRecord();
  if (address == 0 || !record || IsOffline()) return false;
  SubwooferEditBuffer& copy = S().editSubwoofer;
  bool ok = true;
  if (const auto distance = TryReadNodeDistance(address)) {
    copy.distanceM = record->distanceM = *distance * 0.01f;
  } else {
    ok = false;
  }
  Take(TryReadNodeParameter81Signed(address), copy.phaseDeg, ok);
  Take(TryReadNodeDelayAsStored(address, record->delayMs), copy.delayMs, ok);
  Take(TryReadSubwooferCrossover(address), copy.crossoverHz, ok);
  Take(TryReadSubwooferLfeFrequency(address), copy.lfeBandwidthHz, ok);
  Take(TryReadSensitivity(address), copy.level, ok);
  Take(TryReadSubwooferLevelStep(address), copy.rollOff, ok);
  int32_t status[4] = {};
  if (ReadSubwooferStatus(address, status)) {
    copy.lfeRedirect = static_cast<uint8_t>(status[0]);
    copy.lfeGainDb = static_cast<int8_t>(status[1]);
    copy.bassInputMode = static_cast<uint8_t>(status[2]);
    copy.bassModeCode = static_cast<uint8_t>(status[3]);
  } else {
    ok = false;
  }
  for (int i = 0; i < 4; ++i) {
    int32_t rate = 0;
    ok = ReadFilterSetB(address, static_cast<uint8_t>(i + 1), copy.notchFreq[i], copy.notchGain[i], copy.notchQ[i],
                        rate) &&
         ok;
  }
  return ok;
}

int32_t InvertPhaseStep(int32_t step, int32_t& remembered) {
  if (step == 0) {
    const int32_t back = remembered;
    remembered = 0;
    return back;
  }
  if (step == 12 || step == -12) remembered = step;
  return step > 0 ? step - 12 : step + 12;
}
