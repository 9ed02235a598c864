#pragma once
// Where the program puts its top-level windows: by their client areas, which
// the window system reports exactly, rather than by frames it may not know
// yet (a window never shown has no frame), and whole on the screen of the
// main window.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// The shift that brings frames into available: none when they already lie
// inside; frames larger than available keep their top-left corner on it.
QPoint ShiftIntoArea(const QRect& frames, const QRect& available);

// The screen area windows go into: the available part of w's screen (or of
// the primary screen when w has none).
QRect AvailableArea(const QWidget& w);

// The frame margins w has once the window system framed it (a frame that does
// not yet enclose the client area is none yet); until then those of `like` (a
// framed top-level of the same kind), or none without it.
QMargins FrameMargins(const QWidget& w, const QWidget* like);
// w's frame on the screen, with the margins above.
QRect FrameRect(const QWidget& w, const QWidget* like);
// Moves w so that its frame's top-left corner lands on the point. A window
// shown but not framed yet is moved by its client area, so that one goes by
// `like`'s margins; a window never shown is placed by its frame.
void MoveFrameTo(QWidget& w, QPoint frameTopLeft, const QWidget* like);

// Puts w's client area where from's client area is, shifted so that w's
// frame lies whole in from's screen area.
void PlaceOnWindow(QWidget& w, const QWidget& from);

// Centres w's frame (with `like`'s margins until it has its own) in the screen
// area of `like`, or of the primary screen without it. A window not sized yet
// takes its size hint first.
void CentreOnScreen(QWidget& w, const QWidget* like);
