// What a person sees of the groups page in the program's skin, on the
// cabling network online: in the wizard, after a channel click, and as the
// System Setup editor's dialog. The grabs go to the build's screenshots folder.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "editors/system_setup.h"
#include "editors/wizard_groups.h"
#include "shell/group_tree.h"
#include "shell/system_setup_window.h"
#include "tests/editors/cabling_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

// Collects the texts of labels and push buttons visible relative to the page, so hidden ones are
// left out even when the page window itself is not on screen; other widget kinds, such as line
// edits, are not included.
QStringList VisibleTexts(const QWidget& page) {
  QStringList texts;
  for (const QLabel* label : page.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&page)) texts << label->text();
  }
  for (const QPushButton* button : page.findChildren<QPushButton*>()) {
    if (button->isVisibleTo(&page)) texts << button->text();
  }
  return texts;
}

}  // namespace

// The skinned cabling fixture, with the System Setup editor factory set so that the editor-path
// test can open the groups page from the editor.
class GroupsLookTest : public CablingPagesLookTest {
 protected:
  void SetUp() override {
    CablingPagesLookTest::SetUp();
    // The start makes the registered System Setup editor, which the editor paths open the page from.
    SetSystemSetupWindowFactory([]() -> SystemSetupWindow* { return new TFormQELSystemSetup(*FormQELMain); });
  }
  TFormWizardGroups* Page() { return PageOf<TFormWizardGroups>(PageClass::WizardGroups); }
};

TEST_F(GroupsLookTest, WizardModeAndAChannelTakenOut) {
  OpenCablingOnline(Cabling::SingleWire);
  ASSERT_FALSE(HasFatalFailure());
  // rapidSetupFlow 0 with the wizard flow on opens the page as the wizard's groups step, with Add,
  // Back and Finish, not as the editor's dialog.
  EngineState().rapidSetupFlow = 0;
  SetWizardFlowActive(true);
  Main().ShowSetupWizardPage(SetupWizardStep::Groups);
  TFormWizardGroups* page = Page();
  ASSERT_NE(page, nullptr);
  // Group 0's name is cleared and the tree rebuilt, so the field and the tree root show the
  // default "Group 1".
  SetGroupNameByIndex("", 0);
  page->BuildGroupTree(false);
  GrabScreenshot(*page, "wizard_groups.png");
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Group Definition"));
  EXPECT_EQ(page->Edit_GroupName->text(), QStringLiteral("Group 1"));
  EXPECT_EQ(page->RootNode()->text(0), QStringLiteral("Group 1"));
  const QStringList texts = VisibleTexts(*page);
  for (const char* text : {"[1/1]", "Add New Group", "< Back", "Finish", "Cancel", "1", "2", "3",
                           "Enter Group name.", "Current Group/Groups Total"}) {
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  }
  EXPECT_EQ(page->Gauge7->text(), QStringLiteral("Wizard Progress (7/7)"));
  QTreeWidgetItem* left = page->RootNode()->child(0);
  EXPECT_EQ(left->text(0), QStringLiteral("Left [BM]"));
  // Every node under Left must carry an icon in the skin.
  for (int i = 0; i < left->childCount(); ++i) EXPECT_FALSE(left->child(i)->icon(0).isNull());
  ExpectChildrenInsideParents(*page);

  // The click goes to the item's centre in viewport coordinates, as a user's does; one click takes
  // Left out, so Left and both its nodes show as out.
  const QRect rect = page->TreeView_Groups->visualItemRect(left);
  QTest::mouseClick(page->TreeView_Groups->viewport(), Qt::LeftButton, {}, rect.center());
  GrabScreenshot(*page, "wizard_groups_channel_out.png");
  EXPECT_EQ(GroupTree::NodeImage(left), ImageList::kChannelOut);
  EXPECT_EQ(GroupTree::NodeImage(left->child(0)), ImageList::kOutSubwoofer);
  EXPECT_EQ(GroupTree::NodeImage(left->child(1)), ImageList::kOutLoudspeaker);
}

TEST_F(GroupsLookTest, EditorMode) {
  OpenCablingOnline(Cabling::SingleWire);
  ASSERT_FALSE(HasFatalFailure());
  // With the wizard flow off the page opens in editor mode: only Ok and Cancel of these texts are
  // visible, and there is no gauge.
  SetWizardFlowActive(false);
  Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  auto* editor = qobject_cast<TFormQELSystemSetup*>(FormQELSystemSetup.data());
  ASSERT_NE(editor, nullptr);
  editor->EditGroup();
  TFormWizardGroups* page = Page();
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "wizard_groups_editor.png");
  const QStringList texts = VisibleTexts(*page);
  EXPECT_TRUE(texts.contains(QStringLiteral("Ok")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Cancel")));
  for (const char* text : {"Add New Group", "< Back", "Finish", "3", "Current Group/Groups Total"}) {
    EXPECT_FALSE(texts.contains(QString::fromUtf8(text))) << text;
  }
  EXPECT_FALSE(page->Gauge7->isVisibleTo(page));
  ExpectChildrenInsideParents(*page);
  // Cancel leaves the edit once the grab and checks are done.
  page->ButtonCancel->click();
}
