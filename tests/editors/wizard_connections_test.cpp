// The connections page: the walk over the nodes, the cable lists and boxes,
// the node name, the identification tone, and the page as the System Setup
// editor's dialog for one node's inputs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "editors/wizard_connections.h"
#include "engine/id_tone.h"
#include "engine/strings.h"
#include "shell/level_scale.h"
#include "shell/system_setup_window.h"
#include "tests/editors/cabling_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/wizard_cabling_support.h"
#include "tests/support/wait.h"
#include "tests/shell/main_window_access.h"

namespace {

using Answer = MessageDialogs::Answer;

QString Str(int id) { return QString::fromStdString(LoadStr(id)); }

int32_t SelectedKey() { return EngineState().NodeKey[GetSelectedNode()]; }

}  // namespace

class ConnectionsTest : public CablingPagesTest {
 protected:
  TFormWizardConnections* Page() { return PageOf<TFormWizardConnections>(PageClass::WizardConnections); }

  // The walk as the cable summary's Next opens it.
  TFormWizardConnections* OpenWalk(Cabling c) {
    OpenCablingOnline(c);
    EngineState().rapidSetupFlow = 0;
    Main().ShowSetupWizardPage(SetupWizardStep::ConnectionsForward);
    return Page();
  }
  // The polling loop runs until the tone is over (three ticks).
  void EndTone() {
    for (int i = 0; i < 10 && IsIdToneOn(); ++i) Main().Timer_RaceTimer();
    ASSERT_FALSE(IsIdToneOn());
  }
  // Next (or Back) once the tone is over, as the user presses it.
  void Press(QPushButton* button) {
    EndTone();
    button->click();
  }
  // The System Setup editor, then its Edit Input for the node.
  TFormWizardConnections* OpenEditInput(Cabling c, int32_t key) {
    OpenCablingOnline(c);
    Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
    SetSelectedNode(AddressOf(key));
    Main().ShowSetupEditorPage(SetupEditorStep::NodeConnections);
    return Page();
  }
  // The last frame of the command to the node's address (empty payload when none).
  std::vector<uint8_t> LastPayload(uint8_t command, int32_t key) const {
    std::vector<uint8_t> last;
    for (const SimFrame& f : FramesOf(command)) {
      if (f.address == AddressOf(key)) last = f.payload;
    }
    return last;
  }
  std::vector<int32_t> WarningsShown() const { return dialogs.Ids(); }
};

// --- walk --------------------------------------------------------------------------------

class ConnectionsWalkTest : public ConnectionsTest, public ::testing::WithParamInterface<Cabling> {};

TEST_P(ConnectionsWalkTest, SubwoofersThenLoudspeakersThenTheSummaryAndBack) {
  const Cabling c = GetParam();
  TFormWizardConnections* page = OpenWalk(c);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::WizardConnections));
  std::vector<int32_t> forward;
  while (Page() && IsCurrentPage(Main(), PageClass::WizardConnections)) {
    forward.push_back(SelectedKey());
    Press(Page()->ButtonNext);
    ASSERT_LE(forward.size(), 6u);
  }
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardConnectionResult));
  // Subwoofers first (only in digital cabling), then the four loudspeakers.
  const size_t subs = c == Cabling::Analog ? 0 : 2;
  ASSERT_EQ(forward.size(), subs + 4);
  for (size_t i = 0; i < forward.size(); ++i) {
    const bool isSub = forward[i] == kCablingSub1Key || forward[i] == kCablingSub2Key;
    EXPECT_EQ(isSub, i < subs) << i;
  }

  // The summary's Back opens the page on the last node; Back walks to the cable summary.
  EndTone();
  Main().ShowSetupWizardPage(SetupWizardStep::ConnectionsBackward);
  ASSERT_NE(Page(), nullptr);
  std::vector<int32_t> backward;
  while (Page() && IsCurrentPage(Main(), PageClass::WizardConnections)) {
    backward.push_back(SelectedKey());
    Press(Page()->ButtonBack);
    ASSERT_LE(backward.size(), 6u);
  }
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardCableResult));
  EXPECT_EQ(std::vector<int32_t>(backward.rbegin(), backward.rend()), forward);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConnectionsWalkTest,
                         ::testing::Values(Cabling::SingleWire, Cabling::DualWire, Cabling::Analog),
                         [](const auto& info) { return std::string(CablingName(info.param)); });

