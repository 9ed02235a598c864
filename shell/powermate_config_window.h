#pragma once
// The knob settings window: which knob functions the current setup turns
// off. OK writes "PowermateConfig.ini"; the main window hands the flags to
// the knob reader once the window has closed (editor router step 21).

#include <QDialog>

#include "shell/routed_page.h"

class QCheckBox;
class QPushButton;

class TFormPowermateConfig final : public QDialog, public RoutedPage {
  Q_OBJECT
 public:
  explicit TFormPowermateConfig(QWidget* parent = nullptr);

  QCheckBox* DisableLevel = nullptr;
  QCheckBox* DisableMute = nullptr;
  QCheckBox* DisableBypass = nullptr;
  QPushButton* ButtonFinish = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void FormShow();
  void ButtonFinishClick();
  void ButtonCancelClick();

  QWidget* Window() override { return this; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::PowermateConfig>(*this, action); }
};
