// The loudspeaker editor's working copy: loaded from a record and stored
// back, sent to the node, and its filter sections, axis and delay.
#include "engine/acoustic_editor.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/acoustic_edit_shared.h"
#include "engine/discovery.h"
#include "engine/filter_send_queue.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/node_params.h"
#include "engine/number_text.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"

using namespace acoustic_edit;

namespace {

// The one engine state that every function below reads and changes.
SystemSetupState& S() { return EngineState(); }

// One filter of a working copy or record; q is null for a shelf.
template <typename Settings>
auto FieldsOf(Settings& s, int32_t section) {
  // Pointers into one filter's slots in `s`, so a caller reads or writes a section without knowing
  // which array holds it.
  struct {
    int32_t* frequency;
    float* gain;
    float* q;
  } f{};
  // Sections 0 and 1 are the HF shelves, sections from 2 up to kNotchSections are the LF shelves
  // (section 2 is lfShelf 0), and the rest are notches counted from kNotchSections.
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

// One section's writes to the node: the values from `values` (working copy
// or record), the rate word always the record's for that same filter.
template <typename Settings>
FilterSectionFrames SectionFrames(uint8_t address, int32_t section, const Settings& values,
                                  const LoudspeakerRecord& rates) {
  // Uses the same section numbering as FieldsOf. Shelves are sent as kSectionHfShelf1 or
  // kSectionLfShelf1 plus their index.
  if (section < 2) {
    return ShelfFilterFrames(address, static_cast<uint8_t>(kSectionHfShelf1 + section),
                             Hz(values.hfShelfFreq[section]), values.hfShelfGain[section], rates.hfShelfRate[section]);
  }
  if (section < kNotchSections) {
    const int32_t i = section - 2;
    return ShelfFilterFrames(address, static_cast<uint8_t>(kSectionLfShelf1 + i), Hz(values.lfShelfFreq[i]),
                             values.lfShelfGain[i], rates.lfShelfRate[i]);
  }
  const int32_t n = section - kNotchSections;
  // Notches are numbered from 1 on the node, so notch array index 0 goes out as filter 1.
  return NotchFilterFrames(address, static_cast<uint8_t>(n + 1), Hz(values.notchFreq[n]), values.notchGain[n],
                           values.notchQ[n], rates.notchRate[n]);
}

template <typename Settings>
void SendSection(uint8_t address, int32_t section, const Settings& values, const LoudspeakerRecord& rates) {
  // Builds a section's frames and writes them at once, with no queue in between.
  WriteParameterFrames(address, SectionFrames(address, section, values, rates));
}

// Every filter, the level and the axis (and the extra gain) of `values`.
template <typename Settings>
void SendLoudspeakerSettings(const Loudspeaker& l, const Settings& values) {
  // Every section follows: a drag's sections still waiting would come after them.
  DropFilterSends();
  const uint8_t address = SelectedAddress();
  // Offline, or with no selected address, nothing is sent, though the queued drag sends were
  // already dropped.
  if (IsOffline() || address == 0) return;
  for (int32_t section = 0; section < l.Sections(); ++section) SendSection(address, section, values, l.record);
  SendNodeLevelTrim(address, values.level);
  SendNodePhase(address, values.acousticAxis);
  // Only three-way models get the extra gain.
  if (l.threeWay) SendExtraGain(address, values.extraGainDb);
}

}  // namespace

// Index 0 loads the loudspeaker's own record. Indexes 1 to size() pick from the three-way or
// two-way list by the model's kind. Any other index returns false before the copy is touched.
bool LoadEditBuffer(int32_t recordIndex, AcousticLevelStep& level, int32_t& axisStep, int32_t& placementFlags) {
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
  // Whole arrays are copied here, while StoreEditBuffer writes back only two shelves of each kind
  // and Notches() notches.
  std::copy(std::begin(r->lfShelfFreq), std::end(r->lfShelfFreq), c.lfShelfFreq);
  std::copy(std::begin(r->lfShelfGain), std::end(r->lfShelfGain), c.lfShelfGain);
  std::copy(std::begin(r->hfShelfFreq), std::end(r->hfShelfFreq), c.hfShelfFreq);
  std::copy(std::begin(r->hfShelfGain), std::end(r->hfShelfGain), c.hfShelfGain);
  std::copy(std::begin(r->notchFreq), std::end(r->notchFreq), c.notchFreq);
  std::copy(std::begin(r->notchGain), std::end(r->notchGain), c.notchGain);
  std::copy(std::begin(r->notchQ), std::end(r->notchQ), c.notchQ);
  if (l->threeWay) c.extraGainDb = r->extraGainDb;
  // The distance saved here is what SendAllAcousticSettings puts back into the record.
  S().SavedLoudspeakerDistance = r->distanceM;
  KeepNodeDelays();
  // The stored level lies 0.001 dB below its step; this brings it back up.
  level = AcousticLevelStepOfTenths(c.level * 10.0f - 0.0001f);
  // The copy holds twice the axis step (see SetVerticalAxis), and integer division halves it,
  // truncating an odd value.
  axisStep = c.acousticAxis / 2;
  placementFlags = c.placementFlags;
  return true;
}

namespace {

// Does nothing unless the selected loudspeaker is of the asked kind. Model and versions are never
// written back to the record.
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
  // Record notches past Notches() keep their old values.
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
  KeepNodeDelays();
  // The record changed: the setup file must take it.
  S().SetupModifiedFlag = 1;
}

}  // namespace

