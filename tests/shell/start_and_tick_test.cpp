// The program's start against the simulator and the race timer's ticks,
// driven by calling the tick handler on virtual time.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <algorithm>

#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/node_params.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "shell/replace_window.h"
#include "shell/routed_page.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

// Looks a string up by its id through the engine's LoadStr, as a QString to compare with the
// widgets' texts.
QString Str(int32_t id) { return QString::fromStdString(LoadStr(id)); }

// Adds to the shell fixture the three simulated nodes that these tests share and a filter that
// picks the master gain broadcasts out of the sent frames.
class StartAndTickTest : public ShellTest {
 protected:
  // One node of each kind; later tests find the two-way and the subwoofer again by the identifiers
  // given here, 200301 and 300401.
  void PlaceThreeNodes() {
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 100201});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 200301});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 300401});
  }
  // Keeps the frames to address 0xFF with the master gain command in the order they were sent, so
  // back() is the latest broadcast.
  std::vector<SimFrame> GainBroadcasts() const {
    std::vector<SimFrame> found;
    for (const SimFrame& f : network->Frames()) {
      if (f.address == 0xFF && f.command == kCmdMasterGain) found.push_back(f);
    }
    return found;
  }
  // The start over an interface with three nodes, to the "Loudspeakers Online" page.
  void StartOnline() {
    PlaceThreeNodes();
    CreateWindows();
    BeginStart();
    // Five ticks are as many as the start needs to decide with nodes present; the ASSERT only
    // returns from this helper, so the calling test goes on after a failure here.
    TickStart(5);
    ASSERT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
  }
};

TEST_F(StartAndTickTest, TheLibrariesAboveTheShellJoinOnceTheMainWindowIsMade) {
  // What the program's entry hands in: a page factory, as the editors register theirs.
  int calls = 0;
  // Starts true so that the check after CreateStartWindows passes only if the hook really ran and
  // saw neither window.
  bool othersMadeYet = true;
  QPointer<QWidget> built;
  // The second argument is a hook that receives the new main window; it registers a factory for
  // the monitor setup page, which the main window must use later.
  windows = CreateStartWindows(Options(), [&](TFormQELMain& main) {
    ++calls;
    EXPECT_EQ(FormQELMain.data(), &main);
    othersMadeYet = FormQELVolume || FormQELSystemSetup;
    SetPageFactory(PageClass::QELMonitorSetup, [&](const RoutedPageRequest&) -> RoutedPage* {
      auto* page = new PlaceholderPage(PageClass::QELMonitorSetup, RoutedPage::Router::SetupEditor, 3, [] {}, false);
      built = page;
      return page;
    });
  });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(othersMadeYet) << "it runs before the main window's creation handler";
  // The loudspeaker editor step must build its page through the hook's factory: built is set, and
  // the page variable holds that same page.
  Main().ShowSetupEditorPage(SetupEditorStep::LoudspeakerEditor);
  EXPECT_TRUE(built);
  EXPECT_EQ(PageVariable(PageClass::QELMonitorSetup).data(), built.data());
  // Puts the placeholder back for this class, so no factory that captures this test's local
  // `built` by reference stays registered after the locals are gone.
  PlaceholderPage::Register(PageClass::QELMonitorSetup);
}

