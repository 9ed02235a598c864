// The measurement passes: the level decision, the list and node files, the
// positions, demo folders and failed recordings.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

#include "calibration/measurement_list.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "tests/calibration/balivor_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

namespace fs = std::filesystem;

const std::string kSub = std::to_string(kAcuSubKey);
const std::string kLfe = std::to_string(kAcuLfeSubKey);
const std::string kLeft = std::to_string(kAcuLeftKey);
const std::string kRight = std::to_string(kAcuRightKey);
const std::string kCentre = std::to_string(kAcuCentreKey);

class BalivorPassTest : public BalivorTest {
 protected:
  // Opened with a valid input calibration, the default serial and the cabling given.
  void Ready(bool digital) {
    PlaceInputCalibration();
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    EngineState().header.digitalAudio = digital ? 1 : 0;
    pulseAt = [](uint32_t, bool) { return 0.8; };
    EnterSerial("0");
    dialogs.shown.clear();
  }
  std::string List() const { return ReadBytes((Measurement() / "vimbra.txt").string()); }
  std::vector<MeasurementListLine> Lines() const { return ParseMeasurementList(List()); }
  std::string OffsetOf(const std::string& base) const {
    for (const MeasurementListLine& l : Lines())
      if (l.BaseName() == base) return l.levelOffset;
    return "absent";
  }
  std::vector<int> SlidersOf(const std::string& wav) const {
    std::vector<int> found;
    for (const auto& [name, slider] : saves)
      if (name == wav) found.push_back(slider);
    return found;
  }
};

// The main road: the search, the loopback tool, the run started again, and a digital pass.
TEST_F(BalivorPassTest, ADigitalPassMeasuresSubwoofersFirstAndWritesTheListAndNodeFiles) {
  PlaceLoopbackTool();
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EngineState().header.digitalAudio = 1;
  EnterSerial("0");
  loudness[kSub] = 3.0;   // too loud at -10 dB: 12 steps down
  loudness[kLeft] = 0.3;  // too quiet: raised, not above 0 dB
  ASSERT_TRUE(RunPass());
  TFormBalivor& w = *Window();
  EXPECT_EQ(ReadBytes((Measurement() / "Loopback.txt").string()), "50\n0\nStudio Card\nCapture\n1");
  EXPECT_EQ(w.Input().SearchLevels(), (std::vector<int>{100, 50}));
  EXPECT_EQ(SlidersOf(kSub + ".wav"), (std::vector<int>{-20, -32}));
  // The first loudspeaker starts again at -10 dB.
  EXPECT_EQ(SlidersOf(kLeft + ".wav"), (std::vector<int>{-20, 0}));
  const std::string expected = LineOf(kAcuSubKey, kSub, "-6") + LineOf(kAcuLfeSubKey, kLfe, "4.5") +
                               LineOf(kAcuLeftKey, kLeft, "10") + LineOf(kAcuRightKey, kRight, "4") +
                               LineOf(kAcuCentreKey, kCentre, "4");
  EXPECT_EQ(List(), expected);
  EXPECT_EQ(ReadBytes((Measurement() / "plot_nodes.txt").string()),
            kSub + "\n" + kLfe + "\n" + kLeft + "\n" + kRight + "\n" + kCentre + "\n");
  EXPECT_EQ(w.Pass().MeasuredLoudspeakerCount(), 5);
  EXPECT_EQ(w.Pass().MeasuredKeys(), (std::vector<std::string>{kSub, kLfe, kLeft, kRight, kCentre}));
  EXPECT_EQ(w.Pass().MeasuredNames().back(), "Centre");
  EXPECT_TRUE(MemoHas("Background noise: Peak  -60.8dB / RMS  -63.8dB"));
  EXPECT_TRUE(MemoHas("Press Calculate to optimize the Acoustical Settings."));
  EXPECT_FALSE(w.Label_P->isHidden());
  EXPECT_TRUE(w.ButtonCalculate->isEnabled());
  EXPECT_TRUE(w.ButtonPrimary->isEnabled());
  EXPECT_EQ(w.Pass().MeasuredNode(), 0u);
}

