#pragma once
// The calibration's recordings, for the input level and for the nodes alike:
// started on the sound card's input line with the signal and the pulse asked
// for, run for their time, stopped, saved into the measurement folder and
// analysed for the pulse and the signal's level; and what is said when that
// folder cannot be written. It keeps the input line, its recording level and
// the digital gain the input calibration found.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class CalibrationHost;
class QObject;
class StepTimer;

class CalibrationRecording {
 public:
  // The sound card's input the recordings are made from.
  struct InputLine {
    uint32_t CaptureDeviceIndex = 0;  // 0 = the default card
    uint32_t MixerId = 0;  // the mixer layer's card that carries the line
    uint8_t NoLevelControl = 0;  // the card has no mixer control for the line
    std::string RecordingLineName = "Microphone";
    bool InputLineValid = false;  // the card's detection found a line to record from
  };

  // owner: the window, which owns the timers.
  CalibrationRecording(QObject* owner, CalibrationHost& host, std::filesystem::path folder, bool demo);

  InputLine& Input() { return input_; }
  const InputLine& Input() const { return input_; }
  // The level the next recording is made at, in percent; sent to the card as it starts.
  uint32_t RecordingLevel = 0;
  // The sound card's recording level in percent, where the card has a mixer control.
  void SendInputLevel(uint32_t percent) const;
  float Gain() const { return gain_; }
  void SetGain(float gain) { gain_ = gain; }

  // Starts a recording of the interface's pulse (calibration) or of a node;
  // then runs once the signal has been asked for (at once when the capture did not start).
  void StartRecording(bool calibration, std::function<void()> then);
  // Runs elapsed after ms, unless the procedure stopped meanwhile.
  void RunFor(uint32_t ms, std::function<void()> elapsed);
  bool Running() const;
  // Stops, saves (a node's as base + ".wav") and analyses; recorded is false
  // when nothing usable came back.
  void StopRecording(const std::string& base, std::function<void(bool recorded)> then);
  // Stops and frees a capture that runs, saving nothing; the timers stop.
  void Abandon();
  // A short recording into "test.wav", which wakes the card.
  void TestRecording() const;
  // The noise in the room: false when the procedure stopped; noiseTooHigh
  // also when the noise could not be recorded.
  bool CheckBackgroundNoise(bool& noiseTooHigh);

  // What the last analysis found: the peaks of the sync pulse and of the
  // signal after it, as fractions of full scale.
  double PulseLevel = 0;
  double SignalLevel = 0;
  // How far the last node recording's signal stood above the room's noise, dB; nothing when not measured.
  std::optional<double> SignalToNoise() const { return signalToNoise_; }
  // The last node's pulse was too wide; cleared by the caller.
  bool PulseTooWide() const { return pulseTooWide_; }
  void ClearPulseTooWide() { pulseTooWide_ = false; }
  // The last recording clipped and the level can still go down: it is taken
  // again 6 dB lower, and the clip is the cause the user is told.
  bool ClipMeasuredAgain() const;

  // False, having said which folder and why, when the measurement folder cannot be written.
  bool FolderWritable() const;

 private:
  // The recording's time is up: the progress moves on, then what RunFor was given.
  void Recording_TimerTimer();
  int32_t AnalyseRecording(const std::string& path);
  bool SaveMeasurementWav(const std::string& base);
  // A calibration recording as "sync.wav"; false when it could not be saved.
  bool SaveSyncWav();
  // "Error Saving!!", and which folder cannot be written and why when that is the cause.
  void ReportSaveFailure() const;
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  CalibrationHost& host_;
  std::filesystem::path folder_;
  bool demo_ = false;
  StepTimer* wait_ = nullptr;             // the pause before the signal and after the save
  StepTimer* Recording_Timer = nullptr;   // the recording's time
  std::function<void()> recordingEnded_;  // what runs when Recording_Timer fires
  InputLine input_;
  float gain_ = 1.0f;
  bool calibration_ = false;
  bool capturing_ = false;  // a capture runs and has not been stopped
  int64_t pulseAskedFrame_ = -1;  // where the recording stood when its pulse was asked for
  int32_t PulseWidth = 0;  // samples, from the last analysis
  bool signalClipped_ = false;  // the last analysed recording clipped after its pulse
  bool pulseTooWide_ = false;
  std::optional<double> signalToNoise_;
};
