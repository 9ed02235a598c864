// vimbra's measuring half on recordings of the measurement signal through
// known responses: what <key>.gra, <key>.grr, <key>.tt and the level b show.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/measurement_list.h"
#include "engine/result_files.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/measurement_recording.h"
#include "tests/tools/tool_process.h"
#include "tests/tools/text_columns.h"

namespace {

namespace fs = std::filesystem;
using namespace measurement_recording;

// Each test gets its own TempFolder holding a flat microphone file and the measurement signal
// copied from beside the built tool. Record writes the recordings and vimbra.txt, Vimbra runs the
// tool in that folder, and Read and Level read what it wrote. Tests must call Record before
// Vimbra, and pass Vimbra the number of positions just recorded.
class VimbraResponseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    fs::create_directories(folder_.Path() / "Microphones");
    // The list lines name microphone "000000", and the tool reads this file for that microphone.
    // The correction tests below overwrite it and see the effect.
    WriteText(folder_.Path() / "Microphones" / "KorvenaVesmi000000.txt", "flat\n");
    // The tool reads the signal description from its working folder, not from its own folder. The
    // missing_signal case removes exactly this copy.
    fs::copy_file(fs::path(QEL_VIMBRA).parent_path() / "measurement_signal.txt",
                  folder_.Path() / "measurement_signal.txt");
  }
  // Node 301 (a two-way) at the primary position and at positions 1.. along the paths.
  void Record(const std::vector<Path>& positions, const std::vector<Biquad>& input = {}) {
    std::string list;
    for (size_t p = 0; p < positions.size(); ++p) {
      // Position 0 is the primary recording "301.wav", and later positions are "301_1.wav",
      // "301_2.wav" and so on.
      const std::string base = p == 0 ? "301" : "301_" + std::to_string(p);
      ASSERT_TRUE(
          SaveRecording(folder_.Path() / (base + ".wav"), RecordingSamples(positions[p], 3.0, 0.5, input)));
      // Only the recording and graph names differ between positions; the level offset "0" is the
      // field the non-finite-offset case finds and replaces.
      MeasurementListLine line;
      line.recording = base + ".wav";
      line.model = "Mirel";
      line.version = "1.0";
      line.microphone = "000000";
      line.graphFile = base + ".gtd";
      line.levelOffset = "0";
      line.name = "Mirel [301]";
      list += FormatMeasurementListLine(line);
    }
    // The list is rewritten whole on every call, so a shorter Record drops earlier lines, though
    // their .wav files stay in the folder.
    WriteText(folder_.Path() / "vimbra.txt", list);
  }
  ToolRun Vimbra(int positions) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The hold is set to 0 only in the tool's environment, so the tests do not wait while each key
    // is shown.
    environment.insert(QStringLiteral("BALIVOR_HOLD_MS"), QStringLiteral("0"));
    return RunToolProcess(QEL_VIMBRA, folder_.Path(), {QStringLiteral("1"), QString::number(positions)}, false,
                          environment);
  }
  std::string Read(const std::string& name) const { return ReadText(folder_.Path() / name); }
  double Level() const {
    // On a parse failure this records a test failure and returns 0, so the callers' arithmetic
    // still runs.
    const auto result = ParseResultFile(Read("301.txt"), ResultFileKind::TwoWay);
    EXPECT_TRUE(result.has_value());
    return result ? result->levelDb : 0;
  }
  TempFolder folder_;
};

// The frequency of the column's extreme within lowHz..highHz.
double ExtremeHz(const std::vector<double>& hz, const std::vector<double>& db, double lowHz, double highHz,
                 bool largest) {
  // Returns 0 when no row lies within lowHz..highHz. The comparison is strict, so of equal
  // extremes the lowest frequency wins.
  double at = 0, best = largest ? -1e9 : 1e9;
  for (size_t i = 0; i < hz.size(); ++i) {
    if (hz[i] < lowHz || hz[i] > highHz) continue;
    if (largest ? db[i] > best : db[i] < best) {
      best = db[i];
      at = hz[i];
    }
  }
  return at;
}

