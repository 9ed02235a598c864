/*
 * Draws a fixed-size translucent handle from a picture chosen by its kind and selection.
 * Left-button presses and releases go to the owner's callbacks.
 */
#include "editors/drag_handle.h"

#include <QMouseEvent>
#include <QPainter>

DragHandle::DragHandle(QWidget* parent, const GraphLayout& layout, HandleKind kind)
    : QWidget(parent), layout_(layout), kind_(kind), picture_(HandlePicture(layout, kind, false)) {
  setFixedSize(layout.handleWidth, layout.handleHeight);
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::SizeAllCursor);
}

void DragHandle::SetSelected(bool selected) {
  // The picture is rebuilt only on a real change, so repeated calls with the same state cost
  // nothing.
  if (selected == selected_) return;
  selected_ = selected;
  picture_ = HandlePicture(layout_, kind_, selected);
  update();
}

void DragHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

void DragHandle::mousePressEvent(QMouseEvent* event) {
  // Other buttons get QWidget's default handling. A left press is accepted so that it does not
  // reach the parent.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  event->accept();
  if (onPress) onPress();
}

void DragHandle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  event->accept();
  if (onRelease) onRelease();
}
