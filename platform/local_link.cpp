/*
 * Chooses a per-user folder for the socket, checking it with lstat for type, owner and mode, and
 * talks to the running program with one length-prefixed frame per connection. SendCompanionFrame
 * reports how far it got: not connected, connected without a full four-byte answer, or replied.
 */
#include "platform/local_link.h"

#include <QFile>
#include <QLocalSocket>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A real folder (not a symlink) owned by us with no access for others.
bool IsPrivateFolder(const QByteArray& path, std::string* why) {
  struct stat st {};
  // lstat rather than stat, so a symlink is seen as itself and fails the folder test.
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
  // Any group or other permission bit fails the folder, for example mode 0750 or 0701.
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
  // An existing folder makes mkdir fail, so it is left as it is and only checked below.
  if (mkdir(path.constData(), 0700) == 0) chmod(path.constData(), 0700);  // the umask may have narrowed it
  if (IsPrivateFolder(path, &why)) return fallback;
  // why holds the fallback's reason; a reason set by the first check was overwritten.
  if (error) *error = why;
  return QString();
}

QString QelSocketPath(const QString& runtimeFolder) { return runtimeFolder + QStringLiteral("/qel.socket"); }

QByteArray EncodeCompanionFrame(uint32_t tag, const QByteArray& text) {
  QByteArray bytes(8, '\0');
  qToLittleEndian(tag, bytes.data());
  qToLittleEndian(static_cast<uint32_t>(text.size()), bytes.data() + 4);
  return bytes + text;
}

CompanionReply SendCompanionFrame(const QString& socketPath, uint32_t tag, const QByteArray& text, int timeoutMs) {
  CompanionReply reply;
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return reply;
  // From here on, any failure means the server did accept the connection.
  reply.status = CompanionReply::Status::NoReply;
  socket.write(EncodeCompanionFrame(tag, text));
  if (!socket.waitForBytesWritten(timeoutMs)) return reply;
  QByteArray answer;
  // Reads only the bytes still missing, so an answer split across packets is joined and nothing
  // past four bytes is taken.
  while (answer.size() < 4) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs)) return reply;
    answer += socket.read(4 - answer.size());
  }
  reply.status = CompanionReply::Status::Replied;
  reply.value = qFromLittleEndian<uint32_t>(answer.constData());
  return reply;
}
