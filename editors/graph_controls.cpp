/*
 * Builds the widgets both response graphs share, placed from GraphLayout, and keeps them in step
 * with the engine. Each filter row ties a DragHandle, a checkable button in a QButtonGroup and up
 * to three typed fields to FilterRowActions, passing along the filter's index. After a typed value
 * or a drag, FollowTypedValue and PlaceFilterHandle move the handles and the marker column, and
 * RedrawResponseView refreshes an open response view.
 */
#include "editors/graph_controls.h"

#include <QEvent>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QButtonGroup>
#include <QWidget>
#include <QAbstractButton>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "calibration/response_view.h"
#include "editors/drag_handle.h"
#include "editors/graph_painters.h"
#include "engine/acoustic_editor.h"
#include "engine/setup_file.h"
#include "shell/control_handlers.h"
#include "shell/message_boxes.h"

namespace {

// Reference picture not written (the editor keeps working from memory).
constexpr int32_t kReferenceNotSaved = 9125;

// An event filter that runs its callback on each focus-in and then lets the event go on to the
// widget.
class FocusInWatcher final : public QObject {
 public:
  FocusInWatcher(QObject* parent, std::function<void()> onFocusIn) : QObject(parent), onFocusIn_(std::move(onFocusIn)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) onFocusIn_();
    return false;
  }

 private:
  std::function<void()> onFocusIn_;
};

}  // namespace

QLabel* AddGraphLabel(QWidget* parent, const QString& text, QRect box, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(align);
  label->setGeometry(box);
  return label;
}

