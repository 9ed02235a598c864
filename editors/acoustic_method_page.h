#pragma once
// The choice of the acoustic method, after the cabling wizard or from the
// Setup menu: no acoustic settings now, the manual acoustic wizard, or the
// automatic room calibration recording through the interface's own sound
// card (switched on and searched for here) or the computer's default input.

#include <cstdint>

#include "calibration/card_search.h"
#include "editors/wizard_page.h"
#include "shell/page_operations.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TFormWizardToAcoustic final : public WizardPage, public InputDeviceChoicePage {
  Q_OBJECT
 public:
  explicit TFormWizardToAcoustic(TFormQELMain& main);

  QGroupBox* GroupMode = nullptr;
  QRadioButton* RadioBoxManual = nullptr;
  QRadioButton* RadioBoxBalivor = nullptr;
  QRadioButton* RadioBoxBalivorDefault = nullptr;
  QLabel* LabelQuestion = nullptr;
  QLabel* LabelInitializing = nullptr;
  QLabel* LabelPleaseWait = nullptr;
  QPushButton* ButtonNo = nullptr;
  QPushButton* ButtonYes = nullptr;

  // The capture device chosen for the calibration: the setup wizard router hands it to the calibration window.
  uint32_t SelectedInputDevice() const override { return selectedInputDevice_; }
  // The interface's version character at construction; 0 in demo mode.
  char InterfaceKind() const { return kind_; }

  void ButtonNoClick();
  void ButtonYesClick();

 protected:
  // Closing the current page leaves the interface's audio off.
  void LeavingCurrent() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardToAcoustic>(*this, action); }
  // Switches the interface's card on and looks for it, pass after pass (the
  // window thread waits meanwhile); the last pass.
  CardSearchPass SearchInterfaceCard();
  // The short test recording the calibration starts from.
  void RecordTestFile(int32_t device, bool reportFailures);
  bool HasOwnCard() const { return kind_ == '4'; }

  char kind_ = 0;
  uint32_t selectedInputDevice_ = 0;
};
