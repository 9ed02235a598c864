// QEL's start on the simulated network against a Qt Widgets program that
// shows one empty window, both offscreen: the wall time from the spawn to the
// first window exposed, and the process CPU time at that point. Starts
// alternate between the two programs so that a change in the machine's load
// falls on both; the counters are the medians of the starts on each side.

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
#include <vector>

#include "bench/wall_time.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The descriptor a started program writes its window lines to.
constexpr int kMarkFd = 3;
// Far beyond any start, even on a loaded machine; a program that shows no
// window by then counts as failed.
constexpr int kWindowTimeoutMs = 60000;

struct StartTimes {
  double windowMs = 0;  // spawn to the first window's line
  double cpuMs = 0;     // the program's CPU time when its first window was exposed
};

// A home and a runtime folder of the benchmark's own, so that no QEL of the
// user's answers the start and nothing is written outside.
class StartWorld {
 public:
  StartWorld() {
    folder_ = fs::temp_directory_path() / ("qel_start_bench_" + std::to_string(getpid()));
    fs::create_directories(folder_ / "run");
    fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~StartWorld() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  StartWorld(const StartWorld&) = delete;
  StartWorld& operator=(const StartWorld&) = delete;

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
};

// Reads up to the first line's end; false on a time-out or an early end.
bool ReadFirstLine(int fd, std::string& line) {
  line.clear();
  const auto start = WallClock::now();
  while (line.find('\n') == std::string::npos) {
    const int left = kWindowTimeoutMs - static_cast<int>(MsSince(start));
    pollfd wanted{fd, POLLIN, 0};
    if (left <= 0 || poll(&wanted, 1, left) <= 0) return false;
    char bytes[256];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return false;
    line.append(bytes, static_cast<size_t>(n));
  }
  line.resize(line.find('\n'));
  return true;
}

// Starts the program, waits for its first window and kills it.
bool TimeStart(const char* program, const StartWorld& world, StartTimes& times) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  std::vector<std::string> environment = world.Environment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program), nullptr};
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
  std::string line;
  const bool shown = spawned == 0 && ReadFirstLine(ends[0], line);
  times.windowMs = MsSince(start);
  close(ends[0]);
  if (spawned != 0) return false;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return shown && std::from_chars(line.data(), line.data() + line.size(), times.cpuMs).ec == std::errc();
}

void BM_StartAgainstEmptyWindow(benchmark::State& state) {
  const StartWorld world;
  StartTimes qel, empty;
  // One start each first: QEL fills its new home, and both programs' files
  // come into the page cache.
  if (!TimeStart(QEL_PROGRAM, world, qel) || !TimeStart(QEL_EMPTY_WINDOW, world, empty)) {
    state.SkipWithError("a program showed no window");
    return;
  }
  std::vector<double> qelMs, emptyMs, qelCpu, emptyCpu;
  for (auto _ : state) {
    if (!TimeStart(QEL_PROGRAM, world, qel) || !TimeStart(QEL_EMPTY_WINDOW, world, empty)) {
      state.SkipWithError("a program showed no window");
      return;
    }
    state.SetIterationTime(qel.windowMs / 1e3);
    qelMs.push_back(qel.windowMs);
    emptyMs.push_back(empty.windowMs);
    qelCpu.push_back(qel.cpuMs);
    emptyCpu.push_back(empty.cpuMs);
  }
  state.SetLabel("medians of " + std::to_string(qelMs.size()) + " starts each; time: QEL's mean");
  state.counters["qel_window_ms"] = Median(qelMs);
  state.counters["empty_window_ms"] = Median(emptyMs);
  state.counters["window_ratio"] = Median(qelMs) / Median(emptyMs);
  state.counters["target_ratio"] = 1.5;
  state.counters["qel_cpu_ms"] = Median(qelCpu);
  state.counters["empty_cpu_ms"] = Median(emptyCpu);
  state.counters["cpu_ratio"] = Median(qelCpu) / Median(emptyCpu);
}
BENCHMARK(BM_StartAgainstEmptyWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace
