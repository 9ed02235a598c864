/*
 * Converts between three views of a node's distance: the record's acoustic distance, where the
 * node stands, and text in the setup's unit. The model's processing delay, turned into a distance,
 * is the offset between the first two, and the speed of sound links delays and distances.
 */
#include "engine/node_distance.h"

#include <algorithm>
#include <cmath>

#include "engine/models.h"
#include "engine/number_text.h"
#include "engine/state.h"
#include "engine/units.h"
#include "engine/value_limits.h"

double DelayAsDistance(double delayMs) { return delayMs * 0.001 * kSpeedOfSound; }

double DistanceAsDelay(double metres) { return metres / kSpeedOfSound * 1000.0; }

float ProcessingDelayDistance(int32_t address) {
  // Addresses outside 0..kOfflineSubwooferSlot get no processing distance, so for them the record
  // distance and the standing distance are the same.
  if (address < 0 || address > kOfflineSubwooferSlot) return 0.0f;
  return GetModelDelay(static_cast<uint8_t>(address)) * kSpeedOfSound;
}

double StandingDistance(int32_t address, float recordMetres) {
  // For example, a record of 3.0 m with a 0.5 m processing distance stands at 2.5 m. A record
  // shorter than its processing distance reads as 0, never negative.
  const double standing = static_cast<double>(recordMetres) - ProcessingDelayDistance(address);
  return standing > 0 ? standing : 0.0;
}

float RecordDistance(int32_t address, double standingMetres) {
  const float floor = ProcessingDelayDistance(address);
  const double limited = LimitDouble(standingMetres + floor, kDistanceRangeM);
  // The sum is limited to the range, then raised to the processing distance (itself capped at the
  // range's top). The record therefore never implies a node standing below 0.
  return std::max(static_cast<float>(limited), std::min(floor, kDistanceRangeM.high));
}

float RecordDistanceFromNode(int32_t address, float readValue) {
  // readValue is the millimetre count x 0.1, so x 0.01 gives metres.
  const float held = readValue * 0.01f;
  const double processingMm = ProcessingDelayDistance(address) * 1000.0;
  // Example: a processing distance of 343.4567 mm adds its 0.4567 mm fraction back, as 0.0004567
  // m.
  const float restored = held + static_cast<float>((processingMm - std::floor(processingMm)) * 0.001);
  // The farthest distance a record takes was cut by nothing.
  return restored <= kDistanceRangeM.high ? restored : held;
}

std::string DistanceText(double metres) {
  // Unit code 1 shows inches; any other code shows metres.
  return FormatFixed(EngineState().header.distanceUnit == 1 ? metres * kInchesPerMetre : metres, 2);
}

std::string StandingDistanceText(int32_t address, float recordMetres) {
  return DistanceText(StandingDistance(address, recordMetres));
}

double TypedDistanceMetres(double typed) {
  return EngineState().header.distanceUnit == 1 ? typed * kMetresPerInch : typed;
}
