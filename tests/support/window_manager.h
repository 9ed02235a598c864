#pragma once
// What the tests on a private X server ask of it directly, past Qt: whether a
// window manager has started and manages new windows, and which window has
// the keyboard focus. Include last: Xlib's macros clash with Qt's headers.

#include <QDeadlineTimer>
#include <QMargins>
#include <poll.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/wait_limit.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Whether a window manager announces itself on the root window.
inline bool AnnouncesWindowManager(Display* x) {
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format,
                                        &items, &after, &data) == Success &&
                     items == 1;
  if (data) XFree(data);
  return found;
}

// Waits, before any Qt connection (Qt reads what the window manager supports
// when it connects), until a window manager manages new windows. openbox
// announces itself before its start-up ends and passes over a window mapped
// in between, so a probe window is mapped, again each half second, until it
// is reparented into a frame.
inline bool WaitForWindowManager(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XSelectInput(x, DefaultRootWindow(x), PropertyChangeMask);
  const QDeadlineTimer deadline(kTestWaitMs);
  // Reads events until `holds` says so or `until` passes.
  const auto waitFor = [&](const QDeadlineTimer& until, const auto& holds) {
    bool done = holds(nullptr);
    while (!done && !until.hasExpired()) {
      pollfd ready{ConnectionNumber(x), POLLIN, 0};
      if (XPending(x) == 0 && poll(&ready, 1, static_cast<int>(until.remainingTime())) <= 0) continue;
      while (!done && XPending(x) > 0) {
        XEvent event;
        XNextEvent(x, &event);
        done = holds(&event);
      }
    }
    return done;
  };
  bool managed = waitFor(deadline, [&](const XEvent*) { return AnnouncesWindowManager(x); });
  if (managed) {
    const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(x, probe, StructureNotifyMask);
    const auto reparented = [&](const XEvent* e) {
      return e && e->type == ReparentNotify && e->xreparent.window == probe;
    };
    managed = false;
    while (!managed && !deadline.hasExpired()) {
      XMapWindow(x, probe);
      XFlush(x);
      managed = waitFor(QDeadlineTimer(std::min<qint64>(500, deadline.remainingTime())), reparented);
    }
    XDestroyWindow(x, probe);
    XSync(x, False);
  }
  XCloseDisplay(x);
  return managed;
}

// The window that has the X keyboard focus.
inline unsigned long XFocus(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  XCloseDisplay(x);
  return focus;
}


// The 32-bit items of a window's property (up to 64), as Xlib hands them:
// longs; empty where the window has none. Atoms are named on the same
// connection, so the names come back with them.
inline std::vector<long> WindowPropertyItems(const std::string& display, unsigned long window, const char* property,
                                             Atom type, std::vector<std::string>* atomNames = nullptr) {
  std::vector<long> values;
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return values;
  Atom got = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(x, window, XInternAtom(x, property, False), 0, 64, False, type, &got, &format, &items, &after,
                         &data) == Success &&
      format == 32) {
    const auto* v = reinterpret_cast<const long*>(data);
    values.assign(v, v + items);
  }
  if (data) XFree(data);
  for (long value : atomNames ? values : std::vector<long>{}) {
    char* name = XGetAtomName(x, static_cast<Atom>(value));
    if (name) atomNames->emplace_back(name);
    if (name) XFree(name);
  }
  XCloseDisplay(x);
  return values;
}

// What the window manager lets the user do with the window: the names in its
// _NET_WM_ALLOWED_ACTIONS (none without a window manager).
inline std::vector<std::string> AllowedActions(const std::string& display, unsigned long window) {
  std::vector<std::string> names;
  WindowPropertyItems(display, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM, &names);
  return names;
}

// The frame's widths as the window manager gives them in _NET_FRAME_EXTENTS;
// none before it framed the window. Qt keeps the margins it saw last, and a
// reparenting that moves nothing on the screen does not make it look again.
inline std::optional<QMargins> FrameExtents(const std::string& display, unsigned long window) {
  const std::vector<long> v = WindowPropertyItems(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (v.size() != 4) return std::nullopt;
  // Left, right, top, bottom.
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}
