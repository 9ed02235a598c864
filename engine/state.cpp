#include "engine/state.h"

namespace {
SystemSetupState state;
void (*resetHook)() = nullptr;
}  // namespace

SystemSetupState& EngineState() { return state; }

void SetEngineResetHook(void (*beforeReset)()) { resetHook = beforeReset; }

void ResetEngineState() {
  if (resetHook) resetHook();
  state = SystemSetupState{};
}
