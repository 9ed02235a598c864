#include "shell/single_instance.h"

#include <QFile>
#include <QLockFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/companion_server.h"

namespace {

// A real folder (not a symlink) owned by us with no access for others.
bool IsPrivateFolder(const QByteArray& path, std::string* why) {
  struct stat st {};
  if (lstat(path.constData(), &st) != 0) {
    *why = path.toStdString() + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = path.toStdString() + " is not a folder";
    return false;
  }
  if (st.st_uid != getuid()) {
    *why = path.toStdString() + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    *why = path.toStdString() + " is open to other users";
    return false;
  }
  return true;
}

}  // namespace

QString PrivateRuntimeFolder(const QString& xdgRuntimeDir, const QString& tmpBase, std::string* error) {
  std::string why;
  if (!xdgRuntimeDir.isEmpty() && IsPrivateFolder(QFile::encodeName(xdgRuntimeDir), &why)) return xdgRuntimeDir;
  const QString fallback = tmpBase + QStringLiteral("/qel-") + QString::number(getuid());
  const QByteArray path = QFile::encodeName(fallback);
  if (mkdir(path.constData(), 0700) == 0) chmod(path.constData(), 0700);  // the umask may have narrowed it
  if (IsPrivateFolder(path, &why)) return fallback;
  if (error) *error = why;
  return QString();
}

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {}
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
  lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("/qel.lock"));
  // Held for days: only a dead owner makes it stale, never its age.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return true;
  lock_.reset();
  return false;
}

bool SingleInstance::RequestRaise(int timeoutMs) const {
  return SendCompanionFrame(SocketPath(), CompanionServer::kTagRaise, QByteArray(), timeoutMs) == 1;
}
