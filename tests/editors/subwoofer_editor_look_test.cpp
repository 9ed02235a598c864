// What a person sees of the subwoofer editor in the program's skin: "Sub" as
// opened. The grab goes to the screenshots folder of the build.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>

#include "editors/drag_cursor.h"
#include "editors/drag_handle.h"
#include "editors/response_graph.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/editor_look.h"
#include "tests/editors/graph_test_support.h"

namespace {

TEST_F(EditorLookTest, SubAsOpened) {
  OpenInDemo(EditorsSetup());
  TFormQELSubwooferSetup* editor = OpenSubwooferEditor(kSubKey);
  ASSERT_NE(editor, nullptr);
  GrabScreenshot(*editor, "subwoofer_editor_sub.png");
  ExpectChildrenInsideParents(*editor->Client);
  // Every caption fits its label: a text wider than its place would be cut.
  for (const QLabel* label : editor->Client->findChildren<QLabel*>()) {
    if (label->isHidden() || label->text().isEmpty() || label->wordWrap()) continue;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << "'" << label->text().toStdString() << "'";
  }
  for (const QAbstractButton* button : editor->Client->findChildren<QAbstractButton*>()) {
    if (button->isHidden() || button->text().isEmpty()) continue;
    // The skin's padding included: the text's own width plus what the style adds around it.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 20, button->width())
        << "'" << button->text().toStdString() << "'";
  }
  for (const QGroupBox* box : editor->Client->findChildren<QGroupBox*>()) {
    if (box->isHidden() || box->title().isEmpty()) continue;
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(box->title()), box->width() - 16)
        << "'" << box->title().toStdString() << "'";
  }
}

// After -9.0 is typed into notch 1's gain, the green working copy leaves the
// blue stored curve around 40 Hz; above the crossover both are red.
TEST_F(EditorLookTest, SubAfterTheNotchGainIsTyped) {
  OpenInDemo(EditorsSetup());
  TFormQELSubwooferSetup* editor = OpenSubwooferEditor(kSubKey);
  ASSERT_NE(editor, nullptr);
  editor->EditG[0]->setFocus();
  Type(editor->EditG[0], "-9.0");
  EXPECT_EQ(editor->EditG[0]->text(), QStringLiteral("-9.0"));
  GrabScreenshot(*editor, "subwoofer_editor_sub_notch.png");
  ExpectChildrenInsideParents(*editor->Client);

  const QRgb green = 0xFF008000, blue = 0xFF0000FF, red = 0xFFFF0000;
  const int at40 = PixelOf(FrequencyX(kSubwooferGraph, 40.0)) - kSubwooferGraph.plotLeft;
  EXPECT_TRUE(ColumnHas(*editor->Image2, at40, green) && ColumnHas(*editor->Image2, at40, blue))
      << "both curves at 40 Hz, apart";
  EXPECT_TRUE(ColumnHas(*editor->Image2, kSubwooferGraph.plotWidth - 5, red)) << "above the crossover";
}

// Notch 2 dragged to -9 dB at 40 Hz, then its Q handle to Q 5: the green curve
// dips there below the blue one; above the crossover both are red.
TEST_F(EditorLookTest, SubAfterTheNotchIsDragged) {
  OpenInDemo(EditorsSetup());
  TFormQELSubwooferSetup* editor = OpenSubwooferEditor(kSubKey);
  ASSERT_NE(editor, nullptr);
  QPoint cursor(MarkerColumn(kSubwooferGraph, 40.0), PixelOf(GainY(kSubwooferGraph, -9.0)));
  SetDragCursorSource([&cursor](const QWidget&) { return cursor; });
  DragHandle* notch = editor->Markers[1];
  Mouse(notch, QEvent::MouseButtonPress);
  editor->Timer_PositionTimer();
  Mouse(notch, QEvent::MouseButtonRelease);
  cursor = QPoint(0, QTop(kSubwooferGraph, 5.0));
  Mouse(editor->Image_Q, QEvent::MouseButtonPress);
  editor->Timer_PositionTimer();
  Mouse(editor->Image_Q, QEvent::MouseButtonRelease);
  SetDragCursorSource({});
  EXPECT_EQ(editor->EditG[1]->text(), QStringLiteral("-9.0"));
  EXPECT_EQ(editor->EditQ[1]->text(), QStringLiteral("5.0"));
  EXPECT_EQ(editor->ImageFreq->x(), MarkerColumn(kSubwooferGraph, 40.0));
  GrabScreenshot(*editor, "subwoofer_editor_sub_dragged.png");

  const int at40 = PixelOf(FrequencyX(kSubwooferGraph, 40.0)) - kSubwooferGraph.plotLeft;
  EXPECT_TRUE(ColumnHas(*editor->Image2, at40, kGreenPixel) && ColumnHas(*editor->Image2, at40, kBluePixel))
      << "both curves at 40 Hz, apart";
  EXPECT_TRUE(ColumnHas(*editor->Image2, kSubwooferGraph.plotWidth - 5, 0xFFFF0000)) << "above the crossover";
}

}  // namespace
