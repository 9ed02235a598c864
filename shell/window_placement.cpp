/*
 * Places top-level windows by their client areas, which the window system reports reliably, and
 * adds frame margins only where they are known. OwnFrameMargins measures the gap between
 * frameGeometry and geometry, and FrameMargins falls back to a framed sibling's margins while the
 * window has none. FrameRect adds those margins to the client rectangle, and ShiftIntoArea keeps
 * the result on the screen. MoveFrameTo turns a wanted frame corner back into a move() call.
 * PlaceOnWindow and CentreOnScreen are built from these four steps.
 */
#include "shell/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint ShiftIntoArea(const QRect& frames, const QRect& available) {
  // Works on one axis with inclusive edges. With area 0..1919 and frame 1900..2099, the frame
  // overflows high, so max(1919-2099, 0-1900) = -180 and it ends at 1720..1919. With a frame
  // 100..2099 that is wider than the area, max(-180, -100) = -100 puts its low edge on 0.
  const auto shift = [](int low, int high, int areaLow, int areaHigh) {
    if (high > areaHigh) return std::max(areaHigh - high, areaLow - low);
    return std::max(areaLow - low, 0);
  };
  return {shift(frames.left(), frames.right(), available.left(), available.right()),
          shift(frames.top(), frames.bottom(), available.top(), available.bottom())};
}

QRect AvailableArea(const QWidget& w) {
  const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

namespace {

QMargins OwnFrameMargins(const QWidget& w) {
  const QRect frame = w.frameGeometry();
  const QRect client = w.geometry();
  // A frame at (100,70) around a client at (108,100) gives left 8 and top 30. A frame equal to the
  // client area gives zero margins.
  const QMargins margins{client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom()};
  // A window manager midway through framing a window has reparented it into a frame not yet sized around it.
  const bool encloses = margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
  return encloses ? margins : QMargins();
}

}  // namespace

QMargins FrameMargins(const QWidget& w, const QWidget* like) {
  const QMargins own = OwnFrameMargins(w);
  // Only all-zero margins take `like`'s, so a window with no frame at all also borrows them.
  return own.isNull() && like ? OwnFrameMargins(*like) : own;
}

QRect FrameRect(const QWidget& w, const QWidget* like) { return w.geometry().marginsAdded(FrameMargins(w, like)); }

void MoveFrameTo(QWidget& w, QPoint frameTopLeft, const QWidget* like) {
  if (!w.testAttribute(Qt::WA_WState_Created)) {
    w.move(frameTopLeft);
    return;
  }
  // move() places the frame it knows, else the client area.
  const QMargins own = OwnFrameMargins(w);
  const QMargins frame = FrameMargins(w, like);
  // Unframed, so own is zero and `like` has (8,30): the client goes 8,30 past the point, as the
  // frame would. Once framed, own equals frame and the offset is zero.
  w.move(frameTopLeft + QPoint(frame.left() - own.left(), frame.top() - own.top()));
}

void PlaceOnWindow(QWidget& w, const QWidget& from) {
  QRect frame = FrameRect(w, &from);
  const QMargins margins = FrameMargins(w, &from);
  // Aligns w's client area with from's: the frame corner sits one margin up and left of from's
  // client corner.
  frame.moveTopLeft(from.geometry().topLeft() - QPoint(margins.left(), margins.top()));
  const QRect area = AvailableArea(from);
  // An invalid area (no screen found) leaves the frame unshifted.
  if (area.isValid()) frame.translate(ShiftIntoArea(frame, area));
  MoveFrameTo(w, frame.topLeft(), &from);
}

void CentreOnScreen(QWidget& w, const QWidget* like) {
  // Qt would size a window only as it shows it, and centre a dialog on its parent.
  if (!w.testAttribute(Qt::WA_Resized)) w.adjustSize();
  const QRect area = like ? AvailableArea(*like) : AvailableArea(w);
  // Without a screen area there is nothing to centre in, so w stays where it is.
  if (!area.isValid()) return;
  QRect frame = FrameRect(w, like);
  frame.moveCenter(area.center());
  frame.translate(ShiftIntoArea(frame, area));
  MoveFrameTo(w, frame.topLeft(), like);
}
