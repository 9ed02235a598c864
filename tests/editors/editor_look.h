#pragma once
// The editors in the program's skin; the grabs and the checks that nothing
// is cut come from the shell's look checks.

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include "tests/editors/editor_fixture.h"
#include "tests/shell/look_checks.h"

class EditorLookTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    UseSkin(App());
  }
  void TearDown() override {
    DropSkin(App());
    EditorTest::TearDown();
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