TEST_F(ConnectionsTest, LayoutsOfASubwooferAndALoudspeaker) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  EXPECT_EQ(page->windowTitle(), Str(335));
  EXPECT_EQ(page->EditName->text(), "Sub 1");
  for (QComboBox* list : page->ComboBoxCable) {
    EXPECT_FALSE(list->isHidden());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "-no cable-");
  }
  EXPECT_EQ(page->ComboBoxCable[0]->currentIndex(), 1);
  EXPECT_EQ(page->ComboBoxCable[3]->currentIndex(), 2);
  EXPECT_TRUE(page->RadioBoxA[0]->isChecked());
  EXPECT_TRUE(page->RadioBoxB[0]->isChecked());
  EXPECT_EQ(page->RadioBoxA[0]->text(), "Left");
  EXPECT_EQ(page->RadioBoxA[1]->text(), "-None");
  EXPECT_FALSE(page->RadioBoxA[1]->isEnabled());
  EXPECT_FALSE(page->RadioBoxA[3]->isChecked());
  EXPECT_TRUE(page->RadioBoxB[3]->isChecked());
  EXPECT_FALSE(page->GroupBass->isHidden());
  EXPECT_TRUE(page->GroupChannels->isHidden());

  for (int i = 0; i < 2; ++i) Press(page->ButtonNext);
  ASSERT_EQ(SelectedKey(), kCablingLeftKey);
  EXPECT_EQ(page->windowTitle(), Str(336));
  EXPECT_EQ(page->LabelInput[0]->text(), "Input");
  for (int slot = 1; slot < 4; ++slot) EXPECT_TRUE(page->ComboBoxCable[slot]->isHidden());
  EXPECT_TRUE(page->GroupBass->isHidden());
  EXPECT_TRUE(page->RadioBoxSlave->isHidden());
  EXPECT_EQ(page->CheckBoxA->text(), "Left");
  EXPECT_EQ(page->CheckBoxB->text(), "Right");
  EXPECT_TRUE(page->CheckBoxA->isChecked());
  EXPECT_FALSE(page->CheckBoxB->isChecked());
}

// --- tone --------------------------------------------------------------------------------

TEST_F(ConnectionsTest, WhileTheTonePlaysNextBackAndCancelDoNothingTheCloseBoxCloses) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(IsIdToneOn());
  const int32_t node = SelectedKey();
  page->ButtonNext->click();
  page->ButtonBack->click();
  page->ButtonCancel->click();
  EXPECT_EQ(SelectedKey(), node);
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(dialogs.shown.empty());
  dialogs.answers.push_back(Answer::Yes);  // "Do you really want to quit the Wizard?"
  page->close();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4099});
  EXPECT_EQ(Page(), nullptr);
}

// Esc closes an open cable list and does nothing else: no quit question,
// the page and its work stay. The list's popup is watched with the page's
// other controls once the page is shown after the list was first opened.
TEST_F(ConnectionsTest, EscClosesAnOpenCableListAndNothingElse) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  ASSERT_NE(page, nullptr);
  EndTone();
  QComboBox* list = page->ComboBoxCable[0];
  list->showPopup();
  list->hidePopup();
  page->hide();
  page->show();
  list->showPopup();
  QWidget* popup = list->view();
  ASSERT_TRUE(popup->isVisible());
  dialogs.answers = {Answer::Yes, Answer::Yes};
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(popup, &esc);
  EXPECT_TRUE(dialogs.shown.empty()) << "no quit question";
  EXPECT_FALSE(popup->isVisible()) << "the list closed";
  EXPECT_EQ(Page(), page);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardConnections));
}

