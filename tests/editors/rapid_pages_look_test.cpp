// What a person sees of the rapid cabling pages in the program's skin, with
// one subwoofer and five two-way loudspeakers online. The grabs go to the
// build's screenshots folder.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "tests/editors/editor_look.h"
#include "tests/editors/rapid_fixture.h"

namespace {

using RapidPagesLookTest = RapidFixture<EditorLookTest>;

// Lists visible buttons in findChildren order, so the expected lists below also check the order of
// the buttons.
QStringList ShownButtons(const QWidget& page) {
  QStringList texts;
  for (const QPushButton* b : page.findChildren<QPushButton*>()) {
    if (b->isVisible()) texts << b->text();
  }
  return texts;
}

TEST_F(RapidPagesLookTest, PresetPage) {
  // The default is five Mirels and one Tovik online.
  OpenRapidOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormRapidSystem* page = PresetPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->isVisible());
  GrabScreenshot(*page, "rapid_preset.png");
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Rapid Cabling Preset Selection"));
  EXPECT_EQ(page->GroupBox->title(), QStringLiteral("Rapid Cabling Preset"));
  EXPECT_EQ(page->ComboBoxSystems->currentText(),
            QStringLiteral("5.1 Surround System with Subwoofer  [Digital Single Wire]"));
  EXPECT_TRUE(page->Tip1->text().startsWith(QStringLiteral("Refer to the Operating Manual chapter 'Rapid Cabling Presets'")));
  EXPECT_EQ(page->Tip2->text(), QStringLiteral("Select a Rapid Cabling Preset."));
  EXPECT_EQ(page->Gauge->text(), QStringLiteral("Wizard Progress (2/4)"));
  EXPECT_EQ(ShownButtons(*page), (QStringList{"< Back", "Next >", "Cancel"}));
  // The whole preset name fits in the closed list.
  EXPECT_GE(page->ComboBoxSystems->width(),
            page->ComboBoxSystems->fontMetrics().horizontalAdvance(page->ComboBoxSystems->currentText()) + 24);
  ExpectChildrenInsideParents(*page);
}

TEST_F(RapidPagesLookTest, MarkingPage) {
  OpenRapidOnline();
  ASSERT_FALSE(HasFatalFailure());
  // MarkPage opens the preset page and clicks Next on it, so this test also exercises that
  // transition.
  TFormRapidMark* page = MarkPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->isVisible());
  GrabScreenshot(*page, "rapid_marking.png");
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Loudspeaker Marking"));
  EXPECT_EQ(page->LabelSystem->text(),
            QStringLiteral("Rapid Cabling Preset: 5.1 Surround System with Subwoofer  [Digital Single Wire]"));
  EXPECT_TRUE(page->GroupBoxPosition->title().contains(QStringLiteral("Mirel")));
  EXPECT_EQ(page->LabelPositions->text(), QStringLiteral("Undefined Positions:"));
  // One undefined position for each of the five Mirels, with the first row already selected.
  EXPECT_EQ(Positions(*page->ListBoxLS),
            (QStringList{"Left Front", "Right Front", "Left Rear", "Right Rear", "Center Front"}));
  EXPECT_TRUE(page->ListBoxLS->item(0)->isSelected());
  EXPECT_EQ(page->ButtonID->text(), QStringLiteral("ID Tone"));
  EXPECT_EQ(page->Gauge->text(), QStringLiteral("Wizard Progress (3/4)"));
  EXPECT_EQ(ShownButtons(*page), (QStringList{"ID Tone", "< Back", "Next >", "Cancel"}));
  // Every position shows without scrolling.
  EXPECT_FALSE(page->ListBoxLS->verticalScrollBar()->isVisible());
  ExpectChildrenInsideParents(*page);
}

}  // namespace
