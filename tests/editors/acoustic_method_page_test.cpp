// The choice of the acoustic method on the acoustic network (interface kind
// '4' unless a test changes it) and in demo mode: what it offers, where Yes
// and No lead, the search for the interface's card and the test recording,
// all through a scripted capture.

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/acoustic_method_page.h"
#include "editors/acoustic_placement_page.h"
#include "engine/strings.h"
#include "engine/id_tone.h"
#include "engine/link.h"
#include "engine/setup_file.h"
#include "shell/manual_opener.h"
#include "tests/calibration/fake_capture.h"
#include "tests/editors/acoustic_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/editors/wizard_cabling_support.h"
#include "tests/shell/main_window_access.h"

namespace {

const QString kCardFailed = QStringLiteral(
    "Korvena soundcard initializing process failed! Please check properties of Sounds and Audio Devices from "
    "Control Panel.");

class AcousticMethodTest : public AcousticPagesTest {
 protected:
  // The calibration window the page leads to is seen as its placeholder.
  void SetUp() override {
    AcousticPagesTest::SetUp();
    standIns.push_back(PageClass::Balivor);
  }
  // The page as the Setup menu opens it; nothing sent so far is kept.
  TFormWizardToAcoustic* OpenFromMenu() {
    Main().ShowSetupWizardPage(SetupWizardStep::AcousticMethod);
    network->ClearFrames();
    return Page();
  }
  // Another interface on the link: the engine asks its kind afresh.
  void PlugInterfaceOfKind(char kind) {
    network->SetInterfaceKind(kind);
    EngineState().interfaceKind = 0;
  }
  static TFormWizardToAcoustic* Page() { return PageOf<TFormWizardToAcoustic>(PageClass::WizardToAcoustic); }
  // The values of the interface's audio mode commands, in order.
  std::vector<int> AudioModes() const {
    std::vector<int> values;
    for (const SimFrame& f : FramesOf(kCmd2D)) {
      if (f.address == kInterfaceAddress && !f.payload.empty()) values.push_back(f.payload[0]);
    }
    return values;
  }
  std::vector<QString> PlainTexts() const {
    std::vector<QString> texts;
    for (const FakeDialogs::Shown& s : dialogs.shown) {
      if (s.id == 0) texts.push_back(s.text);
    }
    return texts;
  }
  void ExpectCalibrationWith(uint32_t device) {
    PlaceholderPage* calibration = Page(PageClass::Balivor);
    ASSERT_NE(calibration, nullptr);
    EXPECT_EQ(Main().CurrentForm(), calibration);
    EXPECT_EQ(calibration->InputDevice(), std::optional<uint32_t>(device));
    DeleteClosedWindows();
    EXPECT_EQ(PageVariable(PageClass::WizardToAcoustic), nullptr) << "the page closed";
  }
  using AcousticPagesTest::Page;

