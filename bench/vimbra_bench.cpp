// The optimiser stand-in on 10 nodes of 4-s recordings (hold time 0): its
// whole run per node against the 4 s of recording each node's analysis reads
// (target <= 0.05), beside reading the same ten WAVs alone in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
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
#include "platform/wav_file.h"

extern char** environ;

namespace {

using Clock = WallClock;
namespace fs = std::filesystem;

constexpr int kNodes = 10;
constexpr int kSeconds = 4;
constexpr int32_t kRate = 48000;

// Ten nodes' recordings: the sync pulse, then a 1-s noise burst 50 ms plus
// 1..10 m later; the list and the default microphone correction beside them.
class Room {
 public:
  Room() {
    folder_ = fs::temp_directory_path() / ("qel_vimbra_bench_" + std::to_string(getpid()));
    fs::create_directories(folder_ / "Microphones");
    std::ofstream(folder_ / "Microphones" / "KorvenaVesmi000000.txt") << "flat\n";
    std::string list;
    uint32_t seed = 12345;
    for (int n = 0; n < kNodes; ++n) {
      std::vector<int16_t> samples(static_cast<size_t>(kSeconds) * kRate * 2, 0);
      for (int64_t i = 5000; i < 5096; ++i) samples[2 * i + 1] = 26214;
      const int64_t onset = 5000 + static_cast<int64_t>((0.05 + (n + 1) / 344.0) * kRate);
      for (int64_t i = onset; i < onset + kRate; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples[2 * i + 1] = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) / 4 - 8192);
      }
      const std::string key = std::to_string(100 + n);
      paths_.push_back((folder_ / (key + ".wav")).string());
      WriteStereoWav16Atomically(paths_.back(), kRate, samples);
      MeasurementListLine line;
      line.recording = key + ".wav";
      line.model = n % 3 == 0 ? "Tovra" : n % 3 == 1 ? "Mirel" : "Mulen";
      line.version = "1.0";
      line.microphone = "000000";
      line.graphFile = key + ".gtd";
      line.levelOffset = "0";
      line.name = line.model + " [" + key + "]";
      list += FormatMeasurementListLine(line);
    }
    std::ofstream(folder_ / "vimbra.txt") << list;
  }
  ~Room() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const fs::path& Folder() const { return folder_; }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  fs::path folder_;
  std::vector<std::string> paths_;
};

const Room& TheRoom() {
  static Room room;
  return room;
}

// One run of vimbra in the room's folder; false when it did not end done.
bool RunVimbra() {
  const std::string program = QEL_VIMBRA;
  const std::string nodes = std::to_string(kNodes);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(nodes.c_str()), const_cast<char*>("1"),
                  nullptr};
  std::vector<std::string> environment = {"BALIVOR_HOLD_MS=0"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("BALIVOR_HOLD_MS=", 0) != 0) environment.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const fs::path old = fs::current_path();
  fs::current_path(TheRoom().Folder());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  fs::current_path(old);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         fs::exists(TheRoom().Folder() / "done.txt");
}

// Reading the ten recordings alone, median of 5, once per process.
double ReadAloneMs() {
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

void BM_VimbraTenNodes(benchmark::State& state) {
  TheRoom();
  std::vector<double> runs;
  bool done = true;
  for (auto _ : state) {
    const auto start = Clock::now();
    done = RunVimbra() && done;
    runs.push_back(MsSince(start));
  }
  if (!done) state.SkipWithError("vimbra did not end done");
  const double perNodeMs = Median(runs) / kNodes;
  state.counters["per_node_ms"] = perNodeMs;
  state.counters["ratio_to_recording"] = perNodeMs / (kSeconds * 1000.0);
  state.counters["target_ratio"] = 0.05;
  state.counters["read_alone_per_node_ms"] = ReadAloneMs() / kNodes;
  state.counters["ratio_to_read_alone"] = perNodeMs / (ReadAloneMs() / kNodes);
}
BENCHMARK(BM_VimbraTenNodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
