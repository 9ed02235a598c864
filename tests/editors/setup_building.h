#pragma once
// Building a test setup's cabling on the engine's model: cables named and
// typed as the cables page would, loudspeakers playing one side of a cable.

#include "engine/cabling.h"
#include "engine/setup_model.h"

// A new cable with its two channels named and typed.
inline void AddTestCable(const char* nameA, const char* nameB, int32_t typeA, int32_t typeB) {
  AppendCable();
  int32_t oldA = 0, oldB = 0;
  BeginCableEdit(oldA, oldB);
  SetLeftChannelType(typeA);
  SetRightChannelType(typeB);
  AssignCableChannel(nameA, nameB);
}

// The loudspeaker with the key plays one side of the cable, in the groups.
inline void PlayTestCable(int32_t key, int32_t cable, bool sideA, int32_t groups) {
  FindNodeByKey(key);
  SetLoudspeakerCable(cable);
  AssignLoudspeakerChannels(sideA, !sideA);
  LoudspeakerRecord& r = *SelectedLoudspeakerRecord();
  (sideA ? r.groupMaskA : r.groupMaskB) = groups;
}
