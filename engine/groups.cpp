#include "engine/groups.h"

#include "engine/records.h"
#include "engine/state.h"

void SetActiveGroupIndex(int32_t group) {
  EngineState().activeGroup = group >= 0 && group <= kMaxGroups ? group : 0;
}

int32_t GetActiveGroupIndex() { return EngineState().activeGroup; }
