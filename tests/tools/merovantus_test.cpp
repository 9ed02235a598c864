#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/calibration/wav_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kPulseAt = 5000;
constexpr int16_t kPulse08 = 26214;  // 0.8 of full scale

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct ToolRun {
  int exitCode = -1;
  std::string output;
};

// terminated: the tool starts with a SIGTERM pending, as if sent at once.
ToolRun Merovantus(const fs::path& folder, const QStringList& arguments = {}, bool terminated = false) {
  QProcess tool;
  if (terminated) {
    // Blocked and raised in the child before exec: both survive it.
    tool.setChildProcessModifier([] {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGTERM);
      sigprocmask(SIG_BLOCK, &set, nullptr);
      raise(SIGTERM);
    });
  }
  tool.setWorkingDirectory(QString::fromStdString(folder.string()));
  tool.start(QStringLiteral(QEL_MEROVANTUS), arguments);
  EXPECT_TRUE(tool.waitForFinished(-1));
  EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
  return {tool.exitCode(), tool.readAllStandardOutput().toStdString()};
}

StereoFrames OneSecond() { return StereoFrames(48000); }

class MerovantusTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // An earlier run's status files, which a new run must not leave standing.
  void LeaveStaleStatus() {
    Write(folder_.Path() / "done.txt", "old");
    Write(folder_.Path() / "error.txt", "old");
  }
  bool Has(const char* name) const { return fs::exists(folder_.Path() / name); }
  TempFolder folder_;
};

TEST_F(MerovantusTest, APulseGivesTheLoopbackFilesAndDoneAndEqualInputsGiveEqualBytes) {
  ASSERT_TRUE(OneSecond().Pulse(1, kPulseAt, 96, kPulse08).Save(folder_ / "sync.wav"));
  LeaveStaleStatus();
  ASSERT_EQ(Merovantus(folder_.Path()).exitCode, 0);
  EXPECT_FALSE(Has("error.txt"));
  EXPECT_EQ(Read(folder_.Path() / "done.txt"), "done\n");
  const std::string loopback = Read(folder_.Path() / "_SystemLoopback.mat");
  const std::string lowFrequencies = Read(folder_.Path() / "soundcardLF.txt");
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
  EXPECT_EQ(Read(folder_.Path() / "_SystemLoopback.mat"), loopback);
  EXPECT_EQ(Read(folder_.Path() / "soundcardLF.txt"), lowFrequencies);
  EXPECT_EQ(Read(folder_.Path() / "done.txt"), "done\n");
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
    Write(folder.Path() / "done.txt", "old");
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
