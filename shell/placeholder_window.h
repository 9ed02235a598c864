#pragma once
// The program's first window: whether the Network Interface answers its ping,
// its kind, the loudspeakers and subwoofers online and the link counters.
// Every 500 ms it asks the interface (opening it when it is closed), adds the
// nodes that joined and forgets those that left.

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
  QString KindText() const { return kind_->text(); }
  QString OnlineText() const { return online_->text(); }

 private:
  void ShowState();

  QLabel* status_;
  QLabel* kind_;
  QLabel* online_;
  QLabel* counters_;
  QLabel* source_;
  QTimer timer_;
  bool present_ = false;
  char kindChar_ = 0;
};
