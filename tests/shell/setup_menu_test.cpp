// The Setup menu against the simulated network: what is asked before a store
// or a recall, what is reported after it, the HF tilt, the UQX sleep timer
// and the optional sensitivity.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <clocale>

#include "engine/cabling.h"
#include "engine/filter_coefficients.h"
#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/new_record.h"
#include "engine/parameter_access.h"
#include "engine/setup_model.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/password.h"
#include "engine/value_limits.h"
#include "shell/setup_menu.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/comma_locale.h"
#include "tests/shell/main_window_access.h"

namespace {

using A = MessageDialogs::Answer;

// Copies a fixed-size byte array into a vector, the form that parameter writes take; the filter
// coefficients in the limits test go through it.
template <size_t N>
std::vector<uint8_t> AsBytes(const std::array<uint8_t, N>& data) {
  return {data.begin(), data.end()};
}

// One simulated node to place on the network; its key is the identifier later handed to
// NodeWithIdentifier and AddressOf.
struct NodeSpec {
  SimNodeKind kind;
  const char* model;
  uint32_t key;
};
// Three ThreeWay, two TwoWay and one Subwoofer node. The order matters: the sensitivity test takes
// the first three as its new generation, and the calibration test takes back() as a lone
// subwoofer.
const std::vector<NodeSpec> kExample = {
    {SimNodeKind::ThreeWay, "Hapsu", 100201}, {SimNodeKind::ThreeWay, "Hapsu", 100202},
    {SimNodeKind::ThreeWay, "Hapsu", 100203}, {SimNodeKind::TwoWay, "Mirel", 200301},
    {SimNodeKind::TwoWay, "Mirel", 200302},   {SimNodeKind::Subwoofer, "Tovra", 300401},
};

// Fixture that brings up a saved and reopened network before each case, fires menu actions by
// object name and collects the messages shown without an id.
class SetupMenuTest : public MainWindowTest {
 protected:
  // The nodes found by the start, saved as a setup and opened; absent keys
  // are in the setup but switched off before it is opened.
  void OpenNetwork(const std::vector<NodeSpec>& nodes, std::vector<uint32_t> absent = {}) {
    // Every node is placed before the windows exist, so the start scan that follows finds all of
    // them.
    for (const NodeSpec& n : nodes) network->PlaceNode(0, SimNodeSpec{n.kind, n.model, n.key});
    CreateWindows();
    // The start is begun, then ticked five times, and must end with Continue; otherwise the
    // assertion returns from OpenNetwork before anything is saved.
    BeginStart();
    TickStart(5);
    ASSERT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
    path = SetupFiles() + "/network.qel";
    // Stored before the save, so the file holds a startup level of -40.
    StoreStartupVolume(-40);
    ASSERT_TRUE(SaveSetupFile(path));
    // Switched off only after the save: such a node is in the file but offline when the file is
    // opened.
    for (uint32_t key : absent) network->NodeWithIdentifier(key)->present = false;
    Main().ShowSetupWizardPage(SetupWizardStep::Main);
    Main().OpenSetupFileByName(path);
    ASSERT_EQ(GetSetupFilePath(), path);
    // Clearing the dialogs and frames here means each test sees only what its own menu action
    // produced.
    dialogs.shown.clear();
    network->ClearFrames();
  }
  // Looks the action up among the main window's children by object name. A missing name fails with
  // that name; the ASSERT returns from Trigger only, so the calling test goes on.
  void Trigger(const char* action) {
    QAction* a = Main().findChild<QAction*>(QString::fromLatin1(action));
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
  }
  // Keeps only the shown messages whose id is 0, in the order they were shown; the recall summary
  // and the UQX and HF tilt reports are checked through these.
  std::vector<QString> PlainTexts() const {
    std::vector<QString> texts;
    for (const auto& s : dialogs.shown) {
      if (s.id == 0) texts.push_back(s.text);
    }
    return texts;
  }
  std::string path;
};

// Each case lists the dialog ids expected in order. A case may leave a node offline, inject a
// fault or switch a STORED switch off, and the last case uses the current-level menu item instead.
TEST_F(SetupMenuTest, StoreReportsSuccessOnlyWhenEveryNodeAnswered) {
  struct Case {
    const char* what;
    std::vector<uint32_t> absent;
    std::function<void(SimNetwork&)> fault;
    bool atCurrentLevel;
    std::deque<A> answers;
    std::vector<int32_t> messages;
  } cases[] = {
      {"every node online", {}, {}, false, {A::Yes}, {4112, 4642}},
      {"the question answered No", {}, {}, false, {A::No}, {4112}},
      {"one loudspeaker offline", {200302}, {}, false, {A::Yes}, {4124, 4642}},
      {"a STORED switch off", {}, [](SimNetwork& n) { n.NodeWithIdentifier(100202)->SetStoredSwitch(false); }, false,
       {A::Yes}, {4112, 4642, 4640}},
      {"a node that does not answer",
       {},
       [](SimNetwork& n) { n.InjectFault(n.NodeWithIdentifier(200301)->address, SimFault::DropReply, kFaultPersistent); },
       false,
       {A::Yes},
       {4112, 9002}},
      {"at the current level, a switch off", {}, [](SimNetwork& n) { n.NodeWithIdentifier(300401)->SetStoredSwitch(false); },
       true, {A::Yes}, {4112, 4642, 4640}},
  };
  // Restart gives each case a fresh network, so absent nodes and persistent faults do not leak
  // into the next case.
  for (const Case& c : cases) {
    Restart();
    // Fake prompts record any password caption, so the later check can prove the store asked for
    // none.
    prompts = FakePasswordPrompts();
    OpenNetwork(kExample, c.absent);
    ASSERT_TRUE(SetPassword("studio"));
    // The fault is applied only after the open and the password, so the network comes up cleanly
    // and only the store meets the fault.
    if (c.fault) c.fault(*network);
    dialogs.answers = c.answers;
    const uint64_t before = clock.NowMs();
    if (c.atCurrentLevel) {
      Trigger("StoreAcousticSettingsCurrentLevel");
    } else {
      Trigger("StoreAcousticSettingstoNVRAM1");
    }
    EXPECT_EQ(dialogs.Ids(), c.messages) << c.what;
    EXPECT_TRUE(prompts.captions.empty()) << c.what << ": the store asks for no password";
    // Whether anything is stored follows from the first answer: the No case gives false, so no
    // broadcast may appear and the timing and solo checks are skipped.
    const bool stored = c.answers.front() == A::Yes;
    bool broadcast = false;
    for (const SimFrame& f : FramesOf(kCmd15)) {
      // A kCmd15 frame to address 0xFF with exactly this payload counts as the broadcast store;
      // frames to single nodes or with any other payload do not.
      broadcast = broadcast || (f.address == 0xFF && f.payload == std::vector<uint8_t>{0x17, 2});
    }
    EXPECT_EQ(broadcast, stored) << c.what;
    if (!stored) continue;
    // Measured on the simulated clock: 200 + 300 gives a floor of 500 ms.
    EXPECT_GE(clock.NowMs() - before, 200u + 300u) << c.what << ": the store's 200 ms and 300 ms after it";
    EXPECT_FALSE(FramesOf(kCmdNodeMode).empty()) << c.what << ": the solo state goes out again";
  }
}

// The per-node store runs once with the node's switch on and once with it off; the off case adds
// one id to the list.
TEST_F(SetupMenuTest, StoreFromAnEditorForOneNode) {
  for (bool switchOn : {true, false}) {
    Restart();
    OpenNetwork(kExample);
    // AddressOf gives the node's network address, narrowed to the byte that
    // ConfirmAndStoreAcousticSettings takes.
    const uint8_t address = static_cast<uint8_t>(AddressOf(200301));
    network->NodeWithIdentifier(200301)->SetStoredSwitch(switchOn);
    dialogs.answers = {A::Yes};
    const uint64_t before = clock.NowMs();
    Main().ConfirmAndStoreAcousticSettings(address);
    const std::vector<int32_t> expected =
        switchOn ? std::vector<int32_t>{4113, 4643} : std::vector<int32_t>{4113, 4643, 4641};
    EXPECT_EQ(dialogs.Ids(), expected);
    // Under 300 ms on the simulated clock, which rules out the wait that follows a store to every
    // node.
    EXPECT_LT(clock.NowMs() - before, 300u) << "no 300 ms wait for one node";
    EXPECT_TRUE(FramesOf(kCmdNodeMode).empty()) << "and no solo re-send";
  }
  // No Restart here: the network left by the switch-off pass is reused, and only a silent 200302
  // is added.
  dialogs.shown.clear();
  network->InjectFault(static_cast<uint8_t>(AddressOf(200302)), SimFault::DropReply, kFaultPersistent);
  dialogs.answers = {A::Yes};
  Main().ConfirmAndStoreAcousticSettings(static_cast<uint8_t>(AddressOf(200302)));
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4113, 9003}));
}

