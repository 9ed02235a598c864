#pragma once
// A page of the manual acoustic wizard that walks over the subwoofers: the
// quit question while it is the current page, and Back, Next and Cancel in
// the button row, Cancel doing nothing while the identification tone plays.

#include <cstdint>

#include "editors/wizard_page.h"

class QPushButton;

class AcousticWalkPage : public WizardPage {
  Q_OBJECT
 public:
  // Handlers "Next" and "Back": the walk forward and back.
  virtual void Next() = 0;
  virtual void Back() = 0;
  // The router's Next and Back (the subclass's Run names its class).
  void Take(ActionTag<PageAction::Next>) { Next(); }
  void Take(ActionTag<PageAction::Back>) { Back(); }

  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

 protected:
  AcousticWalkPage(TFormQELMain& main, PageClass page, int32_t titleId);
  ~AcousticWalkPage() override;

  // The three buttons with the texts of the ids; Next is the default.
  void AddWalkButtons(int32_t backId, int32_t nextId, int32_t cancelId);
};