TEST_F(StartAndTickTest, TheStartFindsTheInterfaceListsTheNodesAndShowsTheOnlinePage) {
  PlaceThreeNodes();
  CreateWindows();
  TFormQELStart& start = BeginStart();
  // The revision text is string 4 followed by the version.
  EXPECT_EQ(start.RevText->text(), Str(4) + "1.5.0");
  EXPECT_TRUE(Main().TickOn());
  EXPECT_EQ(Main().TickIntervalMs(), 500);
  EXPECT_EQ(Main().CurrentForm(), &start);
  EXPECT_FALSE(IsInterfaceOpen()) << "the engine session does not open the interface";

  Main().Timer_RaceTimer();
  EXPECT_TRUE(IsInterfaceOpen());
  EXPECT_EQ(MainControls(Main()).NetStatus->text(), Str(612) + Str(615)) << "tick 1's own query opens the link and answers 0";
  EXPECT_EQ(start.StatusText->text(), QStringLiteral("The QEL Network Interface is connected."));
  ASSERT_FALSE(GainBroadcasts().empty());
  EXPECT_EQ(GainOf(GainBroadcasts().back()), 0u) << "start ticks broadcast gain 0";

  // The second tick is the first that discovers nodes, so the online count and the start-up scan
  // flag show up only after it.
  Main().Timer_RaceTimer();
  EXPECT_EQ(MainControls(Main()).NetStatus->text(), QStringLiteral("Network Status: OK"));
  EXPECT_EQ(MainControls(Main()).StatusOnline->text(), QStringLiteral("Loudspeakers: 3")) << "nodes are discovered from tick 2";
  EXPECT_EQ(Main().Tray().Image(), TrayStatus::kImageNormal);
  EXPECT_EQ(Main().Tray().Hint(), QStringLiteral("QEL Status OK"));
  EXPECT_EQ(EngineState().startupScan, 1) << "the start-up scan makes the records";

  // Ticks 3 and 4 keep the window open, with the progress bar at 4 after the fourth tick; the
  // fifth tick decides, clears startupScan and, with nodes found and no setup named, shows the
  // wizard's node page.
  Main().Timer_RaceTimer();
  Main().Timer_RaceTimer();
  EXPECT_TRUE(start.isVisible());
  EXPECT_EQ(start.ProgressBar->value(), 4);
  Main().Timer_RaceTimer();
  EXPECT_FALSE(start.isVisible()) << "five ticks decide";
  EXPECT_EQ(EngineState().startupScan, 0);
  ASSERT_NE(Page(PageClass::WizardNodes), nullptr);
  EXPECT_TRUE(Page(PageClass::WizardNodes)->isVisible());
  EXPECT_EQ(Main().CurrentForm(), Page(PageClass::WizardNodes));
  for (const SimFrame& f : GainBroadcasts()) EXPECT_EQ(GainOf(f), 0u) << "the slider stands at off";
  // EndStartForm reads the result after the window has closed and leaves FormQELStart null.
  EXPECT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
  EXPECT_FALSE(FormQELStart);
}

TEST_F(StartAndTickTest, EachStartTickPingsTheInterfaceOnce) {
  // The tick's own question stands for the start window's step too.
  struct Case {
    const char* what;
    bool named;
    int ticks;  // until the start window closes
  } cases[] = {{"searching", false, 5}, {"a named setup", true, 2}};
  // Restart tears the fixture down and sets it up again, so each case starts from a clean engine,
  // an empty home folder and an empty dialog log.
  for (const Case& c : cases) {
    Restart();
    std::vector<std::string> arguments;
    // A setup named on the command line ends the start at the second tick instead of the fifth.
    if (c.named) arguments.push_back(WriteSetup(SetupFiles() + "/studio.qel", -40));
    PlaceThreeNodes();
    CreateWindows(arguments);
    TFormQELStart& start = BeginStart();
    for (int tick = 1; tick <= c.ticks; ++tick) {
      ASSERT_TRUE(start.isVisible()) << c.what << " tick " << tick;
      // Clearing the frames before each tick leaves only that tick's frames, so each tick must
      // send exactly one ping to the interface address.
      network->ClearFrames();
      Main().Timer_RaceTimer();
      int pings = 0;
      for (const SimFrame& f : network->Frames()) pings += f.address == kInterfaceAddress && f.command == kCmdPing;
      EXPECT_EQ(pings, 1) << c.what << " tick " << tick;
    }
    EXPECT_FALSE(start.isVisible()) << c.what;
    EXPECT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue) << c.what;
  }
}

TEST_F(StartAndTickTest, EachIdleTickSendsTheSliderLevelToEveryNode) {
  StartOnline();
  MainControls(Main()).Slider_Volume->setValue(-40);
  // The start has already sent frames; they are cleared so that only the next tick's frames are
  // counted.
  EXPECT_TRUE(network->Frames().size() > 0);
  network->ClearFrames();
  TickThroughPoll();
  EXPECT_EQ(network->Frames().size(), 3u + 3u) << "ping, discovery, the master gain, a presence ping per node";
  const std::vector<SimFrame> gains = GainBroadcasts();
  ASSERT_EQ(gains.size(), 1u);
  EXPECT_EQ(GainOf(gains[0]), 838860u) << "-40 steps: trunc(0.1 x 8388607)";

  network->ClearFrames();
  // At -140 no frame goes out until the next tick, and that tick broadcasts a gain of 0.
  MainControls(Main()).Slider_Volume->setValue(-140);
  EXPECT_TRUE(network->Frames().empty()) << "moving the slider sends nothing at once";
  Main().Timer_RaceTimer();
  ASSERT_EQ(GainBroadcasts().size(), 1u);
  EXPECT_EQ(GainOf(GainBroadcasts()[0]), 0u);
}

