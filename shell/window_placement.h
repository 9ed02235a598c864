#pragma once
// Where the program puts its top-level windows: by their client areas, which
// the window system reports exactly, rather than by frames it may not know
// yet (a window never shown has no frame), and whole on the screen of the
// main window.

#include <QPoint>
#include <QRect>

class QWidget;

// The shift that brings frames into available: none when they already lie
// inside; frames larger than available keep their top-left corner on it.
QPoint ShiftIntoArea(const QRect& frames, const QRect& available);

// The screen area windows go into: the available part of w's screen (or of
// the primary screen when w has none).
QRect AvailableArea(const QWidget& w);

// Puts w's client area where from's client area is, shifted so that w's
// frame lies whole in from's screen area.
void PlaceOnWindow(QWidget& w, const QWidget& from);
