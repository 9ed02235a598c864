#pragma once
// The editors in the program's skin: the grab into the build's screenshots
// folder and the check that no control is clipped by its parent.

#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/editors/editor_fixture.h"

class EditorLookTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    App().setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ApplySkin(App());
  }
  void TearDown() override {
    App().setStyleSheet(QString());
    EditorTest::TearDown();
  }

  void Grab(QWidget& window, const std::string& name) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    const std::filesystem::path folder = QEL_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
  }

  // Every child stays inside its parent: nothing is clipped.
  static void ExpectNothingClipped(const QWidget& parent) {
    for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isHidden() || child->isWindow()) continue;
      EXPECT_TRUE(parent.rect().contains(child->geometry()))
          << child->metaObject()->className() << " '" << child->objectName().toStdString() << "' at "
          << child->x() << "," << child->y() << " " << child->width() << "x" << child->height() << " outside "
          << parent.metaObject()->className();
      const auto* box = qobject_cast<const QGroupBox*>(child);
      if (box || child->inherits("QWidget")) ExpectNothingClipped(*child);
    }
  }

  // Whether a plot's column shows the colour anywhere.
  static bool ColumnHas(const QLabel& plot, int x, QRgb colour) {
    const QImage image = plot.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(x, y) == colour) return true;
    }
    return false;
  }
};
