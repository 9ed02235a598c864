/*
 * Reads the cursor for drag ticks through a replaceable source, falling back to the system cursor
 * mapped into the widget.
 */
#include "editors/drag_cursor.h"

#include <QCursor>
#include <QWidget>

namespace {

DragCursorSource& Source() {
  static DragCursorSource source;
  return source;
}

}  // namespace

QPoint DragCursorIn(const QWidget& widget) {
  if (Source()) return Source()(widget);
  return widget.mapFromGlobal(QCursor::pos());
}

void SetDragCursorSource(DragCursorSource source) { Source() = std::move(source); }