TEST_F(StartAndTickTest, WizardAndMeasuringPagesHoldTheMasterLevel) {
  StartOnline();
  MainControls(Main()).Slider_Volume->setValue(-40);
  using P = PageClass;
  // Pairs each current form with whether a tick broadcasts the master gain: the main window, the
  // wizard's node page and the result page do, while the connection, marking and measuring pages
  // do not.
  const std::pair<std::optional<P>, bool> cases[] = {
      {std::nullopt, true},    {P::WizardNodes, true}, {P::WizardConnections, false}, {P::RapidMark, false},
      {P::AcuPlacement, false}, {P::AcuLowest, false}, {P::AcuLevel, false},          {P::AcuXO, false},
      {P::AcuPhase, false},    {P::AcuResult, true},
  };
  for (const auto& [page, sends] : cases) {
    if (page) {
      // A placeholder in the class's page variable, made the current form, lets the tick see that
      // page class without building the real page.
      PageVariable(*page) = new PlaceholderPage(*page, PlaceholderPage::Router::SetupWizard, 0, [] {}, false);
      Main().SetCurrentForm(PageVariable(*page));
    } else {
      Main().SetCurrentForm(&Main());
    }
    network->ClearFrames();
    Main().Timer_RaceTimer();
    EXPECT_EQ(GainBroadcasts().size(), sends ? 1u : 0u) << (page ? PageClassName(*page) : "main window");
  }
}

TEST_F(StartAndTickTest, WithoutAnInterfaceTheStartAsksForDemoModeAfterFiveTicks) {
  using A = MessageDialogs::Answer;
  struct Case {
    const char* what;
    A answer;
    bool wizardDone;
  } cases[] = {{"No", A::No, false}, {"Yes after a finished wizard", A::Yes, true}, {"Yes, first run", A::Yes, false}};
  for (const Case& c : cases) {
    Restart();
    // The bus is unplugged before the windows exist, so every ping of the start fails.
    bus->Unplug();
    CreateWindows();
    if (c.wizardDone) MarkWizardCompleted();
    TFormQELStart& start = BeginStart();
    // The first four ticks only show that the interface is missing, at the slowed 1000 ms
    // interval, and ask nothing; the fifth asks.
    for (int tick = 1; tick <= 4; ++tick) {
      Main().Timer_RaceTimer();
      EXPECT_EQ(start.StatusText->text(), Str(2)) << c.what << " tick " << tick;
      EXPECT_EQ(Main().TickIntervalMs(), 1000) << c.what;
      EXPECT_EQ(MainControls(Main()).NetStatus->text(), QStringLiteral("Network Status: Check IF")) << c.what;
      EXPECT_EQ(Main().Tray().Image(), TrayStatus::kImageNotConnected) << c.what;
      EXPECT_EQ(Main().Tray().Hint(), QStringLiteral("Korvena Network Interface NOT Connected")) << c.what;
    }
    EXPECT_TRUE(dialogs.shown.empty()) << c.what;
    // The scripted answer goes to the demo-mode question, id 4100, that the fifth tick raises.
    dialogs.answers = {c.answer};
    Main().Timer_RaceTimer();
    ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{4100}) << c.what;
    EXPECT_EQ(dialogs.shown[0].kind, MessageDialogs::Kind::Confirmation);
    EXPECT_FALSE(start.isVisible()) << c.what;
    // Whichever answer is given, the tick is off and the engine offline, and no frame was ever
    // sent.
    EXPECT_FALSE(Main().TickOn()) << c.what;
    EXPECT_TRUE(IsOffline()) << c.what;
    EXPECT_TRUE(network->Frames().empty()) << c.what << ": nothing was sent";
    const auto result = Main().EndStartForm();
    // No quits: EndStartForm reports Quit and no top-level window is left visible.
    if (c.answer == A::No) {
      EXPECT_EQ(result, TFormQELMain::StartResult::Quit) << c.what;
      EXPECT_FALSE(Main().isVisible());
      for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << c.what;
      continue;
    }
    EXPECT_EQ(result, TFormQELMain::StartResult::Continue) << c.what;
    EXPECT_EQ(MainControls(Main()).NetStatus->text(), QStringLiteral("Network Status: DEMO"));
    EXPECT_EQ(Main().Tray().Image(), TrayStatus::kImageNormal);
    EXPECT_EQ(Main().Tray().Hint(), QStringLiteral("QEL in DEMO mode"));
    // Yes continues in demo mode: a finished wizard leads to the load list page, a first run to
    // the wizard's welcome page.
    const PageClass page = c.wizardDone ? PageClass::QELLoadList : PageClass::WizardWelcome;
    ASSERT_NE(Page(page), nullptr) << c.what;
    EXPECT_TRUE(Page(page)->isVisible());
    EXPECT_EQ(Main().CurrentForm(), Page(page));
  }
}

