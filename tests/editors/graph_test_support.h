#pragma once
// What the response graph tests share: the curve colours as pixels, the
// plot's picture, a scripted drag cursor, the mouse on a handle, a typed
// value, and the parameter writes the simulator saw.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <vector>

#include "editors/drag_cursor.h"
#include "engine/link.h"
#include "shell/typed_field.h"
#include "tests/editors/editor_fixture.h"

inline constexpr QRgb kGreenPixel = 0xFF008000;
inline constexpr QRgb kBluePixel = 0xFF0000FF;

inline QImage PlotPicture(const QLabel& plot) { return plot.pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

inline int CountPixels(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
  }
  return n;
}

// The left button down or up on a handle, as the mouse gives it.
inline void Mouse(QWidget* handle, QEvent::Type type) {
  const QPointF centre(handle->width() / 2.0, handle->height() / 2.0);
  QMouseEvent event(type, centre, handle->mapToGlobal(centre), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &event);
}

// A text and one key (Enter unless given), as the keyboard gives them to the
// field; true when the key was consumed.
inline bool TypeInto(QLineEdit* field, const QString& text, char key = '\r') {
  field->setText(text);
  return field->findChild<TypedField*>()->Type(key);
}

// The editors over the main window with the drag cursor in the test's hand.
class GraphTestBase : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SetDragCursorSource([this](const QWidget&) { return cursor; });
  }
  void TearDown() override {
    SetDragCursorSource({});
    EditorTest::TearDown();
  }

  // The parameter writes of one access class the simulator received.
  std::vector<SimFrame> ClassWrites(uint8_t access) const {
    std::vector<SimFrame> writes;
    for (const SimFrame& f : FramesOf(kCmdParameterAccess)) {
      if (!f.payload.empty() && f.payload[0] == access) writes.push_back(f);
    }
    return writes;
  }

  QPoint cursor;
};
