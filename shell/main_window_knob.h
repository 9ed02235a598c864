#pragma once
// The knob on the main window: the reader thread with the knob as its
// source, the gestures acting on the main window's controls, the per-setup
// knob and level display settings files, and the knob settings page; and the
// main window's services the shell itself gives.

#include <QObject>
#include <atomic>
#include <memory>

#include "engine/clock.h"
#include "platform/knob_report_source.h"
#include "shell/knob_gestures.h"
#include "shell/knob_reader.h"
#include "shell/main_window_services.h"

class TFormQELMain;

// The gestures' target: the main window's level, group tree, Mute All,
// bypass and presets, through the window's operations.
class MainWindowKnobTarget final : public KnobTarget {
 public:
  explicit MainWindowKnobTarget(TFormQELMain& main) : main_(main) {}
  bool ShiftHeld() override;
  bool CtrlHeld() override;
  void AddLevelSteps(int steps) override;
  void StepActiveGroup(int direction) override;
  bool MuteAllDown() override;
  void SetMuteAll(bool down) override;
  bool BypassEnabled() override;
  void ToggleBypass() override;
  int FocusedPreset() override;
  void CallPreset(int preset) override;
  void PauseGui(int ms) override;

 private:
  TFormQELMain& main_;
};

class MainWindowKnob final : public QObject {
  Q_OBJECT
 public:
  // mainThreadBusy: set by the window for a whole tick; the reader stays off the knob meanwhile.
  MainWindowKnob(TFormQELMain& main, std::atomic<bool>& mainThreadBusy);
  ~MainWindowKnob() override;
  // Registers the knob settings page and follows the windows' showing.
  void Install();
  PWThread& Reader() { return reader_; }
  // The reader thread, its visibility taken first; stopping joins it.
  void StartReader();
  void StopReader();
  // The current setup's knob settings file, handed to the reader.
  void ReadSettings();

 protected:
  // Show and hide of the main and compact volume windows set the reader's visibility.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateVisibility();
  TFormQELMain& main_;
  RealClock clock_;
  EvdevKnobReportSource source_;
  MainWindowKnobTarget target_;
  PWThread reader_;
};

// The services the shell gives the main window: the knob reader and the
// per-setup settings files. The setup wizard is built above the shell: the
// layer that builds it derives from this and runs it.
class KnobWindowServices : public MainWindowServices {
 public:
  explicit KnobWindowServices(MainWindowKnob& knob) : knob_(knob) {}
  LevelWindowSettings ReadLevelWindowSettings() override;
  void WriteLevelWindowSettings(const LevelWindowSettings& settings) override;
  void ReadKnobSettings() override { knob_.ReadSettings(); }
  void StartKnobReader() override { knob_.StartReader(); }
  void StopKnobReader() override { knob_.StopReader(); }

 private:
  MainWindowKnob& knob_;
};

// What a main window has before its program hands it services: the shell's,
// and a File > New that only resets the setup, as no wizard is built.
std::unique_ptr<MainWindowServices> MakeShellWindowServices(MainWindowKnob& knob);
