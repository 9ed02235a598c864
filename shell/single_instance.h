#pragma once
// One running QEL per user: a lock file in the user's private runtime folder
// is held for the life of the process; the instance that holds it owns the
// companion socket beside it. A second start asks the first, over that
// socket, to bring its current page to the front, and ends.

#include <QString>
#include <memory>
#include <string>

#include "platform/local_link.h"

class QLockFile;

class SingleInstance {
 public:
  explicit SingleInstance(QString folder);
  ~SingleInstance();

  // True when this process now is the one instance (a lock left by a dead
  // process is taken over).
  bool Acquire();
  QString SocketPath() const { return QelSocketPath(folder_); }
  // Asks the running instance to front its page; true when it answered.
  bool RequestRaise(int timeoutMs = 2000) const;

 private:
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
};
