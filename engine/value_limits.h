#pragma once
// The ranges the values of a record or working copy may take. Files are
// untrusted: a loaded value that is not finite or lies outside its range is
// set to the nearest limit (NaN and -inf to the lower one), so that nothing
// impossible reaches a node, an editor or a computation. Limiting twice
// changes nothing.

#include <cstdint>

#include "engine/records.h"
#include "engine/units.h"

struct FloatRange {
  float low;
  float high;
};

constexpr FloatRange kLevelRangeDb{-100.0f, 0.0f};  // the floor a network-wide recall starts from
constexpr FloatRange kDelayRangeMs{0.0f, 341.0f};
constexpr FloatRange kDistanceRangeM{0.0f, 50.0f};
constexpr FloatRange kShelfGainRangeDb{-15.0f, 0.0f};
constexpr FloatRange kHfShelf2GainRangeDb{-15.0f, 3.0f};
constexpr FloatRange kNotchGainRangeDb{-15.0f, 0.0f};
constexpr FloatRange kNotchQRange{0.5f, 13.0f};
constexpr FloatRange kSubwooferNotchQRange{1.0f, 20.0f};
constexpr FloatRange kReferenceSplRange{0.0f, 130.0f};

float LimitFloat(float value, FloatRange range);
// The same for a value typed or computed in double precision, before it is
// narrowed to a float or an integer.
double LimitDouble(double value, FloatRange range);

// Ranges of the subwoofer settings that an editor sets by step.
struct IntRange {
  int32_t low;
  int32_t high;
};
constexpr IntRange kPhaseRangeDeg{-180, 180};
constexpr IntRange kCrossoverRangeHz{50, 100};
constexpr IntRange kLfeBandwidthRangeHz{50, 120};
constexpr IntRange kRollOffRangeDb{-14, 0};
constexpr int8_t kLfeGainOnDb = 10;  // the LFE gain is 0 or this
int32_t LimitInt(int32_t value, IntRange range);

// The limits of one filter; shelves have no Q (both 0).
struct FilterLimits {
  int32_t minHz, maxHz;
  float minGainDb, maxGainDb;
  float minQ, maxQ;
};

// The loudspeaker filter set, by editor section: 0, 1 HF shelves, 2, 3 LF
// shelves, 4..9 notches 1..6 (4 and 6 the high ones).
constexpr int kLoudspeakerSections = 10;
constexpr FilterLimits kLoudspeakerFilterLimits[kLoudspeakerSections] = {
    {100, 15000, -15.0f, 0.0f, 0.0f, 0.0f}, {100, 15000, -15.0f, 3.0f, 0.0f, 0.0f},
    {20, 6000, -15.0f, 0.0f, 0.0f, 0.0f},   {20, 6000, -15.0f, 0.0f, 0.0f, 0.0f},
    {20, 18000, -15.0f, 0.0f, 0.5f, 13.0f}, {20, 1000, -15.0f, 0.0f, 0.5f, 13.0f},
    {20, 18000, -15.0f, 0.0f, 0.5f, 13.0f}, {20, 1000, -15.0f, 0.0f, 0.5f, 13.0f},
    {20, 1000, -15.0f, 0.0f, 0.5f, 13.0f},  {20, 1000, -15.0f, 0.0f, 0.5f, 13.0f}};
constexpr FilterLimits kSubwooferNotchLimits{10, 150, -15.0f, 0.0f, 1.0f, 20.0f};
// A loudspeaker notch's Q never goes below 2 pi F / (48000 x 0.5).
Q NotchQFloor(Hz centre);
// The same in single precision, as a record holds a Q.
float NotchQFloor(int32_t frequencyHz);
// Holds one loudspeaker filter (section 0..9) to its limits, a notch's Q also
// to its floor for the limited frequency; shelves keep their Q as it is. A
// section outside the set changes nothing. Values in range stay bit for bit.
void LimitLoudspeakerFilter(int32_t section, int32_t& frequencyHz, float& gainDb, float& q);
void LimitSubwooferNotch(int32_t& frequencyHz, float& gainDb, float& q);

// kind: kKindTwoWay or kKindThreeWay (how many notches are in use).
void LimitLoudspeakerRecord(LoudspeakerRecord& record, int32_t kind);
void LimitSubwooferRecord(SubwooferRecord& record);
// A working copy from a settings file goes to the node as it is: besides the
// record limits, the filters in use are held to the filter set (frequency,
// gain, Q and its floor), and a subwoofer's phase, crossover, LFE corner, LFE
// gain and roll-off to what its editor can set.
void LimitLoudspeakerSettings(EditBuffer& settings, int32_t kind);
void LimitSubwooferSettings(SubwooferEditBuffer& settings);
// The reference sound pressure level: not above 0 or above 130 (or not a number) is 70.
void ApplyReferenceLevelRule(SetupHeader& header);