  ScopedFakeCapture capture;
};

// Runs three cases: kind '4', kind '1' and demo mode. Each case checks what the page offers on
// opening and which frames it sends. In demo mode the case then goes on through the manual choice.
TEST_F(AcousticMethodTest, TheMethodsOfferedFollowTheInterfaceKind) {
  const struct {
    const char* what;
    char kind;  // 0: demo mode
    bool ownCard;
  } cases[] = {{"kind 4", '4', true}, {"kind 1", '1', false}, {"demo", 0, false}};
  for (const auto& c : cases) {
    // Restart gives each case a fresh program, so the kind or demo mode of an earlier case cannot
    // carry over.
    Restart();
    if (c.kind == 0) {
      OpenAcousticInDemo();
    } else {
      OpenAcousticOnline();
      PlugInterfaceOfKind(c.kind);
    }
    ASSERT_FALSE(HasFatalFailure());
    // Frames are cleared before the page opens, so the broadcast check below sees only what
    // opening the page sent.
    network->ClearFrames();
    Main().ShowSetupWizardPage(SetupWizardStep::AcousticMethod);
    TFormWizardToAcoustic* page = Page();
    ASSERT_NE(page, nullptr) << c.what;
    EXPECT_EQ(Main().CurrentForm(), page) << c.what;
    EXPECT_EQ(page->InterfaceKind(), c.kind) << c.what;
    EXPECT_EQ(page->windowTitle(),
              QStringLiteral("Korvena Ambrevalint Virelan - Acoustical Setup Wizard Mode Selection"));
    EXPECT_TRUE(page->RadioBoxManual->isVisibleTo(page) && page->RadioBoxManual->isEnabled()) << c.what;
    EXPECT_FALSE(page->RadioBoxManual->isChecked()) << c.what;
    EXPECT_EQ(page->RadioBoxBalivor->isVisibleTo(page), c.ownCard) << c.what;
    EXPECT_EQ(page->RadioBoxBalivor->isEnabled(), c.ownCard) << c.what;
    EXPECT_EQ(page->RadioBoxBalivor->isChecked(), c.ownCard) << c.what;
    EXPECT_TRUE(page->RadioBoxBalivorDefault->isEnabled()) << c.what;
    EXPECT_EQ(page->RadioBoxBalivorDefault->isChecked(), !c.ownCard) << c.what;
    EXPECT_FALSE(page->LabelInitializing->isVisibleTo(page)) << c.what;
    EXPECT_FALSE(page->LabelPleaseWait->isVisibleTo(page)) << c.what;
    // Every node leaves identify mode, unless nothing is sent at all.
    bool broadcast = false;
    // A broadcast node-mode frame is how the page takes the nodes out of identify mode. In demo
    // mode no frame is sent at all, so none can appear.
    for (const SimFrame& f : FramesOf(kCmdNodeMode)) broadcast |= f.address == kBroadcastAddress;
    EXPECT_EQ(broadcast, c.kind != 0) << c.what;
    // Only demo mode follows the manual choice through. It must reach the placement page without a
    // single frame on the network.
    if (c.kind == 0) {
      page->RadioBoxManual->setChecked(true);
      page->ButtonYes->click();
      EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuPlacement));
      EXPECT_TRUE(network->Frames().empty()) << "demo mode sends nothing";
    }
  }
}

// Opening from the menu with the wizard flow off must do four things: release Bypass and Dim, send
// both releases to the nodes, switch the wizard flow on and hide the main window.
TEST_F(AcousticMethodTest, TheMenuReleasesBypassAndDimAndHidesTheMainWindow) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // The button is enabled and checked before Bypass() runs, so the handler sees it down, as a real
  // click would leave it.
  MainControls(Main()).ButtonBypass->setEnabled(true);
  MainControls(Main()).ButtonBypass->setChecked(true);
  Main().Bypass();
  MainControls(Main()).ButtonDim->setChecked(true);
  Main().ButtonDimClick();
  // Proves the bypass really went on in the engine, so the 0 read after opening the page shows a
  // release.
  ASSERT_EQ(EngineState().bypassOn, 1);
  network->ClearFrames();
  // The menu route starts with the wizard flow off, so the page itself must switch it on.
  SetWizardFlowActive(false);
  Main().ShowSetupWizardPage(SetupWizardStep::AcousticMethod);
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(Main().CurrentForm(), Page());
  EXPECT_FALSE(Main().BypassDown());
  EXPECT_FALSE(MainControls(Main()).ButtonDim->isChecked());
  EXPECT_EQ(EngineState().bypassOn, 0);
  EXPECT_EQ(EngineState().dimOffsetSteps, 0);
  EXPECT_FALSE(FramesOf(kCmdMasterGain).empty()) << "Dim's release reaches the nodes";
  bool bypassOff = false;
  // The bypass release is a broadcast kCmd2D frame with the single byte 0. The interface-addressed
  // kCmd2D frames that AudioModes reads are not counted here.
  for (const SimFrame& f : FramesOf(kCmd2D)) bypassOff |= f.address == kBroadcastAddress && f.payload == std::vector<uint8_t>{0};
  EXPECT_TRUE(bypassOff) << "the bypass's release reaches the nodes";
  EXPECT_TRUE(IsWizardFlowActive());
  EXPECT_FALSE(Main().isVisible());
}

// The step that follows the cabling wizard must also leave the page visible and current, with the
// wizard flow on.
TEST_F(AcousticMethodTest, TheCablingWizardsEndShowsThePage) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  SetWizardFlowActive(false);
  Main().ShowSetupWizardPage(SetupWizardStep::AcousticMethodAfterCabling);
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(Main().CurrentForm(), Page());
  EXPECT_TRUE(Page()->isVisible());
  EXPECT_TRUE(IsWizardFlowActive());
}

