// The phase alignment dialog: its rows, the result of a sweep, the tone
// checks and their louder repeat, "rms.txt", and every way a run stops
// (Cancel, the close box, the calibration abort, a failed recording or
// measurement) closing the capture and giving the subwoofer its phase back.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "calibration/auto_cancel_mode.h"
#include "calibration/stereo_eq.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/parameter_access.h"
#include "engine/records.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "tests/calibration/tornevale_fixture.h"
#include "tests/support/comma_locale.h"
#include "tests/shell/main_window_access.h"

namespace {

// The classic locale makes "-30.375" read as -30.375 even while a test has switched the process to
// a decimal-comma locale; text that does not parse gives 0.
double CNumber(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  in >> value;
  return value;
}

// One entry per line without its newline; a missing file gives an empty vector because the stream
// fails at once.
std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TornevaleRunTest : public TornevaleTest {
 protected:
  // The delay parameter the subwoofer holds (it carries the phase).
  std::vector<uint8_t> NodeDelay(int32_t key) {
    SimNode* node = network->NodeAt(static_cast<uint8_t>(AddressOf(key)));
    // Both an absent node and an absent delay parameter give an empty vector, so comparisons with
    // an earlier value still work.
    if (!node) return {};
    return node->Parameter(2, kParamDelay).value_or(std::vector<uint8_t>{});
  }
  // GetSubwooferPhase takes no node, so the node is selected first; the selection stays changed
  // afterwards.
  static int32_t PhaseOf(int32_t key) {
    SetSelectedNode(AddressOf(key));
    return GetSubwooferPhase();
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& s : dialogs.shown) texts.push_back(s.text.toStdString());
    return texts;
  }
  // The first dialog opens the calibration window; the next ones replace the dialog on it.
  void NewDialog() {
    delete dialog.data();
    // Without a calibration window, OpenDialog makes both the window and the dialog.
    if (!Window()) {
      OpenDialog();
      return;
    }
    ShowNewDialog();
  }
  // A fresh dialog, one subwoofer, its row chosen and its phase at `step`; what its delay then holds.
  std::vector<uint8_t> ReadyWithPhase(int step) {
    // Without the LFE subwoofer the run covers one row, which is the only row the callers check.
    lfeSubwoofer = false;
    NewDialog();
    // OpenDialog may fail fatally; returning early keeps the rest from working on a dialog that is
    // not there, and the callers then assert.
    if (HasFatalFailure()) return {};
    ChooseFirstEntries();
    SetSelectedNode(AddressOf(kAcuSubKey));
    bool modified = false, apply = false;
    // Phases go in 15-degree steps, so step 3 stores 45 and step -2 stores -30, as the stop tests
    // check afterwards.
    SetSubwooferPhase(step, modified, apply);
    return NodeDelay(kAcuSubKey);
  }
  // 99 lies outside the sweep's steps -12..12, so no step is silent until a case sets this.
  int silentStep = 99;
  // True only while the dialog, in state 153, is recording the given step.
  bool AtSweepStep(int step) const {
    return dialog->TornevaleState == 153 && dialog->PhaseStep == step && dialog->Recording();
  }
};

