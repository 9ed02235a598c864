#pragma once
// The program's first window: whether the Network Interface answers its ping,
// and the link counters. Every 500 ms it opens the interface when it is
// closed and pings it when it is open.

#include <QLabel>
#include <QTimer>
#include <QWidget>

class PlaceholderWindow : public QWidget {
  Q_OBJECT
 public:
  explicit PlaceholderWindow(QString networkSource, QWidget* parent = nullptr);

  // One poll of the interface; the timer calls it.
  void Timer_RaceTimer();
  bool InterfacePresent() const { return present_; }
  QString StatusText() const { return status_->text(); }
  QString CountersText() const { return counters_->text(); }

 private:
  void ShowState();

  QLabel* status_;
  QLabel* counters_;
  QLabel* source_;
  QTimer timer_;
  bool present_ = false;
};
