/*
 * Classifies loudspeaker model names against fixed name lists and derives per-address figures from
 * them. Latency and processing delay come from fixed values for older models, or from the latency
 * parameter a three-way node reports while online. The extra gain of new-generation models is kept
 * in 6 dB steps in a node parameter and in the edited three-way record. Unsupported names seen on
 * the network are collected in a bounded array of the shared engine state, which every function
 * here reaches through S().
 */
#include "engine/models.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/parameter_access.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"

namespace {

SystemSetupState& S() { return EngineState(); }

// The older lists are checked per record kind: subwoofers only against kOlderSubwoofers, two-ways
// only against kOlderTwoWay, three-ways only against kOlderThreeWay.
constexpr std::string_view kOlderSubwoofers[] = {"Tovra", "Tovik", "Tovel"};
constexpr std::string_view kOlderTwoWay[] = {"Mirel", "Marel"};
constexpr std::string_view kOlderThreeWay[] = {"Mulen", "Hulmof"};
constexpr std::string_view kNewGeneration[] = {
    "Mulek", "Hulmod", "Maros", "Miros",                                                     // with axis option
    "Hapsu", "Hapsur", "Hesta", "Hestar", "Hinku", "Hinkur", "Holva", "Holvar", "Hulmo", "Hulmor",
    "Hyrsa", "Hyrsar", "Pesko", "Peskon", "Nubi", "Nuda", "Nufe", "Nugar", "Nuwe", "Nuwer", "Nuka", "Nuzo"};
// These names make SetupHasNewGenerationModel true, but IsSupportedModel and IsNewGenerationModel
// reject them.
constexpr std::string_view kCountedOnly[] = {"Nubel", "Nudal", "Nufel"};  // new generation in a setup only
// Mulen and Hulmof appear here and in kOlderThreeWay, so they count as older models that also have
// the axis option.
constexpr std::string_view kAxisOption[] = {"Mulen", "Hulmof", "Mulek", "Hulmod", "Maros", "Miros"};

template <size_t N>
bool In(const std::string_view (&list)[N], std::string_view model) {
  return std::find(std::begin(list), std::end(list), model) != std::end(list);
}

// Processing time the node reports, in seconds; nullopt when it cannot be asked.
std::optional<double> ReportedMicroseconds(uint8_t address) {
  // The parameter value is multiplied by 0.000001 to give seconds; a failed read gives nullopt.
  const auto value = ReadParameter24(address, 2, kParamLatency);
  if (!value) return std::nullopt;
  return *value * 0.000001;
}

}  // namespace

bool IsSupportedModel(std::string_view model) {
  // kCountedOnly is not among these lists, so its names count as unsupported here.
  return In(kOlderSubwoofers, model) || In(kOlderTwoWay, model) || In(kOlderThreeWay, model) ||
         In(kNewGeneration, model);
}

bool IsNewGenerationModel(std::string_view model) { return In(kNewGeneration, model); }

bool SetupHasNewGenerationModel() {
  // Only three-way records are searched; subwoofers and two-ways never make this true.
  return std::any_of(S().threeWay.begin(), S().threeWay.end(), [](const LoudspeakerRecord& r) {
    const std::string model = ModelOf(r);
    return In(kNewGeneration, model) || In(kCountedOnly, model);
  });
}

bool LacksAxisTrim(uint8_t address) {
  // Any address that does not hold a three-way record is false before its model is looked at.
  if (RecordKindAt(address) != kKindThreeWay) return false;
  return In(kAxisOption, ModelOf(*LoudspeakerRecordAt(address)));
}

bool SetupHasOldModel() {
  const auto any = [](const auto& records, const auto& list) {
    return std::any_of(records.begin(), records.end(), [&](const auto& r) { return In(list, ModelOf(r)); });
  };
  // True as soon as any record of any kind matches its kind's older list.
  return any(S().subwoofers, kOlderSubwoofers) || any(S().twoWay, kOlderTwoWay) || any(S().threeWay, kOlderThreeWay);
}

// Older two-ways get -0.3 ms, every other two-way 0.
float TwoWayModelLatency(std::string_view model) { return In(kOlderTwoWay, model) ? -0.0003f : 0.0f; }

float GetModelLatency(uint8_t address) {
  const int32_t kind = RecordKindAt(address);
  if (kind == kKindTwoWay) {
    return TwoWayModelLatency(ModelOf(*LoudspeakerRecordAt(address)));
  }
  if (kind != kKindThreeWay) return 0.0f;
  const std::string model = ModelOf(*LoudspeakerRecordAt(address));
  // The older three-ways' fixed latency needs no node, so it is returned offline too.
  if (In(kOlderThreeWay, model)) return ThreeWayModelLatency(model, 0.0);
  if (IsOffline() || !HasNodeAt(address)) return 0.0f;
  // A node that does not answer counts as 0 seconds reported, which the new generation passes on
  // as its latency.
  return ThreeWayModelLatency(model, ReportedMicroseconds(address).value_or(0.0));
}

float ThreeWayModelLatency(std::string_view model, double reportedSeconds) {
  return In(kOlderThreeWay, model) ? 0.0001f : static_cast<float>(reportedSeconds);
}

