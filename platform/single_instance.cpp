#include "platform/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include "platform/companion_frame.h"

SingleInstance::SingleInstance(QString folder, QString name) : folder_(std::move(folder)), name_(std::move(name)) {}
SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
  lock_ = std::make_unique<QLockFile>(folder_ + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
  // Held for days: only a dead owner makes it stale, never its age.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return true;
  lock_.reset();
  return false;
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
