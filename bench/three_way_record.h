#pragma once
// The working copies the editor benchmarks draw: a three-way one with every
// one of the ten filters active, at the loudspeaker editor's response
// length, and a subwoofer one with every notch and the whole roll-off.

#include <cstdint>

#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"

inline constexpr int kBenchNodeAddress = 2;

// A fresh engine holding one node of this kind, selected.
inline void SelectBenchNode(int32_t kind) {
  ResetEngineState();
  const int32_t index = kind == kKindSubwoofer ? AppendSubwooferRecord(SubwooferRecord{})
                                               : AppendLoudspeakerRecord(kind << 16, LoudspeakerRecord{});
  EngineState().NodeSlot[kBenchNodeAddress] = MakeSlot(kind, index);
  SetSelectedNode(kBenchNodeAddress);
}

inline void ThreeWayAllActive() {
  SelectBenchNode(kKindThreeWay);
  EditBuffer& e = EngineState().editThreeWay;
  e.hfShelfFreq[0] = 6000, e.hfShelfGain[0] = -1.5f;
  e.hfShelfFreq[1] = 15000, e.hfShelfGain[1] = 2.0f;
  e.lfShelfFreq[0] = 20, e.lfShelfGain[0] = -15.0f;
  e.lfShelfFreq[1] = 80, e.lfShelfGain[1] = -2.5f;
  const int32_t freq[6] = {18000, 20, 3000, 150, 500, 1000};
  const float gain[6] = {-6.0f, -10.0f, -5.0f, -8.0f, -3.0f, -12.0f};
  const float q[6] = {NotchQFloor(18000), 13.0f, 2.5f, 4.0f, 0.7f, 8.0f};
  for (int i = 0; i < 6; ++i) e.notchFreq[i] = freq[i], e.notchGain[i] = gain[i], e.notchQ[i] = q[i];
  EngineState().ResponseLength = 32768;  // the loudspeaker editor's
}

// A subwoofer with four active notches and the deepest roll-off, seven sections.
inline void SubwooferAllActive() {
  SelectBenchNode(kKindSubwoofer);
  SubwooferEditBuffer& s = EngineState().editSubwoofer;
  const int32_t freq[4] = {25, 40, 60, 120};
  const float gain[4] = {-6.0f, -10.0f, -3.5f, -15.0f};
  const float q[4] = {5.0f, 12.0f, 2.0f, 20.0f};
  for (int i = 0; i < 4; ++i) s.notchFreq[i] = freq[i], s.notchGain[i] = gain[i], s.notchQ[i] = q[i];
  s.rollOff = -14;
}
