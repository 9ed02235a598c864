// What a person sees of the cabling pages of the setup wizard in the
// program's skin, on the studio setup online. The grabs go to the build's
// screenshots folder.

#include <QAbstractButton>
#include <QLineEdit>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "editors/system_setup.h"
#include "editors/wizard_cables.h"
#include "engine/state.h"
#include "engine/text_field.h"
#include "shell/system_setup_window.h"
#include "tests/editors/setup_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

// Looks the page up by its class and records a failure, without stopping the test, when it is
// missing or not visible; callers then read the page's widgets through the returned reference.
template <class Page>
Page& Shown(PageClass page) {
  Page* shown = PageOf<Page>(page);
  EXPECT_NE(shown, nullptr);
  EXPECT_TRUE(shown && shown->isVisible());
  return *shown;
}

// Every button shows its whole text, every frame its whole title.
void ExpectTextsFit(const QWidget& page) {
  // Only buttons that are shown and carry text are measured; hidden ones, such as the analog
  // page's Not Used, are skipped.
  for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
    if (button->isHidden() || button->text().isEmpty()) continue;
    // The allowance leaves room for the button's indicator beside its text: 24 pixels for a radio
    // button and 20 for any other button. For example, text 100 pixels wide needs a radio button
    // at least 124 wide.
    const int indicator = qobject_cast<const QRadioButton*>(button) ? 24 : 20;
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + indicator, button->width())
        << "'" << button->text().toStdString() << "'";
  }
  // Group boxes are checked even when hidden or untitled; an empty title measures zero, so it
  // passes whenever the box is at least 16 pixels wide.
  for (const QGroupBox* box : page.findChildren<QGroupBox*>()) {
    // The title is measured in a bold copy of the box's font. For a box 200 pixels wide, a title
    // up to 184 pixels wide passes.
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(box->title()), box->width() - 16)
        << "'" << box->title().toStdString() << "'";
  }
}

}  // namespace

// The signal page as the wizard's Signal step opens it: digital is the selected format, and the
// gauge stands at step 2 of 7.
TEST_F(SetupLookTest, SignalFormat) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupWizardPage(SetupWizardStep::Signal);
  auto& page = Shown<TFormWizardSignal>(PageClass::WizardSignal);
  GrabScreenshot(page, "wizard_signal_format.png");
  EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Audio Signal Format"));
  EXPECT_EQ(page.RadioDigital()->text(), QStringLiteral("AES/EBU Digital"));
  EXPECT_TRUE(page.RadioDigital()->isChecked());
  EXPECT_EQ(page.Gauge->text(), QStringLiteral("Wizard Progress (2/7)"));
  ExpectChildrenInsideParents(page);
  ExpectTextsFit(page);
}

// The AES page shares the signal page's gauge text, 2/7, with single wire as the selected mode.
TEST_F(SetupLookTest, AesMode) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupWizardPage(SetupWizardStep::Aes);
  auto& page = Shown<TFormWizardAES>(PageClass::WizardAES);
  GrabScreenshot(page, "wizard_aes_mode.png");
  EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - AES Mode Selection"));
  EXPECT_TRUE(page.RadioSingleWire()->isChecked());
  EXPECT_EQ(page.Gauge->text(), QStringLiteral("Wizard Progress (2/7)"));
  ExpectChildrenInsideParents(page);
  ExpectTextsFit(page);
}

// Each cable with its channels' types; two long names with their marks stand whole.
TEST_F(SetupLookTest, CableSummary) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  // Long names are set before the summary is shown, so its list is built from them.
  SetFieldText(EngineState().header.channelNamesA[0], "Left Surround Speaker Array");
  SetFieldText(EngineState().header.channelNamesB[0], "Right Surround Speaker Array");
  Main().ShowSetupWizardPage(SetupWizardStep::CableSummary);
  auto& page = Shown<TFormWizardCableResult>(PageClass::WizardCableResult);
  page.ListCables->setCurrentRow(0);
  GrabScreenshot(page, "wizard_cable_summary.png");
  EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - System Cabling Summary"));
  ASSERT_EQ(page.ListCables->count(), 2);
  // A row reads side A's name, side B's name, then both channels' marks in brackets.
  EXPECT_EQ(page.ListCables->item(0)->text(), QStringLiteral("Left Surround Speaker Array, Right Surround Speaker Array [BM, BM]"));
  EXPECT_EQ(page.ListCables->item(1)->text(), QStringLiteral("Centre, LFE [x, LFE]"));
  // Each row must fit from its own left edge: that left edge plus the text's width may not pass
  // the viewport's width.
  for (int r = 0; r < page.ListCables->count(); ++r) {
    const QRect row = page.ListCables->visualItemRect(page.ListCables->item(r));
    EXPECT_LE(row.left() + page.ListCables->fontMetrics().horizontalAdvance(page.ListCables->item(r)->text()),
              page.ListCables->viewport()->width())
        << page.ListCables->item(r)->text().toStdString();
  }
  EXPECT_EQ(page.Gauge->text(), QStringLiteral("Wizard Progress (4/7)"));
  EXPECT_TRUE(page.ButtonDeleteCable->isEnabled());
  ExpectChildrenInsideParents(page);
  ExpectTextsFit(page);
}

