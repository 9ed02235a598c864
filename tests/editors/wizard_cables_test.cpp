// The cables page: in the wizard (names, New, the walk over the cables) and
// as the System Setup editor's Add Cable / Edit Cable dialog (Ok, Cancel and
// what they leave behind), on the studio setup online.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <cstring>
#include <filesystem>
#include <vector>

#include "editors/system_setup.h"
#include "editors/wizard_cables.h"
#include "engine/cabling.h"
#include "engine/channels.h"
#include "engine/password.h"
#include "engine/setup_file.h"
#include "engine/text_field.h"
#include "shell/system_setup_window.h"
#include "tests/editors/setup_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

using Answer = MessageDialogs::Answer;

SetupHeader& H() { return EngineState().header; }

std::vector<int32_t> Order() { return {std::begin(H().channelOrder), std::end(H().channelOrder)}; }

std::string NameA(int cable) { return GetFieldText(H().channelNamesA[cable - 1]); }
std::string NameB(int cable) { return GetFieldText(H().channelNamesB[cable - 1]); }

// Cables with the engine's default names until the table has `count`.
void AddCables(int count) {
  while (GetCableCount() < count) {
    MoveCableCursorToEnd();
    ASSERT_TRUE(AppendCable());
    std::string a, b;
    FillCableEditTexts(a, b);
  }
}

void SendKey(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(&target, &press);
}

// The user's click on a type button (the group's handler runs).
void ClickType(TFormWizardCables& page, bool sideA, int32_t type) { page.TypeButton(sideA, type)->click(); }

}  // namespace

class WizardCablesTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    SetSystemSetupWindowFactory([]() -> SystemSetupWindow* { return new TFormQELSystemSetup(*FormQELMain); });
  }
  void Open() {
    OpenStudioOnline();
    ASSERT_FALSE(HasFatalFailure());
  }
  static TFormWizardCables* Page() { return PageOf<TFormWizardCables>(PageClass::WizardCables); }
  static TFormQELSystemSetup& Editor() { return *qobject_cast<TFormQELSystemSetup*>(FormQELSystemSetup.data()); }
  // The cable summary's Back: the page at the last cable.
  TFormWizardCables& WizardAtLastCable() {
    Main().ShowSetupWizardPage(SetupWizardStep::CablesBackward);
    EXPECT_NE(Page(), nullptr);
    return *Page();
  }
  // The editor as the Setup button shows it, then its Add Cable.
  TFormWizardCables& AddCableDialog() {
    Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
    Editor().AddCable();
    EXPECT_NE(Page(), nullptr);
    return *Page();
  }
  TFormWizardCables& EditCableDialog(int row) {
    Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
    Editor().ListViewCable->setCurrentItem(Editor().ListViewCable->topLevelItem(row));
    Editor().EditCable();
    EXPECT_NE(Page(), nullptr);
    return *Page();
  }
  bool EditorBack() { return Editor().isVisible() && Main().CurrentForm() == FormQELSystemSetup.data(); }
};

TEST_F(WizardCablesTest, NewIsDisabledOnlyAtSixteenCables) {
  Open();
  for (int count : {15, 16}) {
    AddCables(count);
    TFormWizardCables& page = WizardAtLastCable();
    EXPECT_FALSE(page.IsDialogMode());
    EXPECT_EQ(page.ButtonNew->isEnabled(), count < 16) << count;
    EXPECT_EQ(page.LabelCableCount->text(), QStringLiteral("%1/%1").arg(count));
    EXPECT_EQ(page.GroupBoxCable->title(), QStringLiteral("Cable %1").arg(count));
    page.close();
    dialogs.shown.clear();
  }
}

