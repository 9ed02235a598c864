#pragma once
// The acoustic wizard's summary: one row per node with what the wizard set
// (location, level, distance, delay), subwoofers first. Finish or Cancel
// asks whether the setup file takes the changes; the page stays when the
// save fails, so the values are not lost with the main window's reopen.

#include "editors/wizard_page.h"

class QPushButton;
class QTreeWidget;

class TFormAcuResult final : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormAcuResult(TFormQELMain& main);
  ~TFormAcuResult() override;

  QTreeWidget* ListViewResult = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonFinish = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void Back();

 protected:
  // 4353: Yes saves (the page stays when that fails), No leaves, Cancel stays.
  bool AskToLeave() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::AcuResult>(*this, action); }
  void BuildControls();
  void FillRows();
};
