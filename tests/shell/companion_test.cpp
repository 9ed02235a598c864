// The companion's messages: what the main window does with them, and the
// socket that carries them (framing, limits, peers, the second start).

#include "shell/companion_server.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "engine/monitoring.h"
#include "platform/single_instance.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/x_server.h"
#include "tests/support/wait.h"
#include "tests/shell/main_window_access.h"

namespace fs = std::filesystem;

namespace {

class CompanionMessageTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    studio = WriteSetup(SetupFiles() + "/studio.qel", -40);
    other = WriteSetup(SetupFiles() + "/other.qel", -30);
    // A setup whose path is 199 bytes, the longest a message carries.
    fs::path deep = SetupFiles();
    while (199 - deep.string().size() > 70) deep /= std::string(60, 'd');
    longest = WriteSetup((deep / (std::string(199 - deep.string().size() - 1 - 4, 'n') + ".qel")).string(), -50);
    CreateWindows();
  }
  // A setup opened in demo mode gives the caption the companion looks for.
  void OpenStudio() {
    SetOffline(true);
    Main().OpenSetupFileByName(studio);
    ASSERT_TRUE(Main().CaptionHasTestedForm());
    Main().show();
    Main().SetCurrentForm(&Main());
    SetPresetLevel(0, LevelStep(-20));
    SetPresetLevel(1, LevelStep(-60));
    SetPresetLevel(2, LevelStep(-100));
    EngineState().SetupModifiedFlag = 0;  // no save question in the way
    dialogs.shown.clear();
  }
  uint32_t Send(const std::string& text) { return Main().CompanionMessage(QByteArray::fromStdString(text)); }

  std::string studio, other, longest;
};

TEST_F(CompanionMessageTest, BeforeASetupWasOpenedTheWindowIsNotFound) {
  EXPECT_FALSE(Main().CaptionHasTestedForm()) << Main().windowTitle().toStdString();
  for (const std::string& text : {std::string("1"), std::string("2"), std::string(), studio}) {
    EXPECT_EQ(Send(text), 0u) << text;
  }
  EXPECT_FALSE(Main().MuteAllDown());
  EXPECT_EQ(Main().Level().count(), -140);
  EXPECT_TRUE(GetSetupFilePath().empty());
}

