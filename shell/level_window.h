#pragma once
// The always-on-top level display. Made hidden at start; its readout comes
// later. It never takes the activation from the window the user works in.

#include <QWidget>

class TFormLevel : public QWidget {
  Q_OBJECT
 public:
  explicit TFormLevel(QWidget* parent = nullptr)
      : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("TFormLevel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(160, 60);
  }
};
