// The cable summary (deleting a cable) and the connection summary (rows, and
// the rapid flow's save).
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "engine/cabling.h"
#include "engine/setup_file.h"
#include "tests/editors/setup_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

TFormWizardCableResult* CablePage() { return PageOf<TFormWizardCableResult>(PageClass::WizardCableResult); }
TFormWizardConnectionResult* ConnectionPage() {
  return PageOf<TFormWizardConnectionResult>(PageClass::WizardConnectionResult);
}

QStringList Rows(const QListWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.count(); ++i) rows << list.item(i)->text();
  return rows;
}
QStringList Rows(const QTreeWidget& tree) {
  QStringList rows;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    // Each row joins the tree item's first two columns with " | ", so an item with an empty first
    // column reads " | " followed by the second.
    rows << tree.topLevelItem(i)->text(0) + QStringLiteral(" | ") + tree.topLevelItem(i)->text(1);
  }
  return rows;
}

// A cable with the engine's default names, no node on it.
void AddUnusedCable() {
  // The cursor goes to the end so the new cable is appended last, which is why the tests find it
  // at the last row.
  MoveCableCursorToEnd();
  AppendCable();
  std::string a, b;
  // Only the call's effect on the new cable matters; the texts it returns are not used.
  FillCableEditTexts(a, b);
}

}  // namespace

class WizardSummaryPagesTest : public SetupTest {
 protected:
  bool IsCurrent(PageClass page) { return IsCurrentPage(Main(), page); }
  void TypeHash(QWidget& target) {
    // Only a key press carrying "#" is sent, with no release; the page reacts to the press alone.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_NumberSign, Qt::NoModifier, QStringLiteral("#"));
    QApplication::sendEvent(&target, &press);
  }
};

TEST_F(WizardSummaryPagesTest, CableInUseIsRefused) {
  OpenStudioOnline();
  // An ASSERT inside the setup helper returns only from the helper, so the test must stop itself
  // here.
  ASSERT_FALSE(HasFatalFailure());
  // The file's bytes are kept to show at the end that nothing was saved.
  const std::string bytes = ReadBytes(GetSetupFilePath());
  Main().ShowSetupWizardPage(SetupWizardStep::CableSummary);
  TFormWizardCableResult& page = *CablePage();
  EXPECT_EQ(Rows(*page.ListCables), (QStringList{"Left, Right [BM, BM]", "Centre, LFE [x, LFE]"}));
  EXPECT_EQ(page.Gauge->format(), QStringLiteral("Wizard Progress (4/7)"));
  EXPECT_EQ(page.Gauge->value(), 4);
  ASSERT_TRUE(page.ButtonDeleteCable->isEnabled());
  // Cable 2: the centre loudspeaker and the subwoofer's LFE input; by the button and by "#".
  page.ListCables->setCurrentRow(1);
  page.ButtonDeleteCable->click();
  TypeHash(*page.ListCables);
  // Both ways of deleting a cable in use are refused with message 4608, without a question, and
  // both cables stay.
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4608, 4608}));
  EXPECT_EQ(GetCableCount(), 2);
  EXPECT_EQ(page.ListCables->count(), 2);
  std::string text;
  FormatNodeChannels(AddressOf(kSetupCentreKey), text);
  EXPECT_EQ(text, "Centre");
  // A refused delete writes nothing to the setup file.
  EXPECT_EQ(ReadBytes(GetSetupFilePath()), bytes);
}

TEST_F(WizardSummaryPagesTest, UnusedCableIsDeletedAfterTheQuestion) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  AddUnusedCable();
  const std::string bytes = ReadBytes(GetSetupFilePath());
  Main().ShowSetupWizardPage(SetupWizardStep::CableSummary);
  TFormWizardCableResult& page = *CablePage();
  ASSERT_EQ(page.ListCables->count(), 3);
  page.ListCables->setCurrentRow(2);
  // The first "#" is answered No and keeps the cable; the second is answered Yes and deletes it.
  dialogs.answers = {MessageDialogs::Answer::No, MessageDialogs::Answer::Yes};
  TypeHash(*page.ListCables);
  EXPECT_EQ(GetCableCount(), 3);
  TypeHash(*page.ListCables);
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4101, 4101}));
  EXPECT_EQ(GetCableCount(), 2);
  EXPECT_EQ(Rows(*page.ListCables), (QStringList{"Left, Right [BM, BM]", "Centre, LFE [x, LFE]"}));
  EXPECT_TRUE(page.ButtonDeleteCable->isEnabled());
  EXPECT_EQ(ReadBytes(GetSetupFilePath()), bytes);  // nothing saved
  EXPECT_TRUE(IsCurrent(PageClass::WizardCableResult));
}

TEST_F(WizardSummaryPagesTest, TheLastCableStays) {
  StartOnline();
  ASSERT_FALSE(HasFatalFailure());
  RegisterEditorPages(Main());
  AddUnusedCable();
  AddUnusedCable();
  Main().ShowSetupWizardPage(SetupWizardStep::CableSummary);
  TFormWizardCableResult& page = *CablePage();
  ASSERT_EQ(page.ListCables->count(), 2);
  page.ListCables->setCurrentRow(0);
  dialogs.answers = {MessageDialogs::Answer::Yes};
  page.ButtonDeleteCable->click();
  EXPECT_EQ(GetCableCount(), 1);
  ASSERT_EQ(page.ListCables->count(), 1);
  // With one cable left the delete button is disabled.
  EXPECT_FALSE(page.ButtonDeleteCable->isEnabled());
  page.ListCables->setCurrentRow(0);
  TypeHash(*page.ListCables);
  // Only the first delete's question was shown: "#" on the last cable brings no dialog and deletes
  // nothing.
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4101});
  EXPECT_EQ(GetCableCount(), 1);

  // A page shown with one cable starts with the button disabled.
  page.ButtonNext->click();
  DeleteClosedWindows();
  // No node online: the connections walk hands on to the connection summary at once.
  EXPECT_TRUE(IsCurrent(PageClass::WizardConnectionResult));
  Main().ShowSetupWizardPage(SetupWizardStep::CableSummary);
  EXPECT_FALSE(CablePage()->ButtonDeleteCable->isEnabled());
}

