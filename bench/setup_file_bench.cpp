// Opening and saving a full setup (123 nodes, 41 of each kind, from the demo
// builder) against the plain file work underneath: the engine's checking,
// decoding and encoding should cost little beside the disk.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/atomic_file.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// A temporary folder holding the demo builder's full setup.
struct BenchFolder {
  // The folder must stay declared before root: members are built in that order, and root reads the
  // folder's path.
  TempFolder folder;
  const fs::path root = folder.Path();
  // Engine state is reset and set offline, and the system folder is placed inside the temporary
  // folder, so the demo builder's 41 of each kind (123 nodes) touch neither a network nor the
  // user's files.
  BenchFolder() {
    fs::create_directories(root / "System");
    ResetEngineState();
    SetOffline(true);
    SetSystemFolder((root / "System").string());
    StartDemo(41, 41, 41);
  }
  std::string File(const char* name) const { return (root / name).string(); }
};

// The least any load must do: open, size and read the same bytes in one call.
bool RawRead(const std::string& path, std::vector<uint8_t>& bytes) {
  // A single read call is required to return the whole size; a short read counts as failure, while
  // an empty file passes with zero bytes.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    ok = read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  close(fd);
  return ok;
}

void BM_LoadSetup(benchmark::State& state) {
  BenchFolder folder;
  const std::string path = folder.File("Studio.qel");
  // The setup is written once before the loop so that every load opens the same file.
  if (!SaveSetupFile(path)) state.SkipWithError("cannot write the setup");
  double loadUs = 0, readUs = 0, decodeUs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // The load's time covers setting the path and the engine's own open, read, checking and
    // decoding.
    SetSetupFilePath(path);
    if (!LoadSetupFile(false)) state.SkipWithError("load failed");
    loadUs += Microseconds(Clock::now() - start);
    start = Clock::now();
    std::vector<uint8_t> bytes;
    if (!RawRead(path, bytes)) state.SkipWithError("raw read failed");
    benchmark::DoNotOptimize(bytes.data());
    readUs += Microseconds(Clock::now() - start);
    // The decoding on its own, from bytes already in memory.
    start = Clock::now();
    // Decoding the bytes just read keeps all three timings on the same file, and isolates the
    // engine's work from the disk.
    if (LoadSetupImage(bytes, false) != SetupLoadError::None) state.SkipWithError("decode failed");
    decodeUs += Microseconds(Clock::now() - start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["load_us"] = loadUs / n;
  state.counters["raw_read_us"] = readUs / n;
  state.counters["decode_us"] = decodeUs / n;
  // Both totals share the iteration count, so it cancels: 300 us of loading against 100 us of raw
  // reading gives 3.
  state.counters["ratio"] = loadUs / readUs;
}
BENCHMARK(BM_LoadSetup)->Unit(benchmark::kMicrosecond);

void BM_SaveSetup(benchmark::State& state) {
  BenchFolder folder;
  const std::string path = folder.File("Studio.qel");
  // The image is encoded once, outside the loop, so both comparison writes measure file work and
  // no encoding.
  const std::vector<uint8_t> image = EncodeSetupImage();
  double saveUs = 0, atomicUs = 0, plainUs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    if (!SaveSetupFile(path)) state.SkipWithError("save failed");
    saveUs += Microseconds(Clock::now() - start);
    start = Clock::now();
    if (!WriteFileAtomically(folder.File("Copy.qel"), image)) state.SkipWithError("write failed");
    atomicUs += Microseconds(Clock::now() - start);
    start = Clock::now();
    // The temporary stream closes at the end of the statement, with no sync or rename, giving the
    // cheapest write of the same bytes.
    std::ofstream(folder.File("Plain.qel"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    plainUs += Microseconds(Clock::now() - start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["save_us"] = saveUs / n;
  state.counters["atomic_write_us"] = atomicUs / n;
  state.counters["ratio"] = saveUs / atomicUs;
  state.counters["plain_unsynced_write_us"] = plainUs / n;
}
// Each iteration writes three files, so the count is fixed.
BENCHMARK(BM_SaveSetup)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
