/*
 * Holds loaded records and working copies to the ranges declared in the header, writing each
 * limited value back into the field it came from. The record functions cover levels, delays,
 * distances and the gain and Q arrays. The settings functions add per-filter limits on top through
 * LimitLoudspeakerFilter and LimitSubwooferNotch, and both of those go through one shared
 * LimitFilter. Frequency is limited before Q, so a notch's Q floor comes from the frequency that
 * will actually be kept.
 */
#include "engine/value_limits.h"

#include <algorithm>
#include <cmath>

#include "engine/filter_coefficients.h"
#include "engine/state.h"

namespace {

// Entries in use are held to their range; entries no filter uses only lose
// what is not a number, so their bytes stay as written.
void LimitUsed(float* values, int count, int used, FloatRange range) {
  // With used 2 of 8, entries 0 and 1 are clamped to the range, entries 2..7 keep any finite
  // value, and a NaN or infinity there becomes 0.
  for (int i = 0; i < used; ++i) values[i] = LimitFloat(values[i], range);
  for (int i = used; i < count; ++i) {
    if (!std::isfinite(values[i])) values[i] = 0.0f;
  }
}

// A three-way loudspeaker uses six notches and any other kind uses four; this count also sets how
// many notch sections the settings pass walks.
int NotchesOf(int32_t kind) { return kind == kKindThreeWay ? 6 : 4; }

// The fields a loudspeaker record and its working copy share.
template <typename T>
void LimitLoudspeakerFields(T& r, int32_t kind) {
  r.level = LimitFloat(r.level, kLevelRangeDb);
  r.delayMs = LimitFloat(r.delayMs, kDelayRangeMs);
  r.distanceM = LimitFloat(r.distanceM, kDistanceRangeM);
  LimitUsed(r.lfShelfGain, 8, 2, kShelfGainRangeDb);
  LimitUsed(r.hfShelfGain, 8, 1, kShelfGainRangeDb);
  // LimitUsed clamped only entry 0 of the HF shelf gains. Entry 1 is the second shelf, which alone
  // may boost up to 3 dB, so it gets its own range after the pass that only cleared a non-finite
  // value.
  r.hfShelfGain[1] = LimitFloat(r.hfShelfGain[1], kHfShelf2GainRangeDb);
  LimitUsed(r.notchGain, 8, NotchesOf(kind), kNotchGainRangeDb);
  LimitUsed(r.notchQ, 8, NotchesOf(kind), kNotchQRange);
}

template <typename T>
void LimitSubwooferFields(T& r) {
  r.level = LimitFloat(r.level, kLevelRangeDb);
  r.delayMs = LimitFloat(r.delayMs, kDelayRangeMs);
  r.distanceM = LimitFloat(r.distanceM, kDistanceRangeM);
  r.cancelDistanceM = LimitFloat(r.cancelDistanceM, kDistanceRangeM);
  LimitUsed(r.notchGain, 8, 4, kNotchGainRangeDb);
  LimitUsed(r.notchQ, 8, 4, kSubwooferNotchQRange);
  // With used 0, the bank gains are never clamped; they are only set to 0 when not finite.
  LimitUsed(r.bank1Gain, 8, 0, kNotchGainRangeDb);
  LimitUsed(r.bank2Gain, 8, 0, kNotchGainRangeDb);
}

// Two HF shelves, then two LF shelves, then the notches: 8 sections for four notches, 10 for six.
int SectionsOf(int32_t kind) { return 4 + NotchesOf(kind); }

}  // namespace

float LimitFloat(float value, FloatRange range) {
  // NaN fails every comparison, so it is tested first and goes to the low limit; -inf reaches the
  // low limit by the comparison and +inf reaches the high one.
  if (std::isnan(value) || value < range.low) return range.low;
  if (value > range.high) return range.high;
  return value;
}

void LimitLoudspeakerRecord(LoudspeakerRecord& record, int32_t kind) { LimitLoudspeakerFields(record, kind); }
void LimitSubwooferRecord(SubwooferRecord& record) { LimitSubwooferFields(record); }