// With no node online, Yes refuses each of the three methods with dialog 4617. The page stays,
// nothing is recorded and no audio mode is sent.
TEST_F(AcousticMethodTest, YesWithoutAnOnlineNodeStays) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  for (int32_t key : {kAcuSubKey, kAcuLfeSubKey, kAcuLeftKey, kAcuRightKey, kAcuCentreKey}) {
    // The nodes are marked absent only in the simulator. The engine learns of it through the polls
    // below.
    network->SetNodePresent(static_cast<uint8_t>(AddressOf(key)), false);
  }
  // The counts start at 1 so the loop runs at least once. It ends when all three counts are zero,
  // or after 40 ticks.
  int32_t two = 1, three = 1, subs = 1;
  for (int tick = 0; tick < 40 && two + three + subs > 0; ++tick) {
    TickThroughPoll();
    GetNodeCounts(two, three, subs);
  }
  ASSERT_EQ(two + three + subs, 0);
  TFormWizardToAcoustic* page = OpenFromMenu();
  ASSERT_NE(page, nullptr);
  // Messages from opening the page are dropped, so exactly the three refusals are compared.
  dialogs.shown.clear();
  // Each method is chosen in turn on the same page object, which stays current after every
  // refusal.
  for (QRadioButton* mode : {page->RadioBoxManual, page->RadioBoxBalivor, page->RadioBoxBalivorDefault}) {
    mode->setChecked(true);
    page->ButtonYes->click();
  }
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4617, 4617, 4617}));
  EXPECT_EQ(Main().CurrentForm(), page);
  EXPECT_TRUE(capture->calls.empty());
  EXPECT_TRUE(AudioModes().empty());
}

// Notes whether Mute All is down when the placement page is first shown.
class MuteWhenPlacementShows final : public QObject {
 public:
  // The filter is installed on the whole application because the placement page is created inside
  // the Yes click. It could not be watched on its own beforehand.
  explicit MuteWhenPlacementShows(TFormQELMain& main) : main_(main) { qApp->installEventFilter(this); }
  ~MuteWhenPlacementShows() override { qApp->removeEventFilter(this); }
  bool seen = false;
  // mutedThen starts true, so if the filter never records a value the expectation of false still
  // fails.
  bool mutedThen = true;

 protected:
  // Only the first Show of an object named after the placement page class is recorded. Returning
  // false passes every event on to its target unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen && event->type() == QEvent::Show &&
        watched->objectName() == QLatin1String(PageClassName(PageClass::AcuPlacement))) {
      seen = true;
      // The state counts as muted if either the main window's button is still down or the engine's
      // flag is still set.
      mutedThen = main_.MuteAllDown() || EngineState().muteAll;
    }
    return false;
  }

 private:
  TFormQELMain& main_;
};

TEST_F(AcousticMethodTest, ManualReleasesMuteAllThenOpensThePlacementPage) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // A real click puts Mute All down through its handler, not just the button's look.
  MainControls(Main()).ButtonMute->click();
  ASSERT_TRUE(Main().MuteAllDown());
  TFormWizardToAcoustic* page = OpenFromMenu();
  ASSERT_NE(page, nullptr);
  MuteWhenPlacementShows watch(Main());
  page->RadioBoxManual->setChecked(true);
  page->ButtonYes->click();
  ASSERT_TRUE(watch.seen);
  EXPECT_FALSE(watch.mutedThen) << "Mute All is released before the wizard starts";
  EXPECT_FALSE(Main().MuteAllDown());
  // Once released, the caption is the string table's entry 161 as LoadStr returns it.
  EXPECT_EQ(Main().MuteAllCaption(), QString::fromStdString(LoadStr(161)));
  // The placement page shows the first loudspeaker, flashing, and cannot go back.
  QWidget* placement = PageVariable(PageClass::AcuPlacement);
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(Main().CurrentForm(), placement);
  auto* placementPage = PageOf<TFormAcuPlacement>(PageClass::AcuPlacement);
  ASSERT_NE(placementPage, nullptr);
  // Back is disabled because this is the first loudspeaker of the walk.
  EXPECT_FALSE(placementPage->ButtonBack->isEnabled());
  EXPECT_TRUE(IsIdToneOn());
  EXPECT_FALSE(Main().isVisible());
  EXPECT_TRUE(AudioModes().empty()) << "the manual wizard needs no sound card";
  EXPECT_TRUE(capture->calls.empty());
  DeleteClosedWindows();
  EXPECT_EQ(PageVariable(PageClass::WizardToAcoustic), nullptr);
}

