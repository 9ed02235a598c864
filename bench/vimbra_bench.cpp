// vimbra's measuring half on 10 nodes at 4 positions, 4-s recordings of the
// measurement signal (hold time 0): the run's CPU time (target: within 2 s),
// its wall time per node against the 4 s of recording each node's analysis
// reads, beside reading the same forty WAVs alone in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/wall_time.h"
#include "calibration/measurement_list.h"
#include "engine/measurement_signal.h"
#include "platform/wav_file.h"

// The process environment, copied into the child's environment below.
extern char** environ;

namespace {

using Clock = WallClock;
namespace fs = std::filesystem;

// 10 nodes at 4 positions give 40 recordings of 4 s, each 192000 stereo frames at 48 kHz.
constexpr int kNodes = 10;
constexpr int kPositions = 4;
constexpr int kSeconds = 4;
constexpr int32_t kRate = 48000;

// Ten nodes' recordings at four positions: the sync pulse, then the
// measurement signal 50 ms plus 1..10 m later; the list, the signal's
// description and the default microphone correction beside them.
class Room {
 public:
  Room() {
    // The folder name carries the process id, so concurrent bench processes do not share files.
    folder_ = fs::temp_directory_path() / ("qel_vimbra_bench_" + std::to_string(getpid()));
    fs::create_directories(folder_ / "Microphones");
    // A flat microphone correction: 0 dB at both 20 Hz and 20 kHz.
    std::ofstream(folder_ / "Microphones" / "KorvenaVesmi000000.txt") << "20 0\n20000 0\n";
    fs::copy_file(fs::path(QEL_VIMBRA).parent_path() / kMeasurementSignalFileName,
                  folder_ / kMeasurementSignalFileName, fs::copy_options::overwrite_existing);
    const MeasurementSignal signal;
    const std::vector<double> period = MeasurementSignalPeriod(signal);
    std::string primaries, secondaries;
    for (int n = 0; n < kNodes; ++n) {
      const std::string key = std::to_string(100 + n);
      for (int p = 0; p < kPositions; ++p) {
        std::vector<int16_t> samples(static_cast<size_t>(kSeconds) * kRate * 2, 0);
        // The pulse sits only in the right channel (odd indices): a squared-sine bump over frames
        // 4952 to 5048, peaking at 26214 on frame 5000.
        for (int64_t k = 0; k <= 96; ++k) {
          const double shape = std::sin(M_PI * static_cast<double>(k) / 96);
          samples[2 * (5000 - 48 + k) + 1] = static_cast<int16_t>(std::lround(26214 * shape * shape));
        }
        // (n + 1) metres at 344 per second after the pulse. For node 0: (0.05 + 1/344) * 48000 =
        // 2539.5, truncated to 2539, so the onset is frame 7539. For node 9 it is 3795, giving
        // 8795.
        const int64_t onset = 5000 + static_cast<int64_t>((0.05 + (n + 1) / 344.0) * kRate);
        // Each position is 10% louder: peak 1638 at position 0, 2130 at position 3.
        const double amplitude = 0.05 * (1 + 0.1 * p) * 32767;
        for (int64_t i = onset; i < static_cast<int64_t>(samples.size() / 2); ++i) {
          const double gain = i - onset < signal.softStartSeconds * kRate ? signal.softStartGain : 1.0;
          // The period is indexed modulo its length, so the signal repeats through to the end of
          // the recording.
          samples[2 * i + 1] = static_cast<int16_t>(std::lround(gain * amplitude * period[(i - onset) % signal.period]));
        }
        // Position 0 is "100.wav"; the others are "100_1.wav", "100_2.wav" and so on.
        const std::string base = p == 0 ? key : key + "_" + std::to_string(p);
        paths_.push_back((folder_ / (base + ".wav")).string());
        WriteStereoWav16Atomically(paths_.back(), kRate, samples);
        MeasurementListLine line;
        line.recording = base + ".wav";
        line.model = n % 3 == 0 ? "Tovra" : n % 3 == 1 ? "Mirel" : "Mulen";
        line.version = "1.0";
        line.microphone = "000000";
        line.graphFile = base + ".gtd";
        line.levelOffset = "0";
        line.name = line.model + " [" + key + "]";
        (p == 0 ? primaries : secondaries) += FormatMeasurementListLine(line);
      }
    }
    // Every node's position-0 line comes before any other position's line.
    std::ofstream(folder_ / "vimbra.txt") << primaries << secondaries;
  }
  ~Room() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ec);
  }
  const fs::path& Folder() const { return folder_; }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  fs::path folder_;
  std::vector<std::string> paths_;
};

