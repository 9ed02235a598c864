#pragma once
// The start window: shown modally before the message loop while the main
// window's race timer looks for the Network Interface. Each tick advances it;
// after five ticks (or at the first tick that counts nodes when a setup was
// named) it opens that setup, shows the "Loudspeakers Online" page, or offers
// demo mode when no interface answered.

#include <QDialog>
#include <QPixmap>
#include "shell/close_once.h"

class QLabel;
class QPainter;
class QProgressBar;
class TFormQELMain;

class TFormQELStart : public QDialog {
  Q_OBJECT
 public:
  // Made and shown before the main window, so that it is on screen while the
  // other windows are built; FormCreate ties it to the main window.
  TFormQELStart();

  // The race timer starts and the start window becomes the current page.
  void FormCreate(TFormQELMain& main);
  // One step of the search; the race timer calls it.
  void AdvanceStartSearch();
  // No interface answered: the demo question.
  void EnterDemoMode();
  // Closing more than once is harmless (the demo path closes twice).
  void Close();

  QLabel* RevText = nullptr;
  QLabel* StatusText = nullptr;
  QProgressBar* ProgressBar = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  // Closing while still the current page (by hand, before the search
  // decided) ends the program.
  void FormCloseQuery();
  void OpenNamedSetup();
  void DrawPicture(QPainter& p) const;

  TFormQELMain* main_ = nullptr;
  CloseOnce closing_;
  // The picture never changes, but every tick's progress and status text
  // repaint through it: it is drawn once.
  QPixmap picture_;
};
