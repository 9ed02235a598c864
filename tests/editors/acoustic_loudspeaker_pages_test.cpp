// The manual acoustic wizard's loudspeaker pages (placement, lowest level,
// level) led through the acoustic router on the simulated network: what each
// page sends, where Next and Back lead, the test signal carried between the
// lowest-level and level pages, and quitting.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "editors/acoustic_level_page.h"
#include "editors/acoustic_lowest_page.h"
#include "editors/acoustic_placement_page.h"
#include "editors/slider_marks.h"
#include "engine/acoustic_wizard.h"
#include "engine/id_tone.h"
#include "engine/link.h"
#include "engine/models.h"
#include "engine/number_text.h"
#include "engine/parameter_access.h"
#include "engine/setup_model.h"
#include "engine/units.h"
#include "tests/shell/placeholder_page.h"
#include "tests/editors/acoustic_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/wizard_cabling_support.h"
#include "tests/support/tab_order.h"

namespace {

using Answer = MessageDialogs::Answer;

class AcousticLoudspeakerPagesTest : public AcousticPagesTest {
 protected:
  // Where these pages lead is seen on placeholders.
  AcousticLoudspeakerPagesTest() { standIns = {PageClass::AcuXO, PageClass::AcuPhase, PageClass::AcuResult}; }
  // The manual road from its start through Placement, Lowest and Level: `visit`
  // gets each page once it is the current one.
  void WalkManualPages(const std::function<void(PageClass, QWidget*)>& visit) {
    // Starts the wizard and ends the first ID tone, so the first page's buttons are live when
    // `visit` runs.
    StartManual();
    EndIdTone();
    for (const PageClass which : {PageClass::AcuPlacement, PageClass::AcuLowest, PageClass::AcuLevel}) {
      SCOPED_TRACE(PageClassName(which));
      // The lowest-level page is reached by Next at every placement; the level page by the lowest
      // page's Next.
      if (which == PageClass::AcuLowest) PlaceAll();
      if (which == PageClass::AcuLevel) Lowest()->ButtonNext->click();
      DeleteClosedWindows();
      QWidget* page = PageVariable(which);
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(IsCurrentPage(Main(), which));
      visit(which, page);
      // An ASSERT inside `visit` returns only from the lambda, so the walk checks for a fatal
      // failure and stops itself.
      if (HasFatalFailure()) return;
    }
  }
  // The acoustic setup opened with only the nodes of these keys on the network.
  void OpenWith(std::initializer_list<int32_t> keys) {
    const std::string path = AcousticSetup();
    network->SetInterfaceKind('4');
    for (int32_t key : keys) {
      // Each key gets the node kind of its setup record: subwoofer keys a Tovik, the centre a
      // three-way Hapsu, any other key a two-way Mirel. Records whose keys are not listed stay
      // offline.
      SimNodeSpec spec{SimNodeKind::TwoWay, "Mirel", static_cast<uint32_t>(key)};
      if (key == kAcuSubKey || key == kAcuLfeSubKey) spec = {SimNodeKind::Subwoofer, "Tovik", static_cast<uint32_t>(key)};
      if (key == kAcuCentreKey) spec = {SimNodeKind::ThreeWay, "Hapsu", static_cast<uint32_t>(key)};
      network->PlaceNode(0, spec);
    }
    OpenOnline(path);
    if (HasFatalFailure()) return;
    dialogs.shown.clear();
    RegisterPages();
  }
  // The choice page's Manual: the placement page at the first loudspeaker.
  TFormAcuPlacement* StartManual() {
    Main().ShowAcousticWizardPage(AcousticWizardStep::Start);
    return Placement();
  }
  // Up to 10 ticks end the tone; unlike the look test's version, a tone still playing fails the
  // test.
  void EndIdTone() {
    for (int i = 0; i < 10 && IsIdToneOn(); ++i) Main().Timer_RaceTimer();
    ASSERT_FALSE(IsIdToneOn());
  }
  // The placement page's Next at every loudspeaker: the lowest-level page.
  void PlaceAll() {
    // Loops while the placement page exists and is current. It has no cap and relies on each Next
    // moving on once the tone has ended.
    while (Placement() && IsCurrentPage(Main(), PageClass::AcuPlacement)) {
      EndIdTone();
      Placement()->ButtonNext->click();
      DeleteClosedWindows();
    }
  }
  // The whole network online, the wizard led through placement and the lowest-level page.
  TFormAcuLevel* OpenOnTheLevelPage() {
    OpenAcousticOnline();
    if (HasFatalFailure()) return nullptr;
    StartManual();
    PlaceAll();
    // Null when PlaceAll did not reach the lowest page, for example because a loudspeaker is
    // missing.
    if (!Lowest()) return nullptr;
    Lowest()->ButtonNext->click();
    DeleteClosedWindows();
    return Level();
  }
  // Each accessor returns null once its page has been closed and deleted.
  static TFormAcuPlacement* Placement() { return PageOf<TFormAcuPlacement>(PageClass::AcuPlacement); }
  static TFormAcuLowest* Lowest() { return PageOf<TFormAcuLowest>(PageClass::AcuLowest); }
  static TFormAcuLevel* Level() { return PageOf<TFormAcuLevel>(PageClass::AcuLevel); }
  static PlaceholderPage* Placeholder(PageClass page) { return PlaceholderOf(page); }

