#pragma once
// The calibration's measurement passes: the primary pass and the secondary
// positions, node after node, each recorded until its signal sits below the
// interface's pulse, and the line each adds to the measurement list (with the
// node lists the tools and the import read beside it).

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CalibrationHost;
class CalibrationRecording;
class StepTimer;
class QObject;

class MeasurementPass {
 public:
  // What the pass asks and tells the window.
  struct Events {
    std::function<bool()> primaryMarked;    // the primary pass is marked done
    std::function<bool()> singleMode;       // one position only
    std::function<int()> microphoneSerial;  // 0 for the default microphone
    std::function<void()> nodeDone;         // the node is measured (or left out): on to the next
    std::function<void()> ended;            // no node is left
    std::function<void()> recalibrate;      // the user asked for the input to be calibrated again
    std::function<void()> cancelled;        // the user stopped after a pulse too wide
  };

  // owner: the window, which owns the timers.
  MeasurementPass(QObject* owner, CalibrationHost& host, CalibrationRecording& recording,
                  std::filesystem::path folder, bool demo, Events events);

  // A new run: no position measured, no node counted.
  void Reset();
  // The count-down before the pass, then.
  void RunStartCountdown(int second, std::function<void()> then);
  void StopCountdown();
  // Selects the next node the wizard's order gives and measures it; the pass ends after the last.
  void MeasureNextLoudspeaker();
  // A secondary position (1..3) chosen for the next pass; the count grows on its first choice.
  void SelectPosition(int position);
  void EndSecondaryPass() { SecondaryPass = false; }
  int CurrentPosition() const { return currentPosition_; }
  bool PositionMeasured(int position) const { return positionMeasured_[static_cast<size_t>(position)]; }
  void MarkCurrentPositionMeasured() { positionMeasured_[static_cast<size_t>(currentPosition_)] = true; }
  bool Secondary() const { return SecondaryPass; }
  // The measured nodes play without their records' trims: they get them back.
  void RestoreBypassedNodes();

  // Secondary positions measured in this run.
  int MeasurementPositionCount() const { return positionCount_; }
  // Nodes measured in the primary pass.
  int MeasuredLoudspeakerCount() const { return loudspeakerCount_; }
  // By measured node, up to 123; a shorter run leaves an earlier one's behind.
  const std::vector<std::string>& MeasuredKeys() const { return measuredKeys_; }
  const std::vector<std::string>& MeasuredNames() const { return measuredNames_; }
  // How many of the keys and names this run measured.
  size_t MeasuredCount() const;
  // The node being measured, 0 after the last.
  uint32_t MeasuredNode() const { return measuredNode_; }
  // What a pass would have measured: the result list's tests and benchmark start from it.
  void SetMeasured(std::vector<std::string> keys, std::vector<std::string> names, int count);

 private:
  void StartLoudspeakerMeasurement(bool readIdentity);
  void ReadNodeIdentity();
  void RecordingEnded();
  void EvaluateMeasurementLevel();
  void HandleSyncPulseError();
  void WriteMeasurementListLine();
  void RewriteMeasurementListLine();
  void LeaveOutNode();
  // A node heard too little: questionId asks whether to measure it again
  // (Yes) or leave it out and go on (No); about names it.
  void AskAboutQuietNode(int32_t questionId, const std::string& about);
  // "<name> (<key>)" of the node being measured.
  std::string NodeText() const;
  // No node is left: every node back to normal, and the window shows the pass done.
  void FinishMeasurementPass();
  // "<key>" or "<key>_<n>" at a secondary position.
  std::string RecordingBase() const;

  CalibrationHost& host_;
  CalibrationRecording& recording_;
  std::filesystem::path folder_;
  std::filesystem::path ListFilePath;  // the measurement list in folder_
  bool demo_ = false;
  Events events_;
  StepTimer* wait_ = nullptr;  // the count-down's seconds
  bool SecondaryPass = false;  // a secondary position is being measured
  int currentPosition_ = 0;
  std::array<int, 4> PositionNumber{};  // by position 1..3: its file-name suffix, the order first measured
  std::array<bool, 4> positionMeasured_{};
  int positionCount_ = 0;
  int loudspeakerCount_ = 0;
  std::vector<std::string> measuredKeys_;
  std::vector<std::string> measuredNames_;
  uint32_t measuredNode_ = 0;
  float LevelOffset = 0;  // dB, the level column of the node's list line
  bool nodesBypassed_ = false;
  // The node under measurement as its list line names it (the model already "Mulen" where listed so).
  struct Identity {
    std::string key, name, model, version;
  };
  Identity NodeIdentity;
};
