#pragma once
// The compact volume window (the fader beside the System Setup editor and the
// "Show Fader Only" view). Made hidden at start; until its controls come, it
// names itself and its button leads back to the main window.

#include <QWidget>

class QPushButton;

class TFormQELVolume : public QWidget {
  Q_OBJECT
 public:
  explicit TFormQELVolume(QWidget* parent = nullptr);
  // "Back to Main Page".
  QPushButton* ButtonNormal = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BackToMain();
};
