// What a person sees of the main window: the demo setup opened in demo mode
// at 600x600 and 500x600, after Mute All, and with no setup, in the
// program's skin. The grabs go to the screenshots folder of the build.

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/text_field.h"
#include "shell/channel_strips.h"
#include "shell/group_tree.h"
#include "shell/window_placement.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/tab_order.h"
#include "tests/shell/look_checks.h"
#include "tests/shell/main_window_access.h"

namespace {

class MainWindowLookTest : public MainWindowTest {
 protected:
  // The skin goes on only after the base fixture's setup, and TearDown takes it off before the
  // base teardown, so that every test in this class runs under Fusion with the program's style
  // sheet and the next test starts plain.
  void SetUp() override {
    MainWindowTest::SetUp();
    UseSkin(App());
  }
  void TearDown() override {
    DropSkin(App());
    MainWindowTest::TearDown();
  }

  // The start as the program runs it: no interface, demo mode, the setup named on the command line.
  void StartInDemo(std::vector<std::string> arguments) {
    // With the interface unplugged, the start finds no bus and takes the demo path; the arguments
    // reach CreateWindows as a command line would, so the setup named in them is the one opened.
    bus->Unplug();
    CreateWindows(std::move(arguments));
    BeginStart();
    // The answer is queued after BeginStart and before the ticks, so the message dialog raised
    // while the start runs gets Yes instead of waiting for a person.
    dialogs.answers = {MessageDialogs::Answer::Yes};
    TickStart(5);
    // Anything other than Continue stops the test here, because each later check assumes the main
    // window is up.
    ASSERT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
  }

