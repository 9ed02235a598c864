// What a person sees of the connections page in the program's skin, on the
// cabling network online. The grabs go to the build's screenshots folder.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "editors/wizard_connections.h"
#include "engine/id_tone.h"
#include "engine/state.h"
#include "engine/text_field.h"
#include "shell/system_setup_window.h"
#include "tests/editors/cabling_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

// Every visible button shows its whole text, every frame its whole title.
void ExpectTextsFit(const QWidget& page) {
  for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&page) || button->text().isEmpty()) continue;
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 20, button->width())
        << "'" << button->text().toStdString() << "'";
  }
  for (const QGroupBox* box : page.findChildren<QGroupBox*>()) {
    if (!box->isVisibleTo(&page)) continue;
    QFont bold = box->font();
    bold.setBold(true);
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(box->title()), box->width() - 16)
        << "'" << box->title().toStdString() << "'";
  }
}

QStringList VisibleLabels(const QWidget& page) {
  QStringList texts;
  for (const QLabel* label : page.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&page)) texts << label->text();
  }
  return texts;
}

}  // namespace

class ConnectionsLookTest : public CablingPagesLookTest {
 protected:
  TFormWizardConnections* Page() { return PageOf<TFormWizardConnections>(PageClass::WizardConnections); }
  // The walk on the single-wire network, at its first node.
  TFormWizardConnections* OpenWalk() {
    OpenCablingOnline(Cabling::SingleWire);
    if (HasFatalFailure()) return nullptr;
    EngineState().rapidSetupFlow = 0;
    Main().ShowSetupWizardPage(SetupWizardStep::ConnectionsForward);
    return Page();
  }
  void Walk(int steps) {
    for (int i = 0; i < steps; ++i) {
      for (int t = 0; t < 10 && IsIdToneOn(); ++t) Main().Timer_RaceTimer();
      Page()->ButtonNext->click();
    }
  }
};

TEST_F(ConnectionsLookTest, LoudspeakerSingleWire) {
  OpenCablingOnline(Cabling::SingleWire);
  ASSERT_FALSE(HasFatalFailure());
  EngineState().rapidSetupFlow = 0;
  Main().ShowSetupWizardPage(SetupWizardStep::ConnectionsForward);
  Walk(2);
  TFormWizardConnections* page = Page();
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "wizard_connections_loudspeaker.png");
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Loudspeaker Connection"));
  const QStringList labels = VisibleLabels(*page);
  for (const char* text : {"Name:", "Model:", "Serial No:", "Input"}) EXPECT_TRUE(labels.contains(text)) << text;
  EXPECT_EQ(page->ButtonId->text(), QStringLiteral("ID Tone"));
  EXPECT_EQ(page->CheckBoxA->text(), QStringLiteral("Left"));
  EXPECT_EQ(page->CheckBoxB->text(), QStringLiteral("Right"));
  EXPECT_TRUE(page->CheckBoxA->isVisibleTo(page));
  EXPECT_FALSE(page->ComboBoxCable[1]->isVisibleTo(page));
  EXPECT_EQ(page->Gauge->text(), QStringLiteral("Wizard Progress (5/7)"));
  ExpectChildrenInsideParents(*page);
  ExpectTextsFit(*page);
}

TEST_F(ConnectionsLookTest, Subwoofer) {
  TFormWizardConnections* page = OpenWalk();
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "wizard_connections_subwoofer.png");
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Subwoofer Connection"));
  const QStringList labels = VisibleLabels(*page);
  for (const char* text : {"Input1", "Input2", "Input3", "Input4/ LFE"}) EXPECT_TRUE(labels.contains(text)) << text;
  EXPECT_EQ(page->RadioBoxA[0]->text(), QStringLiteral("Left"));
  EXPECT_EQ(page->RadioBoxA[1]->text(), QStringLiteral("-None"));
  EXPECT_EQ(page->RadioBoxSlave->text(), QStringLiteral("Use Subwoofer in Pass-Through Mode "));
  EXPECT_EQ(page->GroupBass->title(), QStringLiteral("Bass Management/Channel Selections"));
  ExpectChildrenInsideParents(*page);
  ExpectTextsFit(*page);
}

TEST_F(ConnectionsLookTest, EditorMode) {
  OpenCablingOnline(Cabling::SingleWire);
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  SetSelectedNode(AddressOf(kCablingSub1Key));
  Main().ShowSetupEditorPage(SetupEditorStep::NodeConnections);
  TFormWizardConnections* page = Page();
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "wizard_connections_editor.png");
  EXPECT_EQ(page->ButtonNext->text(), QStringLiteral("Ok"));
  EXPECT_FALSE(page->Gauge->isVisibleTo(page));
  EXPECT_FALSE(page->ButtonBack->isVisibleTo(page));
  EXPECT_TRUE(page->TipMain->text().startsWith("You have select to edit a subwoofer input settings."));
  ExpectChildrenInsideParents(*page);
  ExpectTextsFit(*page);
}

