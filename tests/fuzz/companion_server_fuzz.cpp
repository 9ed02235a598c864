// Feeds an arbitrary peer byte stream to the companion server over a real
// local socket, in chunks (their size from the first byte), up to the end of
// its frame or else to its end and a hang-up.
// Whatever the stream, the server hands on a text only from a complete frame
// of tag 32, exactly as the frame reader cuts it, raises only for a complete
// frame of tag 1, answers the word the frame calls for, and forgets the peer.

#include <QCoreApplication>
#include <QLocalSocket>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/clock.h"
#include "shell/companion_server.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/support/wait.h"

namespace {

struct Served {
  std::vector<QByteArray> texts;
  int raises = 0;
};

Served& Seen() {
  static Served served;
  return served;
}

// One server for every input, on a clock that never moves: no peer is
// dropped for taking long.
CompanionServer& Server(QString& path) {
  static int argc = 1;
  static char name[] = "companion_server_fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static VirtualClock clock;
  // The server hangs up once it answered while the rest of the stream may still go out.
  static const bool clockSet = (SetEngineClock(&clock), std::signal(SIGPIPE, SIG_IGN), true);
  static CompanionServer server(
      [](const QByteArray& text) {
        Seen().texts.push_back(text);
        return 1u;
      },
      [] { ++Seen().raises; });
  static const QString socketPath = QString::fromStdString(FuzzFolder() / "qel.socket");
  static const bool listening = server.Listen(socketPath);
  (void)clockSet;
  if (!listening) __builtin_trap();
  path = socketPath;
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  QString path;
  CompanionServer& server = Server(path);
  Seen() = Served();
  const size_t chunk = 1 + data[0] % 64;
  const std::span<const uint8_t> stream(data + 1, size - 1);
  const CompanionFrame whole = ExamineCompanionFrame(stream);
  const bool answered = whole.status != CompanionFrame::Status::Incomplete;
  // Once the server has its verdict it answers and hangs up: the bytes after
  // the frame would meet a closed socket, and with it the answer could be lost.
  size_t sent = stream.size();
  if (answered) {
    sent = 0;
    for (CompanionFrame frame = ExamineCompanionFrame(stream.first(0));
         frame.status == CompanionFrame::Status::Incomplete && sent < stream.size();
         frame = ExamineCompanionFrame(stream.first(sent)))
      sent = std::min(stream.size(), sent + frame.missing);
  }

  QLocalSocket client;
  client.connectToServer(path);
  if (!client.waitForConnected(kTestWaitMs)) __builtin_trap();
  if (!RunEventsUntil([&] { return server.PeerCount() == 1; })) __builtin_trap();
  for (size_t at = 0; at < sent; at += chunk) {
    const size_t take = std::min(chunk, sent - at);
    client.write(reinterpret_cast<const char*>(stream.data() + at), static_cast<qint64>(take));
    client.flush();
    QCoreApplication::processEvents();
  }
  if (!answered) client.disconnectFromServer();
  if (!RunEventsUntil([&] { return server.PeerCount() == 0; })) __builtin_trap();
  QByteArray reply;
  if (answered) {
    RunEventsUntil([&] {
      reply += client.readAll();
      return reply.size() >= 4 || client.state() == QLocalSocket::UnconnectedState;
    });
    reply += client.readAll();
  }

  const Served& seen = Seen();
  const bool message = whole.status == CompanionFrame::Status::Complete && whole.tag == kCompanionTagMessage;
  const bool raise = whole.status == CompanionFrame::Status::Complete && whole.tag == kCompanionTagRaise;
  if (seen.raises != (raise ? 1 : 0) || seen.texts.size() != (message ? 1u : 0u)) __builtin_trap();
  if (message && !std::equal(seen.texts[0].begin(), seen.texts[0].end(), whole.text.begin(), whole.text.end(),
                             [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
    __builtin_trap();
  if (answered) {
    const uint32_t expected = whole.status == CompanionFrame::Status::BadTag ? 0 : 1;
    if (reply.size() != 4 || qFromLittleEndian<uint32_t>(reply.constData()) != expected) __builtin_trap();
  }
  if (client.state() != QLocalSocket::UnconnectedState) client.abort();
  // The server's sockets go with deleteLater, which no event loop of ours would reach.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