TEST_F(BalivorPassTest, TheMasterLevelReachesTheNodeBeforeEachRecordingStarts) {
  Ready(false);
  ASSERT_FALSE(HasFatalFailure());
  loudness[kLeft] = 3.0;
  // At each capture start of a measurement: the last master level the nodes got.
  std::vector<uint32_t> sentAtStart;
  capture->onStart = [&] {
    if (!Window() || Window()->Pass().MeasuredNode() != static_cast<uint32_t>(AddressOf(kAcuLeftKey))) return;
    const std::vector<SimFrame> gains = FramesOf(kCmdMasterGain);
    sentAtStart.push_back(gains.empty() ? 0xFFFFFFFF : GainOf(gains.back()));
  };
  ASSERT_TRUE(RunPass());
  // Recorded at -10 dB, then 6 dB lower: the second recording's level was sent before it started.
  ASSERT_EQ(SlidersOf(kLeft + ".wav"), (std::vector<int>{-20, -32}));
  ASSERT_EQ(sentAtStart.size(), 2u);
  EXPECT_NEAR(sentAtStart[0], 8388607 * std::pow(10.0, -10.0 / 20), 2);
  EXPECT_NEAR(sentAtStart[1], 8388607 * std::pow(10.0, -16.0 / 20), 2);
}

TEST_F(BalivorPassTest, TheLevelDecisionRaisesLowersAcceptsOrAsks) {
  using A = MessageDialogs::Answer;
  struct Case {
    const char* what;
    double pulse;
    double loud;
    int64_t pulseFrames;
    std::deque<A> answers;
    std::vector<int32_t> boxes;
    std::vector<int> sliders;  // of the first loudspeaker's recordings
    const char* offset;        // its field 7, "absent" when no line
    bool open;                 // the window stays open
  };
  const Case cases[] = {
      {"accept", 0.8, 1.0, 48, {}, {}, {-20}, "0", true},
      {"lower", 0.8, 3.0, 48, {}, {}, {-20, -32}, "-6", true},
      {"raise to 0", 0.8, 0.3, 48, {}, {}, {-20, 0}, "10", true},
      {"raise partly", 0.8, 0.57, 48, {}, {}, {-20, -2}, "9", true},
      {"no pulse", 0.03, 1.0, 48, {A::No}, {4119}, {-20}, "absent", false},
      {"no pulse, again", 0.03, 1.0, 48, {A::Yes, A::No}, {4119, 4119}, {-20, -20}, "absent", false},
      {"clipped, recalibrate", 1.0, 0.5, 48, {A::No, A::Yes}, {4126, 4127}, {-20}, "absent", true},
      {"clipped, no", 1.0, 0.5, 48, {A::No, A::No}, {4126, 4127}, {-20}, "absent", false},
      // The pulse comes through, the node does not: it is named, and left out on No.
      {"too quiet at 0 dB, left out", 0.8, 0.01, 48, {A::No}, {9915}, {-20, 0}, "absent", true},
      {"too quiet at 0 dB, again", 0.8, 0.01, 48, {A::Yes, A::No}, {9915, 9915}, {-20, 0, 0}, "absent", true},
      // Heard, but too little above the room's noise for its arrival to be measured.
      {"too quiet against the noise, left out", 0.8, 1.0, 48, {A::No}, {9860}, {-20}, "absent", true},
      {"too quiet against the noise, again", 0.8, 1.0, 48, {A::Yes, A::No}, {9860, 9860}, {-20, -20}, "absent",
       true},
      {"too wide", 0.8, 1.0, 500, {A::No}, {4123}, {-20}, "absent", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ready(false);
    ASSERT_FALSE(HasFatalFailure());
    pulseAt = [p = c.pulse](uint32_t, bool) { return p; };
    loudness[kLeft] = c.loud;
    pulseFrames = c.pulseFrames;
    // Only the left loudspeaker's recordings: the others stay clear of it.
    roomNoise = std::string(c.what).find("noise") != std::string::npos ? 0.003 : 0;
    noisyKey = kLeft;
    dialogs.answers = c.answers;
    Window()->ButtonPrimary->click();
    ASSERT_TRUE(RunUntil([this] {
      return PassDone() || MemoHas("Measurement canceled.") || MemoHas("Re-initialization completed.");
    }));
    DeleteClosedWindows();
    EXPECT_EQ(dialogs.Ids(), c.boxes);
    EXPECT_EQ(SlidersOf(kLeft + ".wav"), c.sliders);
    EXPECT_EQ(OffsetOf(kLeft), c.offset);
    EXPECT_EQ(Window() != nullptr, c.open);
    if (std::string(c.what) == "clipped, recalibrate") {
      EXPECT_TRUE(MemoHas("Press the P button to start measurement. The input will be calibrated."));
      EXPECT_FALSE(fs::exists(Measurement() / "Loopback.txt"));
      EXPECT_TRUE(Window()->ButtonPrimary->isEnabled());
    }
    if (std::string(c.what).starts_with("too quiet")) {
      // The others are measured and listed as before (from the level the left one ended at); the node is in no list.
      const char* others = roomNoise > 0 ? "0" : "4";
      EXPECT_EQ(OffsetOf(kRight), others);
      EXPECT_EQ(OffsetOf(kCentre), others);
      const std::string nodes = ReadBytes((Measurement() / "plot_nodes.txt").string());
      EXPECT_EQ(nodes.find(kLeft), std::string::npos) << nodes;
      EXPECT_EQ(ReadBytes((Measurement() / kNodeKindsFileName).string()).find(kLeft), std::string::npos);
      const auto& keys = Window()->Pass().MeasuredKeys();
      EXPECT_EQ(std::find(keys.begin(), keys.end(), kLeft), keys.end());
      EXPECT_EQ(Window()->Pass().MeasuredLoudspeakerCount(), static_cast<int>(keys.size()));
      EXPECT_TRUE(MemoHas(QString::fromStdString("Left out, too quiet to measure: Left (" + kLeft + ")")));
      EXPECT_TRUE(dialogs.shown.back().text.contains(QString::fromStdString("Left (" + kLeft + ")")));
      // Against the noise: by how much the signal fell short.
      if (roomNoise > 0) {
        EXPECT_TRUE(dialogs.shown.back().text.contains(QStringLiteral("dB above the noise; 13.0 dB are needed.")));
      }
    }
    if (std::string(c.what) == "too wide") {
      EXPECT_TRUE(MemoHas("Measurement canceled."));
    }
    Restart();
    saves.clear();
    loudness.clear();
    recordings.clear();
    pulseFrames = 48;
    roomNoise = 0;
  }
}

TEST_F(BalivorPassTest, AFailedCaptureStartOrSaveAsksAndWritesNoLine) {
  // Saves: test.wav, b_noise.wav, then the first loudspeaker; starts likewise.
  for (const bool failStart : {true, false}) {
    SCOPED_TRACE(failStart ? "start" : "save");
    Ready(false);
    ASSERT_FALSE(HasFatalFailure());
    if (failStart) capture->startResults = {0, 0, 0, 1};
    else capture->saveResults = {0, 0, 0, 1};
    dialogs.answers = {MessageDialogs::Answer::No};
    Window()->ButtonPrimary->click();
    ASSERT_TRUE(RunUntil([] { return false; }));
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4119});
    // The first loudspeaker's line only: the failed second is not listed with the first's levels.
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].BaseName(), kLeft);
    Restart();
    capture->startResults.clear();
    capture->saveResults.clear();
  }
}

