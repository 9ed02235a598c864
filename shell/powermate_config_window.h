#pragma once
// The knob settings window. One is made hidden at start and never shown; the
// editor router makes a modal one of its own each time.

#include <QDialog>

class TFormPowermateConfig : public QDialog {
  Q_OBJECT
 public:
  explicit TFormPowermateConfig(QWidget* parent = nullptr) : QDialog(parent) {}
};
