#pragma once
// The two wizard pages that choose how audio reaches the loudspeakers: the
// signal format (AES/EBU digital or analog) and the AES/EBU cable mode
// (single or dual wire). Each shows the engine's choice when it is shown and
// hands a new one to the engine only when the user picks the other radio
// button, since a change empties every cable and group name.

#include <functional>

#include "editors/wizard_page.h"

class QButtonGroup;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QRadioButton;

// A wizard page with one choice of two, the progress gauge and Cancel, Back, Next.
class FormatChoicePage : public WizardPage {
  Q_OBJECT
 public:
  // The texts of one page by string id; the tip under the frame as composed.
  // Both pages show the same progress, "(2/7)".
  struct Texts {
    int caption, cancel, back, next, frame, first, second, heading;
    QString tip;
  };
  FormatChoicePage(TFormQELMain& main, PageClass page, const Texts& texts);

  QGroupBox* Frame = nullptr;
  QRadioButton* FirstRadio = nullptr;   // the first choice (AES/EBU, single wire)
  QRadioButton* SecondRadio = nullptr;  // the second choice (analog, dual wire)
  QButtonGroup* Choice = nullptr;
  QProgressBar* Gauge = nullptr;
  QPushButton* ButtonCancel = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;

 protected:
  // Whether the engine holds the second choice.
  virtual bool EngineHoldsSecond() const = 0;
  // The user picked the other choice: the engine switches (and empties the cabling).
  virtual void HandToEngine(bool second) = 0;
  virtual void Next() = 0;
  virtual void Back() = 0;

  void showEvent(QShowEvent* event) override;

 private:
  void UserPicked();
};

class TFormWizardSignal final : public FormatChoicePage {
  Q_OBJECT
 public:
  explicit TFormWizardSignal(TFormQELMain& main);
  QRadioButton* RadioDigital() const { return FirstRadio; }
  QRadioButton* RadioAnalog() const { return SecondRadio; }

 protected:
  bool EngineHoldsSecond() const override;
  void HandToEngine(bool second) override;
  void Next() override;
  void Back() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardSignal>(*this, action); }
};

class TFormWizardAES final : public FormatChoicePage {
  Q_OBJECT
 public:
  explicit TFormWizardAES(TFormQELMain& main);
  QRadioButton* RadioSingleWire() const { return FirstRadio; }
  QRadioButton* RadioDualWire() const { return SecondRadio; }

 protected:
  bool EngineHoldsSecond() const override;
  void HandToEngine(bool second) override;
  void Next() override;
  void Back() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardAES>(*this, action); }
};