float ThreeWayModelDelay(std::string_view model, double reportedSeconds) {
  if (model == "Hulmof") return 0.00123f;
  if (model == "Mulen") return 0.00097f;
  // Example: a reported latency of 0.005 s gives 0.02 - 0.005 - 0.00356 = 0.01144 s. Anything
  // reported above 0.01644 s clamps to 0.
  return static_cast<float>(std::max(0.0, 0.02 - reportedSeconds - 0.00356));
}

float GetModelDelay(uint8_t address) {
  if (RecordKindAt(address) != kKindThreeWay) return 0.0f;
  const std::string model = ModelOf(*LoudspeakerRecordAt(address));
  if (model == "Hulmof" || model == "Mulen") return ThreeWayModelDelay(model, 0.0);
  // Offline or without a node, the delay is 0.00123 s, Hulmof's fixed value. A node that fails to
  // answer gives 0 instead.
  if (IsOffline() || !HasNodeAt(address)) return 0.00123f;
  const auto reported = ReportedMicroseconds(address);
  if (!reported) return 0.0f;
  return ThreeWayModelDelay(model, *reported);
}

void AddUnsupportedModel(std::string_view model) {
  int32_t& count = S().unsupportedModelCount;
  // At most ten names are kept; later ones are dropped silently.
  if (count >= 10) return;
  // Names are kept as the nodes report them, like the records' model fields.
  char name[sizeof S().unsupportedModels[0]] = {};
  // Cut to one byte less than the slot and zero-filled, so every stored name ends in NUL. The
  // comparison below covers the whole slot, so each name is stored once, in the order first met.
  std::memcpy(name, model.data(), std::min(model.size(), sizeof name - 1));
  for (int i = 0; i < count; ++i) {
    if (std::strncmp(S().unsupportedModels[i], name, sizeof name) == 0) return;
  }
  std::memcpy(S().unsupportedModels[count++], name, sizeof name);
}

bool ListUnsupportedModels(std::string& text) {
  text.clear();
  if (S().unsupportedModelCount == 0) return false;
  // Each name is followed by a blank, including the last.
  for (int i = 0; i < S().unsupportedModelCount; ++i) text += GetFieldText(S().unsupportedModels[i]) + " ";
  return true;
}

int32_t SendExtraGain(uint8_t address, int32_t gainDb) {
  // Offline, with no record, or for a model outside the new generation, this returns 0 without
  // sending anything.
  if (IsOffline() || RecordKindAt(address) == 0) return 0;
  const LoudspeakerRecord* r = LoudspeakerRecordAt(address);
  if (!r || !IsNewGenerationModel(ModelOf(*r))) return 0;
  // Integer division picks the step: 14 dB gives 2, 20 dB gives 3 after the clamp, and negative
  // gains give 0.
  const int32_t step = std::clamp(gainDb / 6, 0, 3);
  // A node that just failed is not asked again; another node is.
  const LinkState& link = S().link;
  // When the last frame went to this address and its reply failed, -1 is returned without another
  // write.
  if (!link.replyOk && link.txFrame[0] == address) return -1;
  const uint8_t data[3] = {0, 0, static_cast<uint8_t>(step)};
  return WriteParameter(address, 1, kParamExtraGain, data) ? 0 : -1;
}

int32_t ReadExtraGain(uint8_t address, int32_t& gainDb) {
  if (IsOffline()) return 0;
  const LoudspeakerRecord* r = LoudspeakerRecordAt(address);
  if (!r || !IsNewGenerationModel(ModelOf(*r))) return 0;
  const uint8_t* data = ReadParameter(address, 1, kParamExtraGain, 3);
  if (!data) return -1;
  // The step is capped at 3, so the gain read back is 0, 6, 12 or 18 dB.
  gainDb = std::min<int32_t>(data[2], 3) * 6;
  return 0;
}

void SetOptionalSensitivity(int32_t gainDb, bool& previewModified, bool& applyEnabled) {
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  if (!r || !IsNewGenerationModel(ModelOf(*r))) return;
  // The value is stored as given, cast to a byte, not rounded to a step; SendExtraGain does the
  // stepping.
  S().editThreeWay.extraGainDb = static_cast<uint8_t>(gainDb);
  // While acoustic settings are being loaded, only the stored value changes: nothing is sent and
  // no modified flags are set.
  if (S().AcousticSettingsLoading) return;
  const int32_t selected = S().SelectedNode;
  if (!IsOffline() && selected >= kFirstNodeAddress && selected <= kLastNodeAddress)
    SendExtraGain(static_cast<uint8_t>(selected), gainDb);
  previewModified = true;
  applyEnabled = true;
  S().AcousticSettingsModified = 1;
}

void GetExtraGain(int32_t& gainDb) {
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  // Reads the selected record's stored gain and needs the selection to be a three-way.
  // GetOptionalSensitivity instead reads the edited copy and does not check the kind.
  gainDb = (IsSelectedThreeWay() && r && IsNewGenerationModel(ModelOf(*r))) ? r->extraGainDb : 0;
}

int32_t GetOptionalSensitivity() {
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  return (r && IsNewGenerationModel(ModelOf(*r))) ? S().editThreeWay.extraGainDb : 0;
}
