#pragma once
// A start-up probe for the start benchmark: linked into a program, it writes
// one line per top-level window the first time that window is exposed,
//   <process CPU ms> <window class>
// to the descriptor named by QEL_WINDOW_MARK_FD. Without the variable it does
// nothing. It hooks itself in when the QApplication is made, so a program
// only has to link it.

#include <QObject>

class QEvent;

class WindowMark final : public QObject {
 public:
  explicit WindowMark(int fd, QObject* parent = nullptr) : QObject(parent), fd_(fd) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int fd_;
};