TEST_F(CompanionMessageTest, OneCharacterCommands) {
  OpenStudio();
  struct Case {
    const char* text;
    int before;
    int after;
  } cases[] = {
      {"2", -40, -39}, {"3", -40, -41}, {"2", 0, 0}, {"3", -140, -140},
      {"4", -40, -20}, {"5", -40, -60}, {"6", -40, -100}, {"7", -40, -40}, {"x", -40, -40},
  };
  for (const Case& c : cases) {
    MainControls(Main()).Slider_Volume->setValue(c.before);
    EXPECT_EQ(Send(c.text), 1u) << c.text;
    EXPECT_EQ(Main().Level().count(), c.after) << c.text << " from " << c.before;
  }
  EXPECT_EQ(Send("1"), 1u);
  EXPECT_TRUE(Main().MuteAllDown());
  EXPECT_EQ(EngineState().muteAll, 1);
  EXPECT_EQ(Main().Tray().Image(), TrayStatus::kImageMuted);
  EXPECT_EQ(Main().MuteAllCaption(), QStringLiteral("Muted"));
  EXPECT_EQ(Send("1"), 1u);
  EXPECT_FALSE(Main().MuteAllDown());
  EXPECT_EQ(EngineState().muteAll, 0);
  EXPECT_EQ(Main().Tray().Hint(), QStringLiteral("QEL Status OK"));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(CompanionMessageTest, PathsOpenOnlyFromTheMainWindowAndOnlySetupFiles) {
  OpenStudio();
  ASSERT_EQ(longest.size(), 199u);
  WriteFile(SetupFiles() + "/notes.txt", "text");

  struct Case {
    const char* what;
    std::string text;
    std::optional<unsigned> editorStep;  // the editor router's step that leaves the main window, if any
    std::vector<int32_t> messages;
    std::string openAfter;
  } cases[] = {
      {"a setup", other, std::nullopt, {}, other},
      {"199 bytes", longest, std::nullopt, {}, longest},
      {"empty text", "", std::nullopt, {5122}, longest},
      {"missing file", SetupFiles() + "/gone.qel", std::nullopt, {5122}, longest},
      {"not a setup", SetupFiles() + "/notes.txt", std::nullopt, {5128}, longest},
      {"a NUL inside", studio + std::string(1, '\0') + "x", std::nullopt, {}, longest},
      {"under a wizard page", studio, 1u, {}, longest},
      {"under the editor", studio, 15u, {}, longest},
  };
  for (const Case& c : cases) {
    dialogs.shown.clear();
    Main().SetCurrentForm(&Main());
    if (c.editorStep) {
      Main().ShowSetupEditorPage(SetupEditorStep{*c.editorStep});
      if (*c.editorStep == 1) Main().SetCurrentForm(PageVariable(PageClass::WizardConnections));
    }
    EXPECT_EQ(Send(c.text), 1u) << c.what;
    EXPECT_EQ(dialogs.Ids(), c.messages) << c.what;
    EXPECT_EQ(GetSetupFilePath(), c.openAfter) << c.what;
    DeleteAllPages();
  }
  EXPECT_EQ(Main().Level().count(), -50) << "the last opened setup's start-up level";
}

// --- the socket ---------------------------------------------------------------------------

// Runs a blocking client in its own thread while this one serves events.
template <typename F>
auto WhileServing(F client) {
  std::atomic<bool> done{false};
  decltype(client()) result{};
  std::thread t([&] {
    result = client();
    done = true;
  });
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); })) << "the client never finished";
  t.join();
  return result;
}

// Writes raw bytes and returns whatever comes back before the server hangs up.
QByteArray Exchange(const QString& path, const QByteArray& bytes) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(kTestWaitMs)) return "no connection";
  socket.write(bytes);
  socket.waitForBytesWritten(kTestWaitMs);
  QByteArray reply;
  while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(kTestWaitMs)) reply += socket.readAll();
  return reply + socket.readAll();
}

QByteArray Frame(uint32_t tag, uint32_t length, const QByteArray& text) {
  QByteArray bytes(8, '\0');
  qToLittleEndian(tag, bytes.data());
  qToLittleEndian(length, bytes.data() + 4);
  return bytes + text;
}

QByteArray Result(uint32_t value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

class CompanionServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    SetEngineClock(&clock);
    chmod(folder.Path().c_str(), 0700);
    server = std::make_unique<CompanionServer>(
        [this](const QByteArray& text) {
          texts.push_back(text);
          return answer;
        },
        [this] { ++raised; });
    ASSERT_TRUE(server->Listen(Path()));
  }
  void TearDown() override { SetEngineClock(nullptr); }
  QString Path() const { return QString::fromStdString(folder / "qel.socket"); }

  VirtualClock clock;
  TempFolder folder;
  std::vector<QByteArray> texts;
  uint32_t answer = 1;
  int raised = 0;
  std::unique_ptr<CompanionServer> server;
};

TEST_F(CompanionServerTest, FramesAreAnsweredWithTheResult) {
  const QByteArray longest(199, 'p');
  struct Case {
    const char* what;
    QByteArray frame;
    uint32_t handlerAnswer;
    QByteArray reply;
    std::vector<QByteArray> handled;
    int raised;
  } cases[] = {
      {"a command", Frame(32, 1, "2"), 1, Result(1), {"2"}, 0},
      {"not handled", Frame(32, 1, "2"), 0, Result(0), {"2"}, 0},
      {"an empty path", Frame(32, 0, ""), 1, Result(1), {""}, 0},
      {"199 bytes", Frame(32, 199, longest), 1, Result(1), {longest}, 0},
      {"200 bytes, refused unread", Frame(32, 200, ""), 1, Result(1), {}, 0},
      {"a huge length", Frame(32, 0xFFFFFFFF, ""), 1, Result(1), {}, 0},
      {"an unknown tag", Frame(7, 1, "2"), 1, Result(0), {}, 0},
      {"the raise request", Frame(1, 0, ""), 1, Result(1), {}, 1},
  };
  for (const Case& c : cases) {
    texts.clear();
    raised = 0;
    answer = c.handlerAnswer;
    const QString path = Path();
    const QByteArray frame = c.frame;
    EXPECT_EQ(WhileServing([&] { return Exchange(path, frame); }), c.reply) << c.what;
    EXPECT_EQ(texts, c.handled) << c.what;
    EXPECT_EQ(raised, c.raised) << c.what;
  }
}

