#include "editors/graph_controls.h"

#include <QEvent>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>
#include <QAbstractButton>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "calibration/response_view.h"
#include "editors/graph_painters.h"
#include "engine/acoustic_editor.h"
#include "engine/setup_file.h"
#include "shell/control_handlers.h"
#include "shell/message_boxes.h"

namespace {

// Reference picture not written (the editor keeps working from memory).
constexpr int32_t kReferenceNotSaved = 9125;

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

void OnFocusIn(QWidget* widget, std::function<void()> onFocusIn) {
  widget->installEventFilter(new FocusInWatcher(widget, std::move(onFocusIn)));
}

bool RedrawResponseView(TFormQELRealResponse* view, double sensitivityOffset) {
  if (!view || !view->isVisible()) return false;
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
  if (!reference.Rebuild(GetDataFolder(), storedCurve, &error, switchBin)) {
    MessageBoxes::ShowErrorMessage(kReferenceNotSaved, "\n" + error);
  }
  return reference.Background();
}

void FollowTypedValue(const GraphLayout& g, FilterColumn column, QWidget& handle, QWidget& markerColumn,
                      QWidget* qHandle, int32_t hz, double db, double q) {
  switch (column) {
    case FilterColumn::Frequency:
      markerColumn.move(MarkerColumn(g, hz), g.plotTop);
      handle.move(markerColumn.x() - g.handleWidth / 2, handle.y());
      break;
    case FilterColumn::Gain: handle.move(handle.x(), CentredTop(g, GainY(g, db))); break;
    case FilterColumn::Q: break;
  }
  if (qHandle && column != FilterColumn::Gain) qHandle->move(qHandle->x(), QTop(g, q));
  markerColumn.move(MarkerLeft(g, handle.x()), g.plotTop);
}

bool PlaceFilterHandle(const GraphLayout& g, QWidget& handle, int32_t hz, double db) {
  const std::optional<HandlePlace> place = PlaceHandle(g, hz, db);
  if (!place) {
    ShowGraphError("Error in the filter track position calculation!");
    return false;
  }
  handle.move(place->left, place->top);
  return true;
}