QPixmap MarkerColumnPicture(const GraphLayout& g) {
  // The image is one pixel wide. Shifting the painter by MarkerLeft(g, 0) and plotTop makes the
  // marker painted for position 0 land at the image's origin.
  QImage image(1, g.plotHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.translate(-MarkerLeft(g, 0), -g.plotTop);
  PaintMarker(painter, g, 0);
  return QPixmap::fromImage(image);
}

QPixmap QScalePicture(const GraphLayout& g, const QFont& font) {
  const QScaleStrip strip = QScaleOf(g);
  QImage image(strip.width, strip.height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(font);
  PaintQScale(painter, g);
  return QPixmap::fromImage(image);
}

QLabel* AddPlot(QWidget* client, const GraphLayout& g, const QImage& picture, const QString& gainCaption,
                int labelGap) {
  auto* plot = new QLabel(client);
  plot->setGeometry(g.plotLeft, g.plotTop, g.plotWidth, g.plotHeight);
  plot->setPixmap(QPixmap::fromImage(picture));
  AddGraphLabel(client, gainCaption, QRect(8, 40, 120, 18));
  // Labels are placed at 0, -5, -10 and -15 dB. Each is 16 pixels high, centred on its GainY row,
  // and right-aligned so it ends labelGap pixels before the plot.
  for (int db = 0; db >= -15; db -= 5) {
    const int row = PixelOf(GainY(g, db));
    AddGraphLabel(client, QString::number(db), QRect(0, row - 8, g.plotLeft - labelGap, 16),
                  Qt::AlignRight | Qt::AlignVCenter);
  }
  return plot;
}

QLabel* AddQScale(QWidget* client, const GraphLayout& g, const QString& caption) {
  const QScaleStrip strip = QScaleOf(g);
  auto* scale = new QLabel(client);
  scale->setGeometry(strip.left, strip.top, strip.width, strip.height);
  scale->setPixmap(QScalePicture(g, client->font()));
  AddGraphLabel(client, caption, QRect(strip.left - 10, 40, strip.width + 20, 16), Qt::AlignCenter);
  return scale;
}

QWidget* AddMarkerColumn(QWidget* client, const GraphLayout& g) {
  auto* marker = new QLabel(client);
  marker->setPixmap(MarkerColumnPicture(g));
  marker->setGeometry(g.plotLeft, g.plotTop, 1, g.plotHeight);
  // The column is mouse-transparent so the plot and handles under it still get presses.
  marker->setAttribute(Qt::WA_TransparentForMouseEvents);
  return marker;
}

DragHandle* AddQHandle(QWidget* client, const GraphLayout& g, std::function<void()> onPress,
                       std::function<void()> onRelease) {
  auto* handle = new DragHandle(client, g, HandleKind::Q);
  // The Q handle starts at the scale's left edge, at the height QTop gives for Q 0.
  handle->move(QScaleOf(g).left, QTop(g, 0));
  handle->onPress = std::move(onPress);
  handle->onRelease = std::move(onRelease);
  return handle;
}

QLineEdit* AddFilterField(QWidget* parent, TypedField::Handler onKey, std::function<void(QLineEdit*)> onEnter) {
  auto* edit = new QLineEdit(parent);
  TypedField::Attach(edit, std::move(onKey));
  // The focus-in callback is handed the field itself, so one onEnter can serve every field.
  OnFocusIn(edit, [edit, onEnter = std::move(onEnter)] { onEnter(edit); });
  return edit;
}

FilterRow AddFilterRow(QWidget* client, QWidget* rows, const GraphLayout& g, QButtonGroup& buttons, int index,
                       HandleKind kind, const QString& caption, bool withQ, const FilterRowActions& actions) {
  FilterRow row;
  row.handle = new DragHandle(client, g, kind);
  row.handle->Tag = index;
  // Each handle calls the shared onHandlePress with its own index, captured by value.
  row.handle->onPress = [onPress = actions.onHandlePress, index] { onPress(index); };
  row.handle->onRelease = actions.onHandleRelease;

  row.button = new QPushButton(caption, rows);
  row.button->setCheckable(true);
  // The group id is the filter index, so the group's checked id names the selected filter.
  buttons.addButton(row.button, index);
  QObject::connect(row.button, &QPushButton::clicked, row.button,
                   [onButton = actions.onButton, index] { onButton(index); });

  // The helper captures by reference, but each field's handler copies onKey, index and column, so
  // the handlers outlive this call.
  const auto field = [&](FilterColumn column) {
    return AddFilterField(
        rows, [onKey = actions.onKey, index, column](char& key) { return onKey(index, column, key); },
        actions.onEnter);
  };
  row.fields[static_cast<int>(FilterColumn::Frequency)] = field(FilterColumn::Frequency);
  row.fields[static_cast<int>(FilterColumn::Gain)] = field(FilterColumn::Gain);
  if (withQ) row.fields[static_cast<int>(FilterColumn::Q)] = field(FilterColumn::Q);
  return row;
}

void AddFilterRowHeader(QWidget* rows, const FilterRowColumns& c, int top, int kindWidth, const QString& kind,
                        const QString& frequency, const QString& gain, const QString& q) {
  AddGraphLabel(rows, kind, QRect(c.buttonLeft, top, kindWidth, 18));
  AddGraphLabel(rows, frequency, QRect(c.frequencyLeft, top, c.frequencyWidth, 18));
  AddGraphLabel(rows, gain, QRect(c.gainLeft, top, c.gainWidth, 18));
  // An empty q leaves the Q column without a label. Its box is 20 pixels wider than the field.
  if (!q.isEmpty()) AddGraphLabel(rows, q, QRect(c.qLeft, top, c.qWidth + 20, 18));
}

void PlaceFilterRow(const FilterRow& row, const FilterRowColumns& c, int top, QWidget*& previousField) {
  row.button->setGeometry(c.buttonLeft, top, c.buttonWidth, c.rowHeight);
  const int lefts[] = {c.frequencyLeft, c.gainLeft, c.qLeft}, widths[] = {c.frequencyWidth, c.gainWidth, c.qWidth};
  for (int column = 0; column < 3; ++column) {
    if (row.fields[column]) row.fields[column]->setGeometry(lefts[column], top, widths[column], c.rowHeight);
  }
  // Tab order chains across rows because previousField carries over between calls. For example,
  // row 1's frequency field follows row 0's last field.
  for (QLineEdit* f : row.fields) {
    if (!f) continue;
    if (previousField) QWidget::setTabOrder(previousField, f);
    previousField = f;
  }
}

void OnFocusIn(QWidget* widget, std::function<void()> onFocusIn) {
  // The watcher is parented to the widget, so it is deleted with the widget and the callback lasts
  // exactly as long as the widget.
  widget->installEventFilter(new FocusInWatcher(widget, std::move(onFocusIn)));
}

bool RedrawResponseView(TFormQELRealResponse* view, double sensitivityOffset) {
  if (!view || !view->isVisible()) return false;
  // Any std::exception from the redraw becomes false, so the caller stops driving the view instead
  // of failing.
  try {
    view->KeepFilterResponse = 0;
    view->SensitivityOffset = sensitivityOffset;
    view->RedrawResponseGraph(0);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void ShowGraphError(const char* text) { ShowPlainMessage(QStringLiteral("QEL"), QString::fromLatin1(text), false); }

void MarkDragStart(QAbstractButton& modifiedRadio, const std::function<void()>& onModified, QWidget& apply) {
  if (IsSettingsLoading()) return;
  MarkSettingsModified();
  CheckPreviewRadio(modifiedRadio, onModified);
  apply.setEnabled(true);
}

QImage RebuildReference(ReferencePicture& reference, std::span<const double> storedCurve, int switchBin) {
  std::string error;
  // A failed rebuild is reported with the error on a new line. The background is returned either
  // way, so drawing goes on.
  if (!reference.Rebuild(GetDataFolder(), storedCurve, &error, switchBin)) {
    MessageBoxes::ShowErrorMessage(kReferenceNotSaved, "\n" + error);
  }
  return reference.Background();
}

void FollowTypedValue(const GraphLayout& g, FilterColumn column, QWidget& handle, QWidget& markerColumn,
                      QWidget* qHandle, Hz hz, Db db, Q q) {
  switch (column) {
    case FilterColumn::Frequency:
      // The marker column moves first, then the handle is centred on it horizontally, keeping its
      // row.
      markerColumn.move(MarkerColumn(g, hz.value()), g.plotTop);
      handle.move(markerColumn.x() - g.handleWidth / 2, handle.y());
      break;
    case FilterColumn::Gain: handle.move(handle.x(), CentredTop(g, GainY(g, db.value()))); break;
    case FilterColumn::Q: break;
  }
  // Only a gain leaves the Q handle in place. A frequency or a Q moves it to the height of q.
  if (qHandle && column != FilterColumn::Gain) qHandle->move(qHandle->x(), QTop(g, q.value()));
  // The marker's final place comes from the handle's x, so it ends on the handle whichever column
  // changed.
  markerColumn.move(MarkerLeft(g, handle.x()), g.plotTop);
}

bool PlaceFilterHandle(const GraphLayout& g, QWidget& handle, Hz hz, Db db) {
  const std::optional<HandlePlace> place = PlaceHandle(g, hz.value(), db.value());
  // When there is no place, the error is shown and the handle stays where it was.
  if (!place) {
    ShowGraphError("Error in the filter track position calculation!");
    return false;
  }
  handle.move(place->left, place->top);
  return true;
}
