#pragma once
// The calibration's level searches, as decisions only (no sound card, no
// window): the input's recording level searched until the interface's sync
// pulse peaks at 70-90 % of full scale, and a node's master level searched
// until its signal sits below that pulse. The calibration window and the
// headless room check both take their steps from here, so that the check
// measures as a user's calibration does.

#include <cstdint>

namespace level_search {

// The main level slider: 0.5 dB a step, 0 = 0 dB at most.
constexpr int kSliderStart = -20;    // -10 dB, where every node starts
constexpr int kSliderLowest = -140;  // a clipped recording below it is not taken again
constexpr int kSliderStepDown = 12;  // 6 dB

// The pulse the input calibration aims the recording level at.
constexpr double kPulseLow = 0.7, kPulseHigh = 0.9;
constexpr int kMaxCalibrationRounds = 30;
// The analysis window of a measurement or calibration recording.
constexpr double kPulseWindowLow = 0.6, kPulseWindowHigh = 0.95;

bool PulseInCalibrationRange(double PulseLevel);

// The input calibration's search: where it stands between two recordings.
struct InputLevelSearch {
  int LevelSearchValue = 0;
  int LevelSearchStep = 100;
  int CalibrationRounds = 0;
  bool AttenuationOn = false;
  float DigitalGain = 1.0f;
};

// What the next step of the input calibration does.
enum class InputStepAction {
  Record,           // record the pulse again at RecordingLevel
  AttenuationOn,    // the interface's attenuation switched on, then recorded at RecordingLevel
  DigitalGain,      // the gain applied, recorded again at the same level
  FailedTooWeak,    // above 100 % with too weak a pulse, or a gain already applied (error box 5131)
  FailedTooHigh,    // 0 % with the attenuation already on (error box 5132)
};
struct InputStep {
  InputStepAction action = InputStepAction::Record;
  uint32_t RecordingLevel = 0;
};

// The search's start: value 0, step 100, recording level 0 (the first step then raises it).
void StartInputCalibration(InputLevelSearch& search);
// One step from the pulse the last recording gave: moves the search and says what to do.
InputStep InputCalibrationStep(InputLevelSearch& search, uint32_t RecordingLevel, double PulseLevel);

// What a calibration recording's pulse means for the search.
enum class InputVerdict { Step, OutOfRounds, Calibrated };
// Counts the round when another step is due.
InputVerdict EvaluateInputCalibration(InputLevelSearch& search, double PulseLevel);

// A node's recording judged: its level raised, lowered, accepted, or a pulse
// or signal that needs the user.
enum class LevelAction { SyncPulseError, Raise, Lower, Accept };
struct LevelDecision {
  LevelAction action = LevelAction::Accept;
  int slider = 0;          // the slider for the next recording (Raise, Lower)
  float LevelOffset = 0;   // dB: the list line's on Accept
};
// slider: the main level slider the recording was made at.
LevelDecision EvaluateMeasurementLevel(int slider, double PulseLevel, double SignalLevel);

// A recording that clipped after its pulse is taken again 6 dB lower while the level can go down.
bool ClipMeasuredAgain(bool signalClipped, int slider);

// Why a recording with a sync pulse error cannot be used, by its pulse.
enum class PulseProblem {
  NotFound,      // below 0.5: the cable between the interface and the computer
  Clipped,       // above 0.9
  NodeTooQuiet,  // the pulse came through and the node did not, even at the highest level
};
PulseProblem ClassifyPulseError(double PulseLevel);

}  // namespace level_search