TEST_F(StartAndTickTest, ClosingTheStartWindowByHandEndsTheProgram) {
  CreateWindows();
  TFormQELStart& start = BeginStart();
  Main().Timer_RaceTimer();
  // Closing the start window by hand after one tick ends the program.
  start.close();
  EXPECT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Quit);
}

TEST_F(StartAndTickTest, ANamedSetupOpensAtTheFirstTickThatCountsNodes) {
  const std::string path = WriteSetup(SetupFiles() + "/studio.qel", -40);
  PlaceThreeNodes();
  CreateWindows({path});
  TFormQELStart& start = BeginStart();
  // The first tick has just opened the interface and counted no node; the second counts the three
  // nodes and opens studio.qel at once.
  Main().Timer_RaceTimer();
  EXPECT_TRUE(start.isVisible()) << "no node counted yet";
  Main().Timer_RaceTimer();
  EXPECT_FALSE(start.isVisible());
  EXPECT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
  // The main window takes over: its title carries the file name, its level is the start-up level
  // of -40 that WriteSetup stored, the file is first in the recent list, and the start-up name is
  // cleared.
  EXPECT_EQ(Main().windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan [ studio.qel ]"));
  EXPECT_TRUE(Main().CaptionHasTestedForm());
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_EQ(Main().Level().count(), -40) << "the setup's start-up level";
  EXPECT_EQ(GetSetupFilePath(), path);
  EXPECT_EQ(GetRecentFile(0), path);
  EXPECT_TRUE(Main().TickOn()) << "restarted after the scan";
  EXPECT_TRUE(Main().StartupFileName().empty());
}

TEST_F(StartAndTickTest, UnpluggedInterfaceSlowsTheTimerUntilItAnswersAgain) {
  StartOnline();
  bus->Unplug();
  Main().Timer_RaceTimer();  // the failed ping reopens; the kind it knew still answers
  Main().Timer_RaceTimer();
  EXPECT_EQ(MainControls(Main()).NetStatus->text(), QStringLiteral("Network Status: Check IF"));
  EXPECT_EQ(Main().Tray().Image(), TrayStatus::kImageNotConnected);
  // The interval is 1000 ms while the interface is missing and goes back to 500 ms once it
  // answers.
  EXPECT_EQ(Main().TickIntervalMs(), 1000);

  bus->Replug();
  Main().Timer_RaceTimer();  // reopens; the kind is asked on the next tick
  Main().Timer_RaceTimer();
  EXPECT_EQ(MainControls(Main()).NetStatus->text(), QStringLiteral("Network Status: OK"));
  EXPECT_EQ(Main().Tray().Image(), TrayStatus::kImageNormal);
  EXPECT_EQ(Main().TickIntervalMs(), 500);

  // The nodes kept their addresses through it all: a few ticks find every one again.
  for (int i = 0; i < 3; ++i) TickThroughPoll();
  EXPECT_EQ(MainControls(Main()).StatusOnline->text(), QStringLiteral("Loudspeakers: 3"));
  for (const SimNode& node : network->Nodes()) {
    ASSERT_NE(node.address, 0);
    // NodeKey maps an address to the identifier of the node found there, so every simulated node
    // is still known under its own address.
    EXPECT_EQ(EngineState().NodeKey[node.address], static_cast<int32_t>(node.spec.identifier));
  }
}

TEST_F(StartAndTickTest, AVanishedNodeLowersTheCount) {
  StartOnline();
  // Marking the node absent is enough: one tick with its presence poll lowers the count from 3 to
  // 2.
  network->NodeWithIdentifier(200301)->present = false;
  TickThroughPoll();
  EXPECT_EQ(MainControls(Main()).StatusOnline->text(), QStringLiteral("Loudspeakers: 2"));
}

// A node that stops answering is given up within the tick's own presence
// poll, yet neither the tick nor any turn of its discovery and presence poll
// between the events holds the window for a display frame, on that tick or
// the next (which probes the address the node left): the reply waits fall a
// slice a turn, each still waited for in full, the discovery broadcast's
// silence (no node left unaddressed) among them. Virtual time: the clock
// moves only by the link's waits.
TEST_F(StartAndTickTest, ALostNodeIsGivenUpWithinOneTickWithoutAFramesStall) {
  StartOnline();
  network->NodeWithIdentifier(200301)->present = false;
  uint64_t longest = 0;
  // Measures a piece of work on the virtual clock and keeps the longest time seen, which must stay
  // within one presence step's budget.
  const auto timed = [&](auto&& work) {
    const uint64_t before = clock.NowMs();
    work();
    longest = std::max(longest, clock.NowMs() - before);
  };
  // The first pass expects four reply waits, the second, the tick that probes the address the node
  // left, two.
  for (const uint64_t repliesWaited : {4u, 2u}) {
    const uint64_t start = clock.NowMs();
    timed([&] { Main().Timer_RaceTimer(); });
    // The turns run from a timer of their own: wait for their end on the clock's limit.
    int turns = 0;
    const QDeadlineTimer limit(kTestWaitMs);
    // Each processEvents turn blocks until the next event and is timed on its own; the kTestWaitMs
    // deadline stops the loop if the turns never end.
    for (; (NodeDiscoveryUnderWay() || PresencePollUnderWay()) && !limit.hasExpired(); ++turns)
      timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); });
    EXPECT_FALSE(NodeDiscoveryUnderWay() || PresencePollUnderWay()) << "the turns never ended";
    EXPECT_EQ(MainControls(Main()).StatusOnline->text(), QStringLiteral("Loudspeakers: 2"));
    EXPECT_LE(longest, kPresenceStepBudgetMs);
    EXPECT_GT(turns, 2) << "the waits took turns of their own";
    // For example, with 4 waits the elapsed time must lie between 4 × kReplyWaitMs and 4 ×
    // kReplyWaitMs + kPresenceStepBudgetMs.
    EXPECT_GE(clock.NowMs() - start, repliesWaited * kReplyWaitMs) << "each reply waited for in full";
    EXPECT_LE(clock.NowMs() - start, repliesWaited * kReplyWaitMs + kPresenceStepBudgetMs)
        << "long before the next tick";
  }
}