// Each pass restarts, so the rapid pass does not begin from the pages the first pass left open.
TEST_F(SetupLookTest, ConnectionSummary) {
  for (bool rapid : {false, true}) {
    Restart();
    OpenStudioOnline();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ShowConnectionSummary(Main(), rapid), nullptr);
    auto& page = Shown<TFormWizardConnectionResult>(PageClass::WizardConnectionResult);
    GrabScreenshot(page, rapid ? "wizard_connection_summary_rapid.png" : "wizard_connection_summary.png");
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - System Audio Connections"));
    QTreeWidget& list = *page.ListViewConnections;
    EXPECT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Left [BM]"));
    EXPECT_EQ(list.topLevelItem(1)->text(1), QStringLiteral("Mirel [214051], Mirel, 214051"));
    // The third row is blank in both columns, so the two texts joined give an empty string.
    EXPECT_EQ(list.topLevelItem(2)->text(0) + list.topLevelItem(2)->text(1), QString());
    // Every row lies within the list's view: the last one too.
    const QRect last = list.visualItemRect(list.topLevelItem(list.topLevelItemCount() - 1));
    // The whole rectangle of the last row must lie inside the viewport, so no row is cut off at
    // the bottom.
    EXPECT_TRUE(list.viewport()->rect().contains(last)) << rapid;
    // The rapid path counts its own steps: 4 of 4, where the full wizard is at 6 of 7. Its Next
    // reads Finish.
    EXPECT_EQ(page.Gauge->text(), rapid ? QStringLiteral("Wizard Progress (4/4)") : QStringLiteral("Wizard Progress (6/7)"));
    EXPECT_EQ(page.ButtonNext->text(), rapid ? QStringLiteral("Finish") : QStringLiteral("Next >"));
    ExpectChildrenInsideParents(page);
    ExpectTextsFit(page);
  }
}

// A channel name of 30 characters with its mark, and the node's description
// beside it, are read whole: the columns and the page take their widths.
TEST_F(SetupLookTest, ConnectionSummaryShowsLongNamesWhole) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  SetFieldText(EngineState().header.channelNamesA[0], "Left Front Main Monitor Wide 1");
  ASSERT_NE(ShowConnectionSummary(Main(), false), nullptr);
  auto& page = Shown<TFormWizardConnectionResult>(PageClass::WizardConnectionResult);
  GrabScreenshot(page, "wizard_connection_summary_long.png");
  QTreeWidget& list = *page.ListViewConnections;
  // The tree is also seen through its base view class, whose sizeHintForColumn is public; the tree
  // widget declares its own override of it protected.
  const QAbstractItemView& view = list;
  ASSERT_EQ(list.topLevelItem(0)->text(0), QStringLiteral("Left Front Main Monitor Wide 1 [BM]"));
  // Column 0 must be at least as wide as its widest content, which includes the 30-character name
  // with its mark.
  EXPECT_GE(list.columnWidth(0), view.sizeHintForColumn(0));
  // Column 1 gets whatever the viewport leaves after column 0, and that space must hold the widest
  // content of column 1.
  EXPECT_GE(list.viewport()->width() - list.columnWidth(0), view.sizeHintForColumn(1));
  ExpectChildrenInsideParents(page);
}

// --- the cables page ------------------------------------------------------------------------

namespace {

// The new setup's first cable as the wizard makes it (signal page, then step 11).
TFormWizardCables& FirstCableOfANewSetup(TFormQELMain& main, bool analog) {
  // The signal type is set between the two steps, so the cables page is built with the type
  // already in place.
  main.ShowSetupWizardPage(SetupWizardStep::SignalNewLayout);
  if (analog) SetSignalType(true);
  main.ShowSetupWizardPage(SetupWizardStep::CablesForward);
  return Shown<TFormWizardCables>(PageClass::WizardCables);
}

}  // namespace