TEST_F(BalivorPassTest, MultiPointPositionsAreNumberedInOrderAndRepeatsRewriteOnlyTheirOwnLines) {
  Ready(false);
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  w.CheckBoxMulti->click();
  EXPECT_FALSE(w.ButtonS[0]->isHidden());
  EXPECT_FALSE(w.ImageA[2]->isHidden());
  ASSERT_TRUE(RunPass());
  EXPECT_TRUE(MemoHas(QString::fromStdString(LoadStr(895))));
  EXPECT_TRUE(w.ButtonS[1]->isEnabled());
  const auto runPosition = [&](int i) {
    MainControls(Main()).Slider_Volume->setValue(-20);
    w.ButtonS[i]->click();
    return RunUntil([this] { return PassDone(); });
  };
  ASSERT_TRUE(runPosition(1));  // S2 first: suffix _1
  ASSERT_TRUE(runPosition(0));  // then S1: suffix _2
  EXPECT_EQ(w.Pass().MeasurementPositionCount(), 2);
  EXPECT_EQ(w.Pass().MeasuredLoudspeakerCount(), 3);
  EXPECT_FALSE(w.Label_D[0]->isHidden());
  EXPECT_FALSE(w.Label_D[1]->isHidden());
  EXPECT_TRUE(w.Label_D[2]->isHidden());
  std::vector<std::string> bases;
  for (const MeasurementListLine& l : Lines()) bases.push_back(l.BaseName());
  EXPECT_EQ(bases, (std::vector<std::string>{kLeft, kRight, kCentre, kLeft + "_1", kRight + "_1", kCentre + "_1",
                                             kLeft + "_2", kRight + "_2", kCentre + "_2"}));
  for (const MeasurementListLine& l : Lines()) {
    if (l.BaseName().rfind(kCentre, 0) == 0) {
      EXPECT_EQ(l.model, "Mulen");
      EXPECT_EQ(l.name, "Centre");
    }
  }
  // S2 again with the last node louder: only its _1 line changes.
  const std::string before = List();
  loudness[kCentre] = 3.0;
  ASSERT_TRUE(runPosition(1));
  EXPECT_EQ(w.Pass().MeasurementPositionCount(), 2);
  EXPECT_EQ(OffsetOf(kCentre + "_1"), "-6");
  EXPECT_EQ(RewriteLevelOffset(before, kCentre + "_1", -6.0f), List());
  // The primary position again: its lines are rewritten, nothing appended, the count stays.
  const std::string beforePrimary = List();
  MainControls(Main()).Slider_Volume->setValue(-20);
  w.ButtonPrimary->click();
  ASSERT_TRUE(RunUntil([this] { return PassDone(); }));
  EXPECT_EQ(RewriteLevelOffset(beforePrimary, kCentre, -6.0f), List());
  EXPECT_EQ(w.Pass().MeasuredLoudspeakerCount(), 3);
  // plot_nodes.txt holds the primary pass's nodes only.
  EXPECT_EQ(ReadBytes((Measurement() / "plot_nodes.txt").string()), kLeft + "\n" + kRight + "\n" + kCentre + "\n");
}