TEST_F(WizardSummaryPagesTest, ConnectionRows) {
  // The demo and the online studio must give the same rows.
  for (bool demo : {true, false}) {
    Restart();
    demo ? OpenStudioInDemo() : OpenStudioOnline();
    ASSERT_FALSE(HasFatalFailure());
    AddUnusedCable();  // two channels nobody plays
    const QString sub = QStringLiteral("Tovik [214001], Tovik, 214001");
    EXPECT_EQ(Rows(*ShowConnectionSummary(Main(), false)->ListViewConnections), (QStringList{
                                                 "Left [BM] | " + sub,
                                                 " | Mirel [214051], Mirel, 214051",
                                                 " | ",
                                                 "Right [BM] | " + sub,
                                                 " | Mirel [214052], Mirel, 214052",
                                                 " | ",
                                                 "Centre [x] | Mirel [214053], Mirel, 214053",
                                                 " | ",
                                                 "LFE [LFE] | " + sub,
                                                 " | ",
                                                 "Channel 6A [x] | ",
                                                 "Channel 6B [x] | ",
                                             })) << demo;
  }
  // The page checked here is the one from the last pass, the online studio.
  TFormWizardConnectionResult& page = *ConnectionPage();
  EXPECT_EQ(page.Gauge->format(), QStringLiteral("Wizard Progress (6/7)"));
  EXPECT_EQ(page.Gauge->value(), 6);
  // In the manual flow the button reads "Next >"; the rapid flow shows "Finish".
  EXPECT_EQ(page.ButtonNext->text(), QStringLiteral("Next >"));
  // Nothing can be selected: by code, by the keys, by a click.
  QTreeWidget& list = *page.ListViewConnections;
  // Selection is tried by code, by Shift+Down and by a mouse press and release on the fifth row.
  list.setCurrentItem(list.topLevelItem(1));
  list.topLevelItem(3)->setSelected(true);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
  QApplication::sendEvent(&list, &down);
  const QPoint at = list.visualItemRect(list.topLevelItem(4)).center();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &click);
  }
  EXPECT_TRUE(list.selectedItems().isEmpty());

  page.ButtonNext->click();
  DeleteClosedWindows();
  EXPECT_TRUE(IsCurrent(PageClass::WizardGroups));
}

TEST_F(WizardSummaryPagesTest, ManualAndRapidBack) {
  for (bool rapid : {false, true}) {
    Restart();
    OpenStudioOnline();
    ASSERT_FALSE(HasFatalFailure());
    ShowConnectionSummary(Main(), rapid)->ButtonBack->click();
    DeleteClosedWindows();
    // Back leads to the rapid mark page in the rapid flow and to the connections page otherwise,
    // without a dialog.
    EXPECT_TRUE(IsCurrent(rapid ? PageClass::RapidMark : PageClass::WizardConnections)) << rapid;
    EXPECT_TRUE(dialogs.shown.empty()) << rapid;
  }
}

TEST_F(WizardSummaryPagesTest, RapidFinishSavesAndOpensTheSetup) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormWizardConnectionResult& page = *ShowConnectionSummary(Main(), true);
  EXPECT_EQ(page.ButtonNext->text(), QStringLiteral("Finish"));
  EXPECT_EQ(page.Gauge->format(), QStringLiteral("Wizard Progress (4/4)"));
  // In the rapid flow the gauge text reads 4/4 while its value is 7.
  EXPECT_EQ(page.Gauge->value(), 7);
  const std::string opened = GetSetupFilePath();
  const std::string bytes = ReadBytes(opened);
  const std::string target = SetupFiles() + "/rapid.qel";
  // The frame count is kept to show that a cancelled Save As sends nothing.
  const size_t frames = network->Frames().size();

  // Save As cancelled: the page stays, nothing written or sent.
  page.ButtonNext->click();
  DeleteClosedWindows();
  ASSERT_TRUE(IsCurrent(PageClass::WizardConnectionResult));
  EXPECT_EQ(files.suggested.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(ReadBytes(opened), bytes);
  EXPECT_FALSE(IsWizardCompleted());
  EXPECT_EQ(network->Frames().size(), frames);

  // With a path queued the second Finish saves to rapid.qel and opens it.
  files.saves.push_back(target);
  page.ButtonNext->click();
  DeleteClosedWindows();
  EXPECT_TRUE(IsCurrent(PageClass::WizardToAcoustic));
  EXPECT_EQ(GetSetupFilePath(), target);
  EXPECT_EQ(GetCableCount(), 2);
  // Opened from the file: the open misses the studio's two offline nodes again.
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4864});
  EXPECT_TRUE(std::filesystem::exists(target));
  // Finishing writes w.bin in the System folder next to Setup Files, holding the single byte 1,
  // and the wizard counts as completed.
  EXPECT_EQ(ReadBytes((std::filesystem::path(SetupFiles()).parent_path() / "System" / "w.bin").string()),
            std::string(1, '\1'));
  EXPECT_TRUE(IsWizardCompleted());
}
