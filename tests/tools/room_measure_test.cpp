// The tools on the simulated room's recordings: what the room does to a
// node's signal (modes, a wall's reflection, the position, the input's
// high-pass, the microphone) is what merovantus and vimbra find, once the
// input's and the microphone's own responses are taken off.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/measurement_list.h"
#include "engine/measurement_signal.h"
#include "engine/result_files.h"
#include "platform/wav_file.h"
#include "sim/room_acoustics.h"
#include "sim/sim_room.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/tool_process.h"
#include "tests/tools/text_columns.h"

namespace {

namespace fs = std::filesystem;

// The node's key; its recordings and the tools' files are named after it ("301.wav", "301.gra",
// "301.txt"), and the room texts' mode and reflection lines name it too.
constexpr uint32_t kKey = 301;
// Four seconds at 48 kHz for every recording, sync and measurement alike.
constexpr int64_t kFrames = 4 * 48000;
constexpr double kRecordingGain = 0.05;

class RoomMeasureTest : public ::testing::Test {
 protected:
  // The measurement signal file is copied from beside the vimbra binary into the working folder,
  // and Microphones is made for the correction files Measure writes.
  void SetUp() override {
    App();
    fs::create_directories(folder_.Path() / "Microphones");
    fs::copy_file(fs::path(QEL_VIMBRA).parent_path() / kMeasurementSignalFileName,
                  folder_.Path() / kMeasurementSignalFileName);
  }
  fs::path At(const std::string& name) const { return folder_.Path() / name; }
  // The room from its file's text; the microphone's correction file beside it.
  SimRoom Room(const std::string& text, const std::string& correction = "") {
    // Written only when given: Measure copies mic.txt for a room whose microphone has a serial, so
    // such a room must be built with a correction here.
    if (!correction.empty()) WriteText(At("mic.txt"), correction);
    // The text is parsed as if read from room.txt in the working folder; a parse failure fails the
    // test but the room is still returned.
    const SimRoomFileResult read = ParseRoomText(text, (folder_.Path() / "room.txt").string());
    EXPECT_TRUE(read.ok) << read.error;
    return read.room;
  }
  // Every recording starts at 100 ms as the two-way node; only the sync recording is built with
  // signal false.
  SimSignalStart Start(bool signal) const {
    SimSignalStart start;
    start.timeMs = 100;
    start.key = kKey;
    start.playsSignal = signal;
    start.kind = SimNodeKind::TwoWay;
    return start;
  }
  // The position goes through to BuildRoomRecording, so a room's position lines take effect per
  // recording index.
  void Save(const std::string& name, const SimRoom& room, bool signal, int32_t position) {
    const SimSignalStart start = Start(signal);
    ASSERT_TRUE(WriteStereoWav16Atomically(At(name).string(), kRoomSampleRate,
                                           BuildRoomRecording(room, {&start, 1}, 0, kFrames, kRecordingGain, {},
                                                              position)));
  }
  // The node measured at `positions` positions, with the room's microphone.
  void Measure(const SimRoom& room, int positions) {
    // A room without a serial is measured as microphone 000000 with a flat correction file;
    // otherwise mic.txt is copied over the last case's file.
    const std::string serial = room.microphone.serial.empty() ? "000000" : room.microphone.serial;
    const fs::path correction = At("Microphones") / ("KorvenaVesmi" + serial + ".txt");
    if (room.microphone.serial.empty()) {
      WriteText(correction, "flat\n");
    } else {
      fs::copy_file(At("mic.txt"), correction, fs::copy_options::overwrite_existing);
    }
    std::string list;
    for (int p = 0; p < positions; ++p) {
      // Position 0 records as "301", the others as "301_1", "301_2" and so on, one list line each
      // for the same node.
      const std::string base = p == 0 ? "301" : "301_" + std::to_string(p);
      Save(base + ".wav", room, true, p);
      MeasurementListLine line;
      line.recording = base + ".wav";
      line.model = "Mirel";
      line.version = "1.0";
      line.microphone = serial;
      line.graphFile = base + ".gtd";
      line.levelOffset = "0";
      line.name = "Mirel [301]";
      list += FormatMeasurementListLine(line);
    }
    WriteText(At("vimbra.txt"), list);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BALIVOR_HOLD_MS"), QStringLiteral("0"));
    // The tool gets "1" and the position count; on a failing exit its error.txt is printed.
    const ToolRun run = RunToolProcess(QEL_VIMBRA, folder_.Path(), {QStringLiteral("1"), QString::number(positions)},
                                       false, environment);
    ASSERT_EQ(run.exitCode, 0) << ReadText(At("error.txt"));
  }
  // The loopback tool on the room's sync recording.
  void Loopback(const SimRoom& room) {
    // The sync recording, at position 0, plays no measurement signal.
    Save("sync.wav", room, false, 0);
    ASSERT_EQ(RunToolProcess(QEL_MEROVANTUS, folder_.Path(), {}).exitCode, 0);
  }
  TempFolder folder_;
};

// The node's response as the room colours it at the position, the
// microphone's own response left out (the measurement takes it off), in dB,
// smoothed as the files are: the mean power over the signal's bins.
double ExpectedDb(const SimRoom& room, int32_t position, double hz, double fraction) {
  SimRoom withoutMicrophone = room;
  withoutMicrophone.microphone.points.clear();
  SimSignalStart start;
  start.key = kKey;
  start.kind = SimNodeKind::TwoWay;
  const MeasurementSignal signal;
  // Worked example: with fraction 3, half is 2^(1/6), about 1.122, so at 1000 Hz the power of
  // every signal bin from about 891 to 1122 Hz is averaged.
  const double bin = static_cast<double>(signal.rate) / signal.period;
  const double half = std::exp2(1.0 / (2 * fraction));
  double sum = 0;
  int count = 0;
  for (auto k = static_cast<int64_t>(std::ceil(hz / half / bin)); k * bin <= hz * half; ++k, ++count)
    sum += std::norm(RoomSignalResponse(withoutMicrophone, start, position, k * bin));
  // A band narrow enough to hold no bin, as at low frequencies, falls back to the response at hz
  // itself.
  if (count == 0) sum = std::norm(RoomSignalResponse(withoutMicrophone, start, position, hz)), count = 1;
  return 10 * std::log10(sum / count);
}

// The largest difference between a column (about its level band) and the
// expected response over lowHz..highHz, taken relative to its level in the
// 500 Hz-2 kHz band.
double WorstDeviation(const std::vector<double>& hz, const std::vector<double>& db, const SimRoom& room, int32_t position, double fraction, double lowHz, double highHz,
                      double& worstHz) {
  // The reference level is the mean power over 500 Hz–2 kHz of the expected response at fraction
  // 100, close to unsmoothed, because the columns stand about their own level band.
  double expectedLevel = 0;
  int count = 0;
  for (size_t i = 0; i < hz.size(); ++i)
    if (hz[i] >= 500 && hz[i] <= 2000) expectedLevel += std::pow(10, ExpectedDb(room, position, hz[i], 100) / 10), ++count;
  expectedLevel = 10 * std::log10(expectedLevel / count);
  double worst = 0;
  for (size_t i = 0; i < hz.size(); ++i) {
    if (hz[i] < lowHz || hz[i] > highHz) continue;
    const double deviation =
        std::fabs(db[i] - (ExpectedDb(room, position, hz[i], fraction) - expectedLevel));
    if (deviation > worst) worst = deviation, worstHz = hz[i];
  }
  return worst;
}

TEST_F(RoomMeasureTest, WhatTheRoomDoesIsWhatTheToolsMeasure) {
  struct Case {
    const char* what;
    const char* room;
    const char* correction;  // the microphone's file, "" for none
    double lowHz;            // checked from here up
  };
  const Case cases[] = {
      {"a peak and a dip", "pulse 6\nmode 301 60 8 4\nmode 301 230 -6 3\n", "", 50},
      {"a wall's comb", "pulse 6\nreflection 301 1.72 0.7\n", "", 50},
      {"the input's high-pass", "pulse 6\ninput 20\nmode 301 70 6 4\n", "", 30},
      {"a microphone of its own", "pulse 6\nmicrophone 123456 mic.txt\n",
       "20 -2\n100 0\n1000 0\n4000 2\n10000 5\n20000 -3\n", 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SimRoom room = Room(c.room, c.correction);
    // The loopback runs only for a room with an input high-pass, before vimbra measures.
    if (room.inputCornerHz > 0) Loopback(room);
    Measure(room, 1);
    const auto result = ParseResultFile(ReadText(At("301.txt")), ResultFileKind::TwoWay);
    ASSERT_TRUE(result.has_value());
    // Each graph file is checked at the smoothing it is compared with: 301.gra at a third octave,
    // 301.grr at a twelfth.
    for (const auto& [file, fraction] : {std::pair{"301.gra", 3.0}, std::pair{"301.grr", 12.0}}) {
      const auto columns = OnLogRows(Columns(ReadText(At(file)), 3));
      ASSERT_FALSE(columns[0].empty()) << file;
      double worstHz = 0;
      EXPECT_LT(WorstDeviation(columns[0], columns[1], room, 0, fraction, c.lowHz, 16000, worstHz),
                1.0)
          << file << " at " << worstHz << " Hz";
    }
    // Removed after each case, so the next one starts without it.
    fs::remove(At("soundcardLF.txt"));
  }
}

TEST_F(RoomMeasureTest, TheLoopbackFindsTheInputsCorner) {
  for (const double corner : {6.0, 12.0, 30.0}) {
    SCOPED_TRACE(corner);
    Loopback(Room("pulse 6\ninput " + std::to_string(corner) + "\n"));
    // The corner is the number after the word corner_hz; if that word is missing, found stays 0
    // and the check fails.
    std::istringstream mat(ReadText(At("_SystemLoopback.mat")));
    std::string word;
    double found = 0;
    while (mat >> word)
      if (word == "corner_hz") mat >> found;
    // Allowed within a tenth of the corner: 0.6 Hz at 6 Hz, 3 Hz at 30 Hz.
    EXPECT_NEAR(found, corner, 0.1 * corner);
  }
}

TEST_F(RoomMeasureTest, MultiPointAndSinglePointDifferExactlyWhenThePositionsDo) {
  const char* base = "pulse 6\nmode 301 60 8 4\n";
  Measure(Room(base), 2);
  auto gra = OnLogRows(Columns(ReadText(At("301.gra")), 3));
  // With no position line, both positions' columns must match exactly.
  EXPECT_EQ(gra[1], gra[2]);

  // Position 1 gets its own line for the node at 60 Hz, so the two columns must differ by more
  // than 2 dB somewhere yet stay within 0.2 dB above 300 Hz.
  Measure(Room(std::string(base) + "position 1 301 60 -4\n"), 2);
  gra = OnLogRows(Columns(ReadText(At("301.gra")), 3));
  double largest = 0;
  for (size_t i = 0; i < gra[0].size(); ++i) {
    largest = std::max(largest, gra[2][i] - gra[1][i]);
    if (gra[0][i] > 300) {
      EXPECT_NEAR(gra[1][i], gra[2][i], 0.2) << gra[0][i] << " Hz";
    }
  }
  EXPECT_GT(largest, 2.0);
}

}  // namespace