// Leaving a field of cable 15 (its default names "<A>" and "<B>"); cable 14's side A is "Rear 14".
TEST_F(WizardCablesTest, NameRules) {
  Open();
  AddCables(15);
  SetCableCursor(14);
  AssignCableChannel("Rear 14", "");
  const std::string defaultA = NameA(15), defaultB = NameB(15);
  const auto expand = [&](const char* text) {
    const std::string t = text;
    return t == "<A>" ? defaultA : t == "<B>" ? defaultB : t;
  };
  struct Case {
    const char* a;
    const char* b;
    bool warned;
    const char* storedA;
    const char* storedB;
  } cases[] = {
      {"<B>", "<B>", true, "<A>", "<B>"},       // side A as side B
      {"Rear 14", "<B>", true, "<A>", "<B>"},   // cable 14's
      {"Left", "<B>", true, "<A>", "<B>"},      // cable 1's
      {"", "<B>", false, "<A>", "<B>"},         // empty: the stored name
      {"", "", false, "<A>", "<B>"},            // two empty fields are not equal
      {"", "<A>", true, "<A>", "<B>"},          // side B as the stored side A
      {"Front", "Back", false, "Front", "Back"},
  };
  for (const Case& c : cases) {
    TFormWizardCables& page = WizardAtLastCable();
    dialogs.shown.clear();
    page.EditLeft->setText(QString::fromStdString(expand(c.a)));
    page.EditRight->setText(QString::fromStdString(expand(c.b)));
    emit page.EditLeft->editingFinished();
    EXPECT_EQ(dialogs.Ids(), c.warned ? std::vector<int32_t>{4865} : std::vector<int32_t>{}) << c.a << "|" << c.b;
    EXPECT_EQ(NameA(15), expand(c.storedA)) << c.a << "|" << c.b;
    EXPECT_EQ(NameB(15), expand(c.storedB)) << c.a << "|" << c.b;
    EXPECT_EQ(page.EditLeft->text().toStdString(), expand(c.storedA)) << "the field shows what is stored";
    EXPECT_EQ(page.EditRight->text().toStdString(), expand(c.storedB));
    page.close();
  }
}

// Enter in the field and Alt+N take no focus away: Next's own rule refuses the name.
TEST_F(WizardCablesTest, NextByEnterOrAltNWithADuplicateNameStays) {
  Open();
  for (bool enter : {true, false}) {
    TFormWizardCables& page = WizardAtLastCable();
    dialogs.shown.clear();
    page.EditLeft->setText(QStringLiteral("Left"));
    if (enter) {
      SendKey(*page.EditLeft, Qt::Key_Return);
    } else {
      SendKey(*page.EditLeft, Qt::Key_N, Qt::AltModifier);
    }
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4865}) << enter;
    EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardCables)) << enter;
    EXPECT_EQ(NameA(2), "Centre");
    EXPECT_EQ(EngineState().cableCursor, 2);
    page.close();
  }
}

TEST_F(WizardCablesTest, WalkOverTheCables) {
  Open();
  TFormWizardCables& page = WizardAtLastCable();
  // New adds cable 3 with its default names; Back goes to cable 2, Next over 3 to the summary.
  page.ButtonNew->click();
  EXPECT_EQ(GetCableCount(), 3);
  EXPECT_EQ(page.EditLeft->text().toStdString(), NameA(3));
  EXPECT_EQ(NameA(3), "Channel " + std::to_string(H().channelNameCounter) + "A");
  EXPECT_EQ(page.LabelCableCount->text(), QStringLiteral("3/3"));
  page.ButtonBack->click();
  EXPECT_EQ(page.GroupBoxCable->title(), QStringLiteral("Cable 2"));
  page.ButtonBack->click();
  page.EditLeft->setText(QStringLiteral("Front Left"));
  page.ButtonNext->click();
  EXPECT_EQ(NameA(1), "Front Left") << "Next stores the names typed";
  page.ButtonNext->click();
  page.ButtonNext->click();
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::WizardCableResult));
  EXPECT_EQ(Page(), nullptr);
}

