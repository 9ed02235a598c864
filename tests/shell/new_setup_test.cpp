// A new setup, however it is made: File > New and leaving the wizard at once
// never raises the level the nodes play at and never writes over the setup
// that was open; every way of making a setup starts from the volume and
// reference-level values of a new setup.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "engine/link.h"
#include "engine/monitoring.h"
#include "engine/node_params.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

using A = MessageDialogs::Answer;

class NewSetupTest : public MainWindowTest {
 protected:
  // The start over the interface with the demo setup's nodes, then the main window.
  void StartWithNodes() {
    PlaceDemoNodes();
    StartOnline();
    StandInForTheWizard();
  }
  // The start without an interface, demo mode accepted: the first wizard page.
  void StartInDemo() {
    bus->Unplug();
    CreateWindows();
    BeginStart();
    dialogs.answers = {A::Yes};
    TickStart(5);
    ASSERT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
    ASSERT_TRUE(IsOffline());
    dialogs.shown.clear();
    StandInForTheWizard();
  }
  // The wizard's pages are built above the shell: New leads to the page the
  // wizard starts on, here its placeholder.
  void StandInForTheWizard() {
    FakeServices().wizard = [this] { Main().ShowSetupWizardPage(IsOffline() ? SetupWizardStep::Demo : SetupWizardStep::Intro); };
  }
  // The wizard page New leads to, left with its button.
  void LeaveWizard() {
    PlaceholderPage* page = dynamic_cast<PlaceholderPage*>(Main().CurrentForm());
    ASSERT_NE(page, nullptr) << "New shows a wizard page";
    page->Leave();
    ASSERT_EQ(Main().CurrentForm(), &Main());
    ASSERT_TRUE(Main().isVisible());
  }
  static void ExpectNewSetupLevels(const std::string& what) {
    EXPECT_EQ(GetPresetLevel(0).count(), -60) << what;
    EXPECT_EQ(GetPresetLevel(1).count(), -80) << what;
    EXPECT_EQ(GetPresetLevel(2).count(), -100) << what;
    EXPECT_EQ(GetStartupVolume(), -100) << what;
  }
  QString NewCaption() const { return QString::fromStdString(LoadStr(576)) + QStringLiteral(" [ New ]"); }
};

TEST_F(NewSetupTest, NewThenBackNeverRaisesTheLevelAndNeverWritesOverTheOpenFile) {
  // Levels in volume steps before New: off, -40 dB, and full level.
  for (int32_t before : {-140, -80, 0}) {
    const std::string what = "level " + std::to_string(before);
    Restart();
    StartWithNodes();
    const std::string a = SetupFiles() + "/a.qel";
    files.saves = {a};
    Main().SaveFile(true);
    ASSERT_EQ(GetSetupFilePath(), a) << what;
    const std::string saved = ReadBytes(a);
    ASSERT_FALSE(saved.empty());

    MainControls(Main()).Slider_Volume->setValue(before);
    Main().Timer_RaceTimer();
    ASSERT_FALSE(FramesOf(kCmdMasterGain).empty());
    const uint32_t gainBefore = GainOf(FramesOf(kCmdMasterGain).back());
    network->ClearFrames();

    dialogs.answers = {A::No};
    Main().MakeNewSetup();
    EXPECT_EQ(GetSetupFilePath(), "") << what << ": a new setup has no file";
    for (int tick = 0; tick < 3; ++tick) Main().Timer_RaceTimer();
    LeaveWizard();
    for (int tick = 0; tick < 3; ++tick) Main().Timer_RaceTimer();

    const std::vector<SimFrame> gains = FramesOf(kCmdMasterGain);
    ASSERT_FALSE(gains.empty()) << what;
    for (const SimFrame& f : gains) EXPECT_LE(GainOf(f), gainBefore) << what;
    EXPECT_LE(Main().Level().count(), before) << what;
    EXPECT_EQ(GetSetupFilePath(), "") << what << ": leaving the wizard opens nothing";
    EXPECT_EQ(Main().windowTitle().toStdString(), NewCaption().toStdString()) << what;
    ExpectNewSetupLevels(what);

    // Save asks for a name; without one nothing is written anywhere.
    const size_t asked = files.suggested.size();
    Main().SaveFile(false);
    EXPECT_EQ(files.suggested.size(), asked + 1) << what << ": Save ran Save As";
    EXPECT_EQ(ReadBytes(a), saved) << what;
    EXPECT_EQ(GetSetupFilePath(), "") << what;
  }
}

