#pragma once
// The companion's life: starting, in the notification area (hotkeys held),
// open (hotkeys released) and ending. One machine that the window feeds with
// what happened and that answers through the actions given, so tests drive
// it without a window. Plain C++.

#include <functional>
#include <string>

class CompanionStates {
 public:
  enum class State { Starting, InTray, Open, Ending };
  enum class SaveAnswer { Yes, No, Cancel };

  struct Actions {
    std::function<void()> reloadSettings;     // file into the window; edits dropped
    std::function<bool()> saveSettings;       // window into the file; false when it failed
    std::function<void()> toNotificationArea; // hide (or minimise where there is no tray)
    std::function<void()> showWindow;
    // Grabs every enabled hotkey; the display name of the first that failed, or "".
    std::function<std::string()> registerHotkeys;
    std::function<void()> releaseHotkeys;
    std::function<void(const std::string& text)> showMessage;
    std::function<void()> quit;
  };

  explicit CompanionStates(Actions actions) : actions_(std::move(actions)) {}
  State Current() const { return state_; }
  // Where no hotkey can be held (not X11): the window stays open, the text
  // is shown once, and its close box ends the program.
  void SetHotkeysUnavailable(std::string why) { unavailable_ = std::move(why); }

  void FirstShown();           // the window's first paint: off to the tray
  void OpenRequested();        // tray "&Open", a click on the icon, a restore
  void MinimizeRequested();    // tray "&Minimize", the window's minimise
  void CancelClicked();        // "Cancel"
  void SaveClicked(SaveAnswer answer);  // "Save Settings" after its question
  // The window's close box or a program close; true when it may close.
  bool CloseRequested();
  void CloseFromTray();        // tray "&Close"
  void SessionEnding();        // log-out or SIGTERM

 private:
  void ToTray(bool reload);
  void Open();
  void End();

  Actions actions_;
  State state_ = State::Starting;
  bool sessionEnding_ = false;
  bool exitRequested_ = false;
  std::string unavailable_;
  bool unavailableShown_ = false;
};

// The message of a failed registration, naming the first hotkey that failed.
std::string HotkeyFailureMessage(const std::string& failedName);
