// What a person sees of the loudspeaker editor in the program's skin: the
// three-way "Hapsu" as opened, the two-way "Mirel" and the three-way "Mulek"
// without axis trim. The grabs go to the screenshots folder of the build.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "editors/drag_cursor.h"
#include "editors/drag_handle.h"
#include "editors/response_graph.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/editor_look.h"
#include "tests/editors/graph_test_support.h"

namespace {

// "Placement of the Loudspeaker:" stands on one line, and no control of the
// placement line lies over another control of the room frame.
void ExpectPlacementLineWhole(TFormQELMonitorSetup& editor) {
  QLabel* label = nullptr;
  for (QLabel* l : editor.GroupBoxRoom->findChildren<QLabel*>()) {
    if (l->text() == QStringLiteral("Placement of the Loudspeaker:")) label = l;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->wordWrap());
  EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
  EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing()) << "one line";
  for (QWidget* line : {static_cast<QWidget*>(label), static_cast<QWidget*>(editor.ComboBoxMonitorLocation),
                        static_cast<QWidget*>(editor.RadioBoxTop)}) {
    EXPECT_TRUE(editor.GroupBoxRoom->rect().contains(line->geometry()));
    for (QWidget* w : editor.GroupBoxRoom->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w == line || !w->isVisible()) continue;
      EXPECT_FALSE(line->geometry().intersects(w->geometry()))
          << line->metaObject()->className() << " over " << w->metaObject()->className() << " '"
          << w->property("text").toString().toStdString() << "'";
    }
  }
}

TEST_F(EditorLookTest, HapsuMirelAndMulekAsOpened) {
  OpenInDemo(EditorsSetup());
  const struct {
    int32_t key;
    const char* file;
  } kCases[] = {{kHapsuKey, "loudspeaker_editor_hapsu.png"},
                {kMirelKey, "loudspeaker_editor_mirel.png"},
                {kMulekKey, "loudspeaker_editor_mulek.png"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    TFormQELMonitorSetup* editor = OpenEditor(c.key);
    ASSERT_NE(editor, nullptr);
    GrabScreenshot(*editor, c.file);
    ExpectChildrenInsideParents(*editor->Client);
    ExpectPlacementLineWhole(*editor);
    editor->close();
    DeleteClosedWindows();
  }
}

// After -9.0 is typed into LF Notch 1's gain, the green working copy leaves the
// blue stored curve around 120 Hz and lies on it far from there.
TEST_F(EditorLookTest, HapsuAfterTheNotchGainIsTyped) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* editor = OpenEditor(kHapsuKey);
  ASSERT_NE(editor, nullptr);
  QLineEdit* gain = editor->EditG[5];  // LF Notch 1
  gain->setFocus();
  Type(gain, "-9.0");
  EXPECT_EQ(gain->text(), QStringLiteral("-9.0"));
  GrabScreenshot(*editor, "loudspeaker_editor_hapsu_notch.png");
  ExpectChildrenInsideParents(*editor->Client);

  const QRgb green = 0xFF008000, blue = 0xFF0000FF;
  const int at120 = PixelOf(FrequencyX(kLoudspeakerGraph, 120.0)) - kLoudspeakerGraph.plotLeft;
  EXPECT_TRUE(ColumnHas(*editor->Image2, at120, green) && ColumnHas(*editor->Image2, at120, blue))
      << "both curves at 120 Hz, apart";
  const int at5k = PixelOf(FrequencyX(kLoudspeakerGraph, 5000.0)) - kLoudspeakerGraph.plotLeft;
  EXPECT_FALSE(ColumnHas(*editor->Image2, at5k, blue)) << "the green curve covers the blue one far from the notch";

  // Apply makes the typed notch the stored one: the blue curve now dips where the green one did.
  const auto rowsOf = [&editor](int x, QRgb colour) {
    const QImage image = editor->Image2->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
      if (image.pixel(x, y) == colour) rows.push_back(y);
    return rows;
  };
  const std::vector<int> dip = rowsOf(at120, green);
  ASSERT_FALSE(dip.empty());
  editor->ButtonApply->click();
  const std::vector<int> stored = rowsOf(at120, blue);
  ASSERT_FALSE(stored.empty()) << "the stored curve is drawn after Apply";
  EXPECT_NEAR(stored.back(), dip.back(), 1) << "at the notch's depth, not the curve from before Apply";
  GrabScreenshot(*editor, "loudspeaker_editor_hapsu_applied.png");
}

// LF Notch 1 dragged to -9 dB at 200 Hz, then its Q handle to Q 5: the green
// curve dips there below the blue one, the handle and marker stand on it.
TEST_F(EditorLookTest, HapsuAfterTheNotchIsDragged) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* editor = OpenEditor(kHapsuKey);
  ASSERT_NE(editor, nullptr);
  QPoint cursor(MarkerColumn(kLoudspeakerGraph, 200.0), PixelOf(GainY(kLoudspeakerGraph, -9.0)));
  SetDragCursorSource([&cursor](const QWidget&) { return cursor; });
  DragHandle* notch = editor->Handles[5];  // LF Notch 1
  Mouse(notch, QEvent::MouseButtonPress);
  editor->Timer1Timer();
  Mouse(notch, QEvent::MouseButtonRelease);
  cursor = QPoint(0, QTop(kLoudspeakerGraph, 5.0) + kLoudspeakerGraph.handleHeight / 2);  // the handle's centre
  Mouse(editor->Image_Q, QEvent::MouseButtonPress);
  editor->Timer1Timer();
  Mouse(editor->Image_Q, QEvent::MouseButtonRelease);
  SetDragCursorSource({});
  EXPECT_EQ(editor->EditG[5]->text(), QStringLiteral("-9.0"));
  EXPECT_EQ(editor->EditQ[5]->text(), QStringLiteral("5.0"));
  EXPECT_EQ(editor->ImageFilter1_1->x(), MarkerColumn(kLoudspeakerGraph, 200.0));
  GrabScreenshot(*editor, "loudspeaker_editor_hapsu_dragged.png");

  const int at200 = PixelOf(FrequencyX(kLoudspeakerGraph, 200.0)) - kLoudspeakerGraph.plotLeft;
  EXPECT_TRUE(ColumnHas(*editor->Image2, at200, kGreenPixel) && ColumnHas(*editor->Image2, at200, kBluePixel))
      << "both curves at 200 Hz, apart";
}

}  // namespace