// The same action as the network store, with the same first id but a different second one.
TEST_F(SetupMenuTest, InDemoModeNothingIsStoredAndTheMessageSaysSo) {
  OpenInDemo(Fixture("demo.qel"));
  dialogs.shown.clear();
  dialogs.answers = {A::Yes};
  Trigger("StoreAcousticSettingstoNVRAM1");
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4112, 9004}));
}

TEST_F(SetupMenuTest, RecallShowsTheSummaryAndANodeItCouldNotRead) {
  // The guard is created before the locale changes; the recall texts are then checked under a
  // decimal-comma locale.
  CLocaleGuard guard;
  const char* locale = UseDecimalCommaLocale();
  // UseDecimalCommaLocale returns null when no such locale exists, and the test then stops with
  // kNoCommaLocale as its reason.
  ASSERT_TRUE(locale) << kNoCommaLocale;
  struct Case {
    const char* what;
    bool silentNode;
    std::vector<uint32_t> absent;
    std::vector<int32_t> messages;
  } cases[] = {{"all read", false, {}, {0}},
               {"a silent node", true, {}, {0, 9005}},
               {"a loudspeaker offline", false, {100203}, {4125, 0}}};
  for (const Case& c : cases) {
    Restart();
    OpenNetwork(kExample, c.absent);
    // What the nodes give back is what they stored.
    ASSERT_TRUE(StoreAcousticSettings(255, false) || !c.absent.empty());
    if (c.silentNode) {
      network->InjectFault(static_cast<uint8_t>(AddressOf(100201)), SimFault::DropReply, kFaultPersistent);
    }
    dialogs.answers = {A::Yes};
    // In the offline case the offline id comes before the summary's 0, so the order of the ids is
    // part of what is checked.
    Trigger("RecallAcousticSettingsfromAllOnlineLoudspeakers1");
    EXPECT_EQ(dialogs.Ids(), c.messages) << c.what;
    ASSERT_EQ(PlainTexts().size(), 1u) << c.what;
    // One decimal with an optional minus, a whole number of ms, and the exact spacing inside the
    // brackets.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                    R"(^Level sensitivity offset was \[  -?\d+\.\d dB   \] and Video Delay Compensation  \[  \d+ ms   \]\.$)"))
                    .match(PlainTexts()[0])
                    .hasMatch())
        << c.what << ": " << PlainTexts()[0].toStdString();
    EXPECT_TRUE(MainControls(Main()).StatusPanelVDC->text().startsWith(QStringLiteral("Video Delay Compensation: "))) << c.what;
  }
  // Under the comma locale, -3.5 must still print as "-3.5", with a point.
  EXPECT_EQ(RecallSummaryText(-3.5f, 12), "Level sensitivity offset was [  -3.5 dB   ] and Video Delay Compensation  [  12 ms   ].")
      << "a '.' whatever the locale (" << locale << ")";
}