TEST_F(TornevaleRunTest, FillsARowPerSubwooferAndCalibrateWaitsForEveryChannelAndLoudspeaker) {
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  TQELTornevale& d = *dialog;
  // Only two subwoofers exist, so the third row stays hidden.
  EXPECT_EQ(d.Edit_S[0]->text(), QStringLiteral("Sub, Tovik, %1").arg(kAcuSubKey));
  EXPECT_EQ(d.Edit_S[1]->text(), QStringLiteral("Sub LFE, Tovik, %1").arg(kAcuLfeSubKey));
  EXPECT_TRUE(d.Edit_S[2]->isHidden());
  // Eleven entries from 50 to 100 Hz in 5 Hz steps: index 0 is 50, index 10 is 100, and 85 Hz is
  // index 7.
  ASSERT_EQ(d.Xo[1]->count(), 11);
  EXPECT_EQ(d.Xo[1]->itemText(0), "  50 Hz");
  EXPECT_EQ(d.Xo[1]->itemText(10), "100 Hz");
  EXPECT_EQ(d.Xo[1]->currentText(), "  85 Hz");
  for (int k : {0, 1}) {
    EXPECT_EQ(d.ComboBox_C[k]->currentText(), "-None-");
    EXPECT_EQ(d.ComboBox_M[k]->currentText(), "-None-");
    EXPECT_GT(d.ComboBox_C[k]->count(), 1);
    EXPECT_GT(d.ComboBox_M[k]->count(), 1);
    EXPECT_TRUE(d.Phase[k]->isHidden());
  }
  // 28 progress units per subwoofer row, two rows here.
  EXPECT_EQ(d.ProgressBar1->maximum(), 2 * 28);
  EXPECT_FALSE(d.ButtonCalibrate->isEnabled());

  // Index 0 is "-None-"; Calibrate turns on only once every row has both a channel and a
  // loudspeaker.
  Choose(d.ComboBox_C[0], 1);
  Choose(d.ComboBox_M[0], 1);
  Choose(d.ComboBox_C[1], 1);
  EXPECT_FALSE(d.ButtonCalibrate->isEnabled()) << "row 2 has no loudspeaker";
  Choose(d.ComboBox_M[1], 1);
  EXPECT_TRUE(d.ButtonCalibrate->isEnabled());
  Choose(d.ComboBox_C[0], 0);
  EXPECT_FALSE(d.ButtonCalibrate->isEnabled());

  // The crossover list stores and sends at once.
  SetIndexAndRun(*d.Xo[0], 4, [&d] { d.Xo_1Change(0); });
  // Index 4 is 50 + 4 × 5 = 70 Hz, found in the record without pressing Calibrate.
  SetSelectedNode(AddressOf(kAcuSubKey));
  EXPECT_EQ(SelectedSubwooferRecord()->crossoverHz, 70);
}

TEST_F(TornevaleRunTest, TheResultLiesHalfATurnFromTheQuietestStepAndReachesTheNode) {
  const struct {
    std::vector<int> quietest;
    int result;
  } cases[] = {{{0}, -12}, {{-5}, 7}, {{12}, 0}, {{-12}, 0}, {{-3, 4}, 9}};  // a tie keeps the lower step
  lfeSubwoofer = false;
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  ChooseFirstEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // The listed steps read -48 dB and every other step -30 dB.
    sweepDb = [&c](int, int step) -> std::optional<float> {
      return std::find(c.quietest.begin(), c.quietest.end(), step) != c.quietest.end() ? -48.0f : -30.0f;
    };
    RunCalibration();
    TQELTornevale& d = *dialog;
    EXPECT_EQ(d.MinSweepStep, c.quietest.front());
    EXPECT_EQ(PhaseOf(kAcuSubKey), 15 * c.result);
    EXPECT_EQ(d.Phase[0]->text(), QString::number(15 * c.result));
    EXPECT_TRUE(d.Finish->isEnabled());
    EXPECT_TRUE(d.ButtonCalibrate->isEnabled());
    EXPECT_TRUE(Window()->Finish->isEnabled());
    EXPECT_EQ(d.ProgressBar1->value(), d.ProgressBar1->maximum());
    EXPECT_EQ(d.CurrentRow, 0);
    EXPECT_TRUE(dialogs.shown.empty());
    // The node holds what the stored phase sends.
    const std::vector<uint8_t> held = NodeDelay(kAcuSubKey);
    bool modified = false, apply = false;
    SetSubwooferPhase(c.result, modified, apply);
    EXPECT_EQ(NodeDelay(kAcuSubKey), held);
  }
}