// The search lists the capture devices once per pass. It finds the card on the first, the fiftieth
// or no pass, and a found card leads to the test recording and the calibration page.
TEST_F(AcousticMethodTest, TheCardIsSearchedPassByPass) {
  // The card is device 2; it appears on pass k (0: never).
  const FakeCapture::Listing without = FakeCapture::Devices({{"Default input", 2}, {"HDA Intel PCH: ALC", 2}});
  const FakeCapture::Listing with = FakeCapture::Devices(
      {{"Default input", 2}, {"HDA Intel PCH: ALC", 2}, {"USB Audio CODEC: USB Audio (hw:2,0)", 2}});
  for (int k : {1, 50, 0}) {
    Restart();
    OpenAcousticOnline();
    ASSERT_FALSE(HasFatalFailure());
    FakeCapture& fake = *capture;
    fake = FakeCapture();
    // Example: k 50 gives 49 listings without the card and then one with it. k 1 gives only the
    // listing with the card. k 0 gives a single listing without it, yet 50 passes are still
    // expected.
    fake.listings.assign(k == 0 ? 1 : static_cast<size_t>(k - 1), without);
    if (k != 0) fake.listings.push_back(with);
    std::vector<uint64_t> passTimes;
    std::vector<std::vector<int>> modesAtPass;
    // Runs at each pass's device count. It records the fake clock and the audio modes sent so far,
    // so the spacing of the passes and what was sent before the search can be checked.
    fake.duringCount = [&] {
      passTimes.push_back(clock.NowMs());
      modesAtPass.push_back(AudioModes());
    };
    TFormWizardToAcoustic* page = OpenFromMenu();
    ASSERT_NE(page, nullptr);
    // Kind '4' preselects the interface's own card, so Yes starts the search with no click on a
    // radio button.
    ASSERT_TRUE(page->RadioBoxBalivor->isChecked());
    const std::string what = "card on pass " + std::to_string(k);
    page->ButtonYes->click();

    // 50 is the number of passes the search makes when the card never appears.
    const size_t passes = k == 0 ? 50 : static_cast<size_t>(k);
    ASSERT_EQ(passTimes.size(), passes) << what;
    // Both values 17 and 33 must already have gone to the interface when the first pass runs.
    EXPECT_EQ(modesAtPass.front(), (std::vector<int>{17, 33})) << what << ": both audio modes on before the search";
    // Passes are exactly 500 ms apart on the fake clock. With 50 passes that is 49 gaps, 24 500 ms
    // in all.
    for (size_t i = 1; i < passTimes.size(); ++i) EXPECT_EQ(passTimes[i] - passTimes[i - 1], 500u) << what;
    if (k == 0) {
      EXPECT_GE(clock.NowMs(), passTimes.back() + 500) << "the last pass waits too";
      EXPECT_EQ(PlainTexts(), std::vector<QString>{kCardFailed});
      // On failure one more value, 32, follows the two sent before the search.
      EXPECT_EQ(AudioModes(), (std::vector<int>{17, 33, 32}));
      EXPECT_EQ(Main().CurrentForm(), page) << "the page stays";
      EXPECT_TRUE(fake.RecordingCalls().empty());
      EXPECT_FALSE(page->LabelInitializing->isVisibleTo(page));
      EXPECT_FALSE(page->LabelPleaseWait->isVisibleTo(page));
      EXPECT_EQ(Page(PageClass::Balivor), nullptr);
    } else {
      EXPECT_TRUE(PlainTexts().empty()) << what;
      EXPECT_EQ(AudioModes(), (std::vector<int>{17, 33})) << what << ": the card stays on for the calibration";
      // The recording uses device 2, where the card was found, with 0.5 as the fake formats it. It
      // then stops, saves myTest.wav in the system folder and frees, in that order.
      EXPECT_EQ(fake.RecordingCalls(), (std::vector<std::string>{"Start 2 0.5", "Stop",
                                                                 "Save " + GetSystemFolder() + "myTest.wav", "Free"}))
          << what;
      ExpectCalibrationWith(2);
    }
  }
}

