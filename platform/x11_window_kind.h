#pragma once
// A window's kind as the X window manager reads it when the window is mapped.
// Under X11 only: offscreen, under Wayland and before the window exists it
// does nothing.

#include <cstdint>

// Marks the native window as a toolbar, a kind window managers give no
// maximise and no minimise button (openbox keeps a maximise button on a
// utility window of one size). Call after the native window is created and
// before it is mapped; its later showings keep the kind.
void MarkAsToolbarWindow(uintptr_t nativeWindow);
