#pragma once
// The knob on the main window: the reader thread with the knob as its
// source, the gestures acting on the main window's controls, the per-setup
// knob and level display settings files, and the knob settings page. Install
// fills the main window's knob and settings hooks.

#include <QObject>
#include <memory>

#include "engine/clock.h"
#include "platform/knob_report_source.h"
#include "shell/knob_gestures.h"
#include "shell/knob_reader.h"

class TFormQELMain;
struct MainWindowControls;

// The gestures' target: the main window's level slider, group tree, Mute
// All, bypass and preset buttons.
class MainWindowKnobTarget final : public KnobTarget {
 public:
  MainWindowKnobTarget(TFormQELMain& main, MainWindowControls& controls) : main_(main), controls_(controls) {}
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
  MainWindowControls& controls_;
};

class MainWindowKnob final : public QObject {
  Q_OBJECT
 public:
  MainWindowKnob(TFormQELMain& main, MainWindowControls& controls);
  ~MainWindowKnob() override;
  // Sets the main window's hooks and registers the knob settings page.
  void Install();
  PWThread& Reader() { return reader_; }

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