TEST_F(AcousticMethodTest, TheSearchRunsNothingElseMeanwhile) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormWizardToAcoustic* page = OpenFromMenu();
  ASSERT_NE(page, nullptr);
  // Two empty listings come before one with the card. The card is therefore found on the third
  // pass, and three counts are expected.
  capture->listings = {FakeCapture::Listing{}, FakeCapture::Listing{},
                       FakeCapture::Devices({{"Default input", 2}, {"USB Audio CODEC", 2}})};
  // A click queued before Yes would re-enter the page if the search let events through.
  bool queuedRan = false, ranDuringSearch = false;
  // A zero-delay timer runs only when the event loop next processes events. If it has run at any
  // pass, the search let queued events through.
  QTimer::singleShot(0, page, [&] { queuedRan = true; });
  capture->duringCount = [&] { ranDuringSearch |= queuedRan; };
  page->ButtonYes->click();
  EXPECT_EQ(capture->countCalls, 3);
  EXPECT_FALSE(ranDuringSearch);
}

// On the own-card route the results of the four recording calls are ignored. Even with all of them
// failing there is no dialog, and calibration still follows.
TEST_F(AcousticMethodTest, TheCardsRecordingIsNotChecked) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // The entry that matches carries device 1, and that is the number the calibration page must
  // receive.
  capture->listings = {FakeCapture::Devices({{"Default input", 2}, {"USB Audio CODEC ", 1}})};
  capture->startResults = {-1};
  capture->stopResults = {-1};
  capture->saveResults = {-1};
  capture->freeResults = {-1};
  TFormWizardToAcoustic* page = OpenFromMenu();
  ASSERT_NE(page, nullptr);
  page->ButtonYes->click();
  EXPECT_TRUE(dialogs.shown.empty());
  ExpectCalibrationWith(1);
}

// On the default-card route the recording uses device 0 and no audio mode goes to the interface.
// Each failing recording call adds its own plain message, yet calibration still follows. An empty
// listing or a library error shows dialog 5134 as an error, and the page stays.
TEST_F(AcousticMethodTest, TheDefaultCardRecordsFromDeviceZero) {
  const FakeCapture::Listing devices = FakeCapture::Devices({{"Default input", 2}, {"USB Audio CODEC", 2}});
  // The last two listings are built directly, with 0 and -1 and no device names. Only those two
  // cases stop before recording.
  const struct {
    const char* what;
    FakeCapture::Listing listing;
    int32_t failing;  // the recording calls that fail, as bits 1..4
    std::vector<QString> plain;
    bool handsOver;
  } cases[] = {
      {"all well", devices, 0, {}, true},
      {"start fails", devices, 1, {QStringLiteral("Error in SR:1")}, true},
      {"all four fail", devices, 15,
       {QStringLiteral("Error in SR:1"), QStringLiteral("Error in SR:2"), QStringLiteral("Error in SR:3"),
        QStringLiteral("Error in SR:4")},
       true},
      {"no device", {0, {}}, 0, {}, false},
      {"library error", {-1, {}}, 0, {}, false},
  };
  for (const auto& c : cases) {
    Restart();
    OpenAcousticOnline();
    ASSERT_FALSE(HasFatalFailure());
    FakeCapture& fake = *capture;
    // The fake is replaced for each case, so results, counters and listings from the previous case
    // are gone.
    fake = FakeCapture();
    fake.listings = {c.listing};
    // Bit 1 fails Start, 2 Stop, 4 Save and 8 Free. For example, 15 fails all four and yields
    // "Error in SR:1" to "Error in SR:4" in that order.
    fake.startResults = {c.failing & 1 ? -1 : 0};
    fake.stopResults = {c.failing & 2 ? -1 : 0};
    fake.saveResults = {c.failing & 4 ? -1 : 0};
    fake.freeResults = {c.failing & 8 ? -1 : 0};
    TFormWizardToAcoustic* page = OpenFromMenu();
    ASSERT_NE(page, nullptr);
    page->RadioBoxBalivorDefault->setChecked(true);
    page->ButtonYes->click();
    EXPECT_EQ(PlainTexts(), c.plain) << c.what;
    EXPECT_TRUE(AudioModes().empty()) << c.what << ": the interface's card is left alone";
    if (c.handsOver) {
      EXPECT_EQ(fake.RecordingCalls(), (std::vector<std::string>{"Start 0 0.5", "Stop",
                                                                 "Save " + GetSystemFolder() + "myTest.wav", "Free"}))
          << c.what;
      ExpectCalibrationWith(0);
    } else {
      EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5134}) << c.what;
      EXPECT_EQ(dialogs.shown.at(0).kind, MessageDialogs::Kind::Error) << c.what;
      EXPECT_TRUE(fake.RecordingCalls().empty()) << c.what;
      EXPECT_EQ(Main().CurrentForm(), page) << c.what << ": the page stays";
      EXPECT_EQ(Page(PageClass::Balivor), nullptr) << c.what;
    }
  }
}

