#pragma once
// The acoustic wizard's crossover page: walks over the subwoofers and sets
// each one's main-channel crossover, LFE low-pass corner, LFE gain and LFE
// redirect straight into its record and node. The LFE controls are only
// offered to a subwoofer with an LFE input that can redirect.

#include "editors/acoustic_walk_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TFormAcuXO final : public AcousticWalkPage {
  Q_OBJECT
 public:
  explicit TFormAcuXO(TFormQELMain& main);
  // The router's actions of this page class: the walk page's Take for each.

  QGroupBox* GroupBoxSub = nullptr;
  QLabel* LabelXO = nullptr;
  QLabel* LabelLFEXO = nullptr;
  QLabel* LabelLFEG = nullptr;
  QComboBox* ComboBox_Bandwidth = nullptr;
  QComboBox* ComboBox_LFEBandwidth = nullptr;
  QComboBox* ComboBox_LFEGain = nullptr;
  QCheckBox* CheckRadioBoxRedirect = nullptr;
  QPushButton* ButtonSound = nullptr;

  // Nothing while the identification tone plays.
  void Next() override;
  void Back() override;
  void BandwidthChange();
  void ComboBox_LFEBandwidthChange();
  // The gain list and the redirect box go to the node together.
  void LFEGainRedirectChange();
  void IDTone();

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::AcuXO>(*this, action); }
  void BuildControls();
  void ShowSubwooferCrossover();
};