TEST_F(TornevaleRunTest, TwoSubwoofersAppendFiftyCLocaleLinesAndTheIdentificationWaitsForTheRun) {
  CLocaleGuard guard;
  // The test needs an installed decimal-comma locale to show the file ignores it; CLocaleGuard
  // puts the locale back afterwards.
  if (!UseDecimalCommaLocale()) GTEST_SKIP() << kNoCommaLocale;
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  ChooseFirstEntries();
  // The first row's sweep arrives as row 1: its quietest step -5 gives Phase[0] 15 × (-5 + 12) =
  // 105, the other row's step 6 gives 15 × (6 - 12) = -90.
  sweepDb = [](int row, int step) -> std::optional<float> {
    return step == (row == 1 ? -5 : 6) ? -47.25f : -30.5f + 0.125f * static_cast<float>(step);
  };
  dialog->ButtonCalibrateClick();
  RunUntilStep([this] { return AtSweepStep(0); });
  dialog->ButtonIdClick();
  // Pressing identify mid-sweep must leave the tone off.
  EXPECT_FALSE(IsIdToneOn()) << "the tone would change the master level mid-sweep";
  RunSteps();
  EXPECT_EQ(dialog->Phase[0]->text(), "105");
  EXPECT_EQ(dialog->Phase[1]->text(), "-90");
  const std::vector<std::string> lines = FileLines(Measurement() / "rms.txt");
  // Two rows of 25 steps (-12..12) each.
  ASSERT_EQ(lines.size(), 50u);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // Six significant digits in the C notation: "-30.375", never "-30,375".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-[0-9]{2}(\\.[0-9]{1,4})?$"))
                    .match(QString::fromStdString(lines[i])).hasMatch());
    const int step = static_cast<int>(i % 25) - 12;
    const float expected = step == (i < 25 ? -5 : 6) ? -47.25f : -30.5f + 0.125f * static_cast<float>(step);
    EXPECT_NEAR(CNumber(lines[i]), expected, 0.01);
  }
  // A second run appends.
  RunCalibration();
  // A second run adds another 50 lines to the same file instead of replacing it.
  EXPECT_EQ(FileLines(Measurement() / "rms.txt").size(), 100u);
  dialog->Finish->click();
  EXPECT_FALSE(dialog->isVisible());
  // Finish closes the dialog with result 1.
  EXPECT_EQ(dialog->result(), 1);
}

TEST_F(TornevaleRunTest, ToneChecksNeedMoreThanTheFloorAndTwoDecibelsOverTheNoise) {
  const struct {
    float noise;
    float tone;
    bool passes;
  } cases[] = {{-40.0f, -36.9f, true}, {-38.5f, -36.9f, false}, {-60.0f, -37.1f, false}, {-60.0f, -36.9f, true}};
  lfeSubwoofer = false;
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  ChooseFirstEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.noise << " " << c.tone);
    dialogs.shown.clear();
    // Each case starts from the same slider level.
    MainControls(Main()).Slider_Volume->setValue(-50);
    noiseDb = c.noise;
    // Two readings, so a repeat of the tone hears the same level as the first try.
    subwooferTones = {c.tone, c.tone};
    RunCalibration();
    // A failed check shows message 5136 and leaves the row's phase at "*".
    EXPECT_EQ(dialogs.Ids(), c.passes ? std::vector<int32_t>{} : std::vector<int32_t>{5136});
    EXPECT_EQ(dialog->Phase[0]->text() != "*", c.passes);
  }
}

// The capture's starts, each with the slider and the master gain last broadcast at the time.
struct StartSeen {
  int slider;
  // 0 when no frame to address 0xFF with command 0x1F was sent since the frames were cleared.
  uint32_t gain;
};

