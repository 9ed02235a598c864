#pragma once
// The cables page: names and types the channels of the cable at the engine's
// cable cursor. In the setup wizard it walks over the cables and creates new
// ones; opened from the System Setup editor it is a dialog that edits one
// cable (new or existing) and saves it with Ok, or puts it back as it was.
// The mode is fixed when the page is made: a dialog when the editor is then
// the current page.

#include <cstdint>

#include "editors/wizard_page.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

class TFormWizardCables final : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormWizardCables(TFormQELMain& main);
  ~TFormWizardCables() override;
  // The router's actions of this page class, one Take each.
  void Take(ActionTag<PageAction::NewCable>) { NewCable(); }

  bool IsDialogMode() const { return dialogMode_; }

  QGroupBox* GroupBoxCable = nullptr;
  QLineEdit* EditLeft = nullptr;
  QLineEdit* EditRight = nullptr;
  QLabel* LabelLeft = nullptr;
  QLabel* LabelRight = nullptr;
  // The type panels; each holds Main, LFE and Not Used (button ids = the type).
  QWidget* PanelLeft = nullptr;
  QWidget* PanelRight = nullptr;
  QButtonGroup* TypesLeft = nullptr;
  QButtonGroup* TypesRight = nullptr;
  QPushButton* ButtonNew = nullptr;
  QLabel* LabelCableCount = nullptr;
  QLabel* LabelCurrent = nullptr;
  QLabel* TipNewCable = nullptr;  // the third step, with its number
  QLabel* StepNewCable = nullptr;
  QLabel* Tip = nullptr;
  QProgressBar* Gauge = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  uint8_t Committed = 0;  // dialog mode: saved, the close keeps the edit
  uint8_t Loading = 0;    // the page fills its controls: the type handlers do nothing

  QRadioButton* TypeButton(bool sideA, int32_t type) const;

  // Moves to the next cable, or adds one; then fills the page.
  void NewCable();
  // The name rule for the two fields (the one left, or both before a step):
  // false when a name was refused (warned) and nothing was stored.
  bool EditChannelName();
  void Next();
  void Back();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardCables>(*this, action); }
  void BuildControls();
  void ArrangeForDialog();
  void FillPage();
  // A type button of side A or B (LeftChannelType, RightChannelType).
  void ChannelType(bool sideA, int32_t type);
  // The New button: the names typed so far go through the rule first.
  void ButtonNewClick();
  void Ok();
  void StoreShownNames();

  bool dialogMode_ = false;
  bool singleWire_ = false;
  bool filled_ = false;
  bool inRule_ = false;
  bool leaving_ = false;
};
