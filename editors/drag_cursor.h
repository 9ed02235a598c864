#pragma once
// Where the mouse is while a graph handle is held: the drag tick reads it
// instead of waiting for move events, so a drag keeps its pace however the
// events arrive. Tests put their own cursor in place and call the tick.

#include <QPoint>
#include <functional>

class QWidget;

// The cursor in the widget's coordinates.
QPoint DragCursorIn(const QWidget& widget);

// A cursor of the caller's in place of the system one (empty restores the system cursor).
using DragCursorSource = std::function<QPoint(const QWidget& widget)>;
void SetDragCursorSource(DragCursorSource source);