void LimitLoudspeakerSettings(EditBuffer& settings, int32_t kind) {
  LimitLoudspeakerFields(settings, kind);
  for (int32_t section = 0; section < SectionsOf(kind); ++section) {
    if (section < 2) {
      // Shelves take no Q, so a scratch value fills the reference parameter and is then discarded.
      float noQ = 0.0f;
      LimitLoudspeakerFilter(section, settings.hfShelfFreq[section], settings.hfShelfGain[section], noQ);
    } else if (section < 4) {
      float noQ = 0.0f;
      LimitLoudspeakerFilter(section, settings.lfShelfFreq[section - 2], settings.lfShelfGain[section - 2], noQ);
    } else {
      const int n = section - 4;
      LimitLoudspeakerFilter(section, settings.notchFreq[n], settings.notchGain[n], settings.notchQ[n]);
    }
  }
}

void LimitSubwooferSettings(SubwooferEditBuffer& settings) {
  LimitSubwooferFields(settings);
  for (int i = 0; i < 4; ++i) LimitSubwooferNotch(settings.notchFreq[i], settings.notchGain[i], settings.notchQ[i]);
  settings.phaseDeg = LimitInt(settings.phaseDeg, kPhaseRangeDeg);
  settings.crossoverHz = LimitInt(settings.crossoverHz, kCrossoverRangeHz);
  settings.lfeBandwidthHz = LimitInt(settings.lfeBandwidthHz, kLfeBandwidthRangeHz);
  settings.rollOff = LimitInt(settings.rollOff, kRollOffRangeDb);
  // Any other gain goes to the nearer of the two the editor offers.
  if (settings.lfeGainDb != 0 && settings.lfeGainDb != kLfeGainOnDb)
    settings.lfeGainDb = settings.lfeGainDb >= kLfeGainOnDb / 2 ? kLfeGainOnDb : 0;
}

void ApplyReferenceLevelRule(SetupHeader& header) {
  // The test is written as not-greater-than, so a NaN level also fails and gets 70, as does
  // exactly 0.
  if (!(header.referenceSplLevel > kReferenceSplRange.low) || header.referenceSplLevel > kReferenceSplRange.high)
    header.referenceSplLevel = 70.0f;
}

// The floor rises in proportion to the centre frequency: it is twice the radians one sample turns
// through at the node rate.
Q NotchQFloor(Hz centre) { return Q(2.0 * RadiansPerSample(centre, kNodeSampleRate)); }

float NotchQFloor(int32_t frequencyHz) { return static_cast<float>(NotchQFloor(Hz(frequencyHz)).value()); }

double LimitDouble(double value, FloatRange range) {
  if (std::isnan(value) || value < range.low) return range.low;
  if (value > range.high) return range.high;
  return value;
}

// std::clamp needs low not above high, and every IntRange in the header keeps that.
int32_t LimitInt(int32_t value, IntRange range) { return std::clamp(value, range.low, range.high); }

namespace {

void LimitFilter(const FilterLimits& limits, bool notch, bool qFloor, int32_t& frequencyHz, float& gainDb, float& q) {
  // Frequency is clamped first so that the Q floor below is computed for the value that stays.
  frequencyHz = std::clamp(frequencyHz, limits.minHz, limits.maxHz);
  gainDb = LimitFloat(gainDb, {limits.minGainDb, limits.maxGainDb});
  if (!notch) return;
  q = LimitFloat(q, {limits.minQ, limits.maxQ});
  // Only loudspeaker notches pass qFloor; the subwoofer notch keeps just its plain Q range.
  if (qFloor) q = std::max(q, NotchQFloor(frequencyHz));
}

}  // namespace

void LimitLoudspeakerFilter(int32_t section, int32_t& frequencyHz, float& gainDb, float& q) {
  // A section outside 0..9 changes nothing. Sections 4 and up are notches, which take both the Q
  // range and the floor.
  if (section < 0 || section >= kLoudspeakerSections) return;
  const bool notch = section >= 4;
  LimitFilter(kLoudspeakerFilterLimits[section], notch, notch, frequencyHz, gainDb, q);
}

void LimitSubwooferNotch(int32_t& frequencyHz, float& gainDb, float& q) {
  LimitFilter(kSubwooferNotchLimits, true, false, frequencyHz, gainDb, q);
}
