#pragma once
// Windows shown again stay where they were: a window the program hides and
// shows (the main window, the System Setup editor, the volume window) comes
// back at the place the user left it or the program gave it, not where a
// window manager would put a new window.

#include <QObject>

class QApplication;

class WindowPlaces final : public QObject {
  Q_OBJECT
 public:
  // Watches every window of the application.
  explicit WindowPlaces(QApplication& app);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
