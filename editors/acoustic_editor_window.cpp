#include "editors/acoustic_editor_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QShowEvent>

#include "shell/main_window.h"
#include "shell/manual_opener.h"

AcousticEditorWindow::AcousticEditorWindow(TFormQELMain& main, unsigned dockStep, const char* windowClass,
                                           QWidget* parent)
    : QMainWindow(parent), main_(main), dockStep_(dockStep), windowClass_(windowClass) {}

void AcousticEditorWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Restoring a minimised window is no new show.
  if (!event->spontaneous()) FormShow();
}

void AcousticEditorWindow::closeEvent(QCloseEvent* event) {
  // The question is asked once: closing from inside the close goes through.
  if (closing_) {
    event->accept();
    return;
  }
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  closing_ = true;
  FormClose();
  event->accept();
}

void AcousticEditorWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (moving_ || !isVisible()) return;
  moving_ = true;
  main_.ShowSetupEditorPage(dockStep_);
  moving_ = false;
}

void AcousticEditorWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_F1) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  ShowHelpForWindow(windowClass_);
  event->accept();
}