TEST_F(StartAndTickTest, EachChangeReachesItsSubscribersOnceInTheTicksOrder) {
  StartOnline();
  QObject listener;  // the test's subscriber; it drops out at the end of the test
  std::vector<std::string> heard;
  ChangeNotices& changes = Main().Changes();
  // Connects one signal without arguments to a lambda that appends its label to heard, so heard
  // keeps the order in which the signals came.
  const auto hear = [&](auto signal, const char* what) {
    QObject::connect(&changes, signal, &listener, [&heard, what] { heard.emplace_back(what); });
  };
  hear(&ChangeNotices::NodeListChanged, "list");
  hear(&ChangeNotices::NodeBackForReplace, "back");
  hear(&ChangeNotices::NodeLost, "lost");
  hear(&ChangeNotices::EditedNodeLost, "edited");
  hear(&ChangeNotices::InterfaceLost, "interface");
  // OnlineCounts carries the main loudspeaker and subwoofer counts; the three nodes give "online
  // 2+1".
  QObject::connect(&changes, &ChangeNotices::OnlineCounts, &listener, [&heard](int mains, int subwoofers) {
    heard.push_back("online " + std::to_string(mains) + "+" + std::to_string(subwoofers));
  });

  Main().Timer_RaceTimer();
  EXPECT_EQ(heard, std::vector<std::string>{"online 2+1"});

  heard.clear();
  network->NodeWithIdentifier(300401)->present = false;
  TickThroughPoll();
  // The tick's own counts, then what its presence poll found between the events.
  EXPECT_EQ(heard, (std::vector<std::string>{"online 2+1", "lost", "online 2+0"})) << "no edited node without the editor";

  // The node answers again on one of the next ticks: the lists first, then the Replace window.
  heard.clear();
  network->NodeWithIdentifier(300401)->present = true;
  // The node may come back on any of up to five polls; the ticks before its return repeat "online
  // 2+0", which is removed so that only the order of the return is compared.
  for (int i = 0; i < 5 && std::find(heard.begin(), heard.end(), "list") == heard.end(); ++i) TickThroughPoll();
  ASSERT_NE(heard.end(), std::find(heard.begin(), heard.end(), "list"));
  heard.erase(std::remove(heard.begin(), heard.end(), "online 2+0"), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"list", "back", "online 2+1"}));

  // The first tick after the unplug reopens the interface and still hears it.
  bus->Unplug();
  // Ticks until the status shows the missing interface, three at most, so that the log cleared
  // next holds only the two ticks that follow.
  for (int i = 0; i < 3 && MainControls(Main()).NetStatus->text() != QStringLiteral("Network Status: Check IF"); ++i) {
    Main().Timer_RaceTimer();
  }
  ASSERT_EQ(MainControls(Main()).NetStatus->text(), QStringLiteral("Network Status: Check IF"));
  heard.clear();
  Main().Timer_RaceTimer();
  Main().Timer_RaceTimer();
  EXPECT_EQ(heard, (std::vector<std::string>{"interface", "interface"})) << "nothing else while the interface is away";
}

