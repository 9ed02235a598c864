#pragma once
// The always-on-top level display: the setup's name and the master level in
// large digits, semi-transparent. A parentless tool window that never takes
// the activation from the window the user works in; the main window fills
// and shows it. Closing it unchecks the main window's box, which hides it.

#include <QWidget>

class QLabel;
class QSlider;

class TFormLevel final : public QWidget {
  Q_OBJECT
 public:
  explicit TFormLevel(QWidget* parent = nullptr);

  QLabel* StaticText1 = nullptr;  // setup name
  QLabel* Label3 = nullptr;       // level digits
  QLabel* Label4 = nullptr;       // "dB"
  QSlider* TrackBar1 = nullptr;   // transparency 200..255

  void TrackBar1Change();
  // The texts the main window writes; muted shows the digits in red.
  void ShowLevel(const QString& setupName, const QString& level, bool muted);

 protected:
  void closeEvent(QCloseEvent* event) override;
};
