#include "engine/state.h"

#include "engine/link.h"

namespace {
SystemSetupState state;
}  // namespace

SystemSetupState& EngineState() { return state; }

void ResetEngineState() {
  CloseInterfaceHid();  // the interface is closed at program load
  state = SystemSetupState{};
}
