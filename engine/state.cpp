/*
 * Holds the engine's single state record and its reset, and fills a new setup's header with the
 * default volume presets and an uncalibrated reference level.
 */
#include "engine/state.h"

void ApplyNewSetupLevels(SetupHeader& header) {
  // Presets P1..P3 and the start-up volume, in volume steps: -30, -40, -50 and -50 dB.
  header.volumeLevels[0] = -60;
  header.volumeLevels[1] = -80;
  header.volumeLevels[2] = -100;
  header.volumeLevels[3] = -100;
  header.referenceSplLevel = 70.0f;
  header.splNotCalibrated = 1;
}

SetupHeader NewSetupHeader() {
  SetupHeader header{};
  ApplyNewSetupLevels(header);
  return header;
}

namespace {
SystemSetupState state;
void (*resetHook)() = nullptr;
}  // namespace

SystemSetupState& EngineState() { return state; }

void SetEngineResetHook(void (*beforeReset)()) { resetHook = beforeReset; }

void ResetEngineState() {
  if (resetHook) resetHook();
  // The hook runs before the assignment, so the link still sees the old state when it closes its
  // interface.
  state = SystemSetupState{};
}
