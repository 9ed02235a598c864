#include "engine/value_limits.h"

#include <cmath>
#include <numbers>

#include "engine/state.h"

namespace {

// Entries in use are held to their range; entries no filter uses only lose
// what is not a number, so their bytes stay as written.
void LimitUsed(float* values, int count, int used, FloatRange range) {
  for (int i = 0; i < count; ++i) {
    if (i < used) {
      values[i] = LimitFloat(values[i], range);
    } else if (!std::isfinite(values[i])) {
      values[i] = 0.0f;
    }
  }
}

int NotchesOf(int32_t kind) { return kind == kKindThreeWay ? 6 : 4; }

// The fields a loudspeaker record and its working copy share.
template <typename T>
void LimitLoudspeakerFields(T& r, int32_t kind) {
  r.level = LimitFloat(r.level, kLevelRangeDb);
  r.delayMs = LimitFloat(r.delayMs, kDelayRangeMs);
  r.distanceM = LimitFloat(r.distanceM, kDistanceRangeM);
  LimitUsed(r.lfShelfGain, 8, 2, kShelfGainRangeDb);
  LimitUsed(r.hfShelfGain, 8, 1, kShelfGainRangeDb);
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
  LimitUsed(r.bank1Gain, 8, 0, kNotchGainRangeDb);
  LimitUsed(r.bank2Gain, 8, 0, kNotchGainRangeDb);
}

}  // namespace

float LimitFloat(float value, FloatRange range) {
  if (std::isnan(value) || value < range.low) return range.low;
  if (value > range.high) return range.high;
  return value;
}

void LimitLoudspeakerRecord(LoudspeakerRecord& record, int32_t kind) { LimitLoudspeakerFields(record, kind); }
void LimitSubwooferRecord(SubwooferRecord& record) { LimitSubwooferFields(record); }
void LimitLoudspeakerSettings(EditBuffer& settings, int32_t kind) { LimitLoudspeakerFields(settings, kind); }
void LimitSubwooferSettings(SubwooferEditBuffer& settings) { LimitSubwooferFields(settings); }

void ApplyReferenceLevelRule(SetupHeader& header) {
  if (!(header.referenceSplLevel > kReferenceSplRange.low) || header.referenceSplLevel > kReferenceSplRange.high)
    header.referenceSplLevel = 70.0f;
}

float NotchQFloor(int32_t frequencyHz) {
  return static_cast<float>(2.0 * std::numbers::pi * frequencyHz / (48000.0 * 0.5));
}
