#pragma once
// The rapid cabling wizard's two pages. The preset page picks one of the
// fourteen rapid cabling presets (the engine sets up the whole cabling from
// it) and goes on only when the nodes online fit the preset. The marking page
// then walks over the loudspeakers online: each one flashes (and plays its
// identification tone on request) while the user picks its position from the
// positions not yet assigned.

#include <QString>

#include "editors/wizard_page.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// Item n of a list as a text; "" for an index out of range.
QString GetListItemText(const QListWidget& list, int n);

class TFormRapidSystem final : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormRapidSystem(TFormQELMain& main);

  QLabel* Tip1 = nullptr;
  QLabel* Tip2 = nullptr;
  QGroupBox* GroupBox = nullptr;
  QComboBox* ComboBoxSystems = nullptr;
  QProgressBar* Gauge = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void ComboBoxSystemsChange();
  // The preset must fit the nodes online (else 4632 and the page stays).
  void Next();
  void Back();

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::RapidSystem>(*this, action); }
  void ApplyPreset();
};

class TFormRapidMark final : public WizardPage {
  Q_OBJECT
 public:
  explicit TFormRapidMark(TFormQELMain& main);
  // The router's actions of this page class, one Take each.
  void Take(ActionTag<PageAction::ButtonNextClick>) { ButtonNextClick(false); }
  void Take(ActionTag<PageAction::ButtonBackClick>) { ButtonBackClick(false); }

  QLabel* Tip1 = nullptr;
  QLabel* Tip2 = nullptr;
  QLabel* LabelSystem = nullptr;
  QGroupBox* GroupBoxPosition = nullptr;
  QLabel* LabelPositions = nullptr;
  QListWidget* ListBoxLS = nullptr;
  QPushButton* ButtonID = nullptr;
  QProgressBar* Gauge = nullptr;
  QPushButton* ButtonBack = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonCancel = nullptr;

  // From the user, the selected position goes to the current loudspeaker
  // first; the router calls it without, to start the walk. Then the next
  // loudspeaker, or past the last one the connection summary.
  void ButtonNextClick(bool fromUser);
  // The router's call (returning from the summary) first counts every
  // position as assigned. Then the previous loudspeaker gives its position
  // back, or before the first one the preset page.
  void ButtonBackClick(bool fromUser);
  void ButtonIDClick();
  void ButtonCancelClick();
  void FillUndefinedPositions();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::RapidMark>(*this, action); }
  void ShowLoudspeaker(const std::string& description);
};
