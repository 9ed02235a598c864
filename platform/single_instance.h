#pragma once
// One running program per user: a lock on the file "<name>.lock" in the
// user's private runtime folder is held for the life of the process (the
// kernel drops it when the process ends, however it ends); the instance
// that holds it listens on the socket "<name>.socket" beside it. A second
// start asks the first, over that socket, to come to the front, and ends.

#include <QString>
#include <functional>
#include <string>

#include "platform/local_link.h"

class QLocalServer;
class QObject;

class SingleInstance {
 public:
  SingleInstance(QString folder, QString name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process now is the one instance (what a dead process
  // left is taken over).
  bool Acquire();
  QString SocketPath() const;
  // Asks the running instance to come to the front; true when it answered.
  bool RequestRaise(int timeoutMs = 2000) const;

 private:
  QString folder_;
  QString name_;
  int lockFd_ = -1;
};

// The first instance's end for a program that takes no other messages: each
// raise request on the socket calls onRaise and is answered 1. Null when it
// cannot listen there.
QLocalServer* ListenForRaise(const QString& socketPath, std::function<void()> onRaise, QObject* parent);