// --- cable lists -------------------------------------------------------------------------

TEST_F(ConnectionsTest, ACableOnTwoInputsIsRefusedAndTheSlotLetsGo) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  Choose(page->ComboBoxCable[1], 1);  // the user: cable 1, already on input 1
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4866});
  EXPECT_EQ(page->ComboBoxCable[1]->currentIndex(), 0);
  EXPECT_EQ(GetSubwooferInput(1), 0);
  EXPECT_EQ(GetSubwooferInput(0), 1) << "input 1 keeps its cable";
  EXPECT_EQ(page->RadioBoxA[1]->text(), "-None");
}

TEST_F(ConnectionsTest, AnLfeCableOnInputsOneToThreeIsRefused) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  // Input 4 first lets go of cable 2, so only the LFE rule can refuse it.
  Choose(page->ComboBoxCable[3], 0);
  for (int slot : {1, 2}) {
    SCOPED_TRACE(slot);
    dialogs.shown.clear();
    Choose(page->ComboBoxCable[slot], 2);
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4867});
    EXPECT_EQ(page->ComboBoxCable[slot]->currentIndex(), 0);
    EXPECT_EQ(GetSubwooferInput(slot), 0);
  }
  dialogs.shown.clear();
  Choose(page->ComboBoxCable[3], 2);  // the LFE input takes it
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(GetSubwooferInput(3), 2);
}

// The handler for the slot's own cable (a refill, or a choice of the entry
// shown) finds no conflict: only the other three inputs count.
TEST_F(ConnectionsTest, TheSlotsOwnCableIsNoConflict) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  network->ClearFrames();
  page->ComboBoxCable[0]->activated(1);  // the entry shown, chosen again: nothing
  page->CableSelect(0);                  // the handler itself with the slot's own cable
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(GetSubwooferInput(0), 1);
  EXPECT_EQ(page->ComboBoxCable[0]->currentIndex(), 1);
  EXPECT_TRUE(page->RadioBoxA[0]->isChecked());
  EXPECT_TRUE(page->RadioBoxB[0]->isChecked());
}

TEST_F(ConnectionsTest, ANewCableOnAnInputChecksItsChannels) {
  TFormWizardConnections* page = OpenWalk(Cabling::DualWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  Choose(page->ComboBoxCable[2], 3);  // cable 3 "Centre" on input 3
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(GetSubwooferInput(2), 3);
  EXPECT_TRUE(page->RadioBoxA[2]->isChecked());
  EXPECT_EQ(page->RadioBoxA[2]->text(), "Centre");
  std::string channels;
  FormatNodeChannels(AddressOf(kCablingSub1Key), channels);
  EXPECT_EQ(channels, "Left, Right, Centre, LFE");
  // "-no cable-" unchecks the slot through its handler: the sub stops playing Centre.
  Choose(page->ComboBoxCable[2], 0);
  FormatNodeChannels(AddressOf(kCablingSub1Key), channels);
  EXPECT_EQ(channels, "Left, Right, LFE");
  EXPECT_FALSE(page->RadioBoxA[2]->isEnabled());
}

// A refused cable sends the list back to "-no cable-" through its handler:
// the slot lets go of the cable it had, as a change of the list does.
TEST_F(ConnectionsTest, ARefusedCableDisconnectsTheSlot) {
  TFormWizardConnections* page = OpenWalk(Cabling::DualWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  Choose(page->ComboBoxCable[2], 3);  // Centre on input 3
  network->ClearFrames();
  Choose(page->ComboBoxCable[2], 1);  // Left, already on input 1
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4866});
  EXPECT_EQ(GetSubwooferInput(2), 0);
  std::string channels;
  FormatNodeChannels(AddressOf(kCablingSub1Key), channels);
  EXPECT_EQ(channels, "Left, Right, LFE");
  EXPECT_FALSE(FramesOf(0x18).empty()) << "the node is told";
}

