#include "shell/window_places.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {
constexpr char kShownBefore[] = "qelShownBefore";
}  // namespace

WindowPlaces::WindowPlaces(QApplication& app) { app.installEventFilter(this); }

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || !widget->isWindow() || event->spontaneous()) return false;
  const Qt::WindowType type = widget->windowType();
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) return false;
  if (event->type() == QEvent::Hide) {
    widget->setProperty(kShownBefore, true);
  } else if (widget->property(kShownBefore).toBool()) {
    // Sent before the window is mapped again: a position given explicitly is
    // one the window manager keeps, where an automatic one is its to choose.
    if (QWindow* handle = widget->windowHandle()) handle->setPosition(widget->geometry().topLeft());
  }
  return false;
}