// Runs twice: once on nodes that never stored anything, and once after one store to every node.
TEST_F(SetupMenuTest, RecallOnAFreshNetworkReportsWhatTheNodesHoldWithoutAWarning) {
  const QRegularExpression zeroOffset(QStringLiteral(
      R"(^Level sensitivity offset was \[  0\.0 dB   \] and Video Delay Compensation  \[  \d+ ms   \]\.$)"));
  // Nodes that never stored anything, and the same after one store.
  for (bool storedFirst : {false, true}) {
    Restart();
    OpenNetwork(kExample);
    if (storedFirst) {
      ASSERT_TRUE(StoreAcousticSettings(255, false));
    }
    Trigger("RecallAcousticSettingsfromAllOnlineLoudspeakers1");
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{0}) << "stored first: " << storedFirst;
    ASSERT_EQ(PlainTexts().size(), 1u);
    EXPECT_TRUE(zeroOffset.match(PlainTexts()[0]).hasMatch()) << PlainTexts()[0].toStdString();
    // A node leaves its factory with what a new record holds: that is what comes back.
    for (uint32_t key : {100201u, 200301u}) {
      SCOPED_TRACE(key);
      const LoudspeakerRecord& r = *LoudspeakerRecordAt(AddressOf(key));
      // Both shelf frequencies are checked within 1 Hz.
      for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(r.lfShelfFreq[i], kNewLfShelfHz[i], 1);
        EXPECT_NEAR(r.hfShelfFreq[i], kNewHfShelfHz[i], 1);
      }
      // Six notches are checked on the ThreeWay node 100201 and four on the TwoWay node 200301,
      // against the new-record frequency, Q and a gain of 0.
      for (int i = 0; i < (key == 100201u ? 6 : 4); ++i) {
        EXPECT_NEAR(r.notchFreq[i], kNewNotchHz[i], 1) << i;
        EXPECT_NEAR(r.notchQ[i], kNewNotchQ, 0.01) << i;
        EXPECT_NEAR(r.notchGain[i], 0.0f, 0.001) << i;
      }
      // The distance is formatted for the selected node, so each key is selected first; both must
      // read "2.00".
      SetSelectedNode(AddressOf(key));
      std::string distance;
      ASSERT_TRUE(FormatNodeDistance(distance));
      EXPECT_EQ(distance, "2.00");
    }
  }
  // A figure that rounds to zero has no sign.
  for (float offset : {-0.0f, -0.000001f, -0.04f, 0.04f}) {
    EXPECT_EQ(RecallSummaryText(offset, 0),
              "Level sensitivity offset was [  0.0 dB   ] and Video Delay Compensation  [  0 ms   ].")
        << offset;
  }
}