  // The node caption as the pages show it, e.g. "Left, Mirel, 214051".
  static std::string Caption(int32_t key, const char* name, const char* model) {
    return std::string(name) + ", " + model + ", " + std::to_string(key);
  }
  // Parameter writes (class, parameter) to the address, with their 24-bit values.
  struct Write {
    uint8_t cls, parameter;
    uint32_t value;
  };
  // Payload bytes 2 to 4 are read as a big-endian 24-bit value: bytes 01 00 02 give 0x010002.
  // Frames shorter than five bytes or for another address, class or parameter are skipped.
  std::vector<Write> Writes(int address, uint8_t cls, uint8_t parameter) const {
    std::vector<Write> found;
    for (const SimFrame& f : FramesOf(kCmdParameterAccess)) {
      if (f.address != address || f.payload.size() < 5 || f.payload[0] != cls || f.payload[1] != parameter) continue;
      found.push_back({f.payload[0], f.payload[1],
                       (uint32_t{f.payload[2]} << 16) | (uint32_t{f.payload[3]} << 8) | f.payload[4]});
    }
    return found;
  }
  size_t PlacementWrites() const {
    size_t n = 0;
    for (const SimFrame& f : FramesOf(kCmdParameterAccess)) {
      // Counts class-2 kParam81 writes to any address; the bool adds as 0 or 1.
      n += f.payload.size() >= 2 && f.payload[0] == 2 && f.payload[1] == kParam81;
    }
    return n;
  }
  // Test-signal frames (command 0x05) to the address.
  std::vector<SimFrame> SignalsTo(int address) const {
    std::vector<SimFrame> found;
    for (const SimFrame& f : FramesOf(kCmdTestSignal)) {
      if (f.address == address) found.push_back(f);
    }
    return found;
  }
  // A wizard test-signal frame switching the node's signal off.
  static bool IsSignalOff(const SimFrame& f) { return f.payload.size() >= 4 && f.payload[0] == 4 && f.payload[3] == 0; }
  // The master gain of the last 0x1F frame (0 for off); -1 when none was sent.
  int64_t LastMasterGain() const {
    const std::vector<SimFrame> gains = FramesOf(kCmdMasterGain);
    // Returns -1 when the frame log has no master-gain frame, which keeps "not sent" apart from
    // "sent as off".
    return gains.empty() ? -1 : int64_t{GainOf(gains.back())};
  }
  // Searches the two-way records, then the three-way records, and returns a reference so a test
  // can preset a field before a page reads it.
  static LoudspeakerRecord& RecordOf(int32_t key) {
    for (auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
      for (LoudspeakerRecord& r : *records) {
        if (r.key == key) return r;
      }
    }
    // An unknown key records a failure and returns a shared default record, so the caller still
    // gets a reference.
    static LoudspeakerRecord none;
    ADD_FAILURE() << "no record " << key;
    return none;
  }
};

// --- placement --------------------------------------------------------------------------

TEST_F(AcousticLoudspeakerPagesTest, StartShowsTheFirstLoudspeakerFlashingWithBackDisabled) {
  // Frames are cleared before the start, so every frame seen afterwards comes from showing the
  // first loudspeaker.
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  network->ClearFrames();
  TFormAcuPlacement* page = StartManual();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuPlacement));
  EXPECT_TRUE(page->isVisible());
  // The wizard page replaces the main window, which is hidden while the page is current.
  EXPECT_FALSE(Main().isVisible());
  EXPECT_FALSE(page->ButtonBack->isEnabled());
  EXPECT_EQ(page->ButtonBack->objectName(), QStringLiteral("ButtonBack"));
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Loudspeaker Placement and Distance"));
  EXPECT_EQ(page->GroupBoxNode->title().toStdString(), Caption(kAcuLeftKey, "Left", "Mirel"));
  EXPECT_EQ(GetSelectedNode(), AddressOf(kAcuLeftKey));
  EXPECT_TRUE(IsIdToneOn());
  EXPECT_FALSE(SignalsTo(AddressOf(kAcuLeftKey)).empty()) << "the identification tone";
  EXPECT_EQ(PlacementWrites(), 0u) << "showing a node applies nothing";
  EXPECT_FALSE(page->PanelScreen->isVisible());
}