TEST_F(WizardCablesTest, BackFromCableOneLeavesForTheFormatPage) {
  for (bool analog : {false, true}) {
    Restart();
    Open();
    if (analog) {
      SetSignalType(true);
      AddCables(1);
    }
    TFormWizardCables& page = WizardAtLastCable();
    if (!analog) page.ButtonBack->click();  // from cable 2
    page.ButtonBack->click();
    EXPECT_TRUE(IsCurrentPage(Main(), analog ? PageClass::WizardSignal : PageClass::WizardAES)) << analog;
    EXPECT_EQ(Page(), nullptr);
  }
}

TEST_F(WizardCablesTest, AnalogShowsOneChannelWithoutNotUsed) {
  Open();
  SetSignalType(true);
  AddCables(1);
  TFormWizardCables& page = WizardAtLastCable();
  EXPECT_TRUE(page.EditRight->isHidden());
  EXPECT_TRUE(page.PanelRight->isHidden());
  EXPECT_TRUE(page.TypeButton(true, kChannelUnused)->isHidden());
  EXPECT_FALSE(page.TypeButton(true, kChannelLfe)->isHidden());
}

// Side A of cable 1 (on subwoofer input 1) becomes LFE.
TEST_F(WizardCablesTest, LfeOnASubwooferInputOneToThree) {
  Open();
  {
    TFormWizardCables& page = EditCableDialog(0);
    ClickType(page, true, kChannelLfe);
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4637}) << "an existing cable from the editor";
    page.ButtonCancel->click();
  }
  // The wizard after that Edit Cable: its flag still says "existing".
  ASSERT_TRUE(IsEditingExistingCable());
  Main().ShowSetupEditorPage(SetupEditorStep::EditorToMain);
  dialogs.shown.clear();
  SetCableCursor(0);
  Main().ShowSetupWizardPage(SetupWizardStep::Aes);
  Main().ShowSetupWizardPage(SetupWizardStep::CablesForward);
  TFormWizardCables& page = *Page();
  ASSERT_EQ(page.GroupBoxCable->title(), QStringLiteral("Cable 1"));
  ClickType(page, true, kChannelLfe);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4639});
}

TEST_F(WizardCablesTest, CancellingANewCableLeavesTheCablesAsTheyWere) {
  Open();
  const int32_t count = GetCableCount();
  const int32_t counter = H().channelNameCounter;
  const std::vector<int32_t> order = Order();
  TFormWizardCables& page = AddCableDialog();
  EXPECT_TRUE(page.IsDialogMode());
  EXPECT_EQ(GetCableCount(), count + 1);
  EXPECT_FALSE(Editor().isVisible());
  ClickType(page, false, kChannelLfe);
  page.ButtonCancel->click();
  EXPECT_TRUE(dialogs.Ids().empty()) << "no quit question for a dialog";
  EXPECT_EQ(Page(), nullptr);
  EXPECT_TRUE(EditorBack());
  EXPECT_EQ(GetCableCount(), count);
  EXPECT_EQ(H().channelNameCounter, counter);
  EXPECT_EQ(Order(), order);
  // Cable 1's side B goes out of the order: the listed channels are all of cables 1 and 2.
  SetCableCursor(1);
  SetRightChannelType(kChannelUnused);
  int32_t position = 0, index = 0;
  while (NextChannelIndex(position, index)) EXPECT_LT(index, ChannelCount()) << "a channel of the cancelled cable";
}

