/*
 * Opens one xcb connection on the first call and keeps it for the life of the process, closing it
 * only when the static state is destroyed; every call holds the mutex and reads the modifier mask
 * from a pointer query on the first screen's root window.
 */
#include "platform/keyboard_state.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

namespace {

struct Connection {
  std::mutex mutex;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  // Set before the first attempt, so a failed connect is never retried and later calls return
  // false at once.
  bool tried = false;
  ~Connection() {
    if (connection) xcb_disconnect(connection);
  }
};

Connection& X() {
  static Connection x;
  return x;
}

}  // namespace

bool ReadX11ModifierKeys(bool& shift, bool& ctrl) {
  Connection& x = X();
  std::lock_guard lock(x.mutex);
  if (!x.tried) {
    x.tried = true;
    if (std::getenv("DISPLAY") == nullptr) return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) {
      xcb_disconnect(c);
      return false;
    }
    x.connection = c;
    x.root = screen->root;
  }
  if (!x.connection) return false;
  // The pointer query carries the keyboard's modifier state, whatever the layout.
  xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(x.connection, xcb_query_pointer(x.connection, x.root), nullptr);
  // Without a reply, shift and ctrl keep whatever values they had.
  if (!reply) return false;
  shift = (reply->mask & XCB_MOD_MASK_SHIFT) != 0;
  ctrl = (reply->mask & XCB_MOD_MASK_CONTROL) != 0;
  free(reply);
  return true;
}
