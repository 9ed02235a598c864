#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/calibration/wav_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPulseAt = 5000;
constexpr int16_t kPulse08 = 26214;  // 0.8 of full scale

ToolRun Merovantus(const fs::path& folder, const QStringList& arguments = {}, bool terminated = false) {
  return RunToolProcess(QEL_MEROVANTUS, folder, arguments, terminated);
}

StereoFrames OneSecond() { return StereoFrames(48000); }

class MerovantusTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // An earlier run's status files, which a new run must not leave standing.
  void LeaveStaleStatus() {
    WriteText(folder_.Path() / "done.txt", "old");
    WriteText(folder_.Path() / "error.txt", "old");
  }
  bool Has(const char* name) const { return fs::exists(folder_.Path() / name); }
  TempFolder folder_;
};

TEST_F(MerovantusTest, APulseGivesTheLoopbackFilesAndDoneAndEqualInputsGiveEqualBytes) {
  ASSERT_TRUE(OneSecond().Pulse(1, kPulseAt, 96, kPulse08).Save(folder_ / "sync.wav"));
  LeaveStaleStatus();
  ASSERT_EQ(Merovantus(folder_.Path()).exitCode, 0);
  EXPECT_FALSE(Has("error.txt"));
  EXPECT_EQ(ReadText(folder_.Path() / "done.txt"), "done\n");
  const std::string loopback = ReadText(folder_.Path() / "_SystemLoopback.mat");
  const std::string lowFrequencies = ReadText(folder_.Path() / "soundcardLF.txt");
  EXPECT_EQ(loopback.rfind("peak 0.8000122308731079\nwidth 97\nrate 48000\nfrequency gain_dB\n20 0\n25 0\n31.5 0\n", 0),
            0u)
      << loopback;
  EXPECT_TRUE(loopback.ends_with("\n16000 0\n20000 0\n")) << loopback;
  EXPECT_EQ(lowFrequencies.rfind("frequency gain_dB\n20 0\n", 0), 0u) << lowFrequencies;
  EXPECT_TRUE(lowFrequencies.ends_with("\n160 0\n200 0\n")) << lowFrequencies;
  // No temporary left beside the outputs.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 4);

  LeaveStaleStatus();
  ASSERT_EQ(Merovantus(folder_.Path()).exitCode, 0);
  EXPECT_EQ(ReadText(folder_.Path() / "_SystemLoopback.mat"), loopback);
  EXPECT_EQ(ReadText(folder_.Path() / "soundcardLF.txt"), lowFrequencies);
  EXPECT_EQ(ReadText(folder_.Path() / "done.txt"), "done\n");
}

TEST_F(MerovantusTest, WithoutAValidPulseItWritesNothingAndExitsOne) {
  struct Case {
    const char* what;
    bool recording;
    int16_t peak;  // 0: silence
    int64_t width;
  };
  const Case cases[] = {
      {"no sync.wav", false, 0, 0},
      {"silence", true, 0, 0},
      {"clipped pulse", true, 32767, 96},
      {"pulse too wide", true, kPulse08, 400},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    App();
    if (c.recording) {
      StereoFrames wav = OneSecond();
      if (c.peak != 0) wav.Pulse(0, kPulseAt, c.width, c.peak);
      ASSERT_TRUE(wav.Save(folder / "sync.wav")) << c.what;
    }
    WriteText(folder.Path() / "done.txt", "old");
    EXPECT_EQ(Merovantus(folder.Path()).exitCode, 1) << c.what;
    for (const char* name : {"done.txt", "error.txt", "_SystemLoopback.mat", "soundcardLF.txt"}) {
      EXPECT_FALSE(fs::exists(folder.Path() / name)) << c.what << ": " << name;
    }
  }
}

TEST_F(MerovantusTest, ATerminatedRunNeverReportsDone) {
  ASSERT_TRUE(OneSecond().Pulse(1, kPulseAt, 96, kPulse08).Save(folder_ / "sync.wav"));
  LeaveStaleStatus();
  EXPECT_EQ(Merovantus(folder_.Path(), {}, true).exitCode, 143);
  for (const char* name : {"done.txt", "error.txt", "_SystemLoopback.mat", "soundcardLF.txt"}) {
    EXPECT_FALSE(Has(name)) << name;
  }
}

TEST_F(MerovantusTest, HelpStatesTheFlatTableAndTouchesNothing) {
  LeaveStaleStatus();
  const ToolRun run = Merovantus(folder_.Path(), {"--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("flat table, 0 dB"), std::string::npos) << run.output;
  EXPECT_TRUE(Has("done.txt"));
}

}  // namespace