// A subwoofer playing an LFE cable with its LFE gain on reports the gain as
// its on flag: a recall takes that as the +10 dB it was given, no warning.
// Without an LFE input the node holds no gain: the setup keeps its own.
TEST_F(SetupMenuTest, RecallTakesASubwoofersLfeGainWithoutAWarning) {
  // Side A with the on gain, side A with 0, and no input with the on gain. In every case the
  // recalled lfeGainDb must equal what was set.
  const struct {
    uint8_t input;
    int8_t gain;
  } cases[] = {{kBassInputSideA, kLfeGainOnDb}, {kBassInputSideA, 0}, {kBassInputNone, kLfeGainOnDb}};
  for (const auto& [input, gain] : cases) {
    SCOPED_TRACE(testing::Message() << "input " << int(input) << ", gain " << int(gain));
    Restart();
    OpenNetwork(kExample);
    const uint8_t address = static_cast<uint8_t>(AddressOf(300401));
    SubwooferRecord& r = *SubwooferRecordAt(address);
    r.bassInputMode = input;
    r.lfeGainDb = gain;
    // The mode is sent before the store, so the node holds what the record says when the recall
    // reads it back.
    SendSubwooferLfeMode(address);
    ASSERT_TRUE(StoreAcousticSettings(255, false));
    Trigger("RecallAcousticSettingsfromAllOnlineLoudspeakers1");
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{0});
    EXPECT_EQ(SubwooferRecordAt(address)->lfeGainDb, gain);
  }
}

// A node that gives a value it cannot hold keeps the setup's and is named.
TEST_F(SetupMenuTest, RecallTakesNoValueOutsideTheNodesLimits) {
  // Notch coefficients at 5 kHz for a 48000 rate; NotchCoefficients' result is dereferenced, so it
  // must yield a value here.
  const auto notchAt5k = AsBytes(*NotchCoefficients(Hz(5000), 0, 1, 48000, true));
  const struct {
    const char* what;
    SimParameterKey key;
    std::vector<uint8_t> data;
  } cases[] = {
      {"LF notch 2 at 5 kHz", {7, 2}, notchAt5k},
      {"a distance of 60 m", {2, kParamDistance}, {0x00, 0xEA, 0x60}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    OpenNetwork(kExample);
    SimNode* node = network->NodeWithIdentifier(200301);
    node->Parameters().Write(c.key, c.data);
    // Save makes the written value the stored one, which is what the recall reads back.
    node->Parameters().Save();
    // A copy taken before the recall, so the unchanged fields can be compared afterwards.
    const LoudspeakerRecord before = *LoudspeakerRecordAt(AddressOf(200301));
    Trigger("RecallAcousticSettingsfromAllOnlineLoudspeakers1");
    EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{0, 9705}));
    ASSERT_EQ(dialogs.shown.size(), 2u);
    // The second message must end by naming the node's key.
    EXPECT_TRUE(dialogs.shown[1].text.endsWith(QStringLiteral("Loudspeakers: 200301"))) << dialogs.shown[1].text.toStdString();
    const LoudspeakerRecord& after = *LoudspeakerRecordAt(AddressOf(200301));
    // Both fields are compared in both cases; each case disturbs only one of them, so the other
    // must stay unchanged anyway.
    EXPECT_EQ(after.notchFreq[1], before.notchFreq[1]);
    EXPECT_EQ(after.distanceM, before.distanceM);
  }
}

