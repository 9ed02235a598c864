#pragma once
// The acoustic wizard's subwoofer phase page: walks over the subwoofers and
// sets each one's distance, phase and level, with a sine at the crossover
// played through the subwoofer and the loudspeakers of one channel to judge
// the phase by. Every value goes straight into the record and the node.

#include <cstdint>

#include "editors/acoustic_walk_page.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class TFormAcuPhase final : public AcousticWalkPage {
  Q_OBJECT
 public:
  explicit TFormAcuPhase(TFormQELMain& main);
  // The router's actions of this page class: the walk page's Take for each.

  QGroupBox* GroupBoxDistance = nullptr;
  QLineEdit* Edit_Distance = nullptr;
  QComboBox* ComboBoxUnit = nullptr;
  QComboBox* ComboBoxChannel = nullptr;
  QSlider* TrackBar_Phase = nullptr;
  QLabel* LabelPhaseValue = nullptr;
  QPushButton* ButtonInvert = nullptr;
  QSlider* TrackBar_Sensitivity = nullptr;
  QLabel* LabelSensitivity = nullptr;
  QPushButton* ButtonIDTone = nullptr;

  // Invert's turning point (as in the subwoofer editor); -12 on show.
  int32_t RememberedPhaseStep = -12;

  // Nothing while the identification tone plays; the test tone stops first.
  void Next() override;
  void Back() override;
  // The test tone to the chosen channel again (also when the identification tone ended).
  void ComboBoxChannelChange();
  void TrackBar_PhaseChange();
  void Invert();
  void TrackBar_SensitivityChange();
  // Only with no test tone chosen.
  void ButtonIDToneClick();

 protected:
  void showEvent(QShowEvent* event) override;
  // Quitting stops the test tone as Next does.
  void LeavingCurrent() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::AcuPhase>(*this, action); }
  void BuildControls();
  void ShowSubwooferPhase();
  void Walk(bool forward);
};
