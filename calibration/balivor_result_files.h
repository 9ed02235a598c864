#pragma once
// The calibration's files around the tools' runs: the status files cleared
// before a run, an earlier run's results cleared before a new pass, and on
// closing the results imported into the records (saying what was left out),
// their files copied into the setup's own folder and the setup backed up there.

#include <filesystem>
#include <string>

class CalibrationResultFiles {
 public:
  CalibrationResultFiles(std::filesystem::path measurementFolder, std::filesystem::path setupResultFolder);

  const std::filesystem::path& MeasurementFolder() const { return measurementFolder_; }
  const std::filesystem::path& SetupResultFolder() const { return setupResultFolder_; }

  // At the window's opening: the status files an earlier run left.
  void ClearStatusFiles() const;
  // Before a tool starts: an earlier run's outcome would report this one's.
  void ClearToolOutcome() const;
  // Only "error.txt": before the loopback, whose outcome is its own file.
  void ClearToolError() const;
  // Before a new pass: the list and every online node's result and graph files,
  // which would otherwise be imported for nodes the pass does not measure.
  void ClearEarlierResults() const;
  // A tool reported its run done.
  bool DoneReported() const;
  void ClearDone() const;
  // The tool's outcome: true when it ran to its end and reported done without an error.
  bool ToolSucceeded(bool runFailed, int exitCode) const;
  // What the tool's "error.txt" tells the user, empty when it left none.
  std::string ToolError() const;

  // ImportBalivorResults, telling the user what it left out.
  void Import() const;
  void CopyResultsToSetupFolder() const;
  // The saved setup file beside the results.
  void BackUpSetup() const;

 private:
  std::filesystem::path measurementFolder_;
  std::filesystem::path setupResultFolder_;
};
