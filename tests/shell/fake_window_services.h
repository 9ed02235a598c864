#pragma once
// A stand-in for the services the layers above the shell give the main
// window: it counts the calls, gives the level display settings a test sets,
// keeps the last ones written and runs what a test puts in for the wizard.

#include <functional>
#include <optional>

#include "shell/main_window_services.h"
#include "shell/setup_files_actions.h"

class FakeWindowServices final : public MainWindowServices {
 public:
  LevelWindowSettings ReadLevelWindowSettings() override { return levelWindow; }
  void WriteLevelWindowSettings(const LevelWindowSettings& settings) override { written = settings; }
  void ReadKnobSettings() override { ++knobSettingsReads; }
  void StartKnobReader() override { ++readerStarts; }
  void StopKnobReader() override { ++readerStops; }
  void RunSetupWizard() override {
    ++wizards;
    if (wizard) wizard();
  }

  LevelWindowSettings levelWindow;
  std::optional<LevelWindowSettings> written;
  int knobSettingsReads = 0;
  int readerStarts = 0;
  int readerStops = 0;
  int wizards = 0;
  std::function<void()> wizard;
};
