#pragma once
// The widgets both response graphs build alike: the plot with its gain
// labels, plain-text labels around it, the selected filter's marker column,
// the Q scale beside the plot and its handle, the filters' typed fields with
// a focus-in callback, and the redraw of an open response view that follows
// every redraw of the plot.

#include <QPixmap>
#include <QImage>
#include <QRect>
#include <QString>
#include <climits>
#include <functional>
#include <span>

#include "editors/reference_picture.h"
#include "editors/response_graph.h"
#include "shell/typed_field.h"

class DragHandle;
class QAbstractButton;
class QButtonGroup;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TFormQELRealResponse;
enum class HandleKind;

// A label showing text as given (never as rich text) in box.
QLabel* AddGraphLabel(QWidget* parent, const QString& text, QRect box,
                      Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

// The marker column's picture: one pixel wide, the plot's height.
QPixmap MarkerColumnPicture(const GraphLayout& g);

// The Q scale strip's picture with its labels in font.
QPixmap QScalePicture(const GraphLayout& g, const QFont& font);

// The plot showing picture in client, with the gain caption above its left
// edge and the labels 0 .. -15 dB left of it, labelGap pixels off the plot.
QLabel* AddPlot(QWidget* client, const GraphLayout& g, const QImage& picture, const QString& gainCaption,
                int labelGap);
// The Q scale strip right of the plot with its caption above.
QLabel* AddQScale(QWidget* client, const GraphLayout& g, const QString& caption);
// The selected filter's marker column over the plot; the mouse passes through it.
QWidget* AddMarkerColumn(QWidget* client, const GraphLayout& g);
// The Q handle on the scale at Q 0, telling of the left button's press and release.
DragHandle* AddQHandle(QWidget* client, const GraphLayout& g, std::function<void()> onPress,
                       std::function<void()> onRelease);
// A filter's typed field in parent: its keys go to onKey, and entering it
// hands it to onEnter.
QLineEdit* AddFilterField(QWidget* parent, TypedField::Handler onKey, std::function<void(QLineEdit*)> onEnter);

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

// One filter's controls: its drag handle on the plot, its checkable button,
// and its typed fields by FilterColumn (a filter without a Q has no Q field).
struct FilterRow {
  DragHandle* handle = nullptr;
  QPushButton* button = nullptr;
  QLineEdit* fields[3] = {};
};

// What the controls of a filter do; each is told the filter's index.
struct FilterRowActions {
  std::function<void(int index)> onHandlePress;
  std::function<void()> onHandleRelease;
  std::function<void(int index)> onButton;
  // A key typed into one of the filter's fields (TypedField's handler).
  std::function<int(int index, FilterColumn column, char& key)> onKey;
  // The keyboard came into a field.
  std::function<void(QLineEdit*)> onEnter;
};

// Filter index's controls: its handle (tagged with index) on client, and in
// rows its captioned button (in buttons, under index) and its fields.
FilterRow AddFilterRow(QWidget* client, QWidget* rows, const GraphLayout& g, QButtonGroup& buttons, int index,
                       HandleKind kind, const QString& caption, bool withQ, const FilterRowActions& actions);

// Where the filter rows' controls stand in their group, left to right.
struct FilterRowColumns {
  int buttonLeft, buttonWidth, frequencyLeft, frequencyWidth, gainLeft, gainWidth, qLeft, qWidth, rowHeight;
};

// The captions over the columns at top: the filters' kind (kindWidth wide),
// frequency, gain and, unless q is empty, Q.
void AddFilterRowHeader(QWidget* rows, const FilterRowColumns& c, int top, int kindWidth, const QString& kind,
                        const QString& frequency, const QString& gain, const QString& q);

// The row's controls at top, its fields next in Tab's order after
// previousField, which then names the row's last field.
void PlaceFilterRow(const FilterRow& row, const FilterRowColumns& c, int top, QWidget*& previousField);

// The handles follow a typed value as the engine kept it (hz, db, q): a
// frequency moves the handle and the marker column (and qHandle, when given,
// to the Q), a gain the handle's row, a Q the Q handle; the marker column
// ends on the handle's centre.
void FollowTypedValue(const GraphLayout& g, FilterColumn column, QWidget& handle, QWidget& markerColumn,
                      QWidget* qHandle, Hz hz, Db db, Q q);

// A filter's handle placed at its frequency and gain; false, after reporting
// it, when those give no place on the window.
bool PlaceFilterHandle(const GraphLayout& g, QWidget& handle, Hz hz, Db db);
