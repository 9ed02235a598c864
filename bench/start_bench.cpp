// QEL's start on the simulated network against two Qt Widgets programs,
// all offscreen: an empty window (Qt's least), and the floor of a program
// that shows text (QEL's Qt modules and its early font read, one label;
// the empty window reads no font, which no program with text avoids). The
// wall time from the spawn to the first window exposed (QEL's start
// window), and the process CPU time used up to the main window exposed (for
// the other programs, their one window). Starts take turns so that a change
// in the machine's load falls on all three; the counters are the medians of
// the starts on each side, and the share of rounds whose CPU ratio against
// the label floor keeps to its target.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/wall_time.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/node_params.h"
#include "engine/setup_file.h"
#include "engine/state.h"
#include "shell/network_choice.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The descriptor a started program writes its window lines to.
constexpr int kMarkFd = 3;
// Far beyond any start, even on a loaded machine; a program that shows no
// window by then counts as failed.
constexpr int kWindowTimeoutMs = 60000;

// The window whose exposure ends a start: QEL's main window; the empty
// program's one window is its main window too.
constexpr std::string_view kMainWindowClass = "TFormQELMain";

struct StartTimes {
  double windowMs = 0;   // spawn to the first window's line
  double mainMs = 0;     // spawn to the main window's line
  double cpuMs = 0;      // the program's CPU time when its main window was exposed
};

// The setup of the network's nodes as a start-up scan finds them, saved to
// `path`: opened at start, it takes QEL to its main window with no question.
// The save's recent list goes to `scratch`, not to the current folder.
bool SaveNetworkSetup(const std::string& path, const fs::path& scratch) {
  VirtualClock clock;
  const NetworkChoice network = ChooseNetworkTransport(QEL_EXAMPLE_NETWORK, clock);
  if (!network.transport) return false;
  SetEngineClock(&clock);
  SetLinkTransport(network.transport.get());
  ResetEngineState();
  SetSystemFolder((scratch / "").string());
  EngineState().startupScan = 1;
  QueryInterfaceVersion();
  QueryInterfaceVersion();
  PollNewNodes();
  EndStartupScan();
  const bool saved = SaveSetupFile(path);
  SetLinkTransport(nullptr);
  SetEngineClock(nullptr);
  ResetEngineState();
  return saved;
}

// A home and a runtime folder of the benchmark's own, so that no QEL of the
// user's answers the start and nothing is written outside, and the setup
// QEL opens.
class StartWorld {
 public:
  StartWorld() {
    folder_ = fs::temp_directory_path() / ("qel_start_bench_" + std::to_string(getpid()));
    fs::create_directories(folder_ / "run");
    fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(folder_ / "scratch");
    setupSaved_ = SaveNetworkSetup(Setup(), folder_ / "scratch");
  }
  ~StartWorld() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  StartWorld(const StartWorld&) = delete;
  StartWorld& operator=(const StartWorld&) = delete;

  bool SetupSaved() const { return setupSaved_; }
  std::string Setup() const { return (folder_ / "example.qel").string(); }

  std::vector<std::string> Environment() const {
    const std::vector<std::string> ours = {
        "HOME=" + folder_.string(),
        "XDG_RUNTIME_DIR=" + (folder_ / "run").string(),
        "QT_QPA_PLATFORM=offscreen",
        "QEL_WINDOW_MARK_FD=" + std::to_string(kMarkFd),
        "QEL_DATA_DIR=" QEL_BUILD_DATA_DIR,
        "QEL_SIMULATED_NETWORK=" QEL_EXAMPLE_NETWORK,
    };
    std::vector<std::string> environment = ours;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& mine : ours)
        replaced = replaced || entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
      if (!replaced && entry.rfind("QEL_SIMULATED_ROOM=", 0) != 0) environment.push_back(entry);
    }
    return environment;
  }

 private:
  fs::path folder_;
  bool setupSaved_ = false;
};

// Reads lines into `pending` until one is whole and takes it out; false on
// a time-out (counted from `start`) or an early end.
bool ReadLine(int fd, WallClock::time_point start, std::string& pending, std::string& line) {
  while (pending.find('\n') == std::string::npos) {
    const int left = kWindowTimeoutMs - static_cast<int>(MsSince(start));
    pollfd wanted{fd, POLLIN, 0};
    if (left <= 0 || poll(&wanted, 1, left) <= 0) return false;
    char bytes[256];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return false;
    pending.append(bytes, static_cast<size_t>(n));
  }
  const size_t end = pending.find('\n');
  line = pending.substr(0, end);
  pending.erase(0, end + 1);
  return true;
}

