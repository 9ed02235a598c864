#pragma once
// Global hotkeys through X11 key grabs on the root window, on a connection
// of our own watched by the event loop. Each id is grabbed four times, plain
// and with CapsLock, NumLock and both, so that the lock keys do not hide the
// hotkey; only key presses of grabbed keys are ever read.

#include <QObject>
#include <map>
#include <memory>
#include <vector>

#include "platform/hotkey_grabber.h"

class QSocketNotifier;
struct _XDisplay;

class X11Hotkeys : public QObject, public HotkeyGrabber {
  Q_OBJECT
 public:
  // Opens the display named (empty: $DISPLAY); Connected() tells whether it did.
  explicit X11Hotkeys(const QByteArray& displayName = QByteArray(), QObject* parent = nullptr);
  ~X11Hotkeys() override;
  bool Connected() const { return display_ != nullptr; }

  bool Grab(int id, uint32_t keysym, uint32_t modifiers) override;
  void ReleaseAll() override;
  // Reads what the connection holds now; the notifier calls it.
  void Dispatch();

 private:
  struct Held {
    unsigned keycode = 0;
    unsigned modifiers = 0;
  };
  bool GrabVariants(unsigned keycode, unsigned modifiers);
  void Ungrab(const Held& held);

  _XDisplay* display_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  std::map<int, Held> held_;
};