TEST_F(StartAndTickTest, AClosedReplaceWindowNoLongerFollowsTheNodes) {
  StartOnline();
  network->NodeWithIdentifier(200301)->present = false;
  TickThroughPoll();
  ASSERT_EQ(MainControls(Main()).StatusOnline->text(), QStringLiteral("Loudspeakers: 2"));
  // The Replace window for the lost node is made current and given the node's key, which lets it
  // recognise the node when it returns.
  QPointer<TFormQELReplace> replace = new TFormQELReplace(Main(), QStringLiteral("Mirel [200301], Mirel, 200301"), 0x20000);
  replace->show();
  replace->ReplacedNodeKey = 200301;
  Main().SetCurrentForm(replace.data());

  // Another tick without the node: the window waits.
  TickThroughPoll();
  EXPECT_TRUE(replace->isVisible());
  network->NodeWithIdentifier(200301)->present = true;
  for (int i = 0; i < 5 && replace && replace->isVisible(); ++i) TickThroughPoll();
  // Closed, it may already be gone with the events that the poll's turns ran.
  EXPECT_FALSE(replace && replace->isVisible()) << "the node's return closed it";
  DeleteClosedWindows();
  // The QPointer is null after the deferred deletes, so the window was deleted, not only hidden.
  EXPECT_FALSE(replace);
  // Its connection went with it: nothing is left to break.
  EXPECT_FALSE(QObject::disconnect(&Main().Changes(), &ChangeNotices::NodeBackForReplace, nullptr, nullptr));
}

TEST_F(StartAndTickTest, AMessageBoxInsideATickDoesNotLetTheTickRunAgain) {
  StartOnline();
  QObject listener;
  // The subscriber opens a message box inside the tick's OnlineCounts notice, while the outer tick
  // is still running.
  QObject::connect(&Main().Changes(), &ChangeNotices::OnlineCounts, &listener, [&](int mains, int subwoofers) {
    EXPECT_EQ(mains, 2);
    EXPECT_EQ(subwoofers, 1);
    Main().ShowInfoMessage(4609);
  });
  // 99 stands for "the nested tick never ran", so a box that never opened also fails the zero
  // check.
  size_t nestedFrames = 99;
  bool busyAfterNested = false;
  // Runs while the fake box is shown, in place of its nested loop: it ticks again and records the
  // frames that tick sent and whether MainThreadBusy was still set.
  dialogs.during = [&] {
    // The box's own loop lets the timer fire again.
    const size_t before = network->Frames().size();
    Main().Timer_RaceTimer();
    nestedFrames = network->Frames().size() - before;
    busyAfterNested = MainControls(Main()).MainThreadBusy;
  };
  Main().Timer_RaceTimer();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4609});
  EXPECT_EQ(nestedFrames, 0u) << "the nested tick returned at once";
  EXPECT_TRUE(busyAfterNested) << "only the outer tick clears MainThreadBusy";
  EXPECT_FALSE(MainControls(Main()).MainThreadBusy);
}

TEST_F(StartAndTickTest, ADeviceChangeStartsTheTimerOnlyOutsideDemoMode) {
  StartOnline();
  int knobReopened = 0;
  QObject listener;
  QObject::connect(&Main().Changes(), &ChangeNotices::DevicesChanged, &listener, [&] { ++knobReopened; });
  // The tick is stopped first, so TickOn afterwards shows what each device change did.
  Main().StopTick();
  // In demo mode a device change leaves the tick off, outside it the tick starts again;
  // DevicesChanged is emitted both times, hence the count of 2.
  SetOffline(true);
  Main().WMDeviceChange();
  EXPECT_FALSE(Main().TickOn());
  SetOffline(false);
  Main().WMDeviceChange();
  EXPECT_TRUE(Main().TickOn());
  EXPECT_EQ(knobReopened, 2);
}

}  // namespace
