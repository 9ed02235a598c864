#pragma once
// Global hotkeys as the companion holds them: grab a key combination under
// an id, release them all, and hear which id was pressed. The X11 grabber
// does it on the desktop; tests stand in a fake.

#include <cstdint>
#include <functional>

class HotkeyGrabber {
 public:
  virtual ~HotkeyGrabber() = default;
  // False when the combination cannot be held (another client has it, or the
  // keyboard has no such key); nothing of that id is then left grabbed.
  virtual bool Grab(int id, uint32_t keysym, uint32_t modifiers) = 0;
  // Releases every id; releasing what was never grabbed is harmless.
  virtual void ReleaseAll() = 0;
  std::function<void(int id)> onPressed;
};