TEST_F(VimbraResponseTest, ModesAndReflectionsAppearInTheSmoothedResponses) {
  struct Case {
    const char* what;
    Path path;
    double featureHz;  // the peak's or null's frequency; 0: none
    bool peak;
  };
  Path mode60;
  mode60.modes = {{60, 9, 3}};
  Path dip180;
  dip180.modes = {{180, -8, 2}};
  Path twoModes;
  twoModes.modes = {{45, 6, 4}, {400, -5, 3}};
  Path wall;  // 1.72 m extra path: nulls at 100, 300, 500 Hz
  wall.reflectionDelayS = 0.005;
  wall.reflectionGain = 0.7;
  const Case cases[] = {
      {"a peak at 60 Hz", mode60, 60, true},
      {"a dip at 180 Hz", dip180, 180, false},
      {"two modes", twoModes, 45, true},
      {"a wall's comb", wall, 100, false},
  };
  // The level of the default path's amplitude in dB; an amplitude of 0.5 would give -6.02 dB.
  const double gainDb = 20 * std::log10(Path{}.amplitude);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One position per case: each Record replaces 301.wav and the list, so the cases do not mix.
    Record({c.path});
    ASSERT_EQ(Vimbra(1).exitCode, 0) << Read("error.txt");
    // The third-octave graph lies on the response view's linear grid.
    const auto whole = Columns(Read("301.gra"), 3);
    ASSERT_EQ(whole[0].size(), 32768u);
    // Rows are 24000/32768 = 0.732421875 Hz apart from 0 Hz, so row 32767 is 23999.27 Hz.
    // ASSERT_EQ needs the printed figures to read back exactly.
    for (size_t i = 0; i < whole[0].size(); ++i) ASSERT_EQ(whole[0][i], i * (24000.0 / 32768)) << i;
    for (const auto& [file, fraction] : {std::pair{"301.gra", 3.0}, std::pair{"301.grr", 12.0}}) {
      // About 10 octaves at 48 a step would give about 478 rows. Near 20 Hz a step of about 0.29
      // Hz is finer than the 0.73 Hz grid, so some steps land on the same row and are skipped,
      // hence the bound of 400.
      const auto columns = OnLogRows(Columns(Read(file), 3));
      ASSERT_GT(columns[0].size(), 400u) << file;
      // The largest deviation and its frequency, kept only for the failure message.
      double worst = 0;
      double worstHz = 0;
      for (size_t i = 0; i < columns[0].size(); ++i) {
        const double hz = columns[0][i];
        const double expected = gainDb + SmoothedResponseDb(c.path, hz, fraction);
        // About the node's level b (one node: its own).
        if (std::fabs(columns[1][i] + Level() - expected) > worst) {
          worst = std::fabs(columns[1][i] + Level() - expected);
          worstHz = hz;
        }
      }
      EXPECT_LT(worst, 1.0) << file << " at " << worstHz << " Hz";
      // A single position: MultiPoint and SinglePoint are the same.
      EXPECT_EQ(columns[1], columns[2]) << file;
      // The feature is searched within a factor of 1.5 each way; for 60 Hz that is 40 to 90 Hz. It
      // must then land within a sixth of an octave, 53.5 to 67.3 Hz.
      const double found = ExtremeHz(columns[0], columns[1], c.featureHz / 1.5, c.featureHz * 1.5, c.peak);
      EXPECT_LT(std::fabs(std::log2(found / c.featureHz)), 1.0 / 6) << file << ": " << found << " Hz";
    }
    // The result graph's measured column is the fine MultiPoint one; the
    // filter only cuts, and the optimised column is measured plus filter.
    const auto tt = Columns(Read("301.tt"), 4);
    const auto grr = Columns(Read("301.grr"), 3);
    // The result graph shares the twelfth-octave file's rows exactly, so rows can be compared by
    // index.
    EXPECT_EQ(tt[0], grr[0]);
    for (size_t i = 0; i < tt[0].size(); ++i) EXPECT_EQ(tt[1][i], grr[1][i]);
    // The filter column may only cut: no row may rise above 0.001 dB.
    EXPECT_TRUE(std::all_of(tt[2].begin(), tt[2].end(), [](double v) { return v <= 1e-3; }));
    for (size_t i = 0; i < tt[0].size(); ++i) ASSERT_NEAR(tt[3][i], tt[1][i] + tt[2][i], 1e-9) << tt[0][i] << " Hz";
  }
}

