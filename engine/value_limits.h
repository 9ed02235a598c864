#pragma once
// The ranges the values of a record or working copy may take. Files are
// untrusted: a loaded value that is not finite or lies outside its range is
// set to the nearest limit (NaN and -inf to the lower one), so that nothing
// impossible reaches a node, an editor or a computation. Limiting twice
// changes nothing.

#include <cstdint>

#include "engine/records.h"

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
float NotchQFloor(int32_t frequencyHz);

// kind: kKindTwoWay or kKindThreeWay (how many notches are in use).
void LimitLoudspeakerRecord(LoudspeakerRecord& record, int32_t kind);
void LimitSubwooferRecord(SubwooferRecord& record);
void LimitLoudspeakerSettings(EditBuffer& settings, int32_t kind);
void LimitSubwooferSettings(SubwooferEditBuffer& settings);
// The reference sound pressure level: not above 0 or above 130 (or not a number) is 70.
void ApplyReferenceLevelRule(SetupHeader& header);
