// The calibration's level searches, as decisions only.

#include "calibration/level_search.h"

#include <cmath>

namespace level_search {

bool PulseInCalibrationRange(double PulseLevel) { return PulseLevel >= kPulseLow && PulseLevel <= kPulseHigh; }

void StartInputCalibration(InputLevelSearch& search) {
  search.CalibrationRounds = 0;
  search.LevelSearchValue = 0;
  search.LevelSearchStep = 100;
}

InputStep InputCalibrationStep(InputLevelSearch& search, uint32_t RecordingLevel, double PulseLevel) {
  int l = search.LevelSearchValue;
  int s = search.LevelSearchStep;
  const int previous = l;
  // A pulse below 0.7 moves the level up by the step and one above 0.9 moves it down. A pulse in
  // range leaves l unchanged and so falls through to the branches below.
  if (PulseLevel < kPulseLow) l += s;
  else if (PulseLevel > kPulseHigh) l -= s;
  // A step larger than the level left counts as reaching 0.
  if (l < 0) l = 0;
  // A move counts only when the level changed and lands in 1..100. From the start (value 0, step
  // 100), a weak pulse gives level 100 and step 50, then a strong one gives 50 and step 25, and so
  // on.
  if (l != previous && l > 0 && l <= 100) {
    s /= 2;
    // When halving takes the step from 1 to 0 it becomes 2, so the search keeps moving instead of
    // stalling.
    if (s < 1) s = 2;
    search.LevelSearchValue = l;
    search.LevelSearchStep = s;
    return {InputStepAction::Record, static_cast<uint32_t>(l)};
  }
  // Reaching 0 for the first time switches the attenuation on and restarts the search from the top
  // at level 100 with step 50.
  if (l == 0 && !search.AttenuationOn) {
    search.AttenuationOn = true;
    search.LevelSearchValue = 100;
    search.LevelSearchStep = 50;
    return {InputStepAction::AttenuationOn, 100};
  }
  search.LevelSearchValue = l;
  // At full level, a pulse above 0.25 is scaled toward 0.8 once by digital gain; for example, a
  // pulse of 0.4 gives a gain of 2.0. Once a gain above 1 is set, this branch is not taken again.
  if (l >= 100 && PulseLevel > 0.25 && search.DigitalGain <= 1.0f) {
    search.DigitalGain = static_cast<float>(0.8 / PulseLevel);
    return {InputStepAction::DigitalGain, RecordingLevel};
  }
  return {l == 0 ? InputStepAction::FailedTooHigh : InputStepAction::FailedTooWeak, RecordingLevel};
}

InputVerdict EvaluateInputCalibration(InputLevelSearch& search, double PulseLevel) {
  // Each out-of-range pulse uses one of the 30 rounds. Once 30 are counted, the answer is
  // OutOfRounds whatever the pulse, even one in range.
  if (!PulseInCalibrationRange(PulseLevel) && search.CalibrationRounds < kMaxCalibrationRounds) {
    ++search.CalibrationRounds;
    return InputVerdict::Step;
  }
  if (search.CalibrationRounds >= kMaxCalibrationRounds) return InputVerdict::OutOfRounds;
  return InputVerdict::Calibrated;
}

LevelDecision EvaluateMeasurementLevel(int slider, double PulseLevel, double SignalLevel) {
  const int s = slider;
  const double p = PulseLevel, v = SignalLevel;
  double a = 0, b = 0, c = 0;
  // The dB figures are computed only below 0 dB with a pulse above 0.65. Otherwise a, b and c stay
  // 0, b > c is false, and Raise cannot be chosen.
  if (s < 0 && p > 0.65) {
    a = 20 * std::log10(p) - 6;
    b = 20 * std::log10(p) - 12;
    c = 20 * std::log10(v);
  }
  if ((v < 0.05 && s == 0) || p < 0.05 || p > 0.99) return {LevelAction::SyncPulseError, s, 0};
  // The signal more than 12 dB below the pulse, and the level can rise.
  if (b > c && s < 0) {
    // For example, at slider -20 with pulse 0.8 and signal 0.2: a ≈ -7.94, b ≈ -13.94 and c ≈
    // -13.98, so the offset is ≈ 8.04 dB and raised ≈ -3.92, which truncates to -3. A raise past 0
    // is capped at 0.
    const auto offset = static_cast<float>(a - c + 2);
    const double raised = s + 2.0 * offset;
    return {LevelAction::Raise, raised > 0 ? 0 : static_cast<int>(std::trunc(raised)), offset};
  }
  // A signal at or above the pulse lowers the slider by 12 steps, which is 6 dB.
  if (v >= p) return {LevelAction::Lower, s - kSliderStepDown, -6};
  // The level relative to the -10 dB start.
  return {LevelAction::Accept, s, static_cast<float>((s + 20) * 0.5)};
}

bool ClipMeasuredAgain(bool signalClipped, int slider) { return signalClipped && slider > kSliderLowest; }

PulseProblem ClassifyPulseError(double PulseLevel) {
  if (PulseLevel < 0.5) return PulseProblem::NotFound;
  if (PulseLevel > 0.9) return PulseProblem::Clipped;
  return PulseProblem::NodeTooQuiet;
}

}  // namespace level_search