// Follows the window lines ("<cpu ms> <class>") to the main window's; for a
// program whose first window is not of the main window's class, the first
// window counts as main only when it is the program's single one (the
// empty window), told by `singleWindow`.
bool FollowWindows(int fd, WallClock::time_point start, bool singleWindow, StartTimes& times) {
  std::string pending, line;
  for (bool first = true;; first = false) {
    if (!ReadLine(fd, start, pending, line)) return false;
    if (first) times.windowMs = MsSince(start);
    const size_t space = line.find(' ');
    const std::string_view windowClass = space == std::string::npos ? std::string_view{} : std::string_view(line).substr(space + 1);
    if (!singleWindow && windowClass != kMainWindowClass) continue;
    times.mainMs = MsSince(start);
    return std::from_chars(line.data(), line.data() + space, times.cpuMs).ec == std::errc();
  }
}

// Starts the program, waits for its main window and kills it.
bool TimeStart(const char* program, bool singleWindow, const StartWorld& world, StartTimes& times) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  std::vector<std::string> environment = world.Environment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // QEL opens the setup; the other programs ignore it.
  std::string setup = world.Setup();
  char* argv[] = {const_cast<char*>(program), setup.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kMarkFd);
  pid_t pid = 0;
  const auto start = WallClock::now();
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  const bool shown = spawned == 0 && FollowWindows(ends[0], start, singleWindow, times);
  close(ends[0]);
  if (spawned != 0) return false;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return shown;
}

constexpr double kWindowTargetRatio = 1.5;
constexpr double kCpuTargetRatio = 2.0;

// One round: QEL, the empty window and the label floor, each started once.
struct RoundTimes {
  StartTimes qel, empty, label;
};
bool TimeRound(const StartWorld& world, RoundTimes& r) {
  return TimeStart(QEL_PROGRAM, false, world, r.qel) && TimeStart(QEL_EMPTY_WINDOW, true, world, r.empty) &&
         TimeStart(QEL_LABEL_WINDOW, true, world, r.label);
}

void BM_StartAgainstEmptyWindow(benchmark::State& state) {
  const StartWorld world;
  if (!world.SetupSaved()) {
    state.SkipWithError("the example network's setup could not be saved");
    return;
  }
  RoundTimes round;
  // One round first: QEL fills its new home, and the programs' files come
  // into the page cache.
  if (!TimeRound(world, round)) {
    state.SkipWithError("a program showed no window");
    return;
  }
  std::vector<double> qelMs, qelMainMs, emptyMs, labelMs, qelCpu, emptyCpu, labelCpu;
  int cpuWithinTarget = 0;
  for (auto _ : state) {
    if (!TimeRound(world, round)) {
      state.SkipWithError("a program showed no window");
      return;
    }
    state.SetIterationTime(round.qel.windowMs / 1e3);
    qelMs.push_back(round.qel.windowMs);
    qelMainMs.push_back(round.qel.mainMs);
    emptyMs.push_back(round.empty.windowMs);
    labelMs.push_back(round.label.windowMs);
    qelCpu.push_back(round.qel.cpuMs);
    emptyCpu.push_back(round.empty.cpuMs);
    labelCpu.push_back(round.label.cpuMs);
    if (round.qel.cpuMs <= kCpuTargetRatio * round.label.cpuMs) ++cpuWithinTarget;
  }
  state.SetLabel("medians of " + std::to_string(qelMs.size()) + " rounds; time: QEL's mean");
  state.counters["qel_window_ms"] = Median(qelMs);
  state.counters["empty_window_ms"] = Median(emptyMs);
  state.counters["label_window_ms"] = Median(labelMs);
  state.counters["window_ratio"] = Median(qelMs) / Median(emptyMs);
  state.counters["window_to_label_ratio"] = Median(qelMs) / Median(labelMs);
  state.counters["target_ratio"] = kWindowTargetRatio;
  state.counters["qel_main_window_ms"] = Median(qelMainMs);
  state.counters["qel_cpu_to_main_ms"] = Median(qelCpu);
  state.counters["empty_cpu_ms"] = Median(emptyCpu);
  state.counters["label_cpu_ms"] = Median(labelCpu);
  state.counters["cpu_to_main_ratio"] = Median(qelCpu) / Median(emptyCpu);
  state.counters["cpu_to_main_label_ratio"] = Median(qelCpu) / Median(labelCpu);
  state.counters["cpu_target_ratio"] = kCpuTargetRatio;
  state.counters["cpu_label_rounds_within_target_pct"] = 100.0 * cpuWithinTarget / static_cast<double>(qelCpu.size());
}
BENCHMARK(BM_StartAgainstEmptyWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace
