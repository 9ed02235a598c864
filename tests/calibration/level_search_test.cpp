// The level searches' decisions, which the calibration window and room_check
// both follow: the input's recording level against the sync pulse, and a
// node's master level against its signal.

#include "calibration/level_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace level_search;

struct SearchRun {
  std::vector<int> levels;  // each recording's level, in order
  std::vector<InputStepAction> actions;
  InputVerdict verdict = InputVerdict::Step;
  float gain = 1.0f;
};

// The search as the window runs it, against a room whose pulse peaks at pulseAt(level, attenuation, gain).
SearchRun Search(const std::function<double(uint32_t, bool, float)>& pulseAt) {
  SearchRun run;
  InputLevelSearch search;
  StartInputCalibration(search);
  uint32_t level = 0;
  double pulse = 0;
  for (int i = 0; i < 100; ++i) {
    const InputStep step = InputCalibrationStep(search, level, pulse);
    run.actions.push_back(step.action);
    if (step.action == InputStepAction::FailedTooHigh || step.action == InputStepAction::FailedTooWeak) break;
    level = step.RecordingLevel;
    run.levels.push_back(static_cast<int>(level));
    pulse = pulseAt(level, search.AttenuationOn, search.DigitalGain);
    run.verdict = EvaluateInputCalibration(search, pulse);
    if (run.verdict != InputVerdict::Step) break;
  }
  run.gain = search.DigitalGain;
  return run;
}

TEST(LevelSearchTest, TheInputSearchHalvesItsStepsSwitchesTheAttenuationOnAndGivesUp) {
  // A card far too sensitive: the pulse clips at every level, with or without the attenuation.
  const SearchRun loud = Search([](uint32_t, bool, float) { return 0.95; });
  const std::vector<int> halving = {50, 25, 13, 7, 4, 3, 1};
  std::vector<int> expected = {100};
  expected.insert(expected.end(), halving.begin(), halving.end());
  expected.push_back(100);  // the attenuation on, from the top with a step of 50
  expected.insert(expected.end(), halving.begin(), halving.end());
  EXPECT_EQ(loud.levels, expected);
  EXPECT_EQ(std::count(loud.actions.begin(), loud.actions.end(), InputStepAction::AttenuationOn), 1);
  EXPECT_EQ(loud.actions.back(), InputStepAction::FailedTooHigh);

  // The pulse at 0.5 at the top: the digital gain 0.8 / 0.5, recorded again at 100.
  const SearchRun weak = Search([](uint32_t level, bool, float gain) { return 0.5 * level / 100 * gain; });
  EXPECT_EQ(weak.levels, (std::vector<int>{100, 100}));
  EXPECT_EQ(weak.actions.back(), InputStepAction::DigitalGain);
  EXPECT_FLOAT_EQ(weak.gain, 1.6f);
  EXPECT_EQ(weak.verdict, InputVerdict::Calibrated);

  // Too weak even with the gain: the cable.
  const SearchRun none = Search([](uint32_t, bool, float) { return 0.2; });
  EXPECT_EQ(none.actions.back(), InputStepAction::FailedTooWeak);

  // A pulse behind a high-pass corner is searched on what was recorded, into 0.7..0.9.
  const SearchRun corner = Search([](uint32_t level, bool, float) { return 2.0 * 0.637 / 0.8 * level / 100; });
  EXPECT_EQ(corner.verdict, InputVerdict::Calibrated);
  EXPECT_TRUE(PulseInCalibrationRange(2.0 * 0.637 / 0.8 * corner.levels.back() / 100));
}

TEST(LevelSearchTest, TheInputSearchStopsAfterThirtyRounds) {
  InputLevelSearch search;
  StartInputCalibration(search);
  for (int i = 0; i < kMaxCalibrationRounds; ++i) ASSERT_EQ(EvaluateInputCalibration(search, 0.5), InputVerdict::Step);
  EXPECT_EQ(EvaluateInputCalibration(search, 0.5), InputVerdict::OutOfRounds);
}

TEST(LevelSearchTest, ANodesLevelIsRaisedLoweredAcceptedOrAskedAbout) {
  struct Case {
    const char* what;
    int slider;
    double pulse, signal;
    LevelAction action;
    int nextSlider;
    float offset;
  };
  const Case cases[] = {
      {"accepted at the start", -20, 0.8, 0.5, LevelAction::Accept, -20, 0.0f},
      {"accepted raised", -4, 0.8, 0.5, LevelAction::Accept, -4, 8.0f},
      {"clipped against the pulse: 6 dB down", -20, 0.8, 0.9, LevelAction::Lower, -32, -6.0f},
      {"far below the pulse: to 0 dB at most", -20, 0.8, 0.05, LevelAction::Raise, 0, 20.0824f},
      {"just over 12 dB below: raised part way", -20, 0.8, 0.2, LevelAction::Raise, -3, 8.0412f},
      // At or under 0.65 the pulse raises nothing: why the input is searched on the recorded pulse.
      {"a pulse of 0.637 raises nothing", -20, 0.637, 0.05, LevelAction::Accept, -20, 0.0f},
      {"silent at 0 dB", 0, 0.8, 0.01, LevelAction::SyncPulseError, 0, 0.0f},
      {"no pulse", -20, 0.03, 0.5, LevelAction::SyncPulseError, -20, 0.0f},
      {"a clipped pulse", -20, 0.995, 0.5, LevelAction::SyncPulseError, -20, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LevelDecision d = EvaluateMeasurementLevel(c.slider, c.pulse, c.signal);
    EXPECT_EQ(d.action, c.action);
    if (c.action == LevelAction::SyncPulseError) continue;
    EXPECT_EQ(d.slider, c.nextSlider);
    EXPECT_NEAR(d.LevelOffset, c.offset, 1e-3);
  }
  EXPECT_EQ(ClassifyPulseError(0.49), PulseProblem::NotFound);
  EXPECT_EQ(ClassifyPulseError(0.5), PulseProblem::NodeTooQuiet);
  EXPECT_EQ(ClassifyPulseError(0.9), PulseProblem::NodeTooQuiet);
  EXPECT_EQ(ClassifyPulseError(0.91), PulseProblem::Clipped);
  EXPECT_TRUE(ClipMeasuredAgain(true, -20));
  EXPECT_FALSE(ClipMeasuredAgain(true, kSliderLowest));
  EXPECT_FALSE(ClipMeasuredAgain(false, -20));
}

}  // namespace
