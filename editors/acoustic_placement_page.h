#pragma once
// The manual acoustic wizard's first page: the placement (location, desktop
// compensation) and distance of each loudspeaker in turn. The node shown
// flashes with its identification tone; while the tone plays Next, Back and
// Cancel do nothing. Every change goes into the node's record at once.

#include <cstdint>

#include "editors/wizard_page.h"
#include "shell/page_operations.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class TFormAcuPlacement final : public WizardPage, public PlacementPage {
  Q_OBJECT
 public:
  explicit TFormAcuPlacement(TFormQELMain& main);
  ~TFormAcuPlacement() override;
  // The router's actions of this page class, one Take each.
  void Take(ActionTag<PageAction::Next>) { Next(); }
  void Take(ActionTag<PageAction::Back>) { Back(); }
  void SetBackEnabled(bool enabled) override;

  QGroupBox* GroupBoxNode = nullptr;  // its caption names the node
  QComboBox* ComboBoxLocation = nullptr;
  QCheckBox* CheckBoxDesktop = nullptr;
  // The projector screen box: hidden and disabled, set only from stored flags.
  QWidget* PanelScreen = nullptr;
  QCheckBox* CheckBoxScreen = nullptr;
  QRadioButton* RadioCompensation = nullptr;
  QRadioButton* RadioEmulation = nullptr;
  QLineEdit* Edit_Distance = nullptr;
  QComboBox* ComboBoxUnit = nullptr;
  QPushButton* ButtonIDTone = nullptr;
  QLabel* Tip = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  // Clear while the page fills its controls for a node: nothing is applied then.
  uint8_t Ready = 0;

  void Next();
  void Back();
  // The placement flags of the controls, handed to the node once ready.
  void CompensationsToggled();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::AcuPlacement>(*this, action); }
  void BuildControls();
  void ShowCurrentPlacementNode();
  void ButtonCancelClick();

  bool nodeShown_ = false;
};
