#pragma once
// The companion's key choices and the global hotkeys they give: one pure
// function from the window's list indexes to each hotkey's X11 keysym and
// modifier mask, and the window's key labels from the same table, so what
// the window shows is what gets grabbed. Plain C++; no Qt.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The item indexes of the window's lists (-1: no item selected) and its
// "Enabled" boxes: setups 1-5, volume up, volume down, mute, presets.
struct CompanionKeys {
  int modifier = 0;   // Shift, Ctrl, Alt, Shift + Ctrl, Shift + Alt
  int setupKeys = 0;  // function keys F1-F5, or the digits 1-5
  int mute = 0;       // Esc, Space, M
  int up = 0;         // Home, Right Arrow, Up Arrow
  int down = 0;       // End, Left Arrow, Down Arrow
  std::array<int, 3> presets{0, 0, 0};  // F6/F7/F8, or the digits 6/7/8
  std::array<bool, 9> enabled{true, true, true, true, true, true, true, true, true};
};

inline constexpr int kEnabledVolumeUp = 5;
inline constexpr int kEnabledVolumeDown = 6;
inline constexpr int kEnabledVolumeMute = 7;
inline constexpr int kEnabledPresets = 8;

struct HotkeyBinding {
  int id = 0;              // 1-5 setups, 11 mute, 12 up, 13 down, 18-20 presets
  std::string name;        // "Setup 1", "Volume Up", ... as the failure message names it
  uint32_t keysym = 0;     // X11 keysym
  uint32_t modifiers = 0;  // X11 modifier mask (ShiftMask, ControlMask, Mod1Mask)
};

// The hotkeys to hold, in registration order (1-5, 11-13, 18-20). A function
// whose box is unchecked, or whose mute/up/down list is outside its items,
// has none.
std::vector<HotkeyBinding> HotkeyBindings(const CompanionKeys& keys);

// The modifier's text before a key ("Shift + " ... "Shift + Alt + "), as the
// grab reads the index: any index outside the first four is Shift + Alt.
std::string ModifierLabel(int modifierIndex);
// A setup row's key ("F1".."F5", or "1".."5" unless the list is on its first item).
std::string SetupKeyLabel(int setupKeysIndex, int row);

// The command a hotkey sends to QEL ("1" mute ... "6" preset 3), or 0 for a
// setup hotkey or an unknown id; the setup row (0-4) of ids 1-5, else -1.
char HotkeyCommand(int id);
int HotkeySetupRow(int id);
