// One 4-s recording of the simulated room, as the calibration window makes it
// for a node: the room builds it when it is saved, writes it as a WAV and the
// pulse analysis reads it back; in a plain room (argument 0) and in one with
// modes, a reflection, an input corner and a microphone, the node holding a
// shelf and four notches (argument 1). The counter "ratio" is the CPU time
// per recording against the 4 s a recording takes on the hardware.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calibration/room_capture.h"
#include "calibration/syncpulse.h"
#include "engine/byte_order.h"
#include "engine/clock.h"
#include "engine/filter_coefficients.h"
#include "sim/sim_network.h"

namespace {

void SendFrame(SimNetwork& network, uint8_t address, uint8_t command, std::vector<uint8_t> payload) {
  std::vector<uint8_t> frame{address, command};
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.insert(frame.end(), {0, 0, 0x7E});
  network.Handle(frame.data(), frame.size());
}

void BM_RoomRecordingBuiltWrittenAnalysed(benchmark::State& state) {
  VirtualClock clock;
  SetEngineClock(&clock);
  SimNetwork network(clock);
  network.SetLogging(false);
  network.PlaceNode(5, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 1002});
  std::vector<uint8_t> gain(3);
  Put24(gain.data(), EncodeFixed24(0.316));
  SendFrame(network, 0xFF, 0x1F, gain);
  SimRoom room;
  if (state.range(0) == 1) {
    for (const double hz : {45.0, 90.0, 140.0, 300.0}) room.modes[1002].push_back({hz, 4, {6, 6, 6, 6}});
    room.reflections[1002] = {1.2, 0.5};
    room.inputCornerHz = 12;
    room.microphone.points = {{20, -1}, {1000, 0}, {16000, 3}};
    const auto shelf = *ShelfCoefficients(Hz(200), 4, 48000);
    std::vector<uint8_t> payload{0x06, 1};
    payload.insert(payload.end(), shelf.begin(), shelf.end());
    SendFrame(network, 5, 0x10, payload);
    for (uint8_t section = 1; section <= 4; ++section) {
      const auto notch = *NotchCoefficients(Hz(100 * section), -6, 4, 48000, true);
      payload = {0x07, section};
      payload.insert(payload.end(), notch.begin(), notch.end());
      SendFrame(network, 5, 0x10, payload);
    }
  }
  SimulatedRoomInput input = MakeSimulatedRoomInput(network, room);
  RoomCapture& capture = *input.capture;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qel_room_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "1002.wav").string();

  for (auto _ : state) {
    capture.StartCapture(0, 4.0);
    clock.SleepMs(200);
    SendFrame(network, 5, 0x05, {5, 0x80, 0, 3});
    clock.SleepMs(3000);
    capture.StopCapture();
    capture.SaveCaptureWav(path);
    capture.FreeCapture();
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
    double signal = 0, pulse = 0;
    int32_t width = 0;
    benchmark::DoNotOptimize(AnalyzeSyncPulseFile(analyzer, path, signal, pulse, width, GainWriteBack::Off));
  }
  // CPU seconds per recording / 4 s.
  state.counters["ratio"] = benchmark::Counter(static_cast<double>(state.iterations()) * 4.0,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::filesystem::remove_all(folder);
  SetEngineClock(nullptr);
}
BENCHMARK(BM_RoomRecordingBuiltWrittenAnalysed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
