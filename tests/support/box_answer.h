#pragma once
// A modal box answered as the user answers it, on a private X server: a key
// typed by xdotool once the box has the keyboard (and, where given, once
// `ready` holds); closed at the common limit when that never happens, so that
// the test ends instead of waiting in the box's loop.

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

#include "tests/support/wait_limit.h"
#include "tests/support/xdotool.h"

class BoxAnswer {
 public:
  // isBox: whether the modal window is the box to answer (another modal window is left alone).
  BoxAnswer(QString key, std::function<bool(QWidget&)> isBox, std::function<bool(QWidget&)> ready = {})
      : key_(std::move(key)), isBox_(std::move(isBox)), ready_(std::move(ready)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* box = Box();
      if (answered_ || !box || QApplication::activeWindow() != box || (ready_ && !ready_(*box))) return;
      answered_ = true;
      Xdotool({QStringLiteral("key"), key_});
    });
    poll_.start(20);
    giveUp_.setSingleShot(true);
    QObject::connect(&giveUp_, &QTimer::timeout, [this] {
      if (QWidget* box = Box()) box->close();
    });
    giveUp_.start(kTestWaitMs);
  }
  bool Answered() const { return answered_; }

 private:
  QWidget* Box() const {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && isBox_(*modal) ? modal : nullptr;
  }
  QString key_;
  std::function<bool(QWidget&)> isBox_;
  std::function<bool(QWidget&)> ready_;
  QTimer poll_, giveUp_;
  bool answered_ = false;
};
