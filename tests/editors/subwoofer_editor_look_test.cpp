// What a person sees of the subwoofer editor in the program's skin: "Sub" as
// opened. The grab goes to the screenshots folder of the build.

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>

#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_look.h"

namespace {

TEST_F(EditorLookTest, SubAsOpened) {
  OpenInDemo(EditorsSetup());
  TFormQELSubwooferSetup* editor = OpenSubwooferEditor(kSubKey);
  ASSERT_NE(editor, nullptr);
  Grab(*editor, "subwoofer_editor_sub.png");
  ExpectNothingClipped(*editor->Client);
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

}  // namespace