TEST_F(CompanionServerTest, APeerWithoutACompleteFrameIsDroppedAfterTwoSeconds) {
  std::atomic<bool> hungUp{false};
  std::atomic<bool> done{false};
  const QString path = Path();
  std::thread client([&] {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(kTestWaitMs)) {
      socket.write(Frame(32, 5, "ab"));  // three bytes short
      socket.waitForBytesWritten(kTestWaitMs);
      socket.waitForDisconnected(kTestWaitMs);
      hungUp = socket.state() == QLocalSocket::UnconnectedState && socket.bytesAvailable() == 0;
    }
    done = true;
  });
  EXPECT_TRUE(RunEventsUntil([&] { return server->PeerCount() > 0 || done; }));
  clock.AdvanceTo(clock.NowMs() + 1999);
  server->DropStalledPeers();
  EXPECT_EQ(server->PeerCount(), 1);
  clock.AdvanceTo(clock.NowMs() + 1);
  server->DropStalledPeers();
  EXPECT_EQ(server->PeerCount(), 0);
  EXPECT_TRUE(RunEventsUntil([&] { return done.load(); }));
  client.join();
  EXPECT_TRUE(hungUp);
  EXPECT_TRUE(texts.empty());
}

// A client end that connects and sends nothing; -1 when the backlog is full.
int SilentPeer(const QString& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, qPrintable(path), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

// Serves events until done(), waiting for them, within a bound far beyond any loaded machine's need.
template <typename F>
bool ServeUntil(F done) {
  QTimer wake;  // so that each wait ends
  wake.start(10);
  for (int i = 0; i < 3000 && !done(); ++i) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

TEST_F(CompanionServerTest, AFloodOfSilentPeersHoldsFewDescriptorsAndACommandStillGoesThrough) {
  std::vector<int> flood;
  for (int i = 0; i < 100000 && flood.size() < 300; ++i) {
    const int fd = SilentPeer(Path());
    if (fd >= 0) flood.push_back(fd);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    ASSERT_LE(server->PeerCount(), CompanionServer::kMaxPeers);
  }
  ASSERT_EQ(flood.size(), 300u);
  ASSERT_TRUE(ServeUntil([&] { return server->PeerCount() == CompanionServer::kMaxPeers; }));
  const QString path = Path();
  EXPECT_EQ(WhileServing([&] { return Exchange(path, Frame(32, 1, "2")); }), Result(1));
  EXPECT_EQ(texts, std::vector<QByteArray>{"2"});
  for (int fd : flood) close(fd);
}

TEST_F(CompanionServerTest, AfterAFailedAcceptTheServerListensAgain) {
  rlimit limits{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
  const int peer = SilentPeer(Path());
  ASSERT_GE(peer, 0);
  // Every descriptor below the limit in use: the accept finds none, and the server closes.
  int highest = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) highest = std::max(highest, std::stoi(entry.path().filename()));
  std::vector<int> fillers;
  for (int fd = 0; fd <= highest;) {
    fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fillers.push_back(fd);
  }
  rlimit full = limits;
  full.rlim_cur = static_cast<rlim_t>(fillers.back() + 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &full), 0);
  const bool closed = ServeUntil([&] { return !server->IsListening(); });
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
  for (int fd : fillers) close(fd);
  close(peer);
  ASSERT_TRUE(closed);

  server->KeepListening();
  EXPECT_TRUE(server->IsListening());
  EXPECT_TRUE(fs::exists(folder / "qel.socket"));
  const QString path = Path();
  EXPECT_EQ(WhileServing([&] { return Exchange(path, Frame(32, 1, "3")); }), Result(1));
  EXPECT_EQ(texts, std::vector<QByteArray>{"3"});
}

TEST_F(CompanionServerTest, PeersOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Open the folder and the socket to everybody: only the uid check is left.
  chmod(folder.Path().c_str(), 0777);
  chmod((folder / "qel.socket").c_str(), 0777);
  const std::string path = folder / "qel.socket";
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    // The server may refuse and close before the frame goes out: a write to a closed socket
    // must count as "hung up", not kill the child with SIGPIPE.
    const QByteArray frame = Frame(32, 1, "1");
    const ssize_t sent = send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL);
    if (sent < 0) _exit(errno == EPIPE || errno == ECONNRESET ? 0 : 5);
    if (sent != frame.size()) _exit(5);
    char reply[4];
    const ssize_t got = read(fd, reply, sizeof reply);
    if (got < 0) _exit(errno == ECONNRESET ? 0 : 6);
    _exit(got > 0 ? 1 : 0);  // 0: hung up without an answer
  }
  int status = 0;
  ASSERT_TRUE(RunEventsUntil([&] { return waitpid(child, &status, WNOHANG) != 0; }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(texts.empty());
}

// --- one instance per user ------------------------------------------------------------------

TEST(RuntimeFolder, OnlyAPrivateFolderOfOursIsUsed) {
  App();
  TempFolder folder;
  const QString base = QString::fromStdString(folder.Path().string());
  const QString xdg = base + "/xdg";
  const QString fallback = base + "/qel-" + QString::number(getuid());
  mkdir(qPrintable(xdg), 0700);
  chmod(qPrintable(xdg), 0700);
  EXPECT_EQ(PrivateRuntimeFolder(xdg, base), xdg);

  chmod(qPrintable(xdg), 0755);
  EXPECT_EQ(PrivateRuntimeFolder(xdg, base), fallback) << "a folder others may enter is not ours to use";
  struct stat st {};
  ASSERT_EQ(lstat(qPrintable(fallback), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(PrivateRuntimeFolder(QString(), base), fallback) << "made once, used again";

  rmdir(qPrintable(fallback));
  symlink(qPrintable(xdg), qPrintable(fallback));
  std::string why;
  EXPECT_TRUE(PrivateRuntimeFolder(QString(), base, &why).isEmpty()) << "a symlink planted there";
  EXPECT_FALSE(why.empty());
  unlink(qPrintable(fallback));

  mkdir(qPrintable(fallback), 0700);
  chmod(qPrintable(fallback), 0777);
  EXPECT_TRUE(PrivateRuntimeFolder(QString(), base).isEmpty()) << "a folder open to everybody";
  if (geteuid() == 0) {
    chmod(qPrintable(fallback), 0700);
    ASSERT_EQ(chown(qPrintable(fallback), 65534, 65534), 0);
    EXPECT_TRUE(PrivateRuntimeFolder(QString(), base).isEmpty()) << "another user's folder";
  }
}

TEST(SingleInstanceTest, ASecondInstanceRaisesTheFirstOverItsSocket) {
  App();
  TempFolder folder;
  chmod(folder.Path().c_str(), 0700);
  const QString dir = QString::fromStdString(folder.Path().string());

  // What a dead instance left: its socket file and its lock.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (folder / "qel.socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
  WriteFile(folder / "qel.lock", "999999\nQEL\n" + QSysInfo::machineHostName().toStdString() + "\n");

  SingleInstance first(dir, "qel");
  ASSERT_TRUE(first.Acquire()) << "a stale lock and socket block nothing";
  int raised = 0;
  CompanionServer server([](const QByteArray&) { return 1u; }, [&] { ++raised; });
  ASSERT_TRUE(server.Listen(first.SocketPath()));

  SingleInstance second(dir, "qel");
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(WhileServing([&] { return second.RequestRaise(kTestWaitMs); }));
  EXPECT_EQ(raised, 1);
}

// The companion's way: a lock and a socket of its own name, raise requests only.
TEST(SingleInstanceTest, ASecondCompanionBringsTheFirstUp) {
  App();
  TempFolder folder;
  chmod(folder.Path().c_str(), 0700);
  const QString dir = QString::fromStdString(folder.Path().string());
  SingleInstance first(dir, "qel-tessarin");
  ASSERT_TRUE(first.Acquire());
  SingleInstance qel(dir, "qel");
  EXPECT_TRUE(qel.Acquire()) << "QEL's lock is another";
  QObject owner;
  int raised = 0;
  ASSERT_NE(ListenForRaise(first.SocketPath(), [&] { ++raised; }, &owner), nullptr);

  SingleInstance second(dir, "qel-tessarin");
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(WhileServing([&] { return second.RequestRaise(kTestWaitMs); }));
  EXPECT_EQ(raised, 1);
  const QString path = first.SocketPath();
  EXPECT_EQ(WhileServing([&] { return Exchange(path, Frame(32, 1, "2")); }), Result(0)) << "no other message";
  EXPECT_EQ(raised, 1);
}

#ifdef QEL_PROGRAM
// The real program's world under `root`: a private runtime folder (run), a
// home and an install; the environment that starts it there, offscreen.
QProcessEnvironment ProgramEnvironment(const fs::path& root) {
  const fs::path runtime = root / "run";
  fs::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  fs::create_directories(root / "home");
  MakeInstallData(root / "install");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
  environment.insert("HOME", QString::fromStdString((root / "home").string()));
  environment.insert("QEL_DATA_DIR", QString::fromStdString((root / "install").string()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.remove("QEL_SIMULATED_NETWORK");
  return environment;
}

// The real program: a second start while the first runs ends at once with 0.
TEST(SingleInstanceTest, TheProgramRunsOncePerUser) {
  App();
  TempFolder folder;
  const fs::path runtime = folder.Path() / "run";
  const QProcessEnvironment environment = ProgramEnvironment(folder.Path());

  QProcess first;
  first.setProcessEnvironment(environment);
  first.start(QStringLiteral(QEL_PROGRAM), {});
  ASSERT_TRUE(first.waitForStarted(kTestWaitMs));
  // The socket file comes before the listening: wait until a connection is taken.
  const QString socketPath = QString::fromStdString((runtime / "qel.socket").string());
  ASSERT_TRUE(RunEventsUntil([&] {
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    return probe.waitForConnected(kTestWaitMs) || first.state() == QProcess::NotRunning;
  }));
  ASSERT_EQ(first.state(), QProcess::Running);

  // Every second start hands over and ends cleanly: several, as a start
  // that raced its own set-up against its early end failed only now and then.
  for (int start = 0; start < 4; ++start) {
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QEL_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(kTestWaitMs)) << "start " << start;
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit)
        << "start " << start << ": " << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << "start " << start;
    EXPECT_EQ(first.state(), QProcess::Running);
  }
  EXPECT_TRUE(fs::is_directory(folder.Path() / "home" / "Korvena" / "Ambrevalint Virelan"));

  first.terminate();  // the session ends: the program closes itself
  ASSERT_TRUE(first.waitForFinished(kTestWaitMs));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
}

// A first instance that holds the lock but does not answer: the second start says so.
TEST(SingleInstanceTest, ASecondStartThatCannotReachTheFirstSaysSo) {
  App();
  TempFolder folder;
  const QProcessEnvironment environment = ProgramEnvironment(folder.Path());
  SingleInstance first(QString::fromStdString((folder.Path() / "run").string()), "qel");
  ASSERT_TRUE(first.Acquire());  // alive, and nobody listens on its socket

  QProcess second;
  second.setProcessEnvironment(environment);
  second.setReadChannel(QProcess::StandardError);
  second.start(QStringLiteral(QEL_PROGRAM), {});
  ASSERT_TRUE(second.waitForStarted(kTestWaitMs));
  QByteArray said;
  while (!said.contains('\n') && second.waitForReadyRead(kTestWaitMs)) said += second.readAllStandardError();
  EXPECT_TRUE(said.contains("does not answer")) << said.toStdString();
  second.kill();  // its error box waits for an answer
  second.waitForFinished(kTestWaitMs);
}

// Reads the window marks a program writes on fd until a window of the class
// is exposed; false at the pipe's end or when the wait runs out.
bool WaitForWindowMark(int fd, const std::string& windowClass) {
  std::string marks;
  const QDeadlineTimer deadline(kTestWaitMs);
  while (marks.find(" " + windowClass + "\n") == std::string::npos) {
    pollfd wanted{fd, POLLIN, 0};
    if (poll(&wanted, 1, static_cast<int>(deadline.remainingTime())) <= 0) return false;
    char bytes[256];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return false;
    marks.append(bytes, static_cast<size_t>(n));
  }
  return true;
}

// A start that cannot make its data folders says why, and once the message
// is answered ends with a failure status, never with success.
TEST(ProgramStartTest, DataFoldersThatCannotBeMadeEndTheStartInFailure) {
  App();
  if (!HaveXvfbAndXdotool()) GTEST_SKIP() << "Xvfb and xdotool are needed";
  TempFolder folder;
  QProcessEnvironment environment = ProgramEnvironment(folder.Path());
  // A file where the maker's folder goes: no one can make the folders, root neither.
  WriteFile((folder.Path() / "home" / "Korvena").string(), "x");
  XServer xvfb;
  const QString display = QString::fromStdString(xvfb.Start());
  ASSERT_FALSE(display.isEmpty()) << "Xvfb gave no display";
  environment.insert("DISPLAY", display);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  // Under the leak checker: the D-Bus library xcb loads keeps a buffer to the end.
  environment.insert("LSAN_OPTIONS", "suppressions=" QEL_LSAN_SUPPRESSIONS);
  // The program tells on fd 3 which windows came on screen.
  constexpr int kMarkFd = 3;
  int marks[2];
  ASSERT_EQ(pipe2(marks, O_CLOEXEC), 0);
  environment.insert("QEL_WINDOW_MARK_FD", QString::number(kMarkFd));

  QProcess program;
  program.setProcessEnvironment(environment);
  program.setChildProcessModifier([&marks] { dup2(marks[1], kMarkFd); });
  program.start(QStringLiteral(QEL_PROGRAM), {});
  close(marks[1]);
  ASSERT_TRUE(program.waitForStarted(kTestWaitMs));
  const bool messageShown = WaitForWindowMark(marks[0], "MessageBoxWindow");
  close(marks[0]);
  ASSERT_TRUE(messageShown) << "no message on screen";
  // The message is the program's only window left: focus it, then answer it
  // with Return as typed (a key sent to the window would outlive it).
  for (const QStringList& step : {QStringList{"search", "--sync", "--onlyvisible", "--name", "^QEL$", "windowfocus",
                                              "--sync", "%1"},
                                  QStringList{"key", "Return"}}) {
    QProcess xdotool;
    xdotool.setProcessEnvironment(environment);
    xdotool.start("xdotool", step);
    ASSERT_TRUE(xdotool.waitForFinished(kTestWaitMs));
    ASSERT_EQ(xdotool.exitCode(), 0) << step.join(' ').toStdString() << ": "
                                     << xdotool.readAllStandardError().toStdString();
  }
  ASSERT_TRUE(program.waitForFinished(kTestWaitMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(program.exitCode(), 0);
  EXPECT_TRUE(fs::is_regular_file(folder.Path() / "home" / "Korvena")) << "nothing made in its place";
}
#endif

}  // namespace
