#pragma once
// The pages the setup wizard starts on: "Loudspeakers Online" (the counts
// the polling loop writes while it is current), the welcome page of a first
// run, the demo page that defines the virtual loudspeakers, and the
// introduction that branches to the rapid or the manual cabling.

#include "editors/wizard_page.h"

class QLabel;
class QPushButton;
class QSpinBox;

class TFormWizardNodes : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormWizardNodes(TFormQELMain& main);

  // The online loudspeakers (two-way and three-way) and subwoofers.
  void ShowCounts(int mains, int subwoofers);
  // Every node leaves its modes, then recent setups or the welcome page.
  void Next();

  QLabel* LabelMains = nullptr;
  QLabel* LabelSubs = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardNodes>(*this, action); }
};

class TFormWizardWelcome : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormWizardWelcome(TFormQELMain& main);

  // The demo page in demo mode, else the introduction on a fresh session.
  void RunWizard();

  QPushButton* ButtonRun = nullptr;
  QPushButton* ButtonCancel = nullptr;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardWelcome>(*this, action); }
};

class TFormWizardDemo : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormWizardDemo(TFormQELMain& main);

  // The demo system with the numbers chosen, then the introduction.
  void NextClick();
  void BackClick();

  QSpinBox* SpinLoudspeakers = nullptr;
  QSpinBox* SpinSubwoofers = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardDemo>(*this, action); }
};

class TFormWizardIntro : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormWizardIntro(TFormQELMain& main);

  void RapidClick();
  void ManualClick();
  void BackClick();

  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonRapid = nullptr;
  QPushButton* ButtonManual = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardIntro>(*this, action); }
};