TEST_F(SetupMenuTest, InDemoModeRecallGivesTheDemoMessageNotAFigure) {
  OpenInDemo(Fixture("demo.qel"));
  dialogs.shown.clear();
  // Cleared first, so the final check shows that the recall itself marked nothing as modified.
  EngineState().SetupModifiedFlag = 0;
  Trigger("RecallAcousticSettingsfromAllOnlineLoudspeakers1");
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{9050});
  EXPECT_FALSE(IsSetupModified()) << "nothing was read, nothing changed";
}

TEST_F(SetupMenuTest, UqxSleepAndOptionalSensitivityReportWhatTheyCouldSet) {
  // The first three entries of kExample, all ThreeWay nodes.
  const std::vector<NodeSpec> newGeneration(kExample.begin(), kExample.begin() + 3);
  struct Case {
    const char* what;
    std::vector<NodeSpec> nodes;
    std::vector<uint32_t> absent;
    bool silent;
    const char* sleepText;
    const char* gainText;
  } cases[] = {
      {"older models present", kExample, {}, false, "Some monitors are not UQX capable and UQX timer cannot be set for those!",
       "Some monitors are not Optional Sensitivity capable and Optional Sensitivity cannot be set for those!"},
      {"new generation only", newGeneration, {}, false, "UQX timer is set.", "Optional Sensitivity is set."},
      {"a capable monitor that does not answer", newGeneration, {}, true,
       "Some UQX capable monitors are not online and UQX timer will not be set for those!",
       "Some Optional Sensitivity capable monitors are not online and Optional Sensitivity will not be set for those!"},
  };
  for (const Case& c : cases) {
    Restart();
    OpenNetwork(c.nodes, c.absent);
    if (c.silent) {
      // Only 100203 goes silent, so 100201 still answers and takes both values in this case as
      // well.
      network->InjectFault(static_cast<uint8_t>(AddressOf(100203)), SimFault::DropReply, kFaultPersistent);
    }
    // Both submenus are enabled in every case, including the one with older models; the difference
    // shows only in the reports.
    EXPECT_TRUE(Main().findChild<QMenu*>(QStringLiteral("UQXSleepTimer1"))->isEnabled()) << c.what;
    EXPECT_TRUE(Main().findChild<QMenu*>(QStringLiteral("ExtraGain1"))->isEnabled()) << c.what;
    dialogs.shown.clear();
    Trigger("SleepNever");
    Trigger("N12dB1");
    // The sleep report must come first and the sensitivity report second, with no other id-0
    // message.
    EXPECT_EQ(PlainTexts(), (std::vector<QString>{QString::fromLatin1(c.sleepText), QString::fromLatin1(c.gainText)}))
        << c.what;
    const SimNode* online = network->NodeWithIdentifier(100201);
    // SleepNever must write 255 into the last of the three bytes.
    EXPECT_EQ(online->Parameter(2, kParamSleep), (std::vector<uint8_t>{0, 0, 255})) << c.what << ": never is 255";
    // N12dB1 must write 2 into the last byte, which the message calls +12 dB.
    EXPECT_EQ(online->Parameter(1, kParamExtraGain), (std::vector<uint8_t>{0, 0, 2})) << c.what << ": +12 dB";
  }
}