TEST_F(BalivorPassTest, ANewRunDeletesTheEarlierResultsOfEveryOnlineNode) {
  Ready(false);
  ASSERT_FALSE(HasFatalFailure());
  for (const char* ext : {".txt", ".tt", ".gra", ".grr", ".gtd"})
    WriteFile((Measurement() / (kSub + ext)).string(), "old");
  WriteFile((Measurement() / "done.txt").string(), "old");
  ASSERT_TRUE(RunPass());
  for (const char* ext : {".txt", ".tt", ".gra", ".grr", ".gtd"}) EXPECT_FALSE(fs::exists(Measurement() / (kSub + ext)));
  EXPECT_FALSE(fs::exists(Measurement() / "done.txt"));
  // Analog cabling: the subwoofers were not recorded.
  EXPECT_EQ(recordings.count(kSub + ".wav"), 0u);
  EXPECT_EQ(recordings.count(kLfe + ".wav"), 0u);
}

TEST_F(BalivorPassTest, ADemoFolderIsAnalysedAsItIsAndNothingIsWritten) {
  // A real run fills the folder, with a gain that the analysis writes into the recordings once.
  PlaceInputCalibration("Studio Card", "Capture", "1.25");
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EngineState().header.digitalAudio = 0;
  pulseAt = [](uint32_t, bool) { return 0.64; };
  EnterSerial("0");
  ASSERT_TRUE(RunPass());
  Window()->ButtonCancel->click();
  DeleteClosedWindows();
  WriteFile((Measurement() / "demo.txt").string(), "");
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(Measurement())) {
    const std::string name = entry.path().filename().string();
    if (name != "test.wav" && entry.is_regular_file()) before[name] = ReadBytes(entry.path().string());
  }
  Main().ShowSetupWizardPage(SetupWizardStep::Calibration);
  QCoreApplication::processEvents();
  ASSERT_NE(Window(), nullptr);
  dialogs.shown.clear();
  EXPECT_TRUE(Window()->MeasurementDemo());
  EXPECT_FALSE(Window()->LabelDemo->isHidden());
  for (int run = 0; run < 2; ++run) {
    recordings.clear();
    ASSERT_TRUE(RunPass());
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{});
    EXPECT_FALSE(MemoHas("Checking the background noise in the room..."));
    for (const auto& [name, count] : recordings) EXPECT_EQ(name, "test.wav");  // no recording saved
  }
  for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes((Measurement() / name).string()), bytes) << name;
}

}  // namespace