// A type change and a name edit (whose store routes the nodes), then the close box.
TEST_F(WizardCablesTest, CancellingAnEditedCablePutsItBack) {
  struct Case {
    int row;
    bool sideA;
    int32_t type;
  } cases[] = {
      {1, false, kChannelMain},    // cable 2's LFE becomes a main channel: the LFE input lets go
      {0, false, kChannelUnused},  // cable 1's side B goes: the subwoofer and "Right" drop it
  };
  for (const Case& c : cases) {
    Restart();
    Open();
    const SetupHeader before = H();
    const auto subwoofers = EngineState().subwoofers;
    const auto twoWay = EngineState().twoWay;
    TFormWizardCables& page = EditCableDialog(c.row);
    network->ClearFrames();
    ClickType(page, c.sideA, c.type);
    page.EditLeft->setText(QStringLiteral("Middle"));
    emit page.EditLeft->editingFinished();
    ASSERT_EQ(NameA(c.row + 1), "Middle");
    ASSERT_FALSE(network->Frames().empty()) << "the name's store routed the nodes";
    page.close();
    EXPECT_TRUE(EditorBack());
    EXPECT_EQ(std::memcmp(H().channelNamesA, before.channelNamesA, sizeof before.channelNamesA), 0) << c.row;
    EXPECT_EQ(std::memcmp(H().channelTypeA, before.channelTypeA, sizeof before.channelTypeA), 0) << c.row;
    EXPECT_EQ(std::memcmp(H().channelTypeB, before.channelTypeB, sizeof before.channelTypeB), 0) << c.row;
    EXPECT_EQ(std::memcmp(H().bassManagedA, before.bassManagedA, sizeof before.bassManagedA), 0) << c.row;
    EXPECT_EQ(std::memcmp(H().bassManagedB, before.bassManagedB, sizeof before.bassManagedB), 0) << c.row;
    EXPECT_EQ(std::memcmp(H().channelOrder, before.channelOrder, sizeof before.channelOrder), 0) << c.row;
    for (size_t i = 0; i < subwoofers.size(); ++i) {
      EXPECT_EQ(std::memcmp(&EngineState().subwoofers.at(i), &subwoofers.at(i), sizeof subwoofers.at(i)), 0) << c.row;
    }
    for (size_t i = 0; i < twoWay.size(); ++i) {
      EXPECT_EQ(std::memcmp(&EngineState().twoWay.at(i), &twoWay.at(i), sizeof twoWay.at(i)), 0) << c.row << " " << i;
    }
    // The subwoofer's last LFE mode and slot modes are those of before the edit.
    const int sub = AddressOf(kSetupSubwooferKey);
    std::vector<SimFrame> lfe, modes;
    for (const SimFrame& f : FramesOf(0x11)) if (f.address == sub) lfe.push_back(f);
    for (const SimFrame& f : FramesOf(0x18)) if (f.address == sub) modes.push_back(f);
    ASSERT_FALSE(lfe.empty());
    EXPECT_EQ(lfe.back().payload.at(1) & 0x0F, kBassInputSideB) << c.row;
    if (c.type == kChannelUnused) {
      ASSERT_FALSE(modes.empty());
      const uint32_t sent = (uint32_t{modes.back().payload.at(1)} << 8) | modes.back().payload.at(2);
      EXPECT_EQ(sent, subwoofers.at(0).inputSlotModes & 0xFFFF) << c.row;
    }
  }
}

TEST_F(WizardCablesTest, OkInDialogMode) {
  Open();
  ASSERT_TRUE(SetPassword("studio"));
  const std::string path = GetSetupFilePath();
  struct Case {
    bool change;
    Answer answer;
    bool open, saved, kept;
  } cases[] = {
      {false, Answer::Yes, false, false, false},   // nothing changed: as Cancel, no question
      {true, Answer::Yes, false, true, true},      // saved at once, no password question
      {true, Answer::No, false, false, false},     // undone
      {true, Answer::Closed, true, false, true},   // stays
  };
  for (const Case& c : cases) {
    const std::string bytes = ReadBytes(path);
    TFormWizardCables& page = EditCableDialog(0);
    dialogs.shown.clear();
    if (c.change) page.EditLeft->setText(QStringLiteral("Front Left"));
    dialogs.answers = {c.answer};
    page.ButtonNext->click();
    EXPECT_EQ(dialogs.Ids(), c.change ? std::vector<int32_t>{4352} : std::vector<int32_t>{});
    EXPECT_EQ(Page() != nullptr, c.open);
    EXPECT_EQ(NameA(1), c.kept ? "Front Left" : "Left");
    EXPECT_EQ(ReadBytes(path) != bytes, c.saved);
    EXPECT_TRUE(prompts.captions.empty()) << "no password question";
    if (Page()) Page()->close();
    EXPECT_TRUE(EditorBack());
    if (c.saved) {
      SetCableCursor(1);
      AssignCableChannel("Left", "");
      ASSERT_TRUE(SaveSetupFile(path));
    }
  }
}