// A new cable on a slot: the old cable's boxes go off through their handlers first.
TEST_F(ConnectionsTest, ANewCableReplacesTheSlotsOldChannels) {
  TFormWizardConnections* page = OpenWalk(Cabling::DualWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  Choose(page->ComboBoxCable[0], 3);  // Centre instead of Left on input 1
  EXPECT_TRUE(dialogs.shown.empty());
  std::string channels;
  FormatNodeChannels(AddressOf(kCablingSub1Key), channels);
  EXPECT_EQ(channels, "Centre, Right, LFE");
  EXPECT_EQ(page->RadioBoxA[0]->text(), "Centre");
  EXPECT_TRUE(page->RadioBoxA[0]->isChecked());
}

TEST_F(ConnectionsTest, ALoudspeakersCableAndChannels) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  for (int i = 0; i < 2; ++i) Press(page->ButtonNext);
  ASSERT_EQ(SelectedKey(), kCablingLeftKey);
  std::string channels;
  // "-no cable-": the boxes go off through their handler and the node plays nothing.
  Choose(page->ComboBoxCable[0], 0);
  EXPECT_FALSE(page->CheckBoxA->isChecked());
  EXPECT_FALSE(page->CheckBoxA->isEnabled());
  EXPECT_EQ(page->CheckBoxA->text(), "-None");
  FormatNodeChannels(AddressOf(kCablingLeftKey), channels);
  EXPECT_EQ(channels, "-");
  // Cable 2: its names on the boxes; the user's box plays the channel.
  Choose(page->ComboBoxCable[0], 2);
  EXPECT_EQ(page->CheckBoxA->text(), "Centre");
  EXPECT_EQ(page->CheckBoxB->text(), "LFE");
  page->CheckBoxB->click();
  FormatNodeChannels(AddressOf(kCablingLeftKey), channels);
  EXPECT_EQ(channels, "LFE");
}

// Arrow keys on a closed list only show the cables they pass: nothing is
// checked or stored until the cable is chosen, by Enter on the list (which
// then goes no further), by leaving the list, or when the page moves on.
TEST_F(ConnectionsTest, ArrowsOnAClosedListBrowseAndTheCableShownIsTakenAfterwards) {
  TFormWizardConnections* page = OpenWalk(Cabling::DualWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  EndTone();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  QComboBox* input3 = page->ComboBoxCable[2];
  input3->setFocus(Qt::TabFocusReason);

  // Down over Left and Right (on inputs 1 and 2) and the LFE cable, and back up to "-no cable-".
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Home}) {
    QTest::keyClick(input3, key);
  }
  EXPECT_TRUE(dialogs.shown.empty()) << "no refusal while browsing";
  EXPECT_EQ(input3->currentIndex(), 0);
  EXPECT_EQ(GetSubwooferInput(2), 0);

  // Enter on Left: refused, and the page stays on the subwoofer.
  QTest::keyClick(input3, Qt::Key_Down);
  QTest::keyClick(input3, Qt::Key_Return);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4866});
  EXPECT_EQ(input3->currentIndex(), 0);
  EXPECT_EQ(SelectedKey(), kCablingSub1Key);

  // Centre, then Tab: taken once the list is left.
  dialogs.shown.clear();
  for (int i = 0; i < 3; ++i) QTest::keyClick(input3, Qt::Key_Down);
  EXPECT_EQ(GetSubwooferInput(2), 0);
  QTest::keyClick(input3, Qt::Key_Tab);
  ASSERT_TRUE(RunEventsUntil([] { return GetSubwooferInput(2) == 3; }));
  EXPECT_TRUE(page->RadioBoxA[2]->isChecked());
  EXPECT_TRUE(dialogs.shown.empty());

  // Back to "-no cable-" by the keys and Next at once: the slot lets go before the walk moves on.
  input3->setFocus(Qt::TabFocusReason);
  QTest::keyClick(input3, Qt::Key_Home);
  EXPECT_EQ(GetSubwooferInput(2), 3);
  page->ButtonNext->click();
  EXPECT_EQ(SelectedKey(), kCablingSub2Key);
  FindNodeByKey(kCablingSub1Key);
  EXPECT_EQ(GetSubwooferInput(2), 0);
}

