#pragma once
// One running QEL per user: a lock file in the user's private runtime folder
// is held for the life of the process; the instance that holds it owns the
// companion socket beside it. A second start asks the first, over that
// socket, to bring its current page to the front, and ends.

#include <QString>
#include <memory>
#include <string>

class QLockFile;

// The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is a
// folder of ours that nobody else may enter, else <tmpBase>/qel-<uid>, made
// 0700 when missing and checked likewise (never a symlink). Empty, with the
// reason, when neither is safe.
QString PrivateRuntimeFolder(const QString& xdgRuntimeDir, const QString& tmpBase, std::string* error = nullptr);

class SingleInstance {
 public:
  explicit SingleInstance(QString folder);
  ~SingleInstance();

  // True when this process now is the one instance (a lock left by a dead
  // process is taken over).
  bool Acquire();
  QString SocketPath() const { return folder_ + QStringLiteral("/qel.socket"); }
  // Asks the running instance to front its page; true when it answered.
  bool RequestRaise(int timeoutMs = 2000) const;

 private:
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
};