TEST_F(WizardCablesTest, AFailedSaveShowsItsReasonAndKeepsThePage) {
  Open();
  TFormWizardCables& page = EditCableDialog(0);
  const std::string path = GetSetupFilePath();
  // A folder where the file should be: the save cannot replace it.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/x");
  page.EditLeft->setText(QStringLiteral("Front Left"));
  dialogs.answers = {Answer::Yes};
  page.ButtonNext->click();
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4352, 9001}));
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(NameA(1), "Front Left");
  page.ButtonCancel->click();
  EXPECT_EQ(NameA(1), "Left");
  EXPECT_TRUE(EditorBack());
}

TEST_F(WizardCablesTest, TheQuitQuestionIsTheWizardsOnly) {
  Open();
  TFormWizardCables& page = WizardAtLastCable();
  dialogs.answers = {Answer::No};
  page.ButtonCancel->click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4099});
  ASSERT_EQ(Page(), &page) << "No keeps the wizard";
  page.close();
  dialogs.shown.clear();
  EditCableDialog(0).ButtonCancel->click();
  EXPECT_TRUE(dialogs.Ids().empty());
  EXPECT_EQ(Page(), nullptr);
}

TEST_F(WizardCablesTest, ANameFieldSelectsItsWholeTextOnEntry) {
  Open();
  TFormWizardCables& page = WizardAtLastCable();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page, 60000));
  // A click into each field in turn, as a person enters them.
  for (QLineEdit* edit : {page.EditLeft, page.EditRight}) {
    ASSERT_TRUE(edit->isVisible());
    page.ButtonNext->setFocus();
    ASSERT_FALSE(edit->hasFocus());
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), edit->text());
  }
}

// A name wider than its field: typed, it shows its end; once Tab has left
// the field, its start.
TEST_F(WizardCablesTest, ALongNameShowsItsStartOnceTabLeavesTheField) {
  Open();
  TFormWizardCables& page = WizardAtLastCable();
  page.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page, 60000));
  const QString name = QStringLiteral("WIDE") + QString(26, QLatin1Char('W'));
  for (QLineEdit* edit : {page.EditLeft, page.EditRight}) {
    const QString typed = name.left(name.size() - 1) + (edit == page.EditLeft ? QLatin1Char('L') : QLatin1Char('R'));
    ASSERT_GT(edit->fontMetrics().horizontalAdvance(typed), edit->width()) << "wider than the field";
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_FALSE(edit->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), typed) << "taken as the channel's name";
    EXPECT_EQ(edit->cursorPosition(), 0);
    // What is drawn: the cursor's place, at the start, sits at the field's left edge.
    edit->grab();
    EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(),
              edit->fontMetrics().horizontalAdvance(QStringLiteral("WW")));
  }
  EXPECT_EQ(NameA(GetCableCount()), name.left(name.size() - 1).toStdString() + "L");
}

TEST_F(WizardCablesTest, DemoModeSendsNothing) {
  OpenStudioInDemo();
  network->ClearFrames();
  TFormWizardCables& page = EditCableDialog(0);
  ClickType(page, false, kChannelUnused);
  page.EditLeft->setText(QStringLiteral("Middle"));
  emit page.EditLeft->editingFinished();
  page.close();
  EXPECT_EQ(NameA(1), "Left");
  EXPECT_TRUE(network->Frames().empty());
}
