/*
 * Carries out the companion's life cycle. Window events come in, and each transition acts through
 * the Actions callbacks. ToTray hides the window and grabs the hotkeys, Open shows it and releases
 * them, and End releases them once. A failed grab, or hotkeys that cannot be held at all, sends
 * the machine back to Open with a message. The sessionEnding_ and exitRequested_ flags make every
 * later close request succeed.
 */
#include "companion/companion_states.h"

void CompanionStates::FirstShown() {
  if (state_ == State::Starting) ToTray(true);
}

void CompanionStates::ToTray(bool reload) {
  // Reloading drops unsaved edits. SaveClicked passes false because the file then already matches
  // the window.
  if (reload) actions_.reloadSettings();
  // With no hotkeys possible the window never leaves the screen, and the reason is shown on the
  // first attempt only.
  if (!unavailable_.empty()) {
    Open();
    if (!unavailableShown_) actions_.showMessage(unavailable_);
    unavailableShown_ = true;
    return;
  }
  state_ = State::InTray;
  actions_.toNotificationArea();
  // InTray is set before the grab. If a grab fails, Open releases whatever part of it was grabbed.
  const std::string failed = actions_.registerHotkeys();
  if (failed.empty()) return;
  Open();
  actions_.showMessage(HotkeyFailureMessage(failed));
}

void CompanionStates::Open() {
  state_ = State::Open;
  actions_.showWindow();
  actions_.releaseHotkeys();
}

void CompanionStates::End() {
  // End can run twice when SessionEnding's quit closes the window and CloseRequested calls it
  // again. This guard makes the hotkeys get released only once.
  if (state_ == State::Ending) return;
  state_ = State::Ending;
  actions_.releaseHotkeys();
}

void CompanionStates::OpenRequested() {
  if (state_ == State::InTray) Open();
}

void CompanionStates::MinimizeRequested() {
  // Edits survive only through "Save Settings", whichever way the window goes.
  if (state_ == State::Open) ToTray(true);
}

void CompanionStates::CancelClicked() {
  if (state_ == State::Open) ToTray(true);
}

void CompanionStates::SaveClicked(SaveAnswer answer) {
  if (state_ != State::Open) return;
  switch (answer) {
    case SaveAnswer::Yes:
      // A failed write keeps the window open with the edits, so nothing is lost.
      if (actions_.saveSettings()) ToTray(false);
      return;
    case SaveAnswer::No: ToTray(true); return;
    case SaveAnswer::Cancel: return;
  }
}

bool CompanionStates::CloseRequested() {
  if (sessionEnding_ || exitRequested_ || state_ == State::Ending || !unavailable_.empty()) {
    End();
    return true;
  }
  // A close that is not accepted sends the window to the tray instead, and the program keeps
  // running.
  if (state_ == State::Open || state_ == State::Starting) ToTray(true);
  return false;
}

void CompanionStates::CloseFromTray() {
  // The flag is set before quit, whose close() reaches CloseRequested; the close is then accepted.
  exitRequested_ = true;
  End();
  actions_.quit();
}

void CompanionStates::SessionEnding() {
  sessionEnding_ = true;
  End();
  actions_.quit();
}

std::string HotkeyFailureMessage(const std::string& failedName) {
  return "Hotkey definition failed. Some other application may use defined key combination (e.g. "
         "QEL_Rilo_Tessarin).\nClose other application or try to change the Key Modifier.\n[Failed shortcut: " +
         failedName + "]";
}
