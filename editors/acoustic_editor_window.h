#pragma once
// The window both acoustic editors are: a routed page whose show fills it,
// whose close asks the editor's close question once and then closes it, whose
// moves keep the compact volume window docked beside it (through the editor
// router's step), and whose F1 opens the manual at its page.

#include <QMainWindow>

#include "shell/routed_page.h"

class TFormQELMain;

class AcousticEditorWindow : public QMainWindow, public RoutedPage {
  Q_OBJECT

 public:
  QWidget* Window() override { return this; }

  // Fills the controls when the window is shown (not when it is restored).
  virtual void FormShow() = 0;
  // True when the window may close.
  virtual bool FormCloseQuery() = 0;
  // What closing does once the question let it.
  virtual void FormClose() = 0;

 protected:
  // dockStep: the editor router's step that docks the volume window beside
  // it; windowClass: the manual's page for F1.
  AcousticEditorWindow(TFormQELMain& main, unsigned dockStep, const char* windowClass, QWidget* parent);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  TFormQELMain& main_;

 private:
  unsigned dockStep_;
  const char* windowClass_;
  bool moving_ = false;  // keeps the volume window's docking from re-entering
  bool closing_ = false;
};
