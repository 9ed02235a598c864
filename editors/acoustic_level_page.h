#pragma once
// The level page: every loudspeaker other than the reference node in turn is
// matched to the reference's level. The operator switches the pink noise
// between the two and turns the calibrating loudspeaker's level down.

#include "editors/wizard_page.h"
#include "shell/page_operations.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class MarkedSlider;
class SliderMarks;

class TFormAcuLevel final : public WizardPage, public TestSignalPage {
  Q_OBJECT
 public:
  explicit TFormAcuLevel(TFormQELMain& main);
  ~TFormAcuLevel() override;
  // The router's actions of this page class, one Take each.
  void Take(ActionTag<PageAction::Next>) { Next(); }
  void Take(ActionTag<PageAction::Back>) { Back(); }
  void Take(ActionTag<PageAction::TestSignal>) { TestSignal(); }
  // ButtonON, carried to and from the lowest-level page.
  bool TestSignalOn() const override;
  void SetTestSignalOn(bool on) override;

  QGroupBox* GroupBoxReference = nullptr;
  QRadioButton* RadioReference = nullptr;  // captioned with the reference node
  QGroupBox* GroupBoxCalibrating = nullptr;
  QRadioButton* RadioCalibrating = nullptr;  // captioned with the calibrating node
  MarkedSlider* TrackBar_Sensitivity = nullptr;  // -300..0: the level in tenths of a dB
  SliderMarks* ScaleSensitivity = nullptr;   // -30 .. 0 dB
  QLineEdit* Edit_Level = nullptr;
  QGroupBox* GroupBoxSignal = nullptr;
  QPushButton* ButtonON = nullptr;  // a toggle: down while the signal is on
  QLabel* Tip = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void Next();
  void Back();
  void TestSignal();
  void SensitivityChange();
  // The signal plays from the node of the radio button that is on.
  void ActivateNode();

 protected:
  void showEvent(QShowEvent* event) override;
  // Quitting the wizard from here silences both signals first.
  void LeavingCurrent() override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::AcuLevel>(*this, action); }
  void BuildControls();
  // Forward (1) or backward: the next calibrating loudspeaker; false at the end.
  bool ShowLevelNode(int direction);
  // The engine's level key handler; a level it took moves the slider and goes out.
  int LevelFieldKey(char& key);
  // The slider's level as the field shows it.
  QString LevelText() const;
  void ShowLevelText();
};