TEST_F(VimbraResponseTest, TheLevelIsTheMidBandsAndNoModeMovesIt) {
  Path flat;
  Record({flat});
  ASSERT_EQ(Vimbra(1).exitCode, 0) << Read("error.txt");
  const double flatLevel = Level();
  // With one flat node, the level b is the recording's own level within 0.2 dB.
  EXPECT_NEAR(flatLevel, 20 * std::log10(flat.amplitude), 0.2);

  Path boomy = flat;
  // Both modes lie far below the 500-2000 Hz level band, so the level must not follow them.
  boomy.modes = {{50, 10, 3}, {90, 8, 4}};
  Record({boomy});
  ASSERT_EQ(Vimbra(1).exitCode, 0) << Read("error.txt");
  EXPECT_NEAR(Level(), flatLevel, 0.2);

  Path louder = flat;
  louder.amplitude *= 2;
  Record({louder});
  ASSERT_EQ(Vimbra(1).exitCode, 0) << Read("error.txt");
  // Doubling the amplitude adds 20·log10(2) = 6.02 dB.
  EXPECT_NEAR(Level() - flatLevel, 6.02, 0.1);
}

TEST_F(VimbraResponseTest, MultiPointAndSinglePointDifferExactlyWhenThePositionsDo) {
  Path primary;
  primary.modes = {{70, 6, 4}};
  // Identical positions: the power average of equal responses is that response, so the two columns
  // agree within 0.3 dB.
  Record({primary, primary});
  ASSERT_EQ(Vimbra(2).exitCode, 0) << Read("error.txt");
  auto gra = OnLogRows(Columns(Read("301.gra"), 3));
  for (size_t i = 0; i < gra[0].size(); ++i) EXPECT_NEAR(gra[1][i], gra[2][i], 0.3) << gra[0][i] << " Hz";

  Path secondary = primary;
  // The same mode at 70 Hz, but as a dip at the second position.
  secondary.modes = {{70, -6, 4}};
  Record({primary, secondary});
  ASSERT_EQ(Vimbra(2).exitCode, 0) << Read("error.txt");
  gra = OnLogRows(Columns(Read("301.gra"), 3));
  const double gainDb = 20 * std::log10(primary.amplitude);
  for (size_t i = 0; i < gra[0].size(); ++i) {
    const double hz = gra[0][i];
    const double single = gainDb + SmoothedResponseDb(primary, hz, 3);
    // The power average of the two positions, each smoothed alike.
    const double multi =
        gainDb + 10 * std::log10((std::pow(10, SmoothedResponseDb(primary, hz, 3) / 10) +
                                  std::pow(10, SmoothedResponseDb(secondary, hz, 3) / 10)) /
                                 2);
    EXPECT_NEAR(gra[2][i] + Level(), single, 1.0) << hz << " Hz";
    EXPECT_NEAR(gra[1][i] + Level(), multi, 1.0) << hz << " Hz";
  }
  // The first log row at or above 70 Hz, where the two columns differ most.
  const auto near70 = std::find_if(gra[0].begin(), gra[0].end(), [](double hz) { return hz >= 70; }) - gra[0].begin();
  EXPECT_GT(gra[2][near70] - gra[1][near70], 2.0);
}

TEST_F(VimbraResponseTest, TheMicrophonesAndTheSoundCardsTablesAreTakenOff) {
  // The microphone hears 4 dB more above 2 kHz, the input 3 dB less at 20 Hz;
  // the recording carries neither, so the corrected response shows the opposite.
  WriteText(folder_.Path() / "Microphones" / "KorvenaVesmi000000.txt",
            "# test microphone\n20 0\n1000 0\n2000 4\n20000 4\n");
  // Its first line is a header and not a row; the table rises from -3 dB at 20 Hz to 0 dB at 40
  // Hz.
  WriteText(folder_.Path() / "soundcardLF.txt", "frequency gain_dB\n20 -3\n40 0\n200 0\n");
  Record({Path{}});
  ASSERT_EQ(Vimbra(1).exitCode, 0) << Read("error.txt");
  const auto gra = OnLogRows(Columns(Read("301.gra"), 3));
  const double gainDb = 20 * std::log10(Path{}.amplitude);
  for (size_t i = 0; i < gra[0].size(); ++i) {
    const double hz = gra[0][i];
    // Above 2.6 kHz the microphone's 1-2 kHz ramp and its third-octave smoothing are left behind,
    // so the full 4 dB shows.
    if (hz > 2600) {
      EXPECT_NEAR(gra[1][i] + Level(), gainDb - 4, 0.5) << hz << " Hz";
    } else if (hz > 50 && hz < 800) {
      EXPECT_NEAR(gra[1][i] + Level(), gainDb, 0.5) << hz << " Hz";
    }
  }
  // Row 0 is the grid row nearest 20 Hz, which is row 27 at 19.78 Hz (row 28 is 20.51 Hz). Taking
  // off the card's -3 dB there lifts the response by about 3 dB.
  EXPECT_NEAR(gra[1][0] + Level(), gainDb + 3, 0.7);
}

