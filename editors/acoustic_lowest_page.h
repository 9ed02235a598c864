#pragma once
// The lowest-level page: the loudspeaker that plays the lowest level becomes
// the wizard's reference node. The online loudspeakers are listed; the
// selected one plays band-limited pink noise while the test signal is on.

#include "editors/wizard_page.h"
#include "shell/page_operations.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class TFormAcuLowest final : public WizardPage, public TestSignalPage {
  Q_OBJECT
 public:
  explicit TFormAcuLowest(TFormQELMain& main);
  ~TFormAcuLowest() override;
  // The router's actions of this page class, one Take each.
  void Take(ActionTag<PageAction::TestSignalToggle>) { TestSignalToggle(); }
  // TestSignal, carried to and from the level page.
  bool TestSignalOn() const override;
  void SetTestSignalOn(bool on) override;

  QGroupBox* GroupBoxLoudspeakers = nullptr;
  QListWidget* ListBoxLoudspeakers = nullptr;
  QGroupBox* GroupBoxSignal = nullptr;
  QPushButton* TestSignal = nullptr;  // a toggle: down while the signal is on
  QLabel* Tip = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void TestSignalToggle();
  void Next();
  void Back();

 protected:
  void showEvent(QShowEvent* event) override;
  // Quitting the wizard from here silences both signals first.
  void LeavingCurrent() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::AcuLowest>(*this, action); }
  void BuildControls();
  void FillList();
  // The node of the selected row becomes the reference node.
  void SelectionChanged();

  bool listing_ = false;
};