// While a node's ID tone plays, Next, Back and Cancel do nothing: no node change, no question, no
// page change. The order here is Left, Right, Centre.
TEST_F(AcousticLoudspeakerPagesTest, IdToneMakesNextBackAndCancelInertUntilItEnds) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuPlacement* page = StartManual();
  ASSERT_NE(page, nullptr);
  // At the second loudspeaker Back is enabled: try all three while its tone plays.
  EndIdTone();
  page->ButtonNext->click();
  ASSERT_EQ(GetSelectedNode(), AddressOf(kAcuRightKey));
  ASSERT_TRUE(IsIdToneOn());
  EXPECT_TRUE(page->ButtonBack->isEnabled());
  page->ButtonNext->click();
  page->ButtonBack->click();
  page->ButtonCancel->click();
  EXPECT_EQ(GetSelectedNode(), AddressOf(kAcuRightKey));
  EXPECT_TRUE(dialogs.shown.empty()) << "Cancel asked nothing";
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuPlacement));
  // Three ticks end the tone: Next moves on.
  for (int i = 0; i < 3; ++i) Main().Timer_RaceTimer();
  EXPECT_FALSE(IsIdToneOn());
  page->ButtonNext->click();
  EXPECT_EQ(GetSelectedNode(), AddressOf(kAcuCentreKey));
  EXPECT_EQ(page->GroupBoxNode->title().toStdString(), Caption(kAcuCentreKey, "Centre", "Hapsu"));
  EndIdTone();
  page->ButtonBack->click();
  EXPECT_EQ(GetSelectedNode(), AddressOf(kAcuRightKey));
}

// Each choice of location and desktop goes into the record's placement flags and is sent as the
// last kParam81 write to Left.
TEST_F(AcousticLoudspeakerPagesTest, LocationAndDesktopGoIntoTheRecordAndToTheNode) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuPlacement* page = StartManual();
  ASSERT_NE(page, nullptr);
  const int left = AddressOf(kAcuLeftKey);
  struct Case {
    int location;
    bool desktop;
    int32_t flags;
  };
  // The expected flags combine the location index in the low bits with 0x10000 for desktop, e.g.
  // location 2 with desktop gives 0x10002.
  const Case cases[] = {{1, false, 0x00001}, {1, true, 0x10001}, {2, true, 0x10002},
                        {3, false, 0x00003}, {0, true, 0x10000}, {0, false, 0x00000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    network->ClearFrames();
    // The box is clicked only when its state differs, so each case starts from the state the
    // previous case left.
    if (page->CheckBoxDesktop->isChecked() != c.desktop) page->CheckBoxDesktop->click();
    Choose(page->ComboBoxLocation, c.location);
    EXPECT_EQ(RecordOf(kAcuLeftKey).placementFlags, c.flags);
    const std::vector<Write> sent = Writes(left, 2, kParam81);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().value, static_cast<uint32_t>(c.flags));
  }
  // Shown again (Back from the next node), the controls come from the record and nothing is sent.
  Choose(page->ComboBoxLocation, 1);
  page->CheckBoxDesktop->click();
  EndIdTone();
  page->ButtonNext->click();
  EndIdTone();
  network->ClearFrames();
  page->ButtonBack->click();
  EXPECT_EQ(page->ComboBoxLocation->currentIndex(), 1);
  EXPECT_TRUE(page->CheckBoxDesktop->isChecked());
  EXPECT_EQ(PlacementWrites(), 0u);
}

// The hidden screen box shows stored screen flags, and they go out again with every change.
TEST_F(AcousticLoudspeakerPagesTest, StoredScreenFlagsAreKeptThroughTheHiddenBox) {
  // The flags are preset before the page is shown, so the page reads them from the record.
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  RecordOf(kAcuLeftKey).placementFlags = kScreenEmulation | kLocationWall;
  TFormAcuPlacement* page = StartManual();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->PanelScreen->isVisible());
  EXPECT_TRUE(page->CheckBoxScreen->isChecked());
  EXPECT_TRUE(page->RadioEmulation->isChecked());
  EXPECT_FALSE(page->RadioCompensation->isChecked());
  EXPECT_EQ(page->ComboBoxLocation->currentIndex(), 1);
  network->ClearFrames();
  page->CheckBoxDesktop->click();
  // A desktop click keeps the screen and wall bits, and exactly one write carries all three.
  EXPECT_EQ(RecordOf(kAcuLeftKey).placementFlags, kDesktopCompensation | kScreenEmulation | kLocationWall);
  const std::vector<Write> sent = Writes(AddressOf(kAcuLeftKey), 2, kParam81);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value, static_cast<uint32_t>(kDesktopCompensation | kScreenEmulation | kLocationWall));
}

