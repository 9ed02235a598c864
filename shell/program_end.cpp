/*
 * Ends the program at once. A replacement ending set through SetProgramEnd runs instead of every
 * default step.
 */
#include "shell/program_end.h"

#include <QCoreApplication>

#include "shell/main_window.h"
#include "shell/window_registry.h"

namespace {
std::function<void()>& Replacement() {
  static std::function<void()> end;
  return end;
}
}  // namespace

void SetProgramEnd(std::function<void()> end) { Replacement() = std::move(end); }

void EndProgramNow() {
  if (Replacement()) {
    Replacement()();
    return;
  }
  // FormQELMain may be null; then only the event loop is ended.
  if (FormQELMain) {
    FormQELMain->StopKnobReader();
    FormQELMain->SkipClosingSteps();
  }
  QCoreApplication::exit(0);
}
