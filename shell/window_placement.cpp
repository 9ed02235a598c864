#include "shell/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint ShiftIntoArea(const QRect& frames, const QRect& available) {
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

void PlaceOnWindow(QWidget& w, const QWidget& from) {
  // The frame's offset from the client area. A window not framed yet will get
  // the frame from has, as a top-level of the same kind.
  QPoint border = w.geometry().topLeft() - w.frameGeometry().topLeft();
  if (border.isNull()) border = from.geometry().topLeft() - from.frameGeometry().topLeft();
  QRect frame(QPoint(), w.geometry().size().grownBy(QMargins(border.x(), border.y(), border.x(), border.y())));
  if (w.frameGeometry().size() != w.geometry().size()) frame.setSize(w.frameGeometry().size());
  frame.moveTopLeft(from.geometry().topLeft() - border);
  const QRect area = AvailableArea(from);
  if (area.isValid()) frame.translate(ShiftIntoArea(frame, area));
  w.move(frame.topLeft());
}