  // Resizes first and then lets three rounds of events run, as GrabScreenshot does, since a layout
  // pass can post another; the checks that follow then see the geometry after the resize.
  void Settle(int width, int height) {
    Main().resize(width, height);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // The widget's rectangle in the window.
  QRect InWindow(const QWidget* w) { return QRect(w->mapTo(&Main(), QPoint(0, 0)), w->size()); }
  // Vertical centres are compared in window coordinates, so a label in one parent and a slider
  // handle in another can be matched.
  int CentreY(const QWidget* w) { return InWindow(w).center().y(); }

  // Every text fits its control, inside the window, and no two controls overlap.
  void ExpectNothingClippedOrOverlapping(const std::string& what) {
    TFormQELMain& m = Main();
    // These controls must not overlap each other; the check is pairwise, so adding a control here
    // tests it against every other one, strip panels included.
    std::vector<QWidget*> controls = {MainControls(m).Edit_Volume, MainControls(m).Label_Volume, MainControls(m).ButtonMute, MainControls(m).ButtonDim, MainControls(m).ButtonBypass,
                                      MainControls(m).bsSkinCheckRadioBox1, MainControls(m).ButtonSetup, MainControls(m).ButtonFader, MainControls(m).PanelCaption,
                                      MainControls(m).TreeView_Main, MainControls(m).ButtonPlayAll};
    for (int n = 0; n < 3; ++n) {
      controls.push_back(MainControls(m).PresetButtons[static_cast<size_t>(n)]);
      controls.push_back(MainControls(m).PresetEdits[static_cast<size_t>(n)]);
    }
    for (int k = 0; k < m.Strips().Listed(); ++k) controls.push_back(m.Strips().Panel(k));
    // These widgets carry text, so each must be at least as wide as its size hint and lie inside
    // the window.
    std::vector<QWidget*> texts = {MainControls(m).Label_Volume, MainControls(m).ButtonMute, MainControls(m).ButtonDim, MainControls(m).ButtonBypass, MainControls(m).bsSkinCheckRadioBox1,
                                   MainControls(m).ButtonSetup, MainControls(m).ButtonFader, MainControls(m).ButtonPlayAll, MainControls(m).NetStatus, MainControls(m).StatusAudio,
                                   MainControls(m).StatusOnline, MainControls(m).StatusPanelVDC};
    for (QLabel* l : MainControls(m).ScaleLabels) texts.push_back(l);
    for (QPushButton* b : MainControls(m).PresetButtons) texts.push_back(b);
    for (int k = 0; k < m.Strips().Listed(); ++k) {
      texts.push_back(m.Strips().SoloButton(k));
      texts.push_back(m.Strips().MuteButton(k));
    }
    const QRect window = m.rect();
    for (QWidget* w : texts) {
      // isHidden is true only for a widget hidden on its own, so a widget whose ancestor is hidden
      // is still checked.
      if (w->isHidden()) continue;
      EXPECT_GE(w->width(), w->sizeHint().width()) << what << ": " << w->objectName().toStdString() << " is cut";
      // The required height is the smaller of the size hint and 14, so a hint of 20 asks for 14
      // and a hint of 10 asks for 10.
      EXPECT_GE(w->height(), std::min(w->sizeHint().height(), 14)) << what << ": " << w->objectName().toStdString();
      EXPECT_TRUE(window.contains(InWindow(w))) << what << ": " << w->objectName().toStdString() << " outside";
    }
    for (size_t i = 0; i < controls.size(); ++i) {
      for (size_t j = i + 1; j < controls.size(); ++j) {
        // Touching edges do not count as overlap, because QRect::intersects needs a shared area.
        EXPECT_FALSE(InWindow(controls[i]).intersects(InWindow(controls[j])))
            << what << ": " << controls[i]->objectName().toStdString() << " overlaps "
            << controls[j]->objectName().toStdString();
      }
    }
  }
};

TEST_F(MainWindowLookTest, DemoSetupInDemoMode) {
  StartInDemo({Fixture("demo.qel")});
  TFormQELMain& m = Main();
  ASSERT_TRUE(m.isVisible());
  ASSERT_EQ(m.CurrentForm(), &m);

  // The same checks run at 600x600 and at 500x600, and the grab is saved before any of them, so a
  // failing run still leaves its picture.
  for (const auto& [width, name] : {std::pair{600, "main_600x600.png"}, std::pair{500, "main_500x600.png"}}) {
    Settle(width, 600);
    SaveScreenshot(Main().grab(), name);
    const std::string what = std::to_string(width) + "x600";
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan [ demo.qel ]"));
    for (QMenu* menu : {m.findChild<QMenu*>("File"), m.findChild<QMenu*>("Setup2"), m.findChild<QMenu*>("Help2")}) {
      ASSERT_NE(menu, nullptr);
    }
    EXPECT_EQ(m.findChild<QMenu*>("File")->title(), QStringLiteral("File"));
    EXPECT_EQ(m.findChild<QMenu*>("Setup2")->title(), QStringLiteral("Setup"));
    EXPECT_EQ(m.findChild<QMenu*>("Help2")->title(), QStringLiteral("Help"));

    // Level: the slider at -50 dB with its scale; the markers at the presets.
    EXPECT_EQ(MainControls(m).GroupBoxLevel->title(), QStringLiteral("Level"));
    // The level counts half-decibel steps, as the scale below pairs them: -100 is shown as -50.0
    // dB, and -20 is the "-10" mark.
    EXPECT_EQ(m.Level().count(), -100);
    const char* scale[8] = {"0", "-10", "-20", "-30", "-40", "-50", "-60", "-inf"};
    const int scaleLevels[8] = {0, -20, -40, -60, -80, -100, -120, -140};
    for (int i = 0; i < 8; ++i) {
      QLabel* label = MainControls(m).ScaleLabels[static_cast<size_t>(i)];
      EXPECT_EQ(label->text(), QString::fromLatin1(scale[i]));
      // HandleCentreY gives a y in the slider's own coordinates; mapTo moves it into the window's,
      // where CentreY measures the label, and the two must agree within 1 pixel.
      const int handle = MainControls(m).Slider_Volume->mapTo(&m, QPoint(0, MainControls(m).Slider_Volume->HandleCentreY(scaleLevels[i]))).y();
      EXPECT_NEAR(CentreY(label), handle, 1) << what << " " << scale[i];
    }
    // The three preset levels are -60, -80 and -100, shown as -30.0, -40.0 and -50.0 by the same
    // half-decibel rule.
    const int presetLevels[3] = {-60, -80, -100};
    const char* presetTexts[3] = {"-30.0", "-40.0", "-50.0"};
    for (int n = 0; n < 3; ++n) {
      const size_t i = static_cast<size_t>(n);
      EXPECT_TRUE(MainControls(m).PresetMarkers[i]->isVisible());
      const int handle = MainControls(m).Slider_Volume->mapTo(&m, QPoint(0, MainControls(m).Slider_Volume->HandleCentreY(presetLevels[n]))).y();
      EXPECT_NEAR(CentreY(MainControls(m).PresetMarkers[i]), handle, 1) << what << " P" << n + 1;
      EXPECT_EQ(MainControls(m).PresetButtons[i]->text(), QStringLiteral("P%1").arg(n + 1));
      EXPECT_EQ(MainControls(m).PresetEdits[i]->text(), QString::fromLatin1(presetTexts[n]));
    }
    EXPECT_EQ(m.LevelText(), QStringLiteral("-50.0"));
    EXPECT_EQ(MainControls(m).Label_Volume->text(), QStringLiteral("dB"));
    EXPECT_EQ(m.MuteAllCaption(), QStringLiteral("Mute All"));
    EXPECT_EQ(MainControls(m).ButtonDim->text(), QStringLiteral("DIM -20 dB"));
    EXPECT_EQ(m.BypassCaption(), QStringLiteral("Bypass BM"));
    EXPECT_TRUE(m.BypassEnabled()) << "Left and Right are bass managed";

    EXPECT_EQ(MainControls(m).GroupBoxPresets->title(), QStringLiteral("Preset Levels"));
    EXPECT_FALSE(MainControls(m).GroupBoxReference->isVisible()) << "the reference level is not calibrated";
    EXPECT_EQ(MainControls(m).bsSkinCheckRadioBox1->text(), QStringLiteral("Opt. dB Display"));
    EXPECT_EQ(MainControls(m).ButtonSetup->text(), QStringLiteral("QEL System Setup"));
    EXPECT_EQ(MainControls(m).ButtonFader->text(), QStringLiteral("Show Fader Only"));

    // Groups: the active group marked and expanded, a strip level with each of its rows.
    EXPECT_EQ(MainControls(m).GroupBoxGroups->title(), QStringLiteral("Groups"));
    EXPECT_EQ(MainControls(m).PanelCaption->text(), QStringLiteral("Stereo"));
    QTreeWidgetItem* root = MainControls(m).TreeView_Main->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Groups"));
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem* stereo = root->child(0);
    // The one group under the root must be the active group node the tree reports, and not merely
    // a node with the same text.
    EXPECT_EQ(stereo, ActiveGroupNode(m));
    EXPECT_EQ(stereo->text(0), QStringLiteral("Stereo"));
    EXPECT_EQ(GroupTree::NodeImage(stereo), GroupTree::kImageActiveGroup);
    EXPECT_TRUE(stereo->isExpanded());
    const QStringList rows = {QStringLiteral("Left [BM]"), QStringLiteral("Right [BM]"), QStringLiteral("LFE [LFE]")};
    ASSERT_EQ(stereo->childCount(), rows.size());
    // Every strip index from 0 to 31 is checked: past the three rows a strip must be hidden, and
    // for each row a strip must be visible and sit beside that row.
    for (int k = 0; k < 32; ++k) {
      QFrame* strip = m.Strips().Panel(k);
      if (k >= rows.size()) {
        EXPECT_FALSE(strip->isVisible()) << what << " strip " << k + 1;
        continue;
      }
      QTreeWidgetItem* row = stereo->child(k);
      EXPECT_EQ(row->text(0), rows[k]);
      EXPECT_EQ(GroupTree::NodeImage(row), GroupTree::kImageChannel);
      EXPECT_TRUE(strip->isVisible()) << what << " strip " << k + 1;
      // The row rectangle is in the viewport's coordinates, so it is mapped through the viewport
      // into the window before its centre is compared with the strip's, within 1 pixel.
      const QRect rowRect = MainControls(m).TreeView_Main->visualItemRect(row);
      const int rowCentre = MainControls(m).TreeView_Main->viewport()->mapTo(&m, rowRect.center()).y();
      EXPECT_NEAR(CentreY(strip), rowCentre, 1) << what << " strip " << k + 1;
      EXPECT_EQ(m.Strips().SoloButton(k)->text(), QStringLiteral("Solo"));
      EXPECT_EQ(m.Strips().MuteButton(k)->text(), QStringLiteral("Mute"));
      // The row's right edge must not pass the viewport's width; otherwise the end of the name
      // would be cut.
      EXPECT_GE(MainControls(m).TreeView_Main->viewport()->width(), MainControls(m).TreeView_Main->visualItemRect(row).right())
          << what << ": " << rows[k].toStdString() << " is cut";
    }
    EXPECT_EQ(MainControls(m).ButtonPlayAll->text(), QStringLiteral("Play All"));
    const QRect presets = InWindow(MainControls(m).GroupBoxPresets);
    const QRect groups = InWindow(MainControls(m).GroupBoxGroups);
    // Below 517 pixels the groups box must sit under the presets and share their left edge, so the
    // 500 pass takes this branch and the 600 pass takes the other.
    if (width < 517) {
      EXPECT_GE(groups.top(), presets.bottom()) << "the groups box sits below the presets";
      EXPECT_EQ(groups.left(), presets.left());
    } else {
      EXPECT_GT(groups.left(), presets.right()) << "the groups box stands beside the presets";
    }

    EXPECT_EQ(MainControls(m).NetStatus->text(), QStringLiteral("Network Status: DEMO"));
    EXPECT_EQ(MainControls(m).StatusAudio->text(), QStringLiteral("Audio: Analog"));
    EXPECT_EQ(MainControls(m).StatusOnline->text(), QStringLiteral("DEMO Loudspeakers: 4"));
    EXPECT_EQ(MainControls(m).StatusPanelVDC->text(), QStringLiteral("Video Delay Compensation: 0 ms"));
    ExpectNothingClippedOrOverlapping(what);
  }

  // Mute All changes its caption to "Muted", so the clipping check runs again on the changed text.
  MainControls(m).ButtonMute->click();
  Settle(600, 600);
  SaveScreenshot(Main().grab(), "main_muted_600x600.png");
  EXPECT_EQ(m.MuteAllCaption(), QStringLiteral("Muted"));
  EXPECT_TRUE(m.MuteAllDown());
  ExpectNothingClippedOrOverlapping("muted");
}

// Tab reaches every control, the strips' Solo and Mute buttons included, and
// a control with the focus shows it: the level slider, a strip, a check box.
TEST_F(MainWindowLookTest, TabReachesEveryControlAndEachShowsItsFocus) {
  StartInDemo({Fixture("demo.qel")});
  TFormQELMain& m = Main();
  Settle(600, 600);
  ASSERT_GT(m.Strips().Listed(), 0);
  // The expected value is an empty string, so any control that UnreachedByTab reports makes the
  // test fail.
  EXPECT_EQ(UnreachedByTab(m), "");
  const std::pair<QWidget*, const char*> marked[] = {{MainControls(m).Slider_Volume, "slider"},
                                                     {m.Strips().SoloButton(0), "solo"},
                                                     {m.Strips().MuteButton(0), "mute"},
                                                     {MainControls(m).ButtonMute, "Mute All"},
                                                     {MainControls(m).bsSkinCheckRadioBox1, "check box"}};
  // Each listed control must draw its focus when it has it; the slider is focused afterwards only
  // for the saved picture.
  for (const auto& [control, name] : marked) EXPECT_TRUE(ShowsTheFocus(*control)) << name;
  MainControls(m).Slider_Volume->setFocus(Qt::TabFocusReason);
  SaveScreenshot(Main().grab(), "main_slider_focus.png");
}

// Only the listed rows' strips are made, yet Tab goes from the tree through
// each strip's Solo and Mute, in row order, and on to Play All.
TEST_F(MainWindowLookTest, TabRunsThroughTheStripsBetweenTheTreeAndPlayAll) {
  StartInDemo({Fixture("demo.qel")});
  TFormQELMain& m = Main();
  Settle(600, 600);
  ASSERT_EQ(m.Strips().Listed(), 3);
  // The panel holding the strips must have exactly one frame per listed row, which proves that no
  // strip was made beyond the three rows.
  EXPECT_EQ(MainControls(m).Panel1->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).size(), 3) << "no strip made unasked";
  const std::vector<QWidget*> stops = TabStops(m);
  const auto tree = std::find(stops.begin(), stops.end(), MainControls(m).TreeView_Main);
  ASSERT_NE(tree, stops.end());
  std::vector<QWidget*> expected;
  for (int k = 0; k < 3; ++k) {
    expected.push_back(m.Strips().SoloButton(k));
    expected.push_back(m.Strips().MuteButton(k));
  }
  expected.push_back(MainControls(m).ButtonPlayAll);
  // At most seven stops after the tree are taken, three strips times Solo and Mute plus Play All;
  // if fewer follow, the shorter vector fails the comparison instead of reading past the end.
  const std::vector<QWidget*> after(tree + 1, tree + 1 + std::min<ptrdiff_t>(7, stops.end() - tree - 1));
  EXPECT_EQ(after, expected);
}

// A long channel name listed last, as with many cables: when the tree is
// built, the window widens so that the name stays whole beside the strips,
// also when the rows need the tree's scroll bar.
TEST_F(MainWindowLookTest, TheLongestChannelNameStaysWhole) {
  // Both channel name lists have their LFE entry renamed, so the last row of the active group
  // reads "Channel 10A Low Freq [LFE]" whichever list is in use.
  const std::string setup = DemoVariant("long_names.qel", [] {
    SetupHeader& h = EngineState().header;
    for (auto* names : {&h.channelNamesA, &h.channelNamesB}) {
      for (auto& name : *names) {
        if (GetFieldText(name) == "LFE") SetFieldText(name, "Channel 10A Low Freq");
      }
    }
  });
  StartInDemo({setup});
  TFormQELMain& m = Main();
  QTreeWidget* tree = MainControls(m).TreeView_Main;
  ASSERT_NE(ActiveGroupNode(m), nullptr);
  const QTreeWidgetItem* last = ActiveGroupNode(m)->child(ActiveGroupNode(m)->childCount() - 1);
  ASSERT_NE(last, nullptr);
  ASSERT_EQ(last->text(0), QStringLiteral("Channel 10A Low Freq [LFE]"));
  for (const bool scrolled : {false, true}) {
    const std::string what = scrolled ? "with the scroll bar" : "without the scroll bar";
    Settle(520, 600);
    // As when more rows are listed than fit.
    tree->setVerticalScrollBarPolicy(scrolled ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // The tree is rebuilt and the expansion handler called after the policy change, so the
    // widening runs with the scroll bar already in place.
    m.RebuildGroupTree();
    m.TreeView_MainExpanded(ActiveGroupNode(m));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    if (scrolled) SaveScreenshot(Main().grab(), "main_long_channel_name.png");
    // sizeHintForColumn is reached through QAbstractItemView, where it is public; the call still
    // reaches the tree's own override and gives the width the widest row needs.
    EXPECT_LE(static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0), tree->viewport()->width())
        << what << ": the last row is cut";
    // Widening must keep the whole window frame, not only its client area, inside the screen's
    // available area.
    EXPECT_TRUE(AvailableArea(m).contains(m.frameGeometry())) << what;
    ExpectNothingClippedOrOverlapping(what);
  }
}

TEST_F(MainWindowLookTest, NoSetup) {
  // No start runs and no setup is opened, so the title names a new setup and every level-related
  // control shows its empty state.
  CreateWindows();
  ShowMain();
  Settle(600, 600);
  SaveScreenshot(Main().grab(), "main_no_setup_600x600.png");
  TFormQELMain& m = Main();
  EXPECT_EQ(m.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan  [ New ]"));
  EXPECT_FALSE(m.CaptionHasTestedForm());
  EXPECT_EQ(m.LevelText(), QStringLiteral("--"));
  // With no setup the level stays at the slider's minimum, and the handle must then lie below
  // three-quarters of the slider's height.
  EXPECT_EQ(m.Level().count(), MainControls(m).Slider_Volume->minimum());
  EXPECT_GT(MainControls(m).Slider_Volume->HandleCentreY(m.Level().count()), MainControls(m).Slider_Volume->height() * 3 / 4)
      << "the handle stands at the bottom";
  for (size_t n = 0; n < 3; ++n) {
    EXPECT_FALSE(MainControls(m).PresetMarkers[n]->isVisible()) << "no preset without a setup";
    EXPECT_EQ(MainControls(m).PresetEdits[n]->text(), QStringLiteral("--"));
    EXPECT_FALSE(MainControls(m).PresetButtons[n]->isEnabled());
  }
  EXPECT_FALSE(m.BypassEnabled());
  ASSERT_EQ(MainControls(m).TreeView_Main->topLevelItemCount(), 1);
  EXPECT_EQ(MainControls(m).TreeView_Main->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(m.Strips().Listed(), 0);
  ExpectNothingClippedOrOverlapping("no setup");
}

}  // namespace

namespace {

// Asked for less room than it needs (400 x 300), the window keeps the size
// its layout needs, and nothing is cut or overlaps there; a control that
// needs more raises the minimum with it.
TEST_F(MainWindowLookTest, TheMinimumSizeIsWhatTheLayoutNeeds) {
  // The demo setup gives the layout real content to fit: presets, the group tree and three strips.
  StartInDemo({Fixture("demo.qel")});
  TFormQELMain& m = Main();
  const auto expectLayoutFits = [&](const std::string& what) {
    // totalMinimumSize counts the layout's margins, so the window's minimum and its actual size
    // are compared with the room the whole layout needs.
    const QSize needed = m.layout()->totalMinimumSize();
    EXPECT_GE(m.minimumWidth(), needed.width()) << what;
    EXPECT_GE(m.minimumHeight(), needed.height()) << what;
    EXPECT_GE(m.width(), needed.width()) << what;
    EXPECT_GE(m.height(), needed.height()) << what;
  };
  // The first step narrows the window into the narrow arrangement, which needs less.
  Settle(400, 300);
  // After the second request the window is as small as it may be, since 400x300 lies below its
  // minimum; the size must then equal minimumSize exactly.
  Settle(400, 300);
  EXPECT_EQ(m.size(), m.minimumSize());
  EXPECT_GE(m.minimumWidth(), 466);
  EXPECT_GE(m.minimumHeight(), 557);
  expectLayoutFits("the minimum size");
  ExpectNothingClippedOrOverlapping("the minimum size");
  SaveScreenshot(Main().grab(), "main_minimum.png");

  // A control that needs more room than the stored minimum leaves.
  MainControls(m).TreeView_Main->setMinimumHeight(700);
  // The same too-small request is made again, so the window has to grow to the raised minimum
  // rather than keep its earlier size.
  Settle(400, 300);
  EXPECT_GT(m.minimumHeight(), 700) << "the tree's room is part of the minimum";
  expectLayoutFits("a taller tree");
  ExpectNothingClippedOrOverlapping("a taller tree");
}

}  // namespace
