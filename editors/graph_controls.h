#pragma once
// The widgets both response graphs build alike: plain-text labels around a
// plot, the selected filter's marker column, the Q scale beside the plot, a
// focus-in callback for the typed fields, and the redraw of an open response
// view that follows every redraw of the plot.

#include <QPixmap>
#include <QImage>
#include <QRect>
#include <QString>
#include <climits>
#include <functional>
#include <span>

#include "editors/reference_picture.h"
#include "editors/response_graph.h"

class QAbstractButton;
class QFont;
class QLabel;
class QWidget;
class TFormQELRealResponse;

// A label showing text as given (never as rich text) in box.
QLabel* AddGraphLabel(QWidget* parent, const QString& text, QRect box,
                      Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// The marker column's picture: one pixel wide, the plot's height.
QPixmap MarkerColumnPicture(const GraphLayout& g);

// The Q scale strip's picture with its labels in font.
QPixmap QScalePicture(const GraphLayout& g, const QFont& font);

// Calls onFocusIn whenever widget gets the keyboard focus, for as long as widget lives.
void OnFocusIn(QWidget* widget, std::function<void()> onFocusIn);

// The open response view follows the editor's working copy: its filter
// response is recomputed with the level at sensitivityOffset dB. False when
// there is no visible view or its redraw failed: the editor then stops
// driving it.
bool RedrawResponseView(TFormQELRealResponse* view, double sensitivityOffset);

// A graph's own error text in a plain message box.
void ShowGraphError(const char* text);

// A drag begins: unless the settings are loading, they are marked modified,
// the "Modified Settings" radio turned on (its handler only when it was off)
// and Apply enabled.
void MarkDragStart(QAbstractButton& modifiedRadio, const std::function<void()>& onModified, QWidget& apply);

// The reference rebuilt from the stored curve in the data folder's pictures
// (its write failure reported, the editor drawing on from memory); returns
// the new background.
QImage RebuildReference(ReferencePicture& reference, std::span<const double> storedCurve, int switchBin = INT_MAX);

// A filter's typed fields.
enum class FilterColumn { Frequency, Gain, Q };

// The handles follow a typed value as the engine kept it (hz, db, q): a
// frequency moves the handle and the marker column (and qHandle, when given,
// to the Q), a gain the handle's row, a Q the Q handle; the marker column
// ends on the handle's centre.
void FollowTypedValue(const GraphLayout& g, FilterColumn column, QWidget& handle, QWidget& markerColumn,
                      QWidget* qHandle, int32_t hz, double db, double q);

// A filter's handle placed at its frequency and gain; false, after reporting
// it, when those give no place on the window.
bool PlaceFilterHandle(const GraphLayout& g, QWidget& handle, int32_t hz, double db);