// After New and leaving the wizard the new setup's presets stand, the group
// caption names no group of the setup that is gone, and a refused Save As or
// open changes none of it.
TEST_F(NewSetupTest, NewShowsItsPresetsAndRefusedSavesAndOpensChangeNothing) {
  StartWithNodes();
  MainControls(Main()).Slider_Volume->setValue(-80);
  MainControls(Main()).PanelCaption->setText(QStringLiteral("All"));  // the active group of the setup that was open
  dialogs.answers = {A::No};
  Main().MakeNewSetup();
  LeaveWizard();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(MainControls(Main()).TreeView_Main->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(MainControls(Main()).PanelCaption->text(), QString());
  const auto expectPresets = [this](const char* what) {
    const char* shown[] = {"-30.0", "-40.0", "-50.0"};
    for (size_t n = 0; n < 3; ++n) {
      EXPECT_EQ(MainControls(Main()).PresetEdits[n]->text().toStdString(), shown[n]) << what;
      EXPECT_TRUE(MainControls(Main()).PresetEdits[n]->isEnabled()) << what;
      EXPECT_TRUE(MainControls(Main()).PresetButtons[n]->isEnabled()) << what;
    }
  };
  expectPresets("after New");
  const int level = Main().Level().count();

  files.saves = {SetupFiles() + "/studio.txt"};
  dialogs.shown.clear();
  Main().SaveFile(true);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{9001}) << "Save As refuses the name";
  const std::string notASetup = SetupFiles() + "/notes.qel";
  std::ofstream(notASetup, std::ios::binary) << "not a setup";
  files.opens = {notASetup};
  dialogs.shown.clear();
  Main().OpenFile();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5128}) << "the open is refused";
  EXPECT_EQ(GetSetupFilePath(), "");
  EXPECT_EQ(Main().Level().count(), level);
  expectPresets("after the refusals");
  EXPECT_EQ(MainControls(Main()).PanelCaption->text(), QString());
}

TEST_F(NewSetupTest, NewInDemoModeLeavesNoPathBehind) {
  StartInDemo();
  Main().ShowSetupWizardPage(SetupWizardStep::Main);
  const std::string a = SetupFiles() + "/a.qel";
  files.saves = {a};
  Main().SaveFile(true);
  ASSERT_EQ(GetSetupFilePath(), a);
  const std::string saved = ReadBytes(a);
  SetPresetLevel(0, LevelStep(-20));
  dialogs.answers = {A::No};
  Main().MakeNewSetup();
  LeaveWizard();
  EXPECT_EQ(GetSetupFilePath(), "");
  EXPECT_EQ(Main().windowTitle().toStdString(), NewCaption().toStdString());
  ExpectNewSetupLevels("demo");
  Main().SaveFile(false);
  EXPECT_EQ(ReadBytes(a), saved);
}

// Every way a setup comes into being leaves the reference level at 70.0 and
// the new setup's volume levels, unless a file or the calibration set them.
TEST_F(NewSetupTest, EveryWayOfMakingASetupStartsFromTheReferenceLevel70) {
  // The demo setup with its reference level (little-endian float at 3880) replaced.
  const auto file = [this](const std::string& name, float level) {
    std::string bytes = ReadBytes(std::string(QEL_SHELL_FIXTURES) + "/demo.qel");
    std::memcpy(bytes.data() + 3880, &level, sizeof level);
    const std::string path = SetupFiles() + "/" + name;
    WriteFile(path, bytes);
    return path;
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    float level;
    bool fresh;  // made here, not read from a file or calibrated
  } cases[] = {
      {"start on the network", [this] { StartWithNodes(); }, 70.0f, true},
      {"start in demo mode", [this] { StartInDemo(); }, 70.0f, true},
      {"New on the network",
       [this] {
         StartWithNodes();
         Main().MakeNewSetup();
       },
       70.0f, true},
      {"New in demo mode",
       [this] {
         StartInDemo();
         Main().ShowSetupWizardPage(SetupWizardStep::Main);
         Main().MakeNewSetup();
       },
       70.0f, true},
      {"demo loudspeakers", [] { StartDemo(2, 1, 1); }, 70.0f, true},
      {"the wizard's volume defaults",
       [] {
         EngineState().header.referenceSplLevel = 0.0f;
         ResetVolumeDefaults();
       },
       70.0f, true},
      {"a file with 0.0", [&] { OpenInDemo(file("zero.qel", 0.0f)); }, 70.0f, false},
      {"a file with -3.0", [&] { OpenInDemo(file("negative.qel", -3.0f)); }, 70.0f, false},
      {"a file with 130.5", [&] { OpenInDemo(file("high.qel", 130.5f)); }, 70.0f, false},
      {"a file with NaN", [&] { OpenInDemo(file("nan.qel", std::numeric_limits<float>::quiet_NaN())); }, 70.0f, false},
      {"a file with 85.5", [&] { OpenInDemo(file("set.qel", 85.5f)); }, 85.5f, false},
      {"the calibration",
       [this] {
         StartWithNodes();
         float level = 92.0f;
         uint8_t notCalibrated = 0;
         GetOrSetReferenceLevel(true, level, notCalibrated);
       },
       92.0f, false},
  };
  for (const Case& c : cases) {
    Restart();
    dialogs.answers = {A::No, A::No};
    c.make();
    EXPECT_EQ(EngineState().header.referenceSplLevel, c.level) << c.what;
    if (c.fresh) {
      EXPECT_EQ(EngineState().header.splNotCalibrated, 1) << c.what;
      ExpectNewSetupLevels(c.what);
    }
  }
}

}  // namespace