const Room& TheRoom() {
  // Built once on first use and removed when the process exits, so every iteration shares the same
  // forty files.
  static Room room;
  return room;
}

// One run of vimbra in the room's folder; false when it did not end done.
// cpuS: the run's user and system time.
bool RunVimbra(double& cpuS) {
  const std::string program = QEL_VIMBRA;
  const std::string nodes = std::to_string(kNodes);
  const std::string positions = std::to_string(kPositions);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(nodes.c_str()),
                  const_cast<char*>(positions.c_str()), nullptr};
  // The zero hold comes first, and any inherited BALIVOR_HOLD_MS entry is dropped, so the child
  // sees only 0. envp points into these strings, so they must live until the spawn.
  std::vector<std::string> environment = {"BALIVOR_HOLD_MS=0"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("BALIVOR_HOLD_MS=", 0) != 0) environment.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The child inherits the working directory at spawn, so it is switched to the room and restored
  // right after.
  const fs::path old = fs::current_path();
  fs::current_path(TheRoom().Folder());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error goes to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  fs::current_path(old);
  // On a spawn failure cpuS is left as the caller set it.
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  // wait4 blocks until the child exits and fills in the child's own resource usage.
  const bool ended = wait4(pid, &status, 0, &usage) == pid;
  cpuS = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  // Success needs a normal exit with status 0 and a done.txt left in the room's folder.
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         fs::exists(TheRoom().Folder() / "done.txt");
}

// Reading the forty recordings alone, median of 5, once per process.
double ReadAloneMs() {
  // Five timed passes over the forty files are computed on the first call; later calls return the
  // cached median.
  static const double ms = [] {
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
      const auto start = Clock::now();
      for (const std::string& path : TheRoom().Paths()) {
        StereoWavInfo info;
        std::vector<int16_t> samples;
        ReadStereoWav16(path, info, samples);
        benchmark::DoNotOptimize(samples.data());
      }
      runs.push_back(MsSince(start));
    }
    return Median(runs);
  }();
  return ms;
}

void BM_VimbraTenNodesFourPositions(benchmark::State& state) {
  // Building the room here keeps its setup out of the timed runs.
  TheRoom();
  std::vector<double> runs, cpu;
  bool done = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    double cpuS = 0;
    // Once any run fails, done stays false, but RunVimbra still runs on every iteration because it
    // comes first in the &&.
    done = RunVimbra(cpuS) && done;
    runs.push_back(MsSince(start));
    cpu.push_back(cpuS);
  }
  if (!done) state.SkipWithError("vimbra did not end done");
  state.counters["cpu_s"] = Median(cpu);
  state.counters["target_cpu_s"] = 2.0;
  const double perNodeMs = Median(runs) / kNodes;
  state.counters["per_node_ms"] = perNodeMs;
  // Against the 4000 ms of recording per node; the 0.05 target means 200 ms per node.
  state.counters["ratio_to_recording"] = perNodeMs / (kSeconds * 1000.0);
  state.counters["target_ratio"] = 0.05;
  state.counters["read_alone_per_node_ms"] = ReadAloneMs() / kNodes;
  state.counters["ratio_to_read_alone"] = perNodeMs / (ReadAloneMs() / kNodes);
}
// Exactly five wall-timed runs, so each median is the third-fastest.
BENCHMARK(BM_VimbraTenNodesFourPositions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