// A browsed cable that the page refuses when Next takes it keeps the page on the node.
TEST_F(ConnectionsTest, NextStaysWhenTheCableItTakesIsRefused) {
  TFormWizardConnections* page = OpenWalk(Cabling::DualWire);
  EndTone();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  page->ComboBoxCable[2]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(page->ComboBoxCable[2], Qt::Key_Down);  // Left, on input 1
  page->ButtonNext->click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4866});
  EXPECT_EQ(SelectedKey(), kCablingSub1Key);
  EXPECT_EQ(page->ComboBoxCable[2]->currentIndex(), 0);
}

// Each node's page opens at its name; Enter on a focused button presses that
// button, never Next in its place.
TEST_F(ConnectionsTest, EachNodeOpensAtItsNameAndEnterPressesTheFocusedButton) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  const auto enterOn = [this](QWidget* widget) {
    EndTone();
    widget->setFocus(Qt::TabFocusReason);
    QTest::keyClick(widget, Qt::Key_Return);
  };
  for (int32_t key : {kCablingSub1Key, kCablingSub2Key, kCablingLeftKey}) {
    ASSERT_EQ(SelectedKey(), key);
    EXPECT_EQ(QApplication::focusWidget(), page->EditName) << key;
    if (key != kCablingLeftKey) enterOn(page->ButtonNext);
  }
  enterOn(page->ButtonBack);
  EXPECT_EQ(SelectedKey(), kCablingSub2Key) << "Back went back";
  EXPECT_EQ(QApplication::focusWidget(), page->EditName);
  // Enter in the name field is Next's click, with the same rule: not while the tone plays.
  ASSERT_TRUE(IsIdToneOn());
  QTest::keyClick(page->EditName, Qt::Key_Return);
  EXPECT_EQ(SelectedKey(), kCablingSub2Key);
  enterOn(page->EditName);
  EXPECT_EQ(SelectedKey(), kCablingLeftKey);
}

// --- boxes ----------------------------------------------------------------------------------

TEST_F(ConnectionsTest, ABassManagementBoxAndPassThroughReachTheNode) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  network->ClearFrames();
  page->RadioBoxB[0]->click();  // Right no longer on input 1
  EXPECT_FALSE(FramesOf(0x18).empty());
  EXPECT_FALSE(FramesOf(0x11).empty());
  EXPECT_EQ(page->RadioBoxB[0]->isChecked(), false);

  network->ClearFrames();
  page->RadioBoxSlave->click();
  EXPECT_FALSE(FramesOf(0x16).empty());
  EXPECT_EQ(page->GroupBass->title(), Str(345));
  page->RadioBoxSlave->click();
  EXPECT_EQ(page->GroupBass->title(), Str(364));
}

// --- name -----------------------------------------------------------------------------------

TEST_F(ConnectionsTest, NameRule) {
  TFormWizardConnections* page = OpenWalk(Cabling::SingleWire);
  ASSERT_EQ(SelectedKey(), kCablingSub1Key);
  page->EditName->setText("Front R");  // another node's name
  page->EditName->editingFinished();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4865});
  EXPECT_EQ(page->EditName->text(), "Sub 1");
  EXPECT_STREQ(SelectedSubwooferRecord()->name, "Sub 1");
  dialogs.shown.clear();
  page->EditName->setText("");
  page->EditName->editingFinished();
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(page->EditName->text(), "Sub 1");
  EXPECT_STREQ(SelectedSubwooferRecord()->name, "Sub 1");
  page->EditName->setText("Sub Front");
  page->EditName->editingFinished();
  EXPECT_STREQ(SelectedSubwooferRecord()->name, "Sub Front");
}

// --- editor mode ----------------------------------------------------------------------------