TEST_F(SetupLookTest, CablesPageSingleWire) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  auto& page = FirstCableOfANewSetup(Main(), false);
  GrabScreenshot(page, "wizard_cables_single_wire.png");
  EXPECT_EQ(page.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Audio Cable Definition"));
  EXPECT_EQ(page.GroupBoxCable->title(), QStringLiteral("Cable 1"));
  // A new setup's first cable has the default names for both sides, and Main Channel is selected
  // on each side.
  EXPECT_EQ(page.EditLeft->text(), QStringLiteral("Channel 1A"));
  EXPECT_EQ(page.EditRight->text(), QStringLiteral("Channel 1B"));
  for (bool sideA : {true, false}) {
    EXPECT_EQ(page.TypeButton(sideA, kChannelMain)->text(), QStringLiteral("Main Channel"));
    EXPECT_EQ(page.TypeButton(sideA, kChannelLfe)->text(), QStringLiteral("LFE Channel"));
    EXPECT_EQ(page.TypeButton(sideA, kChannelUnused)->text(), QStringLiteral("Not Used"));
    EXPECT_TRUE(page.TypeButton(sideA, kChannelMain)->isChecked());
    EXPECT_TRUE(page.TypeButton(sideA, kChannelUnused)->isVisible());
  }
  EXPECT_EQ(page.ButtonNew->text(), QStringLiteral("Create New Cable"));
  EXPECT_EQ(page.LabelCableCount->text(), QStringLiteral("1/1"));
  EXPECT_EQ(page.LabelCurrent->text(), QStringLiteral("(Current Cable/Created Cables)"));
  // "1/1" stands just before its caption, on one line.
  EXPECT_LT(page.LabelCableCount->geometry().right(), page.LabelCurrent->geometry().left());
  EXPECT_EQ(page.LabelCableCount->y(), page.LabelCurrent->y());
  EXPECT_EQ(page.Gauge->text(), QStringLiteral("Wizard Progress (3/7)"));
  // The wizard's tip has four paragraphs separated by blank lines; the editor's dialog shows two
  // of them.
  EXPECT_EQ(page.Tip->text().split(QStringLiteral("\n\n")).size(), 4);
  EXPECT_TRUE(page.Tip->text().endsWith(QStringLiteral("Press Next to see a summary of the cables.")));
  // The whole tip shows, below the New row and above the gauge.
  EXPECT_GE(page.Tip->height(), page.Tip->heightForWidth(page.Tip->width()));
  EXPECT_GT(page.Tip->y(), page.ButtonNew->geometry().bottom());
  EXPECT_LT(page.Tip->geometry().bottom(), page.Gauge->y());
  EXPECT_TRUE(page.ButtonBack->isVisible());
  EXPECT_EQ(page.ButtonNext->text(), QStringLiteral("Next >"));
  ExpectChildrenInsideParents(page);
  ExpectTextsFit(page);
}

TEST_F(SetupLookTest, CablesPageAnalog) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  // The single-wire frame's width is kept as the yardstick for the analog frame.
  int singleWireFrame = 0;
  {
    auto& page = FirstCableOfANewSetup(Main(), false);
    // Pending events run a few times so the layout settles before the width is read.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    singleWireFrame = page.GroupBoxCable->width();
    page.close();
  }
  auto& page = FirstCableOfANewSetup(Main(), true);
  GrabScreenshot(page, "wizard_cables_analog.png");
  EXPECT_EQ(page.EditLeft->text(), QStringLiteral("Channel 1A"));
  EXPECT_FALSE(page.EditRight->isVisible());
  EXPECT_FALSE(page.PanelRight->isVisible());
  EXPECT_FALSE(page.TypeButton(true, kChannelUnused)->isVisible());
  EXPECT_TRUE(page.TypeButton(true, kChannelLfe)->isVisible());
  // The frame ends after side A.
  EXPECT_LT(page.GroupBoxCable->width(), singleWireFrame * 2 / 3);
  // The analog frame still has to hold the side A name field.
  EXPECT_GE(page.GroupBoxCable->width(), page.EditLeft->width());
  ExpectChildrenInsideParents(page);
  ExpectTextsFit(page);
}

TEST_F(SetupLookTest, CablesPageAsTheEditorsDialog) {
  // The factory is set before the editor is opened, so the editor is the system setup form.
  SetSystemSetupWindowFactory([]() -> SystemSetupWindow* { return new TFormQELSystemSetup(*FormQELMain); });
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  // The studio setup has two cables, so the new cable is numbered 3.
  Main().ShowSetupEditorPage(SetupEditorStep::NewCable);
  auto& page = Shown<TFormWizardCables>(PageClass::WizardCables);
  GrabScreenshot(page, "wizard_cables_dialog.png");
  EXPECT_TRUE(page.IsDialogMode());
  EXPECT_EQ(page.GroupBoxCable->title(), QStringLiteral("Cable 3"));
  EXPECT_EQ(page.ButtonNext->text(), QStringLiteral("Ok"));
  // Dialog mode hides the wizard-only parts: Back, New, the gauge, the count and its caption, and
  // the new-cable tip.
  for (QWidget* hidden : std::initializer_list<QWidget*>{page.ButtonBack, page.ButtonNew, page.Gauge,
                                                        page.LabelCableCount, page.LabelCurrent, page.TipNewCable}) {
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
  // Back is also disabled, not only hidden.
  EXPECT_FALSE(page.ButtonBack->isEnabled());
  // Cancel where Back was: before Ok.
  EXPECT_LT(page.ButtonCancel->x(), page.ButtonNext->x());
  EXPECT_EQ(page.Tip->text().split(QStringLiteral("\n\n")).size(), 2);
  ExpectChildrenInsideParents(page);
  ExpectTextsFit(page);
}
