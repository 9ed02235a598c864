#pragma once
// The System Setup editor. Made hidden at start; the routers show and hide
// it. Its lists and buttons come later.

#include <QWidget>

class TFormQELSystemSetup : public QWidget {
  Q_OBJECT
 public:
  explicit TFormQELSystemSetup(QWidget* parent = nullptr) : QWidget(parent) {}
};