// No and the close box both return to the main window without a dialog. Only with kind '4' do they
// send one audio mode value to the interface.
TEST_F(AcousticMethodTest, NoAndCloseSwitchTheCardsSecondModeOff) {
  const struct {
    const char* what;
    char kind;
    bool close;     // the close box, else No
    bool firstRun;  // the main window never started a setup before the wizard
  } cases[] = {{"No, kind 4", '4', false, false},   {"close, kind 4", '4', true, false},
               {"No, kind 1", '1', false, false},   {"close, kind 1", '1', true, false},
               {"close at first run", '4', true, true}};
  for (const auto& c : cases) {
    Restart();
    OpenAcousticOnline();
    ASSERT_FALSE(HasFatalFailure());
    PlugInterfaceOfKind(c.kind);
    // In the first-run case the main window is marked unavailable. It must still be shown after
    // the page closes.
    SetMainWindowAvailable(!c.firstRun);
    TFormWizardToAcoustic* page = OpenFromMenu();
    ASSERT_NE(page, nullptr);
    if (c.close) {
      page->close();
    } else {
      page->ButtonNo->click();
    }
    // Kind '4' expects exactly {32}. Kind '1' expects no audio mode at all.
    EXPECT_EQ(AudioModes(), c.kind == '4' ? std::vector<int>{32} : std::vector<int>{}) << c.what;
    EXPECT_TRUE(dialogs.shown.empty()) << c.what;
    EXPECT_EQ(Main().CurrentForm(), &Main()) << c.what;
    EXPECT_TRUE(Main().isVisible()) << c.what;
    DeleteClosedWindows();
    EXPECT_EQ(PageVariable(PageClass::WizardToAcoustic), nullptr) << c.what;
  }
}

// Unlike the close in the previous test, a page that is no longer the current form sends no audio
// mode when it closes.
TEST_F(AcousticMethodTest, APageNoLongerCurrentClosesWithoutSwitchingAnything) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormWizardToAcoustic* page = OpenFromMenu();
  ASSERT_NE(page, nullptr);
  Main().SetCurrentForm(&Main());
  page->close();
  EXPECT_TRUE(AudioModes().empty());
}

// F1 on a child control must start the manual once, with the page's named destination 33 in the
// launch arguments.
TEST_F(AcousticMethodTest, F1OpensTheManualAtItsChapter) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // A minimal PDF is written so that a manual file exists at the data folder's path.
  WriteFile(GetDataFolder() + "Manual.pdf", "%PDF-1.4\n%%EOF\n");
  RecordingLauncher launcher;
  SetManualLauncher(&launcher);
  TFormWizardToAcoustic* page = OpenFromMenu();
  ASSERT_NE(page, nullptr);
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(page->RadioBoxManual, &f1);
  // The launcher is unset before the checks. A failed assertion then cannot leave the opener
  // pointing at this local object.
  SetManualLauncher(nullptr);
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_TRUE(launcher.started.front().contains(QStringLiteral("--named-dest=33")));
}

}  // namespace
