// What a person sees of the System Setup editor in the program's skin: the
// studio setup online, "Stereo" selected, as shown and with the bypass down.
// The grabs go to the screenshots folder of the build.

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "editors/system_setup.h"
#include "engine/state.h"
#include "engine/text_field.h"
#include "shell/image_list.h"
#include "shell/window_registry.h"
#include "tests/editors/setup_fixture.h"

namespace {

// The look tests register a window factory, so the main window's page step builds this editor on
// top of the setup-look fixture.
class SystemSetupLookTest : public SetupLookTest {
 protected:
  void SetUp() override {
    SetupLookTest::SetUp();
    // The factory must be in place before the first showing, because that showing creates the
    // registered window.
    SetSystemSetupWindowFactory([]() -> SystemSetupWindow* { return new TFormQELSystemSetup(*FormQELMain); });
  }
  // The window is shown through the main window's page step, then cast to the editor type.
  static TFormQELSystemSetup& ShownEditor() {
    FormQELMain->ShowSetupEditorPage(SetupEditorStep::OpenEditor);
    return *qobject_cast<TFormQELSystemSetup*>(FormQELSystemSetup.data());
  }
  // Only top-level rows are read, in display order.
  static QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int r = 0; r < list->topLevelItemCount(); ++r) texts << list->topLevelItem(r)->text(column);
    return texts;
  }
  // Every caption fits its control.
  static void ExpectTextsFit(const QWidget& window) {
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || button->text().isEmpty()) continue;
      EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 12, button->width())
          << "'" << button->text().toStdString() << "'";
    }
    for (const QGroupBox* box : window.findChildren<QGroupBox*>()) {
      QFont bold = box->font();
      bold.setBold(true);
      EXPECT_LE(QFontMetrics(bold).horizontalAdvance(box->title()), box->width() - 16)
          << "'" << box->title().toStdString() << "'";
    }
  }
};

TEST_F(SystemSetupLookTest, TheStudioSetupAsShown) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormQELSystemSetup& e = ShownEditor();
  // The grab comes before the checks, so the picture is written even when a check fails.
  GrabScreenshot(e, "system_setup_editor.png");
  ExpectChildrenInsideParents(e);
  ExpectTextsFit(e);

  EXPECT_EQ(e.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - System Setup Editor"));
  ASSERT_EQ(e.ListViewCable->topLevelItemCount(), 2);
  for (int r = 0; r < 2; ++r) {
    const QTreeWidgetItem* cable = e.ListViewCable->topLevelItem(r);
    EXPECT_FALSE(cable->icon(0).isNull());
    // Icon and text stand whole in the row.
    EXPECT_LE(e.ListViewCable->fontMetrics().horizontalAdvance(cable->text(0)) + 28,
              e.ListViewCable->viewport()->width())
        << cable->text(0).toStdString();
  }
  EXPECT_TRUE(e.ListViewCable->isHeaderHidden());
  EXPECT_EQ(Column(e.ListViewGroup, 0), (QStringList{"Stereo", "Surround"}));
  ASSERT_NE(e.ListViewGroup->currentItem(), nullptr);
  EXPECT_EQ(e.ListViewGroup->currentItem()->text(0), QStringLiteral("Stereo"));

  QTreeWidget* ls = e.ListViewLS;
  EXPECT_FALSE(ls->isHeaderHidden());
  EXPECT_EQ(ls->headerItem()->text(0), QStringLiteral("Loudspeaker"));
  EXPECT_EQ(ls->headerItem()->text(1), QStringLiteral("Stored Settings Switch"));
  EXPECT_EQ(ls->headerItem()->text(2), QStringLiteral("Channels Reproduced"));
  const QStringList rows = Column(ls, 0);
  ASSERT_EQ(rows.size(), 7);
  EXPECT_EQ(Column(ls, 1).value(0), QStringLiteral("ON"));
  // The first row's UserRole data marks it as the subwoofer row.
  EXPECT_EQ(ls->topLevelItem(0)->data(0, Qt::UserRole).toInt(), TFormQELSystemSetup::kSubwooferRow);
  EXPECT_NE(Column(ls, 2).value(0), QStringLiteral("-None")) << "the subwoofer's channels";
  // Rows 1 to 3 are the online loudspeakers, checked by the end of their text.
  EXPECT_TRUE(rows[1].endsWith("214051") && rows[2].endsWith("214052") && rows[3].endsWith("214053"))
      << "the loudspeakers in channel order";
  // Row 4 is a heading without an icon. The rows after it are offline loudspeakers with "-" for
  // the switch and "-None" for channels.
  EXPECT_EQ(rows[4], QStringLiteral("Offline Loudspeakers:"));
  EXPECT_TRUE(ls->topLevelItem(4)->icon(0).isNull());
  for (int r : {5, 6}) {
    EXPECT_EQ(ls->topLevelItem(r)->text(1), QStringLiteral("-"));
    EXPECT_EQ(ls->topLevelItem(r)->text(2), QStringLiteral("-None"));
    EXPECT_FALSE(ls->topLevelItem(r)->icon(0).isNull());
  }
  for (QPushButton* b : {e.ButtonAddCable, e.ButtonEditCable, e.ButtonDeleteCable, e.ButtonAddGroup, e.ButtonCopyGroup,
                         e.ButtonEditGroup, e.ButtonDeleteGroup, e.ButtonEditAcoustic, e.ButtonEditInput, e.ButtonDisplay,
                         e.ButtonRemove, e.BypassEq, e.ButtonBack}) {
    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
  }
  EXPECT_EQ(e.SpinEditDelay->value(), 0);
  EXPECT_EQ(e.LabelDelayUnit->text(), QStringLiteral("ms "));
  EXPECT_EQ(e.BypassEq->text(), QStringLiteral("Bypass"));
  EXPECT_FALSE(e.TrackBarOffset->isVisible());
}