TEST_F(SetupMenuTest, TheHfTiltChecksItsItemsAndRemovingStoresZero) {
  OpenInDemo(Fixture("demo.qel"));
  QAction* tilt = Main().findChild<QMenu*>(QStringLiteral("SystemHFProfile1"))->menuAction();
  // Reads the checked state of every HF profile item, in menu order.
  const auto checked = [&] {
    std::vector<bool> items;
    for (QAction* a : MainControls(Main()).Menu.ProfileItems) items.push_back(a->isChecked());
    return items;
  };
  dialogs.shown.clear();
  // Cancel on item 2 must leave the profile index at 0.
  dialogs.answers = {A::Cancel};
  MainControls(Main()).Menu.ProfileItems[2]->trigger();
  EXPECT_EQ(GetProfileIndex(), 0) << "Cancel applies nothing";
  dialogs.answers = {A::Yes};
  MainControls(Main()).Menu.ProfileItems[2]->trigger();
  EXPECT_EQ(PlainTexts().back(), QStringLiteral("Global HF tilt has been applied."));
  EXPECT_EQ(checked(), (std::vector<bool>{false, false, true, false, false}));
  EXPECT_TRUE(tilt->isChecked());
  // Item 2 gives profile index 3, one above its position in the menu.
  EXPECT_EQ(GetProfileIndex(), 3);
  EXPECT_TRUE(IsSetupModified());

  // Saved and opened again, the items follow the setup.
  ASSERT_TRUE(Main().SaveSetup(false));
  Main().OpenSetupFileByName(GetSetupFilePath());
  EXPECT_EQ(checked(), (std::vector<bool>{false, false, true, false, false}));

  dialogs.answers = {A::Yes};
  // Removing the tilt unchecks all five items and the submenu action, and sets the profile index
  // back to 0.
  Trigger("ZerogainHFShelve2used1");
  EXPECT_EQ(PlainTexts().back(), QStringLiteral("Global HF tilt has been removed."));
  EXPECT_EQ(checked(), (std::vector<bool>(5, false)));
  EXPECT_FALSE(tilt->isChecked());
  EXPECT_EQ(GetProfileIndex(), 0);
}

TEST_F(SetupMenuTest, TheStartupLevelIsSavedAtOnce) {
  OpenInDemo(Fixture("demo.qel"));
  // The slider is set to -30 before SetStartupVolume, so that is the level it stores.
  MainControls(Main()).Slider_Volume->setValue(-30);
  dialogs.answers = {A::Yes};
  Main().SetStartupVolume();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4102});
  EXPECT_EQ(GetStartupVolume(), -30);
  // Not modified right after the answer, so the level went to the file at once; the reopen below
  // reads -30 back.
  EXPECT_FALSE(IsSetupModified()) << "saved without the password question";
  Main().OpenSetupFileByName(GetSetupFilePath());
  EXPECT_EQ(Main().Level().count(), -30);
}

}  // namespace

namespace {

// The reference level needs a loudspeaker to measure with: without one the
// menu item says so instead of doing nothing.
TEST_F(SetupMenuTest, CalibratingWithoutALoudspeakerIsRefusedAloud) {
  // A setup in demo mode and a network with only a subwoofer must each give their own id and no
  // calibration page.
  struct Case {
    const char* what;
    std::function<void()> open;
    int32_t message;
  } cases[] = {
      {"demo mode, no setup", [&] {
         // The bus is unplugged before the windows are created, and the startup scan is ended and
         // the window set offline before it is shown.
         bus->Unplug();
         CreateWindows();
         EndStartupScan();
         SetOffline(true);
         ShowMain();
       }, 9056},
      {"network with only a subwoofer", [&] { OpenNetwork({kExample.back()}); }, 9057},
  };
  for (const Case& c : cases) {
    Restart();
    c.open();
    dialogs.shown.clear();
    // The form shown before the trigger; it must still be current afterwards.
    const QWidget* before = Main().CurrentForm();
    Trigger("CalibrateSPLlevel1");
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{c.message}) << c.what;
    // The kind is read only if a message was shown, so a missing dialog fails only the id check
    // above.
    if (!dialogs.shown.empty()) {
      EXPECT_EQ(dialogs.shown[0].kind, MessageDialogs::Kind::Information) << c.what;
    }
    EXPECT_EQ(Main().CurrentForm(), before) << c.what << ": no calibration page";
  }
}

}  // namespace