TEST_F(TornevaleRunTest, AWeakToneIsRepeatedOnceTenDecibelsLouderAtTheLevelAlreadySent) {
  const struct {
    const char* what;
    std::deque<std::optional<float>> sub, pair;
    std::vector<int32_t> ids;
    int startsBeforeSweep;  // noise, tones and repeats
    int repeat;             // the repeat's start
  } cases[] = {
      {"weak subwoofer, then loud", {-50.0f, -30.0f}, {}, {}, 4, 2},
      {"weak subwoofer twice", {-50.0f, -50.0f}, {}, {5136}, 3, 2},
      {"weak pair twice", {}, {-50.0f, -50.0f}, {5135}, 4, 3},
      {"weak pair, then loud", {}, {-50.0f, -14.0f}, {}, 4, 3},
  };
  lfeSubwoofer = false;
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  ChooseFirstEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    MainControls(Main()).Slider_Volume->setValue(-50);
    subwooferTones = c.sub;
    pairTones = c.pair;
    std::vector<StartSeen> starts;
    // Each capture start notes the slider and the last master gain broadcast so far.
    capture->onStart = [&] {
      uint32_t gain = 0;
      for (const SimFrame& f : network->Frames())
        if (f.address == 0xFF && f.command == 0x1F) gain = GainOf(f);
      starts.push_back({Main().Level().count(), gain});
    };
    // Only this run's frames count toward the gain a start sees.
    network->ClearFrames();
    RunCalibration();
    capture->onStart = nullptr;
    EXPECT_EQ(dialogs.Ids(), c.ids);
    const bool done = c.ids.empty();
    ASSERT_GE(starts.size(), static_cast<size_t>(c.startsBeforeSweep));
    if (!done) {
      // A check failing twice stops before the sweep: no more starts, the dialog back to row 0 and
      // state 0, and the slider back at -50.
      EXPECT_EQ(starts.size(), static_cast<size_t>(c.startsBeforeSweep));
      EXPECT_EQ(dialog->CurrentRow, 0);
      EXPECT_EQ(dialog->TornevaleState, 0);
      EXPECT_TRUE(dialog->ButtonCalibrate->isEnabled());
      EXPECT_TRUE(dialog->GroupBox->isEnabled());
      EXPECT_FALSE(dialog->Finish->isEnabled());
      EXPECT_EQ(dialog->ProgressBar1->value(), 0);
      EXPECT_EQ(Main().Level().count(), -50);
    } else {
      // A run that goes on adds one start per sweep step, and the raised level stays.
      EXPECT_EQ(starts.size(), static_cast<size_t>(c.startsBeforeSweep) + 25);
      EXPECT_EQ(Main().Level().count(), -30) << "not lowered again";
    }
    // The repeat hears the level it was raised to.
    const StartSeen& repeat = starts[static_cast<size_t>(c.repeat)];
    EXPECT_EQ(repeat.slider, -30);
    // Sending the gain for -30 once more makes its frame the last one, to compare with the gain
    // the repeat heard.
    SetMasterVolume(LevelStep(-30));
    EXPECT_EQ(repeat.gain, GainOf(network->Frames().back()));
    EXPECT_EQ(dialog->SkipToneRouting, 0);
  }
}

TEST_F(TornevaleRunTest, ASilentNoiseRecordingFailsEveryToneCheck) {
  lfeSubwoofer = false;
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  ChooseFirstEntries();
  // No noise reading leaves NoiseLevel at 0, and then even -3 dB tones fail the check.
  noiseDb = std::nullopt;
  subwooferTones = {-3.0f, -3.0f};
  RunCalibration();
  EXPECT_EQ(dialog->NoiseLevel, 0.0f);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5136});
}

TEST_F(TornevaleRunTest, ASilentPairRecordingStopsTheRunWithItsFileNamed) {
  lfeSubwoofer = false;
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  ChooseFirstEntries();
  pairTones = {std::nullopt};
  RunCalibration();
  // The message names the pair's recording; Calibrate stays off and no step is left pending.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Tornevale error [-1] - No data in two_rms.wav!"});
  EXPECT_FALSE(dialog->ButtonCalibrate->isEnabled());
  EXPECT_FALSE(dialog->StepPending());
}

