#pragma once
// What the main window asks of the layers above the shell: the per-setup
// settings files, the knob reader and the setup wizard. Every operation is
// pure, so an implementation that leaves one out does not build. Changes go
// the other way, through ChangeNotices.

struct LevelWindowSettings;

class MainWindowServices {
 public:
  virtual ~MainWindowServices() = default;
  // The level display's settings file of the current setup.
  virtual LevelWindowSettings ReadLevelWindowSettings() = 0;
  virtual void WriteLevelWindowSettings(const LevelWindowSettings& settings) = 0;
  // The knob settings file of the current setup, handed to the knob reader.
  virtual void ReadKnobSettings() = 0;
  // The knob reader thread: started while a knob is present, stopped and joined on close.
  virtual void StartKnobReader() = 0;
  virtual void StopKnobReader() = 0;
  // File > New: the recent-setups page's Run Wizard without a sender.
  virtual void RunSetupWizard() = 0;
};