TEST_F(AcousticLoudspeakerPagesTest, DistanceFieldTakesMetresAndInchesAndRestoresBadEntries) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuPlacement* page = StartManual();
  ASSERT_NE(page, nullptr);
  // The field's TypedField child handles keys such as ',', Enter and Esc as they are typed.
  QLineEdit* field = page->Edit_Distance;
  TypedField* typed = field->findChild<TypedField*>();
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(field->maxLength(), 6);
  // The stored distance is the typed distance plus this model delay times the speed of sound, so
  // every expected value below adds it.
  const double delayDistance = GetModelDelay(static_cast<uint8_t>(GetSelectedNode())) * kSpeedOfSound;

  // "2", ",", "5", Enter: the comma becomes a point while typing.
  field->setFocus();
  field->setText(QStringLiteral("2"));
  // Type returns true for the comma, which is turned into a point, so "2" becomes "2.".
  EXPECT_TRUE(typed->Type(','));
  EXPECT_EQ(field->text(), QStringLiteral("2."));
  field->insert(QStringLiteral("5"));
  typed->Type('\r');
  // Enter stores 2.5 m plus the delay distance and shows two decimals; the focus stays in the
  // field with its whole text selected.
  EXPECT_EQ(field->text(), QStringLiteral("2.50"));
  EXPECT_NEAR(RecordOf(kAcuLeftKey).distanceM, 2.5 + delayDistance, 1e-4);
  EXPECT_EQ(page->focusWidget(), field) << "the entry ends where it was typed";
  EXPECT_EQ(field->selectedText(), field->text());

  // Esc (from the keyboard: the field's, not the page's), and a text that is
  // no number, bring the stored distance back.
  field->setText(QStringLiteral("7"));
  // Esc is sent to the field itself, so it restores the stored "2.50" and does not reach the
  // page's quit handling.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(field, &esc);
  EXPECT_EQ(field->text(), QStringLiteral("2.50"));
  EXPECT_TRUE(dialogs.shown.empty()) << "no quit question";
  ASSERT_EQ(Placement(), page);
  // Text that is not a number also restores the stored distance and leaves the record as it was.
  Type(field, "abc");
  EXPECT_EQ(field->text(), QStringLiteral("2.50"));
  EXPECT_NEAR(RecordOf(kAcuLeftKey).distanceM, 2.5 + delayDistance, 1e-4);

  // 100 inches: 2.54 m and the same correction; the field shows inches.
  Choose(page->ComboBoxUnit, 1);
  Type(field, "100");
  EXPECT_NEAR(RecordOf(kAcuLeftKey).distanceM, 2.54 + delayDistance, 1e-4);
  EXPECT_EQ(field->text(), QStringLiteral("100.00"));

  // Leaving the field acts as Enter.
  Choose(page->ComboBoxUnit, 0);
  field->setText(QStringLiteral("3"));
  // A focus-out with no key typed is treated as Enter: "3" is stored and shown as "3.00".
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(field, &out);
  EXPECT_NEAR(RecordOf(kAcuLeftKey).distanceM, 3.0 + delayDistance, 1e-4);
  EXPECT_EQ(field->text(), QStringLiteral("3.00"));

  // Tab takes the entry and goes on to the unit list, not past it to Next.
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page));
  field->setFocus();
  field->setText(QStringLiteral("4"));
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  // Tab stores the entry and moves to the unit list; a second Tab goes to the ID-tone button.
  QApplication::sendEvent(field, &tab);
  EXPECT_NEAR(RecordOf(kAcuLeftKey).distanceM, 4.0 + delayDistance, 1e-4);
  EXPECT_EQ(page->focusWidget(), page->ComboBoxUnit) << page->focusWidget()->objectName().toStdString();
  QApplication::sendEvent(page->ComboBoxUnit, &tab);
  EXPECT_EQ(page->focusWidget(), page->ButtonIDTone);
  // An empty string means Tab reaches every control on the page.
  EXPECT_EQ(UnreachedByTab(*page), "");
}

// Where Next after the last loudspeaker leads, by what is online.
TEST_F(AcousticLoudspeakerPagesTest, NextAfterTheLastLoudspeakerSkipsWhatIsNotThere) {
  // `handler` names the one handler the router runs on the next placeholder; null means none is
  // expected.
  struct Case {
    std::vector<int32_t> keys;
    PageClass next;
    const char* handler;  // run by the router on the next page, if any
  };
  const std::vector<Case> cases = {
      {{kAcuLeftKey}, PageClass::AcuResult, nullptr},
      {{kAcuSubKey, kAcuLfeSubKey}, PageClass::AcuXO, "Next"},
      {{kAcuLeftKey, kAcuSubKey}, PageClass::AcuXO, "Next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PageClassName(c.next));
    // Each case starts from a fresh application state with its own network.
    Restart();
    // OpenWith takes an initializer_list, which cannot be built from a vector at run time, so the
    // case's one or two keys are spelled out.
    switch (c.keys.size()) {
      case 1: OpenWith({c.keys[0]}); break;
      default: OpenWith({c.keys[0], c.keys[1]}); break;
    }
    ASSERT_FALSE(HasFatalFailure());
    StartManual();
    PlaceAll();
    EXPECT_EQ(Placement(), nullptr) << "the placement page closed";
    ASSERT_TRUE(IsCurrentPage(Main(), c.next));
    PlaceholderPage* next = Placeholder(c.next);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->HandlersRun(), c.handler ? QStringList{QString::fromLatin1(c.handler)} : QStringList{});
    EXPECT_TRUE(dialogs.shown.empty());
  }
}

// --- lowest level -------------------------------------------------------------------------