void StoreTwoWayEditBuffer() { StoreEditBuffer(false); }
void StoreThreeWayEditBuffer() { StoreEditBuffer(true); }

// Sends the record's settings, not the copy's. It then resets the record's distance to the one
// saved at the last load or store, sends that distance and restores the kept node delays.
void SendAllAcousticSettings() {
  const auto l = SelectedLoudspeaker();
  if (!l) return;
  SendLoudspeakerSettings(*l, l->record);
  l->record.distanceM = S().SavedLoudspeakerDistance;
  SendSelectedDistance(l->record.distanceM);
  RestoreNodeDelays();
}

// Sends the copy and adopts only its distance into the record. The record's filters stay as they
// were until a store.
void SendModifiedAcousticSettings() {
  const auto l = SelectedLoudspeaker();
  if (!l) return;
  SendLoudspeakerSettings(*l, l->copy);
  l->record.distanceM = l->copy.distanceM;
  SendSelectedDistance(l->record.distanceM);
  AlignNodeDelaysByDistance();
}

// Sends each section the loudspeaker has and then returns the copy's level, axis step and
// placement for the controls. Unlike LoadEditBuffer, the level step is taken straight from the
// stored level.
bool SendLoadedEditBuffer(AcousticLevelStep& level, int32_t& axisStep, int32_t& placementFlags) {
  const auto l = SelectedLoudspeaker();
  if (!l) return false;
  if (!IsOffline()) {
    // SendFilterSection checks offline and the section again through SectionTarget.
    for (int32_t section = 0; section < l->Sections(); ++section) SendFilterSection(section);
  }
  l->record.distanceM = l->copy.distanceM;
  level = AcousticLevelStepAt(l->copy.level);
  axisStep = l->copy.acousticAxis / 2;
  placementFlags = l->copy.placementFlags;
  return true;
}

namespace acoustic_edit {

// Returns 0 to mean "send nothing": offline, no selection, or a section this loudspeaker lacks.
uint8_t SectionTarget(int32_t section) {
  if (IsOffline()) return 0;
  const auto l = SelectedLoudspeaker();
  if (!l || !l->HasSection(section)) return 0;
  return SelectedAddress();
}

void SendWorkingSection(uint8_t address, int32_t section) {
  WriteParameterFrames(address, WorkingSectionFrames(address, section));
}

// The values come from the working copy, but the rate words come from the record.
FilterSectionFrames WorkingSectionFrames(uint8_t address, int32_t section) {
  const auto l = SelectedLoudspeaker();
  if (!l || !l->HasSection(section) || address == 0) return {};
  return SectionFrames(address, section, l->copy, l->record);
}

}  // namespace acoustic_edit

