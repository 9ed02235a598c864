#pragma once
// Whether another X client holds a key grab. The probe tries the grab itself
// with the server serving only this connection and gives it back before the
// server serves anyone else, so that a client grabbing at the same moment is
// never refused because of the probe. Include it last: Xlib's macros (None,
// Bool, Status) clash with Qt's and gtest's headers.

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <initializer_list>

class XKeyProbe {
 public:
  // Opens the display named (null: $DISPLAY).
  explicit XKeyProbe(const char* display = nullptr) : display_(XOpenDisplay(display)) {}
  ~XKeyProbe() {
    if (display_) XCloseDisplay(display_);
  }
  XKeyProbe(const XKeyProbe&) = delete;
  XKeyProbe& operator=(const XKeyProbe&) = delete;

  bool Connected() const { return display_ != nullptr; }

  // True when some other client holds the key with exactly these modifiers.
  bool HeldByAnother(KeySym keysym, unsigned modifiers) {
    const Window root = DefaultRootWindow(display_);
    const int keycode = XKeysymToKeycode(display_, keysym);
    XSync(display_, False);
    auto* previous = XSetErrorHandler(NoteError);
    Errors() = 0;
    XGrabServer(display_);
    XGrabKey(display_, keycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);  // a refusal arrives before the reply
    const bool refused = Errors() > 0;
    if (!refused) XUngrabKey(display_, keycode, modifiers, root);
    XUngrabServer(display_);
    XSync(display_, False);
    XSetErrorHandler(previous);
    return refused;
  }
  // True when every key is held by another client with these modifiers.
  bool AllHeldByAnother(std::initializer_list<KeySym> keysyms, unsigned modifiers) {
    for (KeySym keysym : keysyms)
      if (!HeldByAnother(keysym, modifiers)) return false;
    return true;
  }

 private:
  static int& Errors() {
    static int errors = 0;
    return errors;
  }
  static int NoteError(Display*, XErrorEvent*) {
    ++Errors();
    return 0;
  }

  Display* display_ = nullptr;
};
