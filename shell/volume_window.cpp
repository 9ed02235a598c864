#include "shell/volume_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/main_window.h"
#include "shell/window_registry.h"

TFormQELVolume::TFormQELVolume(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TFormQELVolume"));
  setWindowTitle(QStringLiteral("QEL"));
  auto* title = new QLabel(QStringLiteral("TFormQELVolume"));
  title->setObjectName(QStringLiteral("PlaceholderTitle"));
  ButtonNormal = new QPushButton(QStringLiteral("Back to Main Page"));
  ButtonNormal->setObjectName(QStringLiteral("ButtonNormal"));
  connect(ButtonNormal, &QPushButton::clicked, this, &TFormQELVolume::BackToMain);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title);
  layout->addStretch();
  layout->addWidget(ButtonNormal);
  setMinimumSize(180, 160);
}

void TFormQELVolume::BackToMain() {
  // The fader stood in for the main window: closing it brings the main window back.
  if (FormQELMain && FormQELMain->CurrentForm.data() == this) {
    hide();
    FormQELMain->ShowSetupEditorPage(0);
  } else {
    hide();
  }
}

void TFormQELVolume::closeEvent(QCloseEvent* event) {
  event->ignore();
  BackToMain();
}