TEST_F(AcousticLoudspeakerPagesTest, LowestListsLoudspeakersAndPreselectsTheReference) {
  // Opens the full network and places every loudspeaker, reaching the lowest-level page.
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  StartManual();
  PlaceAll();
  TFormAcuLowest* page = Lowest();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::AcuLowest));
  std::vector<std::pair<int, std::string>> expected = {
      {AddressOf(kAcuLeftKey), Caption(kAcuLeftKey, "Left", "Mirel")},
      {AddressOf(kAcuRightKey), Caption(kAcuRightKey, "Right", "Mirel")},
      {AddressOf(kAcuCentreKey), Caption(kAcuCentreKey, "Centre", "Hapsu")}};
  // Sorting the pairs orders them by address, the order the list is expected to show.
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(page->ListBoxLoudspeakers->count(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(page->ListBoxLoudspeakers->item(row)->text().toStdString(), expected[row].second) << row;
  }
  EXPECT_EQ(page->ListBoxLoudspeakers->currentItem()->text().toStdString(), Caption(kAcuRightKey, "Right", "Mirel"));
  EXPECT_EQ(GetLowestNodeAddress(), AddressOf(kAcuRightKey));
  EXPECT_EQ(page->TestSignal->text(), QStringLiteral("OFF"));
  EXPECT_EQ(page->TestSignal->objectName(), QStringLiteral("TestSignal"));

  // A page that is not the current one moves nothing.
  const int referenceRow = page->ListBoxLoudspeakers->currentRow();
  Main().SetCurrentForm(&Main());
  page->ListBoxLoudspeakers->setCurrentRow(referenceRow == 2 ? 1 : 2);
  EXPECT_EQ(GetLowestNodeAddress(), AddressOf(kAcuRightKey));
  page->ListBoxLoudspeakers->setCurrentRow(referenceRow);
  Main().SetCurrentForm(page);

  // The user's choice moves the reference: the new node plays and flashes.
  const int left = AddressOf(kAcuLeftKey);
  network->ClearFrames();
  // Left's row is found by address, because the list's order follows the addresses the network
  // handed out.
  for (int row = 0; row < 3; ++row) {
    if (expected[row].first == left) page->ListBoxLoudspeakers->setCurrentRow(row);
  }
  EXPECT_EQ(GetLowestNodeAddress(), left);
  EXPECT_EQ(EngineState().header.referenceNodeKey, kAcuLeftKey);
  const std::vector<SimFrame> played = SignalsTo(left);
  ASSERT_FALSE(played.empty());
  bool flashes = false;
  // A node-mode frame to Left is taken as its light flashing.
  for (const SimFrame& f : FramesOf(kCmdNodeMode)) flashes = flashes || f.address == left;
  EXPECT_TRUE(flashes);
}

TEST_F(AcousticLoudspeakerPagesTest, LowestWithoutTheReferenceOnlineTakesRowZero) {
  // Right, the stored reference node, is offline here.
  OpenWith({kAcuLeftKey, kAcuCentreKey});
  ASSERT_FALSE(HasFatalFailure());
  StartManual();
  PlaceAll();
  TFormAcuLowest* page = Lowest();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->ListBoxLoudspeakers->count(), 2);
  EXPECT_EQ(page->ListBoxLoudspeakers->currentRow(), 0);
  // Row 0 is the lower of the two addresses, since the list is ordered by address.
  const int first = std::min(AddressOf(kAcuLeftKey), AddressOf(kAcuCentreKey));
  EXPECT_EQ(GetLowestNodeAddress(), first);
}

TEST_F(AcousticLoudspeakerPagesTest, LowestToggleSwitchesTheSignalWithTheMasterLevel) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  StartManual();
  PlaceAll();
  TFormAcuLowest* page = Lowest();
  ASSERT_NE(page, nullptr);
  network->ClearFrames();
  page->TestSignal->click();
  EXPECT_TRUE(page->TestSignal->isChecked());
  EXPECT_EQ(page->TestSignal->text(), QStringLiteral("ON"));
  // Switching on sends a positive master gain and a test signal to the reference node Right;
  // switching off sends gain 0.
  EXPECT_GT(LastMasterGain(), 0) << "-80 steps";
  EXPECT_FALSE(SignalsTo(AddressOf(kAcuRightKey)).empty());
  page->TestSignal->click();
  EXPECT_EQ(page->TestSignal->text(), QStringLiteral("OFF"));
  EXPECT_EQ(LastMasterGain(), 0) << "off";
}

// --- level ----------------------------------------------------------------------------------

TEST_F(AcousticLoudspeakerPagesTest, LevelWalksTheOtherLoudspeakersThenGoesToTheCrossover) {
  // Right is the reference and is skipped in the walk: the calibrating node goes Left, then
  // Centre, and Next after Centre leads to the crossover placeholder, which runs its "Next"
  // handler.
  TFormAcuLevel* page = OpenOnTheLevelPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::AcuLevel));
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->RadioReference->text().toStdString(), Caption(kAcuRightKey, "Right", "Mirel"));
  EXPECT_EQ(page->RadioCalibrating->text().toStdString(), Caption(kAcuLeftKey, "Left", "Mirel"));
  EXPECT_EQ(GetSelectedNode(), AddressOf(kAcuLeftKey));
  page->ButtonNext->click();
  EXPECT_EQ(page->RadioCalibrating->text().toStdString(), Caption(kAcuCentreKey, "Centre", "Hapsu"));
  page->ButtonNext->click();
  DeleteClosedWindows();
  EXPECT_EQ(Level(), nullptr);
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::AcuXO));
  EXPECT_EQ(Placeholder(PageClass::AcuXO)->HandlersRun(), QStringList{QStringLiteral("Next")});
}

