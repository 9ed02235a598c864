// The companion's sender to QEL's receiver (frame parsed, handler stubbed)
// against a bare local-socket echo of the same bytes in the same run: what
// the frame and its checks cost over the socket round trip itself.

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/clock.h"
#include "platform/companion_frame.h"
#include "platform/local_link.h"
#include "shell/companion_server.h"
#include "bench/shell_bench_support.h"

namespace {

// The folder carries the process id, so benches running at the same time get separate socket
// files, and its permissions are limited to the owner.
QString SocketIn(const char* name) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qel_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  return QString::fromStdString((folder / name).string());
}

// A server object living on a thread of its own, as QEL's loop would run it.
template <typename Make>
std::unique_ptr<QThread> Serve(Make make) {
  // The thread must run its event loop before a queued call can reach an object that lives on it.
  auto thread = std::make_unique<QThread>();
  thread->start();
  QObject context;
  context.moveToThread(thread.get());
  // The blocking call runs `make` on the server thread and waits, so the objects it creates belong
  // to that thread and `server` is set before the timed loop starts.
  QMetaObject::invokeMethod(&context, make, Qt::BlockingQueuedConnection);
  // The context is detached from its own thread, which is the only thread allowed to move it. This
  // lets it be destroyed here on return.
  QMetaObject::invokeMethod(&context, [&context] { context.moveToThread(nullptr); }, Qt::BlockingQueuedConnection);
  return thread;
}

// Waiting joins the thread before the unique_ptr destroys the QThread.
void Stop(QThread& thread) {
  thread.quit();
  thread.wait();
}

// Argument 0 sends a one-byte payload, and any other sends 199 bytes.
QByteArray Payload(int64_t kind) { return kind == 0 ? QByteArray("2") : QByteArray(199, 'p'); }

void BM_CompanionSend(benchmark::State& state) {
  BenchApp();
  const QString path = SocketIn("qel.socket");
  const QByteArray text = Payload(state.range(0));
  CompanionServer* server = nullptr;
  auto thread = Serve([&] {
    // The stub handler answers 1 to every frame, so only framing and transport are measured.
    server = new CompanionServer([](const QByteArray&) { return 1u; }, nullptr);
    server->Listen(path);
  });
  for (auto _ : state) {
    const CompanionReply reply = SendCompanionFrame(path, kCompanionTagMessage, text, 5000);
    if (reply.status != CompanionReply::Status::Replied) state.SkipWithError("no reply");
  }
  // The server is deleted on its own thread, and the call waits for that before the thread's loop
  // is stopped.
  QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
  Stop(*thread);
}
BENCHMARK(BM_CompanionSend)->Arg(0)->Arg(1)->ArgName("path199");

// The same bytes written and a four-byte answer read back, nothing parsed.
void BM_BareSocketEcho(benchmark::State& state) {
  BenchApp();
  const QString path = SocketIn("echo.socket");
  // The same encoded bytes the sender writes, so both benches move an equal load.
  const QByteArray frame = EncodeCompanionFrame(kCompanionTagMessage, Payload(state.range(0)));
  QLocalServer* server = nullptr;
  auto thread = Serve([&] {
    // A socket file left at the path from an earlier run would otherwise make listen fail.
    QLocalServer::removeServer(path);
    server = new QLocalServer();
    server->listen(path);
    const qsizetype want = frame.size();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, want] {
      while (QLocalSocket* peer = server->nextPendingConnection()) {
        // A frame may arrive over several readyRead calls. Each peer's count is kept across them,
        // and the answer goes out only once the whole frame's byte count is in.
        auto held = std::make_shared<qsizetype>(0);
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, held, want] {
          *held += peer->readAll().size();
          if (*held < want) return;
          // The four bytes play the part of the sender's reply, and the disconnect then deletes
          // the peer through deleteLater.
          peer->write(QByteArray(4, '\1'));
          peer->flush();
          peer->disconnectFromServer();
        });
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      }
    });
  });
  for (auto _ : state) {
    QLocalSocket socket;
    socket.connectToServer(path);
    socket.waitForConnected(5000);
    socket.write(frame);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    // Bytes already buffered are read first, because waitForReadyRead waits only for new data.
    while (answer.size() < 4 && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000))) {
      answer += socket.read(4 - answer.size());
    }
    if (answer.size() != 4) state.SkipWithError("no echo");
  }
  // Deletion is blocked on, as for the companion server, before the thread stops.
  QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
  Stop(*thread);
}
BENCHMARK(BM_BareSocketEcho)->Arg(0)->Arg(1)->ArgName("path199");

}  // namespace
