#include "platform/x11_window_kind.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

void MarkAsToolbarWindow(uintptr_t nativeWindow) {
  // The offscreen platform answers as X11 too, with no connection.
  if (!qGuiApp || QGuiApplication::platformName() != QStringLiteral("xcb") || nativeWindow == 0) return;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // Qt's own connection: the change lands after Qt's requests that created the window and before its map.
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const xcb_atom_t property = Atom(connection, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t toolbar = Atom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR");
  if (property == XCB_ATOM_NONE || toolbar == XCB_ATOM_NONE) return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(nativeWindow), property, XCB_ATOM_ATOM,
                      32, 1, &toolbar);
  xcb_flush(connection);
}
