#pragma once
// The calibration's input: the sound card and its input line, and the input
// level searched against the interface's sync pulse (with the interface's
// attenuation and a digital gain where the level alone does not reach it)
// before the loopback tool measures the input once. A valid earlier
// calibration of the same card and line ("Loopback.txt") is taken as it is.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calibration/level_search.h"

class CalibrationHost;
class CalibrationRecording;
class CalibrationToolRuns;

class InputCalibration {
 public:
  // What the window shows as the calibration goes.
  struct Events {
    std::function<void()> calibrated;  // the loopback tool measured the input: the pass may start
    // The search or the loopback ended without a result; errorId is the box
    // to show (0: none), clearProgress also resets the progress and the primary mark.
    std::function<void(int32_t errorId, bool clearProgress)> failed;
  };
  enum class Detection { Found, NoDevice, NoInputLine };

  InputCalibration(CalibrationHost& host, CalibrationRecording& recording, CalibrationToolRuns& tools,
                   std::filesystem::path folder, Events events);

  // The card chosen on the method page (0: the default card, whose input line is looked for).
  Detection DetectSoundCard(uint32_t deviceIndex);
  // What DetectSoundCard found, as the window shows it.
  const std::string& CardName() const { return cardName_; }
  const std::string& LineName() const { return lineName_; }
  // The card's level before the window changed it: read once, at the first detection.
  bool SavedLevelRead() const { return savedLevelRead_; }
  uint32_t SavedRecordingLevel() const { return savedRecordingLevel_; }

  // Before a pass: the earlier calibration when it is of this card and line,
  // else (asked first when it is of another) the search and the loopback tool.
  void LoadInputCalibration(uint32_t deviceIndex);
  // "Loopback.txt": recording level, attenuation, card and line names, gain.
  // False when it does not open; what a line does not give stays as it was.
  bool ReadLoopbackFile();
  // The calibration forgotten, to be searched again at the next pass.
  void Forget();

  bool AttenuationOn() const { return search_.AttenuationOn; }
  // The search or the loopback run is under way: a start waits for its end.
  bool InputCalibrationPhase() const { return inputCalibrationPhase_; }
  void EndInputCalibrationPhase() { inputCalibrationPhase_ = false; }
  // The user kept an earlier calibration of another card: the pass does not start.
  bool RecalibrationDeclined() const { return recalibrationDeclined_; }
  int LevelSearchValue() const { return search_.LevelSearchValue; }
  // The levels the search set, in order (also what the mixer was told).
  const std::vector<int>& SearchLevels() const { return searchLevels_; }

 private:
  void StartSearchAndLoopback();
  void RunLoopbackTool();
  void StartInputCalibration();
  void InputCalibrationStep();
  void RecordAt(int level);
  void EvaluateInputCalibration();
  void LoopbackEnded();
  void Failed(int32_t errorId);

  // What "_SystemLoopback.mat" was before the loopback run: the run counts only when it changed it.
  struct FileStamp {
    bool exists = false;
    std::filesystem::file_time_type time{};
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp Stamp(const std::filesystem::path& path);

  CalibrationHost& host_;
  CalibrationRecording& recording_;
  CalibrationToolRuns& tools_;
  std::filesystem::path folder_;
  std::filesystem::path LoopbackMatPath;  // the loopback tool's result in folder_
  Events events_;
  std::string cardName_, lineName_;
  bool savedLevelRead_ = false;
  uint32_t savedRecordingLevel_ = 0;
  std::string StoredSoundCardName, StoredInputLineName;  // what "Loopback.txt" was calibrated with
  bool inputCalibrationPhase_ = false;
  bool recalibrationDeclined_ = false;
  // LevelSearchValue, LevelSearchStep, CalibrationRounds and the interface's attenuation.
  level_search::InputLevelSearch search_;
  std::vector<int> searchLevels_;
  FileStamp loopbackBefore_;
};
