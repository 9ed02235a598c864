// Records through PortAudio from a PulseAudio null sink that paplay plays a
// generated file into. scripts/test starts the daemon and exports
// PULSE_SERVER; without it there is nothing to record from and the test skips.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calibration/capture.h"
#include "calibration/syncpulse.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_limit.h"

extern char** environ;

namespace {

using namespace Myportaudiorecord;

// A program started from an argument list, its standard output on a pipe,
// ended by pid when the object goes.
class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool Started() const { return pid_ > 0; }
  // Its exit status once it has ended; -1 when it could not start or was killed.
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, 0);
    pid_ = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Reads the output until a line contains `text`; false when the output
  // ends, or nothing comes for `quietMs`.
  bool WaitForLine(const std::string& text, int quietMs) {
    std::string line;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, quietMs) <= 0) return false;
      char c;
      if (read(out_, &c, 1) != 1) return false;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.find(text) != std::string::npos) return true;
      line.clear();
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// 10 s: on the left a pulse of 0.8 of full scale, 48 frames wide, every
// 100 ms; on the right 1 kHz at -12 dBFS.
std::vector<int16_t> PlaybackSignal() {
  constexpr int kFrames = 10 * 48000;
  std::vector<int16_t> samples(2 * kFrames);
  const double amplitude = 32767.0 * std::pow(10.0, -12.0 / 20.0);
  for (int f = 0; f < kFrames; ++f) {
    samples[2 * f] = f % 4800 < 48 ? static_cast<int16_t>(0.8 * 32767) : 0;
    samples[2 * f + 1] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * f / 48000)));
  }
  return samples;
}

TEST(AudioEndToEnd, RecordsOneSecondFromPulseAudio) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "no PulseAudio daemon (scripts/test starts one)";
  signal(SIGPIPE, SIG_IGN);
  TempFolder folder;
  const std::string played = folder / "played.wav";
  const std::vector<int16_t> samples = PlaybackSignal();
  ASSERT_EQ(WriteStereoWav(played, samples.data(), static_cast<int32_t>(samples.size() / 2)), 0);

  const int32_t count = CountCaptureDevices();
  ASSERT_GT(count, 0);
  int32_t pulse = -1;
  for (int32_t i = 0; i < count && pulse < 0; ++i) {
    std::string name;
    if (GetCaptureDeviceName(i, name) > 0 && name == "pulse") pulse = i;
  }
  ASSERT_GE(pulse, 0) << "PortAudio lists no \"pulse\" input";

  // Recording starts once the player's stream exists in the daemon. The
  // listener hears a change of ours first, so it is known to be listening.
  Child events({"pactl", "subscribe"});
  ASSERT_TRUE(events.Started());
  bool listening = false;
  for (int attempt = 0; attempt < kTestWaitMs / 1000 && !listening; ++attempt) {
    ASSERT_EQ(Child({"pactl", "set-sink-mute", "@DEFAULT_SINK@", "toggle"}).Wait(), 0);
    listening = events.WaitForLine("on sink #", 1000);
  }
  ASSERT_TRUE(listening) << "pactl subscribe heard nothing";
  ASSERT_EQ(Child({"pactl", "set-sink-mute", "@DEFAULT_SINK@", "0"}).Wait(), 0);
  Child player({"paplay", played});
  ASSERT_TRUE(player.Started());
  ASSERT_TRUE(events.WaitForLine("'new' on sink-input", kTestWaitMs)) << "paplay's stream never appeared";

  const std::string recorded = folder / "recorded.wav";
  ASSERT_EQ(StartCapture(pulse, 1.0), 0);
  ASSERT_EQ(StopCapture(), 0);
  ASSERT_EQ(SaveCaptureWav(recorded), 0);
  EXPECT_EQ(FreeCapture(), 0);
  ASSERT_EQ(std::filesystem::file_size(recorded), 44u + 48000 * 4);

  // What was played arrived: the pulses on the left, the sine's peak on the right.
  std::ifstream in(recorded, std::ios::binary);
  std::vector<int16_t> frames(2 * 48000);
  in.seekg(44);
  in.read(reinterpret_cast<char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
  int peak[2] = {0, 0};
  for (size_t i = 0; i < frames.size(); ++i) peak[i % 2] = std::max(peak[i % 2], std::abs(int{frames[i]}));
  EXPECT_NEAR(peak[0], 0.8 * 32767, 0.05 * 32767);
  EXPECT_NEAR(peak[1], 32767 * std::pow(10.0, -12.0 / 20.0), 0.05 * 32767);

  // The analyses find the pulse, and the sine's level (-12 dBFS peak: -15.06 dBFS RMS).
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
  double signalLevel = 0, pulseLevel = 0;
  int32_t width = 0;
  EXPECT_EQ(AnalyzeSyncPulseFile(analyzer, recorded, signalLevel, pulseLevel, width, GainWriteBack::Off),
            kPulseAccepted);
  EXPECT_GE(width, 24);
  EXPECT_LE(width, 192);
  // The level measurement leaves its debug text in the current folder.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  float rms = 0, peakDbfs = 0;
  const int32_t measured = MeasureWavLevel(analyzer, recorded, 0, rms, peakDbfs);
  std::filesystem::current_path(here);
  EXPECT_EQ(measured, kLevelMeasured);
  EXPECT_NEAR(rms, -15.06, 0.5);
}

}  // namespace
