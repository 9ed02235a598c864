// The companion's sending end against QEL's own receiver in process: the
// bytes on the wire, what counts as QEL found, and what happens otherwise.

#include "companion/qel_commands.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "engine/clock.h"
#include "platform/local_link.h"
#include "shell/companion_server.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace {

class QelCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The engine clock is set for each test and cleared in TearDown, so no later test sees it.
    SetEngineClock(&clock);
    // The folder is limited to its owner before the socket is created in it.
    chmod(folder.Path().c_str(), 0700);
    setup = folder / "studio.qel";
    std::ofstream(setup) << "setup";
  }
  void TearDown() override { SetEngineClock(nullptr); }
  void Listen() {
    // The server records each received text and replies with answer: 1 by default, 0 to act as QEL
    // without a setup.
    server = std::make_unique<CompanionServer>(
        [this](const QByteArray& text) {
          texts.push_back(text);
          return answer;
        },
        nullptr);
    ASSERT_TRUE(server->Listen(SocketPath()));
  }
  QString SocketPath() const { return QString::fromStdString(folder / "qel.socket"); }
  // The commands are given the socket path, a start callback that records the path, a message
  // callback and the test wait time.
  QelCommands Commands() {
    return QelCommands({[this] { return SocketPath(); },
                        [this](const QString& path) { started.push_back(path); },
                        [this](const QString& text) { messages.push_back(text); }, kTestWaitMs});
  }
  // The companion blocks on its reply; QEL's loop runs here meanwhile.
  template <typename F>
  void WhileServing(F client) {
    // The client runs on its own thread because it blocks on the reply, while this thread runs the
    // event loop that serves it; the join comes after it reports done.
    std::atomic<bool> done{false};
    std::thread t([&] {
      client();
      done = true;
    });
    EXPECT_TRUE(RunEventsUntil([&] { return done.load(); })) << "the companion never finished";
    t.join();
  }

  VirtualClock clock;
  TempFolder folder;
  std::string setup;
  std::unique_ptr<CompanionServer> server;
  std::vector<QByteArray> texts;
  uint32_t answer = 1;
  std::vector<QString> started;
  std::vector<QString> messages;
};

TEST(CompanionFrameBytes, ACommandAsItGoesOnTheWire) {
  // A frame is the value 32 as four bytes (20 00 00 00), the text length as four bytes (01 00 00
  // 00), then the text "2", which is byte 0x32.
  EXPECT_EQ(EncodeCompanionFrame(32, "2").toHex(' '), "20 00 00 00 01 00 00 00 32");
  // Eight header bytes plus the six text bytes, with no terminator.
  EXPECT_EQ(EncodeCompanionFrame(32, "/a.qel").size(), 8 + 6) << "no NUL";
}

TEST_F(QelCommandsTest, AFoundQelTakesCommandsAndPaths) {
  Listen();
  WhileServing([this] {
    QelCommands commands = Commands();
    commands.SendVolumeCommand('2');
    commands.LoadSetup(QString::fromStdString(setup));
  });
  // With QEL found, the volume command and the setup path both arrive as texts, and nothing is
  // started or shown.
  EXPECT_EQ(texts, (std::vector<QByteArray>{"2", QByteArray::fromStdString(setup)}));
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(messages.empty());
}

TEST_F(QelCommandsTest, QelNotFoundStartsItForSetupsAndDropsCommands) {
  struct Case {
    const char* what;
    int server;  // 0 none, 1 refusing, 2 answering 0
  } cases[] = {{"no socket", 0}, {"a refused connection", 1}, {"QEL without a setup", 2}};
  for (const Case& c : cases) {
    started.clear();
    texts.clear();
    // Each case starts from no server and no socket file, so an earlier case cannot answer this
    // one.
    server.reset();
    unlink(SocketPath().toUtf8().constData());
    int bound = -1;
    if (c.server == 1) {
      // Bound but never listening: connecting is refused.
      bound = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const QByteArray path = SocketPath().toUtf8();
      // The address was zero-filled, so the copied path stays terminated without copying a NUL.
      std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
      ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << c.what;
    }
    if (c.server == 2) {
      // A reply of 0 counts as QEL not found, the same as no socket or a refused connection.
      answer = 0;
      Listen();
    }
    WhileServing([this] {
      QelCommands commands = Commands();
      commands.SendVolumeCommand('1');
      commands.LoadSetup(QString::fromStdString(setup));
    });
    // In every case the volume command is dropped and the setup path starts QEL.
    EXPECT_EQ(started, std::vector<QString>{QString::fromStdString(setup)}) << c.what;
    EXPECT_TRUE(messages.empty()) << c.what;
    if (bound >= 0) close(bound);
  }
}

TEST_F(QelCommandsTest, MissingAndOverlongPathsAreRefusedBeforeAnythingIsSent) {
  Listen();
  // folder + "/" + p's + ".qel" comes to exactly 200 bytes, one more than the 199 allowed.
  const std::string deep = folder / std::string(200 - folder.Path().string().size() - 1 - 4, 'p') + ".qel";
  ASSERT_EQ(deep.size(), 200u);
  std::ofstream(deep) << "setup";
  WhileServing([&] {
    QelCommands commands = Commands();
    commands.LoadSetup(QString::fromStdString(folder / "gone.qel"));
    commands.LoadSetup(QString());
    commands.LoadSetup(QString::fromStdString(deep));
  });
  // Each bad path gets its own message in call order, and nothing is sent or started for any of
  // them.
  EXPECT_EQ(messages, (std::vector<QString>{"File not found [" + QString::fromStdString(folder / "gone.qel") + "]",
                                            "File not found []",
                                            "Setup path too long (at most 199 bytes) [" +
                                                QString::fromStdString(deep) + "]"}));
  EXPECT_TRUE(texts.empty());
  EXPECT_TRUE(started.empty());
}

}  // namespace
