/*
 * Serves the companion's frames on a local socket. Each accepted peer is checked for our user id
 * and held in peers_ with its partial bytes, arrival time and serial. Read collects the frame,
 * calls the handler and answers with one result word, after which the socket is closed. A 500 ms
 * timer drops peers that missed the deadline and listens again if the server closed.
 */
#include "shell/companion_server.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "engine/clock.h"

namespace {

// Example: 1 becomes the bytes 01 00 00 00.
QByteArray Word(uint32_t value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

}  // namespace

bool PeerIsSameUser(int socketDescriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // Any failure of the query, or a short credentials struct, counts as a foreign peer.
  if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof credentials && credentials.uid == getuid();
}

CompanionServer::CompanionServer(MessageHandler onMessage, std::function<void()> onRaise, QObject* parent)
    : QObject(parent),
      onMessage_(std::move(onMessage)),
      onRaise_(std::move(onRaise)),
      server_(new QLocalServer(this)),
      deadlineTimer_(new QTimer(this)) {
  // The socket file is made accessible to our user only.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &CompanionServer::Accept);
  deadlineTimer_->setInterval(500);
  connect(deadlineTimer_, &QTimer::timeout, this, [this] {
    DropStalledPeers();
    KeepListening();
  });
}

CompanionServer::~CompanionServer() {
  // Sockets outlive this object until deleteLater runs, so their signals must no longer reach
  // these lambdas.
  for (auto& [socket, peer] : peers_) socket->disconnect(this);
}

bool CompanionServer::Listen(const QString& socketPath) {
  path_ = socketPath;
  QLocalServer::removeServer(socketPath);
  if (!server_->listen(socketPath)) return false;
  deadlineTimer_->start();
  return true;
}

bool CompanionServer::IsListening() const { return server_->isListening(); }

void CompanionServer::KeepListening() {
  // A failed accept (no descriptor left) makes the server close and remove its socket file.
  if (path_.isEmpty() || server_->isListening()) return;
  QLocalServer::removeServer(path_);
  server_->listen(path_);
}

void CompanionServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // A foreign peer is aborted before any byte of it is read.
    if (!PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // The serial comes from accepted_, which only grows, so the smallest one is the earliest peer
    // still held.
    if (peers_.size() >= static_cast<size_t>(kMaxPeers)) {
      const auto oldest = std::min_element(peers_.begin(), peers_.end(), [](const auto& a, const auto& b) {
        return a.second.serial < b.second.serial;
      });
      Drop(oldest->first);
    }
    peers_[socket] = Peer{QByteArray(), GetEngineClock().NowMs(), ++accepted_};
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { Forget(socket); });
    // Bytes that came before readyRead was connected would otherwise wait for more data.
    if (socket->bytesAvailable() > 0) Read(socket);
  }
}

void CompanionServer::Read(QLocalSocket* socket) {
  auto found = peers_.find(socket);
  if (found == peers_.end()) return;
  QByteArray& bytes = found->second.bytes;
  const auto held = [&bytes] {
    return std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
  };
  CompanionFrame frame = ExamineCompanionFrame(held());
  while (frame.status == CompanionFrame::Status::Incomplete) {
    // Only the missing count is read, so bytes past this frame stay in the socket. An empty read
    // returns to wait for the next readyRead, and the deadline drops a peer that stays short.
    const QByteArray more = socket->read(static_cast<qint64>(frame.missing));
    if (more.isEmpty()) return;
    bytes += more;
    frame = ExamineCompanionFrame(held());
  }
  if (frame.status == CompanionFrame::Status::BadTag) {
    Answer(socket, 0);
    return;
  }
  if (frame.status == CompanionFrame::Status::TooLong) {
    Answer(socket, 1);
    return;
  }
  const uint32_t tag = frame.tag;
  const QByteArray text(reinterpret_cast<const char*>(frame.text.data()), static_cast<qsizetype>(frame.text.size()));
  // The handler may run a message box: the peer must not be read meanwhile.
  peers_.erase(found);
  QPointer<QLocalSocket> alive(socket);
  // A frame that passed the check and is not a message is a raise, answered with 1. A message with
  // no handler is answered with 0.
  uint32_t result = 1;
  if (tag == kTagMessage) {
    result = onMessage_ ? onMessage_(text) : 0;
  } else if (onRaise_) {
    onRaise_();
  }
  // If the socket is destroyed while the handler runs, no answer is written.
  if (alive) Answer(socket, result);
}

void CompanionServer::Answer(QLocalSocket* socket, uint32_t result) {
  peers_.erase(socket);
  // Disconnecting first keeps Read and Forget from running for a socket that is about to be
  // deleted.
  socket->disconnect(this);
  socket->write(Word(result));
  socket->flush();
  socket->disconnectFromServer();
  socket->deleteLater();
}

void CompanionServer::Forget(QLocalSocket* socket) {
  // A socket that Read, Answer or Drop already removed is not deleted a second time.
  if (peers_.erase(socket)) socket->deleteLater();
}

void CompanionServer::DropStalledPeers() {
  const uint64_t now = GetEngineClock().NowMs();
  for (auto it = peers_.begin(); it != peers_.end();) {
    // Example: connected at 1000 ms and checked at 3100 ms, the difference of 2100 is at least
    // 2000, so the peer is dropped. A peer whose handler is running is not in the map and so is
    // never timed out.
    if (now - it->second.connectedAtMs < kFrameDeadlineMs) {
      ++it;
      continue;
    }
    // The iterator moves on before Drop erases the entry it pointed to.
    QLocalSocket* socket = (it++)->first;
    Drop(socket);
  }
}

void CompanionServer::Drop(QLocalSocket* socket) {
  peers_.erase(socket);
  socket->disconnect(this);
  // abort discards unsent data, so a dropped peer gets no answer word.
  socket->abort();
  socket->deleteLater();
}
