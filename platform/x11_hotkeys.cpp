/*
 * Grabs hotkeys on the root window over a private Xlib connection and passes each matching press
 * to onPressed with the id it was grabbed under. Grab drops any earlier grab of the same id, turns
 * the keysym into a keycode and grabs all four lock variants. held_ maps each id to its keycode
 * and modifiers, and Ungrab, ReleaseAll and Dispatch work from it. Grab errors are counted by
 * swapping in NoteError between two XSync calls.
 */
#include "platform/x11_hotkeys.h"

#include <QSocketNotifier>
#include <X11/Xlib.h>

namespace {

constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Errors of a grab arrive asynchronously; the handler notes them while we
// wait for the server with XSync. Only our own connection's errors reach it.
int grabErrors = 0;
int NoteError(Display*, XErrorEvent*) {
  ++grabErrors;
  return 0;
}

}  // namespace

X11Hotkeys::X11Hotkeys(const QByteArray& displayName, QObject* parent) : QObject(parent) {
  display_ = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
  if (!display_) return;
  notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &X11Hotkeys::Dispatch);
}

X11Hotkeys::~X11Hotkeys() {
  if (!display_) return;
  ReleaseAll();
  delete notifier_;
  XCloseDisplay(display_);
}

bool X11Hotkeys::GrabVariants(unsigned keycode, unsigned modifiers) {
  // The first XSync settles earlier requests so their errors are not counted here; the second
  // waits for the grabs' own errors.
  XSync(display_, False);
  auto* previous = XSetErrorHandler(NoteError);
  grabErrors = 0;
  const Window root = DefaultRootWindow(display_);
  for (unsigned variant : kLockVariants) {
    XGrabKey(display_, static_cast<int>(keycode), modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display_, False);
  XSetErrorHandler(previous);
  return grabErrors == 0;
}

bool X11Hotkeys::Grab(int id, uint32_t keysym, uint32_t modifiers) {
  if (!display_) return false;
  auto old = held_.find(id);
  if (old != held_.end()) {
    Ungrab(old->second);
    held_.erase(old);
  }
  const unsigned keycode = XKeysymToKeycode(display_, keysym);
  // A keycode of 0 means the keysym has no key. The old grab for this id is already released.
  if (keycode == 0) return false;
  if (!GrabVariants(keycode, modifiers)) {
    // Some variants may have been taken before the refusal: give them back.
    Ungrab({keycode, modifiers});
    return false;
  }
  held_[id] = {keycode, modifiers};
  return true;
}

void X11Hotkeys::Ungrab(const Held& held) {
  const Window root = DefaultRootWindow(display_);
  XSync(display_, False);
  auto* previous = XSetErrorHandler(NoteError);
  for (unsigned variant : kLockVariants) {
    XUngrabKey(display_, static_cast<int>(held.keycode), held.modifiers | variant, root);
  }
  XSync(display_, False);
  XSetErrorHandler(previous);
}

void X11Hotkeys::ReleaseAll() {
  if (!display_) return;
  for (const auto& [id, held] : held_) Ungrab(held);
  held_.clear();
  XFlush(display_);
}

void X11Hotkeys::Dispatch() {
  if (!display_) return;
  // One wakeup can cover several events, and Xlib may already hold them in its queue, so the loop
  // reads until none are pending.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type != KeyPress) continue;
    // Clearing the lock bits lets a press with ShiftMask|LockMask match a grab held as ShiftMask.
    const unsigned state = event.xkey.state & ~(LockMask | Mod2Mask);
    for (const auto& [id, held] : held_) {
      if (held.keycode == event.xkey.keycode && held.modifiers == state) {
        if (onPressed) onPressed(id);
        break;
      }
    }
  }
}