TEST_F(ConnectionsTest, EditorModeLayout) {
  TFormWizardConnections* page = OpenEditInput(Cabling::SingleWire, kCablingSub1Key);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->EditorMode());
  EXPECT_EQ(SelectedKey(), kCablingSub1Key);
  EXPECT_EQ(page->ButtonNext->text(), Str(340));
  EXPECT_TRUE(page->Gauge->isHidden());
  EXPECT_TRUE(page->ButtonBack->isHidden());
  EXPECT_TRUE(page->TipMain->text().startsWith("You have select to edit a subwoofer input settings."));
  EXPECT_EQ(page->EditName->text(), "Sub 1");
}

// No, Cancel and the close box: the record as it was, and the node plays what it played.
enum class Undo { No, Cancel, CloseBox };

class ConnectionsUndoTest : public ConnectionsTest, public ::testing::WithParamInterface<std::tuple<Undo, int32_t>> {};

TEST_P(ConnectionsUndoTest, RestoresRecordAndNode) {
  const auto [way, key] = GetParam();
  OpenCablingOnline(Cabling::SingleWire);
  const bool sub = key == kCablingSub1Key;
  // The record's bytes, found by key (the page moves the selection).
  auto bytes = [&] {
    const char* p = nullptr;
    for (const SubwooferRecord& r : EngineState().subwoofers) {
      if (sub && r.key == key) p = reinterpret_cast<const char*>(&r);
    }
    for (const LoudspeakerRecord& r : EngineState().twoWay) {
      if (!sub && r.key == key) p = reinterpret_cast<const char*>(&r);
    }
    return p ? std::vector<char>(p, p + (sub ? sizeof(SubwooferRecord) : sizeof(LoudspeakerRecord))) : std::vector<char>();
  };
  const std::vector<char> before = bytes();
  Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  SetSelectedNode(AddressOf(key));
  // What the node was last told before the page.
  const std::vector<uint8_t> lastD = LastPayload(0x0D, key), last18 = LastPayload(0x18, key);
  Main().ShowSetupEditorPage(SetupEditorStep::NodeConnections);
  TFormWizardConnections* page = Page();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->EditorMode());
  Choose(page->ComboBoxCable[0], 0);  // the node lets go of its cable
  page->EditName->setText("Renamed");
  page->EditName->editingFinished();
  EXPECT_NE(bytes(), before);
  EndTone();
  if (way == Undo::No) {
    dialogs.answers.push_back(Answer::No);
    page->ButtonNext->click();
    EXPECT_EQ(dialogs.Ids().back(), 4356);
  } else if (way == Undo::Cancel) {
    page->ButtonCancel->click();
  } else {
    page->close();
  }
  EXPECT_EQ(Page(), nullptr);
  EXPECT_EQ(bytes(), before);
  EXPECT_EQ(LastPayload(0x0D, key), lastD);
  if (sub) {
    EXPECT_EQ(LastPayload(0x18, key), last18);
  }
  EXPECT_FALSE(FormQELSystemSetup->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Ways, ConnectionsUndoTest,
                         ::testing::Combine(::testing::Values(Undo::No, Undo::Cancel, Undo::CloseBox),
                                            ::testing::Values(kCablingSub1Key, kCablingLeftKey)));

TEST_F(ConnectionsTest, EditorModeYesSavesAndTheSliderComesBack) {
  TFormWizardConnections* page = nullptr;
  OpenCablingOnline(Cabling::SingleWire);
  MainControls(Main()).Slider_Volume->setValue(Main().Level().count() - 3);
  const int level = Main().Level().count();
  Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  SetSelectedNode(AddressOf(kCablingSpareKey));
  Main().ShowSetupEditorPage(SetupEditorStep::NodeConnections);
  page = Page();
  ASSERT_NE(page, nullptr);
  Choose(page->ComboBoxCable[0], 2);
  page->CheckBoxA->click();
  EXPECT_EQ(SelectedKey(), kCablingSpareKey);
  EXPECT_EQ(SelectedLoudspeakerRecord()->cableNumber, 2);
  MainControls(Main()).Slider_Volume->setValue(level + 2);
  EndTone();
  dialogs.answers.push_back(Answer::Yes);
  page->ButtonNext->click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4356});
  EXPECT_TRUE(prompts.captions.empty()) << "no password question";
  EXPECT_EQ(Page(), nullptr);
  EXPECT_EQ(Main().Level().count(), level);
  // The saved file has the spare loudspeaker on cable 2.
  const std::string saved = ReadBytes(SetupFiles() + "/cabling-single.qel");
  ResetEngineState();
  ASSERT_EQ(LoadSetupImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()), false),
            SetupLoadError::None);
  int32_t cable = -1;
  for (const LoudspeakerRecord& r : EngineState().twoWay) {
    if (r.key == kCablingSpareKey) cable = r.cableNumber;
  }
  EXPECT_EQ(cable, 2);
}

