#pragma once
// The compact volume window (the fader beside the System Setup editor and the
// "Show Fader Only" view). Made hidden at start; its controls come later.

#include <QWidget>

class TFormQELVolume : public QWidget {
  Q_OBJECT
 public:
  explicit TFormQELVolume(QWidget* parent = nullptr) : QWidget(parent) {}
};