void SendFilterSection(int32_t section) {
  const uint8_t address = SectionTarget(section);
  if (address == 0) return;
  // The node's presence is polled before each section's writes.
  PollNodePresence();
  SendWorkingSection(address, section);
}

void ChangeFilterSection(int32_t section, Hz frequency, Db gain, Q q) {
  // The section is sent only when the store reports that a send is wanted.
  if (StoreFilterSection(section, frequency, gain, q)) SendFilterSection(section);
}

// Gain and Q are clamped to this section's limits and the frequency is made whole Hz.
// LimitLoudspeakerFilter may then adjust all three. The copy changes even while loading or
// offline; only the return value tells the caller not to send.
bool StoreFilterSection(int32_t section, Hz frequency, Db gainDb, Q q) {
  const auto l = SelectedLoudspeaker();
  if (!l || !l->HasSection(section)) return false;
  const FilterLimits& limits = kLoudspeakerFilterLimits[section];
  float gain = PositiveZero(static_cast<float>(LimitDouble(gainDb.value(), {limits.minGainDb, limits.maxGainDb})));
  float quality = static_cast<float>(LimitDouble(q.value(), {limits.minQ, limits.maxQ}));
  int32_t frequencyHz = WholeHz(frequency);
  LimitLoudspeakerFilter(section, frequencyHz, gain, quality);
  const auto fields = FieldsOf(l->copy, section);
  *fields.frequency = frequencyHz;
  *fields.gain = gain;
  // Shelves have no Q slot, so the given Q is discarded for them.
  if (fields.q) *fields.q = quality;
  return !S().AcousticSettingsLoading && !IsOffline();
}

bool GetFilterSection(int32_t section, Hz& frequency, Db& gain, Q& q) {
  const auto l = SelectedLoudspeaker();
  if (!l || !l->HasSection(section)) return false;
  const auto fields = FieldsOf(l->copy, section);
  frequency = Hz(*fields.frequency);
  gain = Db(*fields.gain);
  // A shelf reports a Q of 0.
  q = Q(fields.q ? *fields.q : 0.0);
  return true;
}

std::string SetVerticalAxis(int32_t step, bool& previewModified, bool& applyEnabled) {
  // The shown text is four times the step while the copy stores twice it, so step 3 shows 12 and
  // stores 6. The 64-bit product keeps a large step from overflowing.
  const std::string text = SignedText(4 * static_cast<int64_t>(step));
  const auto l = SelectedLoudspeaker();
  // Without a selection the text still comes back, and nothing is stored or sent.
  if (!l) return text;
  l->copy.acousticAxis = 2 * step;
  const int32_t axis = l->copy.acousticAxis;
  // SendNodePhase leaves out the three-way models without the axis parameter.
  FinishSetter(previewModified, applyEnabled, [axis](uint8_t address) { SendNodePhase(address, axis); });
  return text;
}

int32_t GetVerticalAxis() {
  const auto l = SelectedLoudspeaker();
  // Reports step 0 when nothing is selected.
  return l ? l->copy.acousticAxis / 2 : 0;
}

AcousticLevelStep GetInputSensitivity() {
  const auto l = SelectedLoudspeaker();
  return l ? AcousticLevelStepAt(l->copy.level) : AcousticLevelStep(0);
}

int32_t GetLoudspeakerInputMode() {
  // The input mode is read from the record, since the working copy has none.
  const LoudspeakerRecord* r = SelectedLoudspeakerRecord();
  return r ? r->inputMode : 0;
}

std::string FormatLoudspeakerDelay() {
  const auto l = SelectedLoudspeaker();
  // The delay is shown with two decimals, or as an empty string without a selection.
  return l ? FormatFixed(l->copy.delayMs, 2) : "";
}

std::string FormatLoudspeakerDistance() {
  const auto l = SelectedLoudspeaker();
  // The distance text is built for the selected node from the copy's distance.
  return l ? StandingDistanceText(S().SelectedNode, l->copy.distanceM) : "";
}
