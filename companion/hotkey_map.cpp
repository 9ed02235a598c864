/*
 * Turns CompanionKeys into X11 grabs and into the window's labels. ModifierMask maps the modifier
 * list index to a mask. HotkeyBindings lists the keysym and mask of each enabled function, in
 * registration order. ModifierLabel switches on the same mask, so the text shown names what is
 * grabbed. HotkeyCommand and HotkeySetupRow map a pressed id back to its action.
 */
#include "companion/hotkey_map.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

uint32_t ModifierMask(int index) {
  switch (index) {
    case 0: return ShiftMask;
    case 1: return ControlMask;
    case 2: return Mod1Mask;
    case 3: return ShiftMask | ControlMask;
    // Every index past 3, including -1 for no selection, gives Shift + Alt.
    default: return ShiftMask | Mod1Mask;
  }
}

// Esc/Space/M, Home/Right/Up, End/Left/Down; 0 for an index outside the list.
uint32_t ListKey(int index, std::array<uint32_t, 3> keys) {
  return index >= 0 && index < 3 ? keys[static_cast<size_t>(index)] : 0;
}

}  // namespace

std::vector<HotkeyBinding> HotkeyBindings(const CompanionKeys& keys) {
  const uint32_t mask = ModifierMask(keys.modifier);
  std::vector<HotkeyBinding> bindings;
  const auto add = [&](int id, std::string name, uint32_t keysym, bool enabled) {
    // A function with its box unchecked, or with keysym 0 from an index outside its list, is left
    // out. Every binding uses the one mask.
    if (enabled && keysym != 0) bindings.push_back({id, std::move(name), keysym, mask});
  };
  // XK_F1..XK_F5 and XK_1..XK_5 are consecutive keysyms, so adding the row picks the key. Any
  // index other than 0, -1 included, chooses the digits.
  const uint32_t setupBase = keys.setupKeys == 0 ? XK_F1 : XK_1;
  for (int row = 0; row < 5; ++row) {
    add(row + 1, "Setup " + std::to_string(row + 1), setupBase + static_cast<uint32_t>(row),
        keys.enabled[static_cast<size_t>(row)]);
  }
  add(11, "Volume Mute", ListKey(keys.mute, {XK_Escape, XK_space, XK_m}), keys.enabled[kEnabledVolumeMute]);
  add(12, "Volume Up", ListKey(keys.up, {XK_Home, XK_Right, XK_Up}), keys.enabled[kEnabledVolumeUp]);
  add(13, "Volume Down", ListKey(keys.down, {XK_End, XK_Left, XK_Down}), keys.enabled[kEnabledVolumeDown]);
  for (int preset = 0; preset < 3; ++preset) {
    // Each preset adds its own number to its base. Preset 2 on index 0 gives XK_F6 + 1, which is
    // F7, and on index 1 it gives XK_7. All three presets share the one Presets box.
    const uint32_t base = keys.presets[static_cast<size_t>(preset)] == 0 ? XK_F6 : XK_6;
    add(18 + preset, "Preset " + std::to_string(preset + 1), base + static_cast<uint32_t>(preset),
        keys.enabled[kEnabledPresets]);
  }
  return bindings;
}

std::string ModifierLabel(int modifierIndex) {
  // Switching on the mask rather than the index makes out-of-range indexes label exactly as
  // ModifierMask grabs them.
  switch (ModifierMask(modifierIndex)) {
    case ShiftMask: return "Shift + ";
    case ControlMask: return "Ctrl + ";
    case Mod1Mask: return "Alt + ";
    case ShiftMask | ControlMask: return "Shift + Ctrl + ";
    default: return "Shift + Alt + ";
  }
}

std::string SetupKeyLabel(int setupKeysIndex, int row) {
  return (setupKeysIndex == 0 ? "F" : "") + std::to_string(row + 1);
}

char HotkeyCommand(int id) {
  switch (id) {
    case 11: return '1';
    case 12: return '2';
    case 13: return '3';
    case 18: return '4';
    case 19: return '5';
    case 20: return '6';
    default: return 0;
  }
}

// Setup ids 1..5 give rows 0..4; for example id 3 gives row 2.
int HotkeySetupRow(int id) { return id >= 1 && id <= 5 ? id - 1 : -1; }
