#pragma once
// The main program's end of the companion's messages, over the per-user
// local socket. A frame (platform/companion_frame.h) is a uint32 tag, a uint32
// length and that many text bytes (little-endian); the answer is one uint32
// result. Tag 32 carries a companion command or setup path, tag 1 asks the
// running program to come to the front (a second start). Only peers of our
// own user id are served; a text over 199 bytes is refused unread, and a peer
// that sends no complete frame within 2 s is dropped. At most 32 peers are
// held at once (a newcomer pushes out the oldest), so a flood of silent
// connections cannot use up the descriptors; should an accept fail all the
// same, the server listens again at its path.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

#include "platform/companion_frame.h"

class QLocalServer;
class QLocalSocket;
class QTimer;

// Whether the process at the other end of a connected local socket runs as our user.
bool PeerIsSameUser(int socketDescriptor);

class CompanionServer : public QObject {
  Q_OBJECT
 public:
  static constexpr uint32_t kTagRaise = kCompanionTagRaise;
  static constexpr uint32_t kTagMessage = kCompanionTagMessage;
  static constexpr uint32_t kMaxTextBytes = kCompanionMaxTextBytes;
  static constexpr uint64_t kFrameDeadlineMs = 2000;
  static constexpr int kMaxPeers = 32;

  using MessageHandler = std::function<uint32_t(const QByteArray& text)>;
  CompanionServer(MessageHandler onMessage, std::function<void()> onRaise, QObject* parent = nullptr);
  ~CompanionServer() override;

  // Removes what a dead instance left at the path, then listens there.
  bool Listen(const QString& socketPath);
  // Drops peers whose frame is not complete 2 s after they connected (engine clock).
  void DropStalledPeers();
  // Listens again when a failed accept closed the server (run every 500 ms).
  void KeepListening();
  bool IsListening() const;
  int PeerCount() const { return static_cast<int>(peers_.size()); }

 private:
  struct Peer {
    QByteArray bytes;
    uint64_t connectedAtMs = 0;
    uint64_t serial = 0;  // order of arrival
  };
  void Accept();
  void Read(QLocalSocket* socket);
  void Answer(QLocalSocket* socket, uint32_t result);
  void Forget(QLocalSocket* socket);
  void Drop(QLocalSocket* socket);

  MessageHandler onMessage_;
  std::function<void()> onRaise_;
  QLocalServer* server_;
  QTimer* deadlineTimer_;
  QString path_;
  uint64_t accepted_ = 0;
  std::map<QLocalSocket*, Peer> peers_;
};