TEST_F(AcousticLoudspeakerPagesTest, LevelWithoutSubwooferEndsOnTheSummary) {
  // With only two loudspeakers online and no subwoofer, Next after Left, the one node to
  // calibrate, leads to the summary page.
  OpenWith({kAcuLeftKey, kAcuRightKey});
  ASSERT_FALSE(HasFatalFailure());
  StartManual();
  PlaceAll();
  ASSERT_NE(Lowest(), nullptr);
  Lowest()->ButtonNext->click();
  ASSERT_NE(Level(), nullptr);
  EXPECT_EQ(Level()->RadioCalibrating->text().toStdString(), Caption(kAcuLeftKey, "Left", "Mirel"));
  Level()->ButtonNext->click();
  DeleteClosedWindows();
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::AcuResult));
}

TEST_F(AcousticLoudspeakerPagesTest, LevelSliderAndFieldSetTheCalibratingLevel) {
  TFormAcuLevel* page = OpenOnTheLevelPage();
  ASSERT_NE(page, nullptr);
  const int left = AddressOf(kAcuLeftKey);
  // The slider counts tenths of a dB from -30.0 to 0.
  EXPECT_EQ(page->TrackBar_Sensitivity->minimum(), -300);
  EXPECT_EQ(page->TrackBar_Sensitivity->maximum(), 0);
  EXPECT_EQ(page->Edit_Level->maxLength(), 5);

  // One slider step: one level frame, the field in tenths.
  network->ClearFrames();
  // A single step sends one level write and shows the value in dB, e.g. a slider value of -1 shows
  // "-0.1" and stores -0.1.
  page->TrackBar_Sensitivity->setValue(page->TrackBar_Sensitivity->value() - 1);
  const int32_t step = page->TrackBar_Sensitivity->value();
  EXPECT_EQ(Writes(left, 1, kParamLevel).size(), 1u);
  EXPECT_EQ(page->Edit_Level->text().toStdString(), FormatFixed(step * 0.1, 1));
  EXPECT_FLOAT_EQ(RecordOf(kAcuLeftKey).level, static_cast<float>(step / 10.0));

  // "3,5" Enter: -3.5 dB, the slider at -35; "-45": limited to -30.0, -300.
  TypedField* typed = page->Edit_Level->findChild<TypedField*>();
  ASSERT_NE(typed, nullptr);
  page->Edit_Level->setText(QStringLiteral("3"));
  typed->Type(',');
  page->Edit_Level->insert(QStringLiteral("5"));
  // Enter is consumed by the field and takes "3.5" as -3.5 dB, which puts the slider at -35.
  EXPECT_TRUE(typed->Type('\r')) << "the key is swallowed";
  EXPECT_FLOAT_EQ(RecordOf(kAcuLeftKey).level, -3.5f);
  EXPECT_EQ(page->TrackBar_Sensitivity->value(), -35);
  EXPECT_EQ(page->Edit_Level->text(), QStringLiteral("-3.5"));
  // -45 lies beyond the range and is stored as -30.0, with the slider at -300.
  Type(page->Edit_Level, "-45");
  EXPECT_FLOAT_EQ(RecordOf(kAcuLeftKey).level, -30.0f);
  EXPECT_EQ(page->TrackBar_Sensitivity->value(), -300);
  EXPECT_EQ(page->Edit_Level->text(), QStringLiteral("-30.0"));
  // Esc and no number: the field shows the level again, nothing stored.
  Type(page->Edit_Level, "-7", '\x1b');
  EXPECT_EQ(page->Edit_Level->text(), QStringLiteral("-30.0"));
  Type(page->Edit_Level, "x");
  EXPECT_EQ(page->Edit_Level->text(), QStringLiteral("-30.0"));
  EXPECT_FLOAT_EQ(RecordOf(kAcuLeftKey).level, -30.0f);

  // The next node's own level comes onto the slider.
  RecordOf(kAcuCentreKey).level = -4.2f;
  page->ButtonNext->click();
  EXPECT_EQ(page->TrackBar_Sensitivity->value(), -42);
  EXPECT_EQ(page->Edit_Level->text(), QStringLiteral("-4.2"));
}

TEST_F(AcousticLoudspeakerPagesTest, LevelRadiosMoveTheSignal) {
  TFormAcuLevel* page = OpenOnTheLevelPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->RadioReference->isChecked());
  const int left = AddressOf(kAcuLeftKey), right = AddressOf(kAcuRightKey);
  network->ClearFrames();
  // Moving the signal to Left also sends Right a frame that stops its signal.
  page->RadioCalibrating->click();
  EXPECT_EQ(EngineState().TestSignalNodeAddress, left);
  EXPECT_FALSE(SignalsTo(left).empty());
  EXPECT_FALSE(SignalsTo(right).empty()) << "the reference stops";
  network->ClearFrames();
  page->RadioReference->click();
  EXPECT_EQ(EngineState().TestSignalNodeAddress, right);
  EXPECT_FALSE(SignalsTo(right).empty());
  // With the signal on the calibrating node, Next takes it along.
  page->RadioCalibrating->click();
  page->ButtonNext->click();
  EXPECT_EQ(EngineState().TestSignalNodeAddress, AddressOf(kAcuCentreKey));
}

