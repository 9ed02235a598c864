#include "platform/single_instance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/companion_frame.h"

SingleInstance::SingleInstance(QString folder, QString name) : folder_(std::move(folder)), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
  // The file stays: removing it would let a newcomer lock a file nobody else sees.
  if (lockFd_ >= 0) close(lockFd_);
}

bool SingleInstance::Acquire() {
  if (lockFd_ >= 0) return true;
  // A kernel lock on the file: it ends with its process, so a lock left by a
  // dead one is free at once, and no write has to reach the disk first.
  const QByteArray path = QFile::encodeName(folder_ + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
  const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  // Who holds it, for a person looking into the folder.
  const std::string pid = std::to_string(getpid()) + "\n";
  [[maybe_unused]] const bool noted = ftruncate(fd, 0) == 0 && write(fd, pid.data(), pid.size()) > 0;
  lockFd_ = fd;
  return true;
}

QString SingleInstance::SocketPath() const { return folder_ + QLatin1Char('/') + name_ + QStringLiteral(".socket"); }

bool SingleInstance::RequestRaise(int timeoutMs) const {
  const CompanionReply reply = SendCompanionFrame(SocketPath(), kCompanionTagRaise, QByteArray(), timeoutMs);
  return reply.status == CompanionReply::Status::Replied && reply.value == 1;
}

QLocalServer* ListenForRaise(const QString& socketPath, std::function<void()> onRaise, QObject* parent) {
  auto* server = new QLocalServer(parent);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(socketPath);  // what a dead instance left
  if (!server->listen(socketPath)) {
    delete server;
    return nullptr;
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server, onRaise] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      const auto answer = [socket, onRaise] {
        // The raise frame is a tag and a zero length: eight bytes.
        if (socket->bytesAvailable() < 8) return;
        QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
        const QByteArray frame = socket->read(8);
        const bool raise = frame == EncodeCompanionFrame(kCompanionTagRaise, QByteArray());
        socket->write(QByteArray(raise ? "\x01\0\0\0" : "\0\0\0\0", 4));
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();
        if (raise && onRaise) onRaise();
      };
      QObject::connect(socket, &QLocalSocket::readyRead, socket, answer);
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // A peer that sends nothing is not kept.
      QTimer::singleShot(2000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
      });
      answer();
    }
  });
  return server;
}