// A cable name of thirty characters: every node's page has one width (its
// buttons stay under the pointer), the cable lists show their whole texts
// and the subwoofer page's tips are not cut.
TEST_F(ConnectionsLookTest, LongCableNamesKeepOneWidthAndFit) {
  OpenCablingOnline(Cabling::SingleWire);
  ASSERT_FALSE(HasFatalFailure());
  SetFieldText(EngineState().header.channelNamesA[0], "Left Front Main Monitor Wide 1");
  EngineState().rapidSetupFlow = 0;
  Main().ShowSetupWizardPage(SetupWizardStep::ConnectionsForward);
  TFormWizardConnections* page = Page();
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "wizard_connections_long_subwoofer.png");
  std::vector<QSize> sizes;  // of the loudspeakers' pages, which the walk shows after the subwoofers'
  int lastWidth = 0;
  for (int node = 0; node < 8 && Page() == page && IsCurrentPage(Main(), PageClass::WizardConnections); ++node) {
    SCOPED_TRACE(page->EditName->text().toStdString());
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_GE(page->width(), lastWidth) << "the page never narrows";
    lastWidth = page->width();
    if (page->GroupChannels->isVisibleTo(page)) sizes.push_back(page->size());
    ExpectChildrenInsideParents(*page);
    ExpectTextsFit(*page);
    for (const QComboBox* list : page->ComboBoxCable) {
      if (list->isVisibleTo(page)) {
        EXPECT_GE(list->width(), list->sizeHint().width());
      }
    }
    for (const QLabel* label : page->findChildren<QLabel*>()) {
      if (label->isVisibleTo(page) && label->wordWrap()) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(30).toStdString();
      }
    }
    if (node == 2) GrabScreenshot(*page, "wizard_connections_long_loudspeaker.png");
    Walk(1);
  }
  ASSERT_GE(sizes.size(), 2u);
  // The height too: the buttons do not move down from the second loudspeaker on.
  for (const QSize size : sizes) {
    EXPECT_EQ(size.width(), sizes.front().width());
    EXPECT_EQ(size.height(), sizes.front().height());
  }
}

// A cable chosen on a subwoofer input gets its [BM] marks in every list: the
// page grows so that the lists still show their whole texts.
TEST_F(ConnectionsLookTest, ListsStayWholeWhenACableTakesItsMarks) {
  OpenCablingOnline(Cabling::SingleWire);
  ASSERT_FALSE(HasFatalFailure());
  SetFieldText(EngineState().header.channelNamesA[0], "Left Front Main Monitor Wide 1");
  SetFieldText(EngineState().header.channelNamesB[0], "Right Front Main Monitor Wide");
  SetFieldText(EngineState().header.channelNamesA[1], "Centre Front Main Monitor Wide");
  EngineState().rapidSetupFlow = 0;
  Main().ShowSetupWizardPage(SetupWizardStep::ConnectionsForward);
  Walk(1);  // the second subwoofer, which plays nothing yet
  TFormWizardConnections* page = Page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->GroupBass->isVisibleTo(page));
  const QString before = page->ComboBoxCable[3]->itemText(2);
  Choose(page->ComboBoxCable[3], 2);  // the user: Centre and LFE on the LFE input
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_NE(page->ComboBoxCable[3]->itemText(2), before) << "the list entry took the Centre's [BM] mark";
  GrabScreenshot(*page, "wizard_connections_marks_taken.png");
  for (const QComboBox* list : page->ComboBoxCable) EXPECT_GE(list->width(), list->sizeHint().width());
  ExpectChildrenInsideParents(*page);
}

// As the user walks the nodes with the keyboard: a name typed and Enter. Each
// node's page takes the keyboard at its name, selected, so that typing
// replaces it; every page of one kind of node stands at one size.
TEST_F(ConnectionsLookTest, EnterWalksTheNodesWithEachNameSelectedAndEachKindAtOneSize) {
  TFormWizardConnections* page = OpenWalk();
  ASSERT_NE(page, nullptr);
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  std::map<QString, std::vector<QSize>> sizes;  // by window title: subwoofer or loudspeaker
  int nodes = 0;
  while (Page() == page && page->isVisible()) {
    ASSERT_LT(++nodes, 8);
    for (int t = 0; t < 10 && IsIdToneOn(); ++t) Main().Timer_RaceTimer();
    QCoreApplication::processEvents();
    sizes[page->windowTitle()].push_back(page->size());
    ASSERT_EQ(QApplication::focusWidget(), page->EditName) << nodes;
    EXPECT_EQ(page->EditName->selectedText().toStdString(), page->EditName->text().toStdString()) << nodes;
    const QString name = QStringLiteral("Node %1").arg(nodes);
    QTest::keyClicks(QApplication::focusWidget(), name);
    EXPECT_EQ(page->EditName->text().toStdString(), name.toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  EXPECT_EQ(nodes, 6);  // two subwoofers, four loudspeakers
  for (const auto& [title, kind] : sizes) {
    for (const QSize& size : kind) {
      EXPECT_EQ(size, kind.front()) << title.toStdString() << ": " << size.width() << "x" << size.height();
    }
  }
}