// Steps 9 and 10: the lowest page's button state and signal reach the level page and come back.
TEST_F(AcousticLoudspeakerPagesTest, LevelAndLowestCarryTheTestSignalBothWays) {
  // For both switch states, the lowest page's state carries to the level page and comes back on
  // Back from the first calibrating node.
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  StartManual();
  PlaceAll();
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    TFormAcuLowest* lowest = Lowest();
    ASSERT_NE(lowest, nullptr);
    ASSERT_TRUE(IsCurrentPage(Main(), PageClass::AcuLowest));
    // The switch is clicked only when it differs from the wanted state.
    if (lowest->TestSignal->isChecked() != on) lowest->TestSignal->click();
    network->ClearFrames();
    lowest->ButtonNext->click();
    DeleteClosedWindows();
    TFormAcuLevel* level = Level();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->ButtonON->isChecked(), on);
    EXPECT_EQ(level->ButtonON->text(), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    // The master gain resent on each page change matches the state: positive when on, otherwise
    // not.
    EXPECT_EQ(LastMasterGain() > 0, on);
    // Back at the first calibrating node: the lowest page again, the state with it.
    network->ClearFrames();
    level->ButtonBack->click();
    DeleteClosedWindows();
    ASSERT_EQ(Level(), nullptr);
    lowest = Lowest();
    ASSERT_NE(lowest, nullptr);
    EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuLowest));
    EXPECT_EQ(lowest->TestSignal->isChecked(), on);
    EXPECT_EQ(lowest->TestSignal->text(), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    EXPECT_EQ(LastMasterGain() > 0, on);
    // Going back leaves the reference node at Right.
    EXPECT_EQ(GetLowestNodeAddress(), AddressOf(kAcuRightKey));
  }
}

// --- routes back --------------------------------------------------------------------------

TEST_F(AcousticLoudspeakerPagesTest, LowestBackEndsTheSignalsAndShowsTheLastPlacement) {
  // With the signal on, Back from the lowest page returns to the last placement node, Centre.
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  StartManual();
  PlaceAll();
  ASSERT_NE(Lowest(), nullptr);
  Lowest()->TestSignal->click();
  network->ClearFrames();
  Lowest()->ButtonBack->click();
  DeleteClosedWindows();
  EXPECT_EQ(Lowest(), nullptr);
  TFormAcuPlacement* page = Placement();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuPlacement));
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(GetSelectedNode(), AddressOf(kAcuCentreKey));
  EXPECT_TRUE(page->ButtonBack->isEnabled());
  bool off = false;
  // A gain-0 frame and a node-mode broadcast show that the signal was stopped before the placement
  // page's identification tone.
  for (const SimFrame& f : FramesOf(kCmdMasterGain)) off = off || GainOf(f) == 0;
  EXPECT_TRUE(off) << "the wizard's signal went off before the placement's identification tone";
  bool normalToAll = false;
  for (const SimFrame& f : FramesOf(kCmdNodeMode)) normalToAll = normalToAll || f.address == kBroadcastAddress;
  EXPECT_TRUE(normalToAll);
}

// Step 8 from the crossover page's Back at its first subwoofer.
TEST_F(AcousticLoudspeakerPagesTest, StepEightWithOneOrNoLoudspeaker) {
  // The backward placement step opened from a crossover Back. With one loudspeaker, that
  // loudspeaker is shown with Back disabled; with only subwoofers the group box is empty and Next
  // returns to the crossover.
  OpenWith({kAcuLeftKey, kAcuSubKey});
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowAcousticWizardPage(AcousticWizardStep::PlacementBackward);
  TFormAcuPlacement* page = Placement();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuPlacement));
  EXPECT_EQ(page->GroupBoxNode->title().toStdString(), Caption(kAcuLeftKey, "Left", "Mirel"));
  EXPECT_FALSE(page->ButtonBack->isEnabled());

  // Subwoofers only: the page shows no subwoofer, and Next leads to the crossover again.
  Restart();
  OpenWith({kAcuSubKey, kAcuLfeSubKey});
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowAcousticWizardPage(AcousticWizardStep::PlacementBackward);
  page = Placement();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->GroupBoxNode->title().isEmpty());
  EndIdTone();
  page->ButtonNext->click();
  DeleteClosedWindows();
  EXPECT_EQ(Placement(), nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuXO));
}

TEST_F(AcousticLoudspeakerPagesTest, StepSevenShowsTheLastCalibratingLoudspeakerPlaying) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  StartManual();
  PlaceAll();
  ASSERT_NE(Lowest(), nullptr);
  // The crossover's or summary's Back, with the walk at its end.
  ResetWizardNode(-1);
  network->ClearFrames();
  Main().ShowAcousticWizardPage(AcousticWizardStep::LevelBackward);
  DeleteClosedWindows();
  TFormAcuLevel* page = Level();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuLevel));
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->RadioCalibrating->text().toStdString(), Caption(kAcuCentreKey, "Centre", "Hapsu"));
  EXPECT_EQ(page->RadioReference->text().toStdString(), Caption(kAcuRightKey, "Right", "Mirel"));
  // The level page reopens at the last calibrating node, Centre, with its signal on.
  EXPECT_GT(LastMasterGain(), 0) << "its test signal handler ran with the button down";
}

