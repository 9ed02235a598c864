#pragma once
// The always-on-top level display. Made hidden at start; its readout comes later.

#include <QWidget>

class TFormLevel : public QWidget {
  Q_OBJECT
 public:
  explicit TFormLevel(QWidget* parent = nullptr) : QWidget(parent) {}
};