TEST_F(SystemSetupLookTest, TheBypassDown) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormQELSystemSetup& e = ShownEditor();
  // The click changes the caption to "Bypassed", and the fit check then covers that longer text.
  e.BypassEq->click();
  EXPECT_EQ(e.BypassEq->text(), QStringLiteral("Bypassed"));
  GrabScreenshot(e, "system_setup_editor_bypassed.png");
  ExpectTextsFit(e);
}

// A compensation the nodes cannot take, typed as a person types it: the limit
// stands beside the field, in room the frame keeps for it, so neither frame
// moves or changes its size.
TEST_F(SystemSetupLookTest, TheVideoDelayLimitSaid) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormQELSystemSetup& e = ShownEditor();
  // The window must be active before the key clicks will reach the spin box.
  e.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  // Both frames are recorded before any typing, so each case can compare against the first layout.
  const QRect delayFrame = e.GroupBoxDelay->geometry();
  const QRect bypassFrame = e.GroupBoxBypass->geometry();
  EXPECT_FALSE(e.LabelDelayLimit->isVisible());
  struct Case {
    float limitMs;
    const char* typed;
    const char* said;
  };
  // In both cases the typed value is above the limit set for that case.
  for (const Case& c : {Case{5.0f, "40", "Maximum VDC 5ms"}, Case{90.0f, "95", "Maximum VDC 90ms"}}) {
    // The limit is set in the engine before typing, and the shown message uses it.
    EngineState().delayLimitMs = c.limitMs;
    e.SpinEditDelay->setFocus();
    // Selecting all first makes the typed digits replace the current value.
    e.SpinEditDelay->selectAll();
    QTest::keyClicks(e.SpinEditDelay, QString::fromLatin1(c.typed));
    QTest::keyClick(e.SpinEditDelay, Qt::Key_Enter);
    // Pending events are processed so the label and the layout have settled before they are
    // measured.
    QCoreApplication::processEvents();
    EXPECT_TRUE(e.LabelDelayLimit->isVisible()) << c.typed;
    EXPECT_EQ(e.LabelDelayLimit->text(), QString::fromLatin1(c.said));
    EXPECT_GE(e.LabelDelayLimit->width(), e.LabelDelayLimit->sizeHint().width()) << "the text whole";
    EXPECT_EQ(e.GroupBoxDelay->geometry(), delayFrame) << c.typed;
    EXPECT_EQ(e.GroupBoxBypass->geometry(), bypassFrame) << c.typed;
  }
  GrabScreenshot(e, "system_setup_editor_vdc_limit.png");
  ExpectChildrenInsideParents(e);
}

// Long channel names: a single-wire cable of two surround channels with their
// marks in the cable list, and the subwoofer that plays them with the others
// in the loudspeaker list, stand whole.
TEST_F(SystemSetupLookTest, LongChannelNamesStandWhole) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  // The names are set before the editor is shown, so the lists are filled with them.
  SetFieldText(EngineState().header.channelNamesA[0], "Left Surround");
  SetFieldText(EngineState().header.channelNamesB[0], "Right Surround");
  TFormQELSystemSetup& e = ShownEditor();
  QCoreApplication::processEvents();
  GrabScreenshot(e, "system_setup_editor_long_names.png");
  ExpectChildrenInsideParents(e);
  ExpectTextsFit(e);
  ASSERT_GE(e.ListViewCable->topLevelItemCount(), 1);
  // The cable's text joins both names with a comma, followed by a bracket.
  EXPECT_TRUE(e.ListViewCable->topLevelItem(0)->text(0).startsWith(QStringLiteral("Left Surround, Right Surround [")));
  for (QTreeWidget* list : {e.ListViewCable, e.ListViewLS}) {
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << list->objectName().toStdString();
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
      QTreeWidgetItem* item = list->topLevelItem(r);
      for (int c = 0; c < list->columnCount(); ++c) {
        // A cell with an icon needs the icon's width plus 4 pixels before its text.
        const int icon = item->icon(c).isNull() ? 0 : list->iconSize().width() + 4;
        // The last column ends at the viewport's edge; every other column ends where its own width
        // ends.
        const int edge = c + 1 < list->columnCount() ? list->columnViewportPosition(c) + list->columnWidth(c)
                                                     : list->viewport()->width();
        EXPECT_LE(list->columnViewportPosition(c) + icon + list->fontMetrics().horizontalAdvance(item->text(c)), edge)
            << list->objectName().toStdString() << " '" << item->text(c).toStdString() << "'";
      }
    }
  }
}

}  // namespace