// A save that fails shows the reason, keeps the change and the page, and leaves the old file whole.
TEST_F(ConnectionsTest, EditorModeFailedSaveKeepsThePage) {
  TFormWizardConnections* page = OpenEditInput(Cabling::SingleWire, kCablingSpareKey);
  ASSERT_NE(page, nullptr);
  const std::string before = ReadBytes(SetupFiles() + "/cabling-single.qel");
  Choose(page->ComboBoxCable[0], 2);
  EngineState().SetupModifiedFlag = 1;
  // The file's folder is a file: the save cannot write there.
  const std::string blocked = SetupFiles() + "/blocked";
  WriteFile(blocked, "x");
  SetSetupFilePath(blocked + "/cabling.qel");
  EndTone();
  dialogs.answers.push_back(Answer::Yes);
  page->ButtonNext->click();
  ASSERT_EQ(dialogs.Ids(), (std::vector<int32_t>{4356, 9001}));
  EXPECT_NE(dialogs.shown.back().text.toStdString().find("blocked"), std::string::npos);
  EXPECT_EQ(Page(), page);
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(IsSetupModified());
  EXPECT_EQ(ReadBytes(SetupFiles() + "/cabling-single.qel"), before);
}

TEST_F(ConnectionsTest, ANodeThatVanishesWhileItsToneStillPlaysCancelsThePage) {
  TFormWizardConnections* page = OpenEditInput(Cabling::SingleWire, kCablingLeftKey);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(IsIdToneOn());
  FindNodeByKey(kCablingLeftKey);
  const LoudspeakerRecord before = *SelectedLoudspeakerRecord();
  Choose(page->ComboBoxCable[0], 0);
  network->SetNodePresent(static_cast<uint8_t>(AddressOf(kCablingLeftKey)), false);
  for (int i = 0; i < 20 && Page(); ++i) TickThroughPoll();
  EXPECT_EQ(Page(), nullptr);
  EXPECT_NE(std::find(dialogs.Ids().begin(), dialogs.Ids().end(), 4609), dialogs.Ids().end());
  EXPECT_FALSE(FormQELSystemSetup->isHidden());
  EXPECT_EQ(GetSelectedNode(), 0);
  FindNodeByKey(kCablingLeftKey);
  // Offline, the record is reached through the offline slot.
  ASSERT_NE(SelectedLoudspeakerRecord(), nullptr);
  EXPECT_EQ(SelectedLoudspeakerRecord()->cableNumber, before.cableNumber);
  EXPECT_EQ(SelectedLoudspeakerRecord()->channelBits, before.channelBits);
}

// --- demo --------------------------------------------------------------------------------------

TEST_F(ConnectionsTest, DemoModeSendsNoFrame) {
  OpenCablingInDemo(Cabling::SingleWire);
  EngineState().rapidSetupFlow = 0;
  network->ClearFrames();
  Main().ShowSetupWizardPage(SetupWizardStep::ConnectionsForward);
  TFormWizardConnections* page = Page();
  ASSERT_NE(page, nullptr);
  page->RadioBoxA[0]->click();
  Choose(page->ComboBoxCable[1], 0);
  page->RadioBoxSlave->click();
  for (int i = 0; i < 8 && Page(); ++i) page->ButtonNext->click();
  EXPECT_TRUE(network->Frames().empty());
}
