/*
 * Runs the merovantus tool as its own process on a temporary folder and checks what it leaves
 * there. A good run turns "sync.wav" into "_SystemLoopback.mat", "soundcardLF.txt" and "done.txt".
 * A refusal exits 1 and a write failure exits 2, each with only its reason. Each test gets a fresh
 * TempFolder from the fixture; SavePulse builds the input from measurement_recording, and
 * ParseLoopback reads both output tables back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/calibration/wav_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/measurement_recording.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

// Matches measurement_recording::kPulsePeak, so hand-made pulses sit where SavePulse puts its
// pulse.
constexpr int64_t kPulseAt = 5000;
// 0.8 × 32767 = 26213.6, rounded to 26214.
constexpr int16_t kPulse08 = 26214;  // 0.8 of full scale

ToolRun Merovantus(const fs::path& folder, const QStringList& arguments = {}, bool terminated = false) {
  return RunToolProcess(QEL_MEROVANTUS, folder, arguments, terminated);
}

// 48000 frames is one second at the 48000 Hz rate the tool expects.
StereoFrames OneSecond() { return StereoFrames(48000); }

class MerovantusTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  // An earlier run's status files, which a new run must not leave standing.
  void LeaveStaleStatus() {
    // Both files are left with "old" so a test can tell whether a run removed or replaced them.
    WriteText(folder_.Path() / "done.txt", "old");
    WriteText(folder_.Path() / "error.txt", "old");
  }
  bool Has(const char* name) const { return fs::exists(folder_.Path() / name); }
  TempFolder folder_;
};

// The recorded pulse of the interface through the input's high-pass.
bool SavePulse(const fs::path& file, double cornerHz, int order) {
  using namespace measurement_recording;
  Path silent;
  // With amplitude 0 RecordingSamples skips the played signal. Channel 0 then holds only the sin²
  // pulse, and noiseRms keeps its default 0.
  silent.amplitude = 0;
  // One second with a pulse peak of 0.8, passed through the high-pass that stands for the input's
  // coupling.
  return SaveRecording(file, RecordingSamples(silent, 1.0, 0.8, HighPass(cornerHz, order)));
}

// "name value" lines, then the table after its header.
struct Loopback {
  std::map<std::string, double> values;
  std::vector<std::pair<double, double>> rows;
};

Loopback ParseLoopback(const std::string& text) {
  Loopback out;
  std::istringstream lines(text);
  std::string line;
  bool table = false;
  // Lines before the "frequency" header become name/value pairs, and a later duplicate name
  // overwrites an earlier one. A line whose second word is not a number is dropped.
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    double value = 0;
    words >> first;
    if (first == "frequency") {
      table = true;
      continue;
    }
    if (table) {
      double db = 0;
      // After the header every line must start with a number, since std::stod throws otherwise. A
      // missing gain reads as 0.
      words >> db;
      out.rows.emplace_back(std::stod(first), db);
    } else if (words >> value) {
      out.values[first] = value;
    }
  }
  return out;
}

TEST_F(MerovantusTest, TheInputsCornerIsFoundFromThePulsesShapeWithinTenPercent) {
  struct Case {
    double cornerHz;
    int order;
  };
  // Covers corners from 5 to 80 Hz in both orders SavePulse can make.
  const Case cases[] = {{20, 1}, {5, 1}, {12, 2}, {40, 2}, {80, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cornerHz) + " Hz, order " + std::to_string(c.order));
    ASSERT_TRUE(SavePulse(folder_.Path() / "sync.wav", c.cornerHz, c.order));
    ASSERT_EQ(Merovantus(folder_.Path()).exitCode, 0);
    const Loopback mat = ParseLoopback(ReadText(folder_.Path() / "_SystemLoopback.mat"));
    // Ten percent of the corner, e.g. 18 to 22 Hz for a 20 Hz corner.
    EXPECT_NEAR(mat.values.at("corner_hz"), c.cornerHz, 0.1 * c.cornerHz);
    EXPECT_EQ(mat.values.at("order"), c.order);
    EXPECT_EQ(mat.values.at("rate"), 48000);
    ASSERT_EQ(mat.rows.size(), 34u);
    EXPECT_EQ(mat.rows.front().first, 10);
    EXPECT_EQ(mat.rows.back().first, 20000);
    // The sound card's table is the same response, 12 points an octave over
    // the whole band a correction needs: held beyond its end, it must be flat there.
    const Loopback low = ParseLoopback(ReadText(folder_.Path() / "soundcardLF.txt"));
    ASSERT_EQ(low.rows.size(), 133u);
    EXPECT_EQ(low.rows.back().first, 20000);
    EXPECT_NEAR(low.rows.back().second, 0.0, 0.001);
    for (const auto& [hz, db] : low.rows) {
      // The Butterworth power response 1 / (1 + (fc/f)^(2n)) in dB. At f = fc it is −10 log10 2 ≈
      // −3.01 dB for either order. At 20000 Hz with an 80 Hz first-order corner it is about
      // −0.00007 dB, inside the 0.001 dB bound checked above.
      const double expected = -10 * std::log10(1 + std::pow(c.cornerHz / hz, 2 * c.order));
      EXPECT_NEAR(db, expected, 1.0) << hz << " Hz";
    }
  }
}

TEST_F(MerovantusTest, APulseGivesTheLoopbackFilesAndDoneAndEqualInputsGiveEqualBytes) {
  ASSERT_TRUE(SavePulse(folder_.Path() / "sync.wav", 20, 1));
  // The stale status files must be gone or replaced after the run.
  LeaveStaleStatus();
  ASSERT_EQ(Merovantus(folder_.Path()).exitCode, 0);
  EXPECT_FALSE(Has("error.txt"));
  EXPECT_EQ(ReadText(folder_.Path() / "done.txt"), "done\n");
  const std::string loopback = ReadText(folder_.Path() / "_SystemLoopback.mat");
  const std::string lowFrequencies = ReadText(folder_.Path() / "soundcardLF.txt");
  EXPECT_EQ(loopback.rfind("peak ", 0), 0u) << loopback;
  EXPECT_EQ(lowFrequencies.rfind("frequency gain_dB\n10 ", 0), 0u) << lowFrequencies;
  // No temporary left beside the outputs.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Path()), fs::directory_iterator()), 4);

  LeaveStaleStatus();
  // A second run on the same recording must give byte-identical tables.
  ASSERT_EQ(Merovantus(folder_.Path()).exitCode, 0);
  EXPECT_EQ(ReadText(folder_.Path() / "_SystemLoopback.mat"), loopback);
  EXPECT_EQ(ReadText(folder_.Path() / "soundcardLF.txt"), lowFrequencies);
  EXPECT_EQ(ReadText(folder_.Path() / "done.txt"), "done\n");
}

// A refusal writes nothing but "error.txt": the word, then why, which the
// calibration window shows.
TEST_F(MerovantusTest, WithoutAValidPulseItWritesOnlyItsReasonAndExitsOne) {
  struct Case {
    const char* what;
    bool recording;
    int16_t peak;  // 0: silence
    int64_t width;
    const char* error;  // "error.txt" starts so
  };
  const Case cases[] = {
      {"no sync.wav", false, 0, 0, "bad_recording\ncannot open sync.wav"},
      {"silence", true, 0, 0, "no_pulse\nsync.wav: the sync pulse peaks at 0 of full scale, too low"},
      {"clipped pulse", true, 32767, 96, "no_pulse\nsync.wav: the sync pulse peaks at 1 of full scale, too high"},
      {"pulse too wide", true, kPulse08, 400, "no_pulse\nsync.wav: no pulse of the sync pulse's width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own folder so no earlier case's output can be mistaken for this one's.
    TempFolder folder;
    App();
    if (c.recording) {
      StereoFrames wav = OneSecond();
      if (c.peak != 0) wav.Pulse(0, kPulseAt, c.width, c.peak);
      ASSERT_TRUE(wav.Save(folder / "sync.wav"));
    }
    // A stale done.txt must be removed even when the run is refused.
    WriteText(folder.Path() / "done.txt", "old");
    EXPECT_EQ(Merovantus(folder.Path()).exitCode, 1);
    const std::string error = ReadText(folder.Path() / "error.txt");
    // Only the start is compared, so the message may go on after the quoted part.
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << error;
    for (const char* name : {"done.txt", "_SystemLoopback.mat", "soundcardLF.txt"}) {
      EXPECT_FALSE(fs::exists(folder.Path() / name)) << name;
    }
  }
}

// The nodes are measured at the signal's rate: an input calibration at
// another is refused at once, not node by node later.
TEST_F(MerovantusTest, ASyncRecordingAtAnotherRateThanTheSignalsIsRefused) {
  // measurement_signal.txt is copied from beside the tool into the folder, and the expected
  // message names it as the source of the 48000 Hz rate.
  fs::copy_file(fs::path(QEL_MEROVANTUS).parent_path() / "measurement_signal.txt",
                folder_.Path() / "measurement_signal.txt");
  StereoFrames wav(96000);
  // The pulse at frame 10000, 192 frames wide, lies at the same time and duration as the 48 kHz
  // pulse, so only the rate differs.
  wav.Pulse(0, 2 * kPulseAt, 192, kPulse08);
  ASSERT_TRUE(wav.Save(folder_ / "sync.wav", 96000));
  EXPECT_EQ(Merovantus(folder_.Path()).exitCode, 1);
  EXPECT_EQ(ReadText(folder_.Path() / "error.txt"),
            "bad_recording\nsync.wav is recorded at 96000 Hz; measurement_signal.txt describes a signal at 48000 Hz\n");
  for (const char* name : {"done.txt", "_SystemLoopback.mat", "soundcardLF.txt"}) EXPECT_FALSE(Has(name)) << name;

  // The same folder with a 48 kHz pulse then passes, and the earlier error.txt must be gone.
  ASSERT_TRUE(SavePulse(folder_.Path() / "sync.wav", 20, 1));
  EXPECT_EQ(Merovantus(folder_.Path()).exitCode, 0);
  EXPECT_FALSE(Has("error.txt"));
}

// An output the folder does not take: the reason in "error.txt", and on the
// error output also when "error.txt" itself cannot be written.
TEST_F(MerovantusTest, AnOutputNotWrittenSaysWhyWhereverItCan) {
  ASSERT_TRUE(SavePulse(folder_.Path() / "sync.wav", 20, 1));
  // A directory under the output's name makes writing that output fail.
  fs::create_directory(folder_.Path() / "_SystemLoopback.mat");
  ToolRun run = Merovantus(folder_.Path());
  EXPECT_EQ(run.exitCode, 2);
  const std::string error = ReadText(folder_.Path() / "error.txt");
  EXPECT_TRUE(error.starts_with("write_failed\n")) << error;
  EXPECT_NE(error.find("_SystemLoopback.mat"), std::string::npos) << error;
  EXPECT_FALSE(Has("done.txt"));

  // The file is removed first, because create_directories cannot make a path through an existing
  // regular file.
  fs::remove(folder_.Path() / "error.txt");
  // A non-empty directory cannot be replaced by a file, so the reason can only go to the error
  // output.
  fs::create_directories(folder_.Path() / "error.txt" / "in the way");
  run = Merovantus(folder_.Path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.errors.starts_with("merovantus: write_failed: ")) << run.errors;
  EXPECT_NE(run.errors.find("_SystemLoopback.mat"), std::string::npos) << run.errors;
  EXPECT_FALSE(Has("done.txt"));
}

TEST_F(MerovantusTest, ATerminatedRunNeverReportsDone) {
  ASSERT_TRUE(SavePulse(folder_.Path() / "sync.wav", 20, 1));
  LeaveStaleStatus();
  // 143 is 128 + 15, the number of SIGTERM. Neither a status file nor a partial table may remain.
  EXPECT_EQ(Merovantus(folder_.Path(), {}, true).exitCode, 143);
  for (const char* name : {"done.txt", "error.txt", "_SystemLoopback.mat", "soundcardLF.txt"}) {
    EXPECT_FALSE(Has(name)) << name;
  }
}

TEST_F(MerovantusTest, HelpStatesTheFormatsAndTouchesNothing) {
  LeaveStaleStatus();
  const ToolRun run = Merovantus(folder_.Path(), {"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* word : {"corner_hz", "soundcardLF.txt", "MEASUREMENT_PULSE_TO_SIGNAL"})
    EXPECT_NE(run.output.find(word), std::string::npos) << run.output;
  // The stale done.txt still standing shows help wrote and removed nothing.
  EXPECT_TRUE(Has("done.txt"));
}

}  // namespace