TEST_F(TornevaleRunTest, ClosingMidSweepClosesTheCaptureAndGivesTheSubwooferItsPhaseBack) {
  const struct {
    const char* what;
    std::function<void()> close;
  } cases[] = {
      {"Cancel", [this] { dialog->ButtonCancel->click(); }},
      {"close box", [this] { dialog->close(); }},
      {"interface lost", [this] { emit Main().Changes().InterfaceLost(); }},
      {"node vanished", [this] { emit Main().Changes().NodeLost(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Step 3 stores 45 degrees; before is the delay the node holds for it.
    const std::vector<uint8_t> before = ReadyWithPhase(3);
    ASSERT_FALSE(HasFatalFailure());
    // An earlier case's abort left no page current; a tick's abort finds the calibration current.
    Main().SetCurrentForm(Window());
    dialog->ButtonCalibrateClick();
    // By step 5 the sweep has already changed the subwoofer's delay, which the next assert makes
    // sure of.
    RunUntilStep([this] { return AtSweepStep(5); });
    ASSERT_TRUE(AtSweepStep(5));
    ASSERT_NE(NodeDelay(kAcuSubKey), before);
    // Cleared so only the calls the close makes are counted.
    capture->calls.clear();
    c.close();
    EXPECT_FALSE(dialog->isVisible());
    // Exactly a stop and a free, in that order.
    EXPECT_EQ(capture->RecordingCalls(), (std::vector<std::string>{"Stop", "Free"}));
    EXPECT_FALSE(dialog->Recording());
    EXPECT_FALSE(dialog->StepPending());
    EXPECT_EQ(PhaseOf(kAcuSubKey), 45);
    EXPECT_EQ(NodeDelay(kAcuSubKey), before);
    // Nothing goes on after the close.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(capture->RecordingCalls().size(), 2u);
  }
}

TEST_F(TornevaleRunTest, AFailedRecordingOrMeasurementStopsTheRunAndGivesThePhaseBack) {
  const struct {
    const char* what;
    std::function<void()> atStepThree;  // at that step's capture start
    const char* message;
  } cases[] = {
      {"start", [this] { capture->startResults.push_back(-1); }, "Error Recording"},
      {"stop", [this] { capture->stopResults.push_back(-1); }, "Error Stopping the wave in device."},
      {"save", [this] { capture->saveResults.push_back(-1); }, "Error Saving"},
      {"silent", [this] { silentStep = 3; }, "Tornevale error [-1] - No data in sub_rms.wav!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Step -2 stores -30 degrees.
    const std::vector<uint8_t> before = ReadyWithPhase(-2);
    ASSERT_FALSE(HasFatalFailure());
    // A previous case may have left silentStep at 3.
    silentStep = 99;
    sweepDb = [this](int, int step) -> std::optional<float> {
      if (step == silentStep) return std::nullopt;
      return -30.0f + static_cast<float>(step);  // -12 would be the quietest
    };
    // The failure is armed only when the sweep starts step 3, so the noise and tone recordings go
    // through.
    capture->onStart = [this, &c] {
      if (dialog->TornevaleState == 153 && dialog->PhaseStep == 3) c.atStepThree();
    };
    RunCalibration();
    capture->onStart = nullptr;
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(PhaseOf(kAcuSubKey), -30);
    EXPECT_EQ(NodeDelay(kAcuSubKey), before);
    // "*" shows the row got no result.
    EXPECT_EQ(dialog->Phase[0]->text(), "*");
    EXPECT_FALSE(dialog->Recording());
    EXPECT_FALSE(dialog->ButtonCalibrate->isEnabled()) << "stays stopped until closed";
    EXPECT_EQ(capture->RecordingCalls().back(), "Free");
  }
}

// The slot table gives one channel taken by two inputs two entries, and a
// channel without a name none in the list: the list's position is no slot.
struct ChannelCase {
  const char* what;
  std::function<void(SubwooferRecord&, SetupHeader&)> change;
  const char* channel;
  int code;  // the chosen channel's slot code: input j side A is 2j + 1
};
// inputCable[2] = 2 puts LFE on a second input, and its code 7 is input 3 side A (2 × 3 + 1);
// Right's code 3 is input 1 side A.
const ChannelCase kChannelCases[] = {
    {"a channel on two inputs", [](SubwooferRecord& s, SetupHeader&) { s.inputCable[2] = 2; }, "LFE", 7},
    {"a channel without a name",
     [](SubwooferRecord&, SetupHeader& h) { std::memset(h.channelNamesA[0], 0, sizeof h.channelNamesA[0]); }, "Right",
     3},
};

class TornevaleChannelTest : public TornevaleRunTest, public testing::WithParamInterface<int> {};

TEST_P(TornevaleChannelTest, TheToneGoesToTheChosenChannelWhateverTheListLeftOut) {
  const ChannelCase& c = kChannelCases[GetParam()];
  SCOPED_TRACE(c.what);
  lfeSubwoofer = false;
  // Applies the case's change to the first subwoofer record and the setup header.
  changeSetup = [&c] { c.change(EngineState().subwoofers.at(0), EngineState().header); };
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  TQELTornevale& d = *dialog;
  // Found by name, since the list's position is no slot; index 0 is "-None-", hence greater than
  // 0.
  const int entry = d.ComboBox_C[0]->findText(QString::fromLatin1(c.channel));
  ASSERT_GT(entry, 0);
  Choose(d.ComboBox_C[0], entry);
  Choose(d.ComboBox_M[0], 1);
  std::vector<SimFrame> toSub;
  // At each capture start in state 1 the frames sent to the subwoofer so far are gathered.
  capture->onStart = [&] {
    if (d.TornevaleState != 1) return;
    for (const SimFrame& f : network->Frames())
      if (f.address == AddressOf(kAcuSubKey)) toSub.push_back(f);
  };
  network->ClearFrames();
  d.ButtonCalibrateClick();
  RunUntilStep([&] { return d.TornevaleState == 2; });
  capture->onStart = nullptr;
  // The sine's tone frame: selector 0, its channel mask, then the crossover frequency.
  const std::vector<uint8_t> tone = {0x00, 0x40, 0x00, static_cast<uint8_t>(1u << (c.code - 1)), 0x7F, 0xFF, 0xFF};
  // The tone bytes may sit anywhere inside a frame's payload.
  const bool found = std::any_of(toSub.begin(), toSub.end(), [&tone](const SimFrame& f) {
    return std::search(f.payload.begin(), f.payload.end(), tone.begin(), tone.end()) != f.payload.end();
  });
  EXPECT_TRUE(found);
}
// Runs both entries of kChannelCases.
INSTANTIATE_TEST_SUITE_P(Lists, TornevaleChannelTest, testing::Range(0, 2));

TEST_F(TornevaleRunTest, ElevenSubwoofersGetTenRowsAndCountAllForTheProgress) {
  changeSetup = [] {
    // Nine copies of the first record with new keys join the two subwoofers already there, eleven
    // in all.
    SubwooferRecord sub = EngineState().subwoofers.at(0);
    for (int i = 0; i < 9; ++i) {
      sub.key = 214100 + i;
      AppendSubwooferRecord(sub);
    }
  };
  for (int i = 0; i < 9; ++i)
    moreNodes.push_back(SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", static_cast<uint32_t>(214100 + i)});
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  // Every one of the kRows rows is shown, though there are more subwoofers than rows.
  for (int k = 0; k < TQELTornevale::kRows; ++k) EXPECT_FALSE(dialog->Edit_S[k]->isHidden()) << k;
  // 11 × 28 = 308: the progress counts each subwoofer, not only those with a row.
  EXPECT_EQ(dialog->ProgressBar1->maximum(), 308);
}

TEST_F(TornevaleRunTest, TheAbortClosesThePairDialogsOnlyWhenNodesVanished) {
  OpenDialog();
  ASSERT_FALSE(HasFatalFailure());
  // With the calibration dialog gone, only the two pair dialogs are open on the window.
  delete dialog.data();
  auto* stereo = new TFormStereoEq(Window()->Pairs(), Measurement(), 0, 0, Window());
  auto* cancel = new TAutoCancelMode(Window()->Pairs(), Measurement(), 0, Window());
  stereo->show();
  cancel->show();
  EXPECT_EQ(TFormStereoEq::OpenInstance(), stereo);
  EXPECT_EQ(TAutoCancelMode::OpenInstance(), cancel);
  // Losing the interface clears the current form but leaves the pair dialogs open.
  emit Main().Changes().InterfaceLost();
  EXPECT_EQ(Main().CurrentForm(), nullptr);
  EXPECT_TRUE(stereo->isVisible());
  EXPECT_TRUE(cancel->isVisible());
  // Not current, the calibration hears nothing more; current again, a vanished node closes them.
  emit Main().Changes().NodeLost();
  EXPECT_TRUE(stereo->isVisible());
  Main().SetCurrentForm(Window());
  emit Main().Changes().NodeLost();
  EXPECT_FALSE(stereo->isVisible());
  EXPECT_FALSE(cancel->isVisible());
  // A vanished node rejects the stereo dialog and clears the stereo request.
  EXPECT_EQ(stereo->result(), QDialog::Rejected);
  EXPECT_FALSE(Window()->Pairs().StereoEqRequested);
  // Deleting the dialogs clears what OpenInstance returns.
  delete stereo;
  delete cancel;
  EXPECT_EQ(TFormStereoEq::OpenInstance(), nullptr);
  EXPECT_EQ(TAutoCancelMode::OpenInstance(), nullptr);
}

}  // namespace
