#pragma once
// The acoustic wizard's crossover page: walks over the subwoofers and sets
// each one's main-channel crossover, LFE low-pass corner, LFE gain and LFE
// redirect straight into its record and node. The LFE controls are only
// offered to a subwoofer with an LFE input that can redirect.

#include "editors/wizard_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TFormAcuXO final : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormAcuXO(TFormQELMain& main);
  ~TFormAcuXO() override;

  QGroupBox* GroupBoxSub = nullptr;
  QLabel* LabelXO = nullptr;
  QLabel* LabelLFEXO = nullptr;
  QLabel* LabelLFEG = nullptr;
  QComboBox* ComboBox_Bandwidth = nullptr;
  QComboBox* ComboBox_LFEBandwidth = nullptr;
  QComboBox* ComboBox_LFEGain = nullptr;
  QCheckBox* CheckRadioBoxRedirect = nullptr;
  QPushButton* ButtonSound = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  // Nothing while the identification tone plays.
  void Next();
  void Back();
  void BandwidthChange();
  void ComboBox_LFEBandwidthChange();
  // The gain list and the redirect box go to the node together.
  void LFEGainRedirectChange();
  void IDTone();

 private:
  void BuildControls();
  void ShowSubwooferCrossover();
};