// The delay is the signal's first frame after the moment the pulse was sent,
// whatever the input's high-pass does to the pulse's recorded shape, while
// the signal stands 13 dB above the noise; below that the arrival is refused
// with the figure, never taken late.
TEST_F(VimbraResponseTest, AnArrivalIsTakenWithinAFewHundredthsOfAMillisecondOrRefusedUnderTheNoise) {
  struct Case {
    const char* what;
    double cornerHz;     // the input's first-order high-pass, 0 for none
    double snrDb;        // the signal's power over the noise's; 0 for no noise
    bool measured;
  };
  const Case cases[] = {
      {"no input corner, no noise", 0, 0, true},
      {"a 90 Hz input corner", 90, 0, true},
      {"a 150 Hz input corner", 150, 0, true},
      {"a 90 Hz corner in noise 20 dB down", 90, 20, true},
      {"a 90 Hz corner in noise 15 dB down", 90, 15, true},
      {"noise 11 dB down", 90, 11, false},
      {"noise 5 dB down", 90, 5, false},
  };
  // 0.05 + 2/344 = 0.055814 s, so the expected delay is 5.814 ms, within 0.05 ms.
  const double arrivalS = 0.05 + 2.0 / 344;  // 2 m past the fixed time
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Path path;
    path.arrivalS = arrivalS;
    // Noise RMS is the amplitude times 10^(-SNR/20); 20 dB gives a tenth of the amplitude.
    path.noiseRms = c.snrDb > 0 ? path.amplitude * std::pow(10.0, -c.snrDb / 20) : 0;
    // A first-order high-pass at the case's corner, applied to the recorded input.
    Record({path}, c.cornerHz > 0 ? HighPass(c.cornerHz, 1) : std::vector<Biquad>{});
    const ToolRun run = Vimbra(1);
    if (c.measured) {
      ASSERT_EQ(run.exitCode, 0) << Read("error.txt");
      const auto result = ParseResultFile(Read("301.txt"), ResultFileKind::TwoWay);
      ASSERT_TRUE(result.has_value());
      EXPECT_NEAR(result->delayS * 1000, (arrivalS - 0.05) * 1000, 0.05);
    } else {
      // Exit 1 with the no_arrival word. The reason line starts with the recording and quotes the
      // 13.0 dB figure the cases straddle: 15 dB is measured and 11 dB is refused.
      EXPECT_EQ(run.exitCode, 1);
      std::istringstream error(Read("error.txt"));
      std::string word, reason;
      std::getline(error, word);
      std::getline(error, reason);
      EXPECT_EQ(word, "no_arrival");
      EXPECT_EQ(reason.rfind("301.wav: the signal stands", 0), 0u) << reason;
      EXPECT_NE(reason.find("13.0 dB"), std::string::npos) << reason;
      EXPECT_FALSE(fs::exists(folder_.Path() / "done.txt"));
    }
  }
}

