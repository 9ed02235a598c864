#pragma once
// The window both acoustic editors are: a routed page whose show fills it,
// whose close asks the editor's close question once and then closes it, whose
// moves keep the compact volume window docked beside it (through the editor
// router's step), and whose F1 opens the manual at its page; with the level,
// distance, preview and Apply controls both have and the handlers of those.

#include <QMainWindow>
#include <cstdint>
#include <functional>

#include "shell/close_once.h"
#include "shell/routed_page.h"
#include "shell/router_steps.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class TFormQELMain;
class TFormQELRealResponse;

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
  // The "Modified Settings" radio's handler.
  virtual void ModifiedSettings() = 0;
  // The Solo button's handler: the solo state goes to the nodes.
  virtual void ButtonSoloClick(bool bySender) = 0;
  // The edited node is gone: the close asks nothing and keeps nothing.
  virtual void MarkConnectionLost() = 0;

  // What the System Setup editor and the response view ask of the visible editor (the subwoofer's first).
  // Its node vanished: it closes with 4609. False when no editor is visible.
  static bool CloseVisibleEditorForLostNode(TFormQELMain& main);
  // The response view closed: no visible editor drives it any more.
  static void ResponseViewClosed();
  // Draws the response graph's curve again; the response view it drives follows.
  virtual void DrawResponseCurve() = 0;

  // What both editors have alike: the level, the distance and its delay, the
  // preview's "Modified Settings", Apply, and the response view they drive.
  QSlider* TrackBar_Sensitivity = nullptr;
  QLineEdit* Edit_Sensitivity = nullptr;
  QLineEdit* EditDistance = nullptr;
  QComboBox* ComboBoxUnit = nullptr;
  QLabel* LabelDelay = nullptr;
  QRadioButton* RadioBoxModified = nullptr;
  QPushButton* ButtonApply = nullptr;
  uint8_t ResponseViewOpen = 0;  // 1 while this window drives the response view

  void InputSensitivityChange(bool bySender);
  int EditDistanceKeyPress(char& key);
  // The open response view when this window drives one; null otherwise.
  TFormQELRealResponse* ResponseView() const;

 protected:
  // dockStep: the editor router's step that docks the volume window beside
  // it; windowClass: the manual's page for F1.
  AcousticEditorWindow(TFormQELMain& main, SetupEditorStep dockStep, const char* windowClass, QWidget* parent);

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  // Runs an engine setter with the two marks; writes them back when the control ran it.
  void RunSetter(bool bySender, const std::function<void(bool&, bool&)>& setter);
  void RefreshDistanceTexts();
  // ButtonGRR: the response view for the node with the key.
  void ShowResponseViewFor(int32_t key);

  TFormQELMain& main_;

 private:
  SetupEditorStep dockStep_;
  const char* windowClass_;
  bool moving_ = false;  // keeps the volume window's docking from re-entering
  CloseOnce closing_;
};