// --- quitting, ticks, help ------------------------------------------------------------------

TEST_F(AcousticLoudspeakerPagesTest, QuittingLowestOrLevelStopsBothSignalsFirst) {
  // For each page: the signal is switched on, and Cancel answered No keeps the page; answered Yes
  // it closes the page, restores the main window and stops the signal.
  for (const PageClass which : {PageClass::AcuLowest, PageClass::AcuLevel}) {
    SCOPED_TRACE(PageClassName(which));
    Restart();
    OpenAcousticOnline();
    ASSERT_FALSE(HasFatalFailure());
    StartManual();
    PlaceAll();
    ASSERT_NE(Lowest(), nullptr);
    Lowest()->TestSignal->click();
    if (which == PageClass::AcuLevel) {
      Lowest()->ButtonNext->click();
      DeleteClosedWindows();
    }
    auto* page = qobject_cast<WizardPage*>(PageVariable(which).data());
    ASSERT_NE(page, nullptr);
    // Read before quitting, because quitting moves the signal away from this node.
    const int playing = EngineState().TestSignalNodeAddress;
    // No keeps the page.
    dialogs.answers = {Answer::No};
    page->Cancel();
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4099});
    ASSERT_TRUE(IsCurrentPage(Main(), which));
    // Yes: the signals stop, then the main window returns (also with a setup
    // opened from the list at start, when the main window's New never ran).
    ASSERT_FALSE(IsMainWindowAvailable());
    dialogs.answers = {Answer::Yes};
    network->ClearFrames();
    page->Cancel();
    DeleteClosedWindows();
    EXPECT_EQ(PageVariable(which), nullptr);
    EXPECT_EQ(Main().CurrentForm(), &Main());
    EXPECT_TRUE(Main().isVisible());
    bool stopped = false;
    // Some test-signal frame to the playing node must be one that IsSignalOff accepts.
    for (const SimFrame& f : SignalsTo(playing)) stopped = stopped || IsSignalOff(f);
    EXPECT_TRUE(stopped) << "the signal of node " << playing << " stopped";
  }
}

TEST_F(AcousticLoudspeakerPagesTest, APageNotCurrentClosesWithoutAsking) {
  // With the main window made current, the placement page's Cancel closes it with no quit
  // question.
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  StartManual();
  ASSERT_NE(Placement(), nullptr);
  Main().SetCurrentForm(&Main());
  EndIdTone();
  Placement()->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(Placement(), nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AcousticLoudspeakerPagesTest, TicksSendNoMasterLevelAndF1HasNoHelp) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // On each of the three pages a race-timer tick sends no master-gain frame, and F1 reports that
  // the window has no help.
  WalkManualPages([&](PageClass, QWidget* page) {
    network->ClearFrames();
    Main().Timer_RaceTimer();
    EXPECT_TRUE(FramesOf(kCmdMasterGain).empty());
    dialogs.shown.clear();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(page, &f1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No help for this window."));
  });
}

// Esc means on these pages what it means on the cabling wizard's: Cancel,
// through the quit question, from whichever control has the focus.
TEST_F(AcousticLoudspeakerPagesTest, EscOnEveryPageAsksTheQuitQuestion) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // Each visible push button is given the focus in turn; Esc from it must ask the quit question
  // 4099, and the No answer keeps the page.
  WalkManualPages([&](PageClass which, QWidget* page) {
    for (QWidget* control : page->findChildren<QPushButton*>()) {
      if (!control->isVisible()) continue;
      dialogs.shown.clear();
      dialogs.answers = {Answer::No};
      control->setFocus();
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(control, &esc);
      EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4099}) << control->objectName().toStdString();
      ASSERT_EQ(PageVariable(which).data(), page) << "No keeps the page";
    }
  });
}

// --- demo mode --------------------------------------------------------------------------------

TEST_F(AcousticLoudspeakerPagesTest, DemoRunsPlacementToTheCrossoverSendingNothing) {
  // In demo mode the whole walk runs (three placements, the lowest page, two calibrating nodes) to
  // the crossover, and the network log stays empty.
  OpenAcousticInDemo();
  ASSERT_FALSE(HasFatalFailure());
  network->ClearFrames();
  TFormAcuPlacement* page = StartManual();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->GroupBoxNode->title().isEmpty());
  PlaceAll();
  ASSERT_TRUE(IsCurrentPage(Main(), PageClass::AcuLowest));
  EXPECT_EQ(Lowest()->ListBoxLoudspeakers->count(), 3);
  Lowest()->ButtonNext->click();
  ASSERT_NE(Level(), nullptr);
  // Two Nexts: the first moves from Left to Centre, the second leaves Centre for the crossover.
  Level()->ButtonNext->click();
  Level()->ButtonNext->click();
  DeleteClosedWindows();
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuXO));
  EXPECT_TRUE(network->Frames().empty());
}

}  // namespace