TEST_F(VimbraResponseTest, AMissingOrBadSignalOrTableStopsTheRunWithItsWordAndReason) {
  std::string rows;
  for (int i = 1; i <= 5000; ++i) rows += std::to_string(i) + " 0\n";
  struct Case {
    const char* what;
    const char* file;
    std::string text;  // "-": the file is removed
    const char* word;
    const char* reason;  // the start of error.txt's second line; "" for none
  };
  const Case cases[] = {
      {"no signal file", "measurement_signal.txt", "-", "missing_signal", ""},
      {"a bad signal file", "measurement_signal.txt", "signal sweep\n", "bad_signal",
       "measurement_signal.txt:1: expected: signal periodic-pink"},
      {"an empty signal file", "measurement_signal.txt", "# nothing\n", "bad_signal",
       "measurement_signal.txt:0: no \"signal periodic-pink\" line"},
      {"a band missing the level band", "measurement_signal.txt", "signal periodic-pink\nband 3000 20000\n",
       "bad_signal", "measurement_signal.txt: the band does not cover the level band 500-2000 Hz"},
      {"a signal at another rate", "measurement_signal.txt", "signal periodic-pink\nrate 44100\n", "bad_signal",
       "301.wav is recorded at 48000 Hz; measurement_signal.txt describes a signal at 44100 Hz"},
      {"a falling correction", "Microphones/KorvenaVesmi000000.txt", "20 0\n10 1\n", "bad_correction",
       "Microphones/KorvenaVesmi000000.txt:2: the frequency does not rise"},
      {"a correction out of range", "Microphones/KorvenaVesmi000000.txt", "20 1e300\n", "bad_correction",
       "Microphones/KorvenaVesmi000000.txt:1: the level is outside"},
      {"a frequency out of range", "Microphones/KorvenaVesmi000000.txt", "0.5 0\n", "bad_correction",
       "Microphones/KorvenaVesmi000000.txt:1: the frequency is outside"},
      {"a broken first row", "Microphones/KorvenaVesmi000000.txt", "20 x\n40 0\n", "bad_correction",
       "Microphones/KorvenaVesmi000000.txt:1: expected two numbers"},
      {"too many rows", "Microphones/KorvenaVesmi000000.txt", rows, "bad_correction",
       "Microphones/KorvenaVesmi000000.txt:2049: more than 2048 rows"},
      {"a bad sound card table", "soundcardLF.txt", "frequency gain_dB\n20 x\n", "bad_soundcard",
       "soundcardLF.txt:2: expected two numbers"},
  };
  Record({Path{}});
  // The original signal text, written back before each case.
  const std::string signal = Read("measurement_signal.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a valid signal and microphone file and no sound card table, so only
    // the case's file is bad.
    WriteText(folder_.Path() / "measurement_signal.txt", signal);
    WriteText(folder_.Path() / "Microphones" / "KorvenaVesmi000000.txt", "\"Sens Factor =-1.2dB\"\n20 0\n");
    fs::remove(folder_.Path() / "soundcardLF.txt");
    if (c.text != "-") {
      WriteText(folder_.Path() / c.file, c.text);
    } else {
      fs::remove(folder_.Path() / c.file);
    }
    EXPECT_EQ(Vimbra(1).exitCode, 1);
    std::istringstream error(Read("error.txt"));
    std::string word, reason;
    std::getline(error, word);
    std::getline(error, reason);
    EXPECT_EQ(word, c.word);
    // rfind(prefix, 0) == 0 tests that the reason starts with the prefix; an empty prefix always
    // passes.
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    EXPECT_FALSE(fs::exists(folder_.Path() / "done.txt"));
    // Record never runs the tool, so any 301.txt here would come from the failing run.
    EXPECT_FALSE(fs::exists(folder_.Path() / "301.txt"));
  }
  // A level offset that is no finite number, in the list the window writes.
  WriteText(folder_.Path() / "measurement_signal.txt", signal);
  // The last case's bad soundcardLF.txt is still in place here, yet bad_list is expected, so the
  // list's error is reported first.
  for (const char* offset : {"nan", "inf", "-inf"}) {
    SCOPED_TRACE(offset);
    std::string list = Read("vimbra.txt");
    // The first tab-delimited bare "0". The model, version and microphone fields (Mirel, 1.0,
    // 000000) cannot match it.
    const size_t field = list.find("\t0\t");  // the level offset's
    ASSERT_NE(field, std::string::npos);
    list.replace(field + 1, 1, offset);
    WriteText(folder_.Path() / "vimbra.txt", list);
    EXPECT_EQ(Vimbra(1).exitCode, 1);
    EXPECT_EQ(Read("error.txt"), "bad_list\nvimbra.txt:1: the level offset is not a finite number\n");
    // Rewrites a valid list and recording for the next offset.
    Record({Path{}});
  }
  // Too short a recording to hold one whole period past the soft start.
  WriteText(folder_.Path() / "measurement_signal.txt", signal);
  fs::remove(folder_.Path() / "soundcardLF.txt");
  // A 0.9 s recording: the tool reports 0.746 s from the onset against the 1.033 s it needs.
  ASSERT_TRUE(SaveRecording(folder_.Path() / "301.wav", RecordingSamples(Path{}, 0.9)));
  EXPECT_EQ(Vimbra(1).exitCode, 1);
  EXPECT_EQ(Read("error.txt"), "short_signal\n301.wav: the signal lasts 0.746 s from its onset; its soft start, the "
                               "room's settling and one whole period need 1.033 s\n");
}

}  // namespace
