#pragma once
// Whether Shift and Ctrl are held now, asked of the X server on a connection
// of our own, so that any thread may ask (the knob reader does). False when
// there is no X display.

// True when the state could be read.
bool ReadX11ModifierKeys(bool& shift, bool& ctrl);
