/*
 * Exercises the import of per-node calibration result files into the engine's loudspeaker and
 * subwoofer records, the levels file written alongside, the result-file writer and reader, and the
 * lookup of saved levels. The fixture class sets up a data folder and points the setup file at
 * "Studio". It places nodes and copies fixture files under each node's result file name. Tests
 * then call ImportBalivorResults and inspect the returned summary and the records in EngineState.
 * Arrival plausibility is checked through ArrivalNoRoomGives alone, and the file format is checked
 * by feeding FormatResultFile's output back to ParseResultFile.
 */
#include "engine/calibration_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include "engine/atomic_file.h"
#include "engine/node_distance.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/value_limits.h"
#include "tests/engine/node_fixture.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings and bytes as stored, so the byte-for-byte comparisons of the
// levels file see exactly what was written.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binary mode writes the text unchanged, so the "\r\n" endings built in the saved-levels test
// reach the file as given.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A data folder with the measurement folder, the setup "Studio", and the
// fixture result files copied in under their nodes' keys.
class CalibrationImportTest : public NodeTest {
 protected:
  // The base setup runs first, and the measurement folder is created before any fixture is copied
  // into it. Naming the setup "Studio" is what makes the levels file "Studio_balivor_levels.txt".
  void SetUp() override {
    NodeTest::SetUp();
    SetDataFolder(data.Path().string());
    fs::create_directories(Measurements());
    SetSetupFilePath((data.Path() / "Setup Files" / "Studio.qel").string());
  }
  // The write-failure hook is cleared before the base teardown, so the failure injected by one
  // test cannot reach later tests.
  void TearDown() override {
    SetAtomicWriteFailHook(nullptr);
    NodeTest::TearDown();
  }

  fs::path Measurements() const { return data.Path() / kMeasurementFolderName; }
  // The copy goes under ResultFileName(key), the name the import looks for. With default options,
  // copy_file throws if the target already exists.
  void CopyFixture(const char* name, int32_t key) {
    fs::copy_file(fs::path(QEL_SOURCE_DIR) / "tests/engine/fixtures" / name, Measurements() / ResultFileName(key));
  }

  // Subwoofer 3001 at 2, two-way 2001 at 3 (arrives at 5 ms), new-generation
  // three-way 4001 at 4 (6 dB extra gain, 1100 us latency, arrives at 3.1 ms);
  // two-way nodes without a usable file: 2002 at 6 (none), 2003 at 7 (cut
  // short), 2004 at 8 (a level of "nan"). Address 5 is the link fixture's node
  // that the engine does not know.
  void PlaceCalibratedNetwork() {
    AddSub(2, Sub(3001, "Tovik"));
    AddSpeaker(3, kKindTwoWay, Speaker(2001, "Hesta"));
    LoudspeakerRecord threeWay = Speaker(4001, "Hapsu");
    threeWay.extraGainDb = 6;
    AddSpeaker(4, kKindThreeWay, threeWay);
    network->NodeAt(4)->SetLatencyMicroseconds(1100);
    // Each unmeasured record gets distinctive non-default level, delay, distance, flags, notch and
    // shelf values, so any write by the import would change bytes that the memcmp test compares.
    const auto unmeasured = [](int32_t key, float level, float delayMs) {
      LoudspeakerRecord r = Speaker(key, "Mirel");
      r.level = level, r.delayMs = delayMs, r.distanceM = 3.1f, r.placementFlags = 1;
      r.notchFreq[0] = 77, r.notchGain[0] = -7.0f, r.hfShelfGain[0] = -1.0f;
      return r;
    };
    // Louder and later than every measured node: taking part would show.
    AddSpeaker(6, kKindTwoWay, unmeasured(2002, -40.0f, 9.0f));
    AddSpeaker(7, kKindTwoWay, unmeasured(2003, -1.5f, 8.0f));
    AddSpeaker(8, kKindTwoWay, unmeasured(2004, -0.25f, 7.0f));
    CopyFixture("calibration_subwoofer.txt", 3001);
    CopyFixture("calibration_two_way.txt", 2001);
    CopyFixture("calibration_three_way_new_generation.txt", 4001);
    CopyFixture("calibration_cut_short.txt", 2003);
    CopyFixture("calibration_not_a_number.txt", 2004);
  }

  static const LoudspeakerRecord& TwoWay(int i) { return EngineState().twoWay[i]; }
  static const LoudspeakerRecord& ThreeWay(int i) { return EngineState().threeWay[i]; }
  static const SubwooferRecord& Subwoofer(int i) { return EngineState().subwoofers[i]; }

  // There is one line per node in placement order: the key in brackets, the level with six
  // decimals, and a second number taken from the node's file. Skipped nodes keep their own level
  // and show 0 as the second number.
  static constexpr char kExpectedLevels[] =
      "[3001]\t-3.000100\t4.500000\n"
      "[2001]\t-3.000100\t3.000000\n"
      "[4001]\t0.000000\t1.000000\n"
      "[2002]\t-40.000000\t0.000000\n"
      "[2003]\t-1.500000\t0.000000\n"
      "[2004]\t-0.250000\t0.000000\n";

  TempFolder data;
};

TEST_F(CalibrationImportTest, LevelsAreNormalisedAndDelaysAlignedToTheLatestArrival) {
  PlaceCalibratedNetwork();
  const BalivorImportSummary summary = ImportBalivorResults();
  // Imported and skipped keys both follow placement order, and a node with no file is listed the
  // same way as one whose file is cut short or holds "nan".
  EXPECT_EQ(summary.importedKeys, (std::vector<int32_t>{3001, 2001, 4001}));
  EXPECT_EQ(summary.skippedKeys, (std::vector<int32_t>{2002, 2003, 2004}));
  EXPECT_EQ(summary.levelsFileError, "");
  // A successful import marks the setup as modified.
  EXPECT_EQ(EngineState().SetupModifiedFlag, 1);

  // Levels b - m: subwoofer -2, two-way -2, three-way -11 + 6 = -5, the quietest.
  EXPECT_FLOAT_EQ(ThreeWay(0).level, 0.0f);
  // The quietest node stays at 0 and the louder ones are turned down by the difference: -2 - (-5)
  // = 3 dB, giving about -3.
  EXPECT_FLOAT_EQ(TwoWay(0).level, -3.0001f);
  EXPECT_FLOAT_EQ(Subwoofer(0).level, -3.0001f);

  // P = 5 ms (the two-way node), Q = 1.72 m; the subwoofer's file delay of 9 ms is not used.
  EXPECT_FLOAT_EQ(TwoWay(0).delayMs, 0.0f);
  EXPECT_NEAR(TwoWay(0).distanceM, 1.72f, 1e-5);
  // 3.1 ms less the reported 1.1 ms latency arrives at 2 ms: 3 ms later. Those
  // 2 ms hold the node's processing delay (20 - 1.1 - 3.56 ms is more: shown
  // as standing at 0), so its record's distance is 0.688 m as it arrived.
  EXPECT_NEAR(ThreeWay(0).delayMs, 3.0f, 1e-4);
  EXPECT_NEAR(ThreeWay(0).distanceM, 0.688f, 1e-4);
  EXPECT_EQ(StandingDistance(4, ThreeWay(0).distanceM), 0.0);
  // The subwoofer gets no delay and the same 1.72 m as the latest arrival. At 0.344 m per ms, 5 ms
  // gives 1.72 m, and the 2 ms of the three-way node gives 0.688 m.
  EXPECT_FLOAT_EQ(Subwoofer(0).delayMs, 0.0f);
  EXPECT_NEAR(Subwoofer(0).distanceM, 1.72f, 1e-5);
}

TEST_F(CalibrationImportTest, FiltersAreRoundedAndLimitedToCuts) {
  PlaceCalibratedNetwork();
  ImportBalivorResults();

  const LoudspeakerRecord& two = TwoWay(0);
  EXPECT_EQ(two.placementFlags, 3);
  EXPECT_EQ(two.hfShelfFreq[0], 3000);
  EXPECT_EQ(two.hfShelfGain[0], 0.0f) << "+1.5 dB becomes flat";
  EXPECT_EQ(two.hfShelfFreq[1], 8000);
  EXPECT_FLOAT_EQ(two.hfShelfGain[1], -2.5f);
  EXPECT_EQ(two.lfShelfFreq[0], 101);
  EXPECT_EQ(two.lfShelfGain[0], 0.0f) << "above -0.001 dB is flat";
  EXPECT_EQ(two.lfShelfFreq[1], 40);
  EXPECT_FLOAT_EQ(two.lfShelfGain[1], -15.0f);
  EXPECT_EQ(two.notchFreq[0], 124) << "123.5 Hz rounds up";
  EXPECT_FLOAT_EQ(two.notchGain[0], -3.0f);
  EXPECT_FLOAT_EQ(two.notchQ[0], 2.0f);
  EXPECT_EQ(two.notchFreq[1], 123) << "123.4 Hz rounds down";
  EXPECT_EQ(two.notchGain[1], 0.0f);
  EXPECT_FLOAT_EQ(two.notchQ[1], 0.5f);
  EXPECT_EQ(two.notchFreq[2], 12000);
  EXPECT_FLOAT_EQ(two.notchQ[2], NotchQFloor(12000)) << "a Q of 1 is below the floor at 12 kHz";
  EXPECT_EQ(two.notchFreq[3], 1000) << "an LF notch stops at 1 kHz";
  EXPECT_FLOAT_EQ(two.notchQ[3], 13.0f);
  EXPECT_EQ(two.notchFreq[4], 0) << "a two-way node has four notches";

  const LoudspeakerRecord& three = ThreeWay(0);
  // Index 5 is filled, so a three-way record takes at least six notches from its file, where a
  // two-way record stops at four.
  EXPECT_EQ(three.notchFreq[5], 251);
  EXPECT_FLOAT_EQ(three.notchGain[5], -4.0f);
  EXPECT_FLOAT_EQ(three.notchQ[5], 3.0f);
  // The placement's extra gain survives the import and is what the level comment above adds to the
  // three-way's -11.
  EXPECT_EQ(three.extraGainDb, 6);

  const SubwooferRecord& sub = Subwoofer(0);
  EXPECT_EQ(sub.notchFreq[0], 46);
  EXPECT_EQ(sub.notchGain[0], 0.0f) << "above -0.0001 dB is flat";
  EXPECT_FLOAT_EQ(sub.notchQ[0], 1.0f);
  EXPECT_FLOAT_EQ(sub.notchGain[1], -0.0002f);
  EXPECT_EQ(sub.notchFreq[2], 150);
  EXPECT_FLOAT_EQ(sub.notchQ[2], 20.0f);
  EXPECT_FLOAT_EQ(sub.notchGain[3], -15.0f);
  EXPECT_EQ(sub.rollOff, -6);
  EXPECT_FLOAT_EQ(sub.cancelDistanceM, 50.0f);
}

// A quiet node's onset found at its soft start's end (250 ms late): its level
// and filters are taken, its arrival is not, and the others (and the
// subwoofer's distance) are aligned without it.
TEST_F(CalibrationImportTest, AnArrivalNoRoomGivesIsNotTakenAndTheOthersAlignWithoutIt) {
  PlaceCalibratedNetwork();
  AddSpeaker(9, kKindTwoWay, Speaker(2005, "Mirel"));
  // The five replacement lengths below match the literals they replace: "Node 2001" has 9
  // characters and "Delay: 0.005" has 12. The new delay, 0.2554 s, is 255.4 ms, near the end of
  // the soft start. The record's own delay and distance are set to values that show whether they
  // were kept.
  LoudspeakerRecord& late = EngineState().twoWay.back();
  late.delayMs = 1.5f, late.distanceM = 2.4f;
  std::string text = ReadText(fs::path(QEL_SOURCE_DIR) / "tests/engine/fixtures/calibration_two_way.txt");
  text.replace(text.find("Node 2001"), 9, "Node 2005");
  text.replace(text.find("Delay: 0.005"), 12, "Delay: 0.2554");
  WriteText(Measurements() / ResultFileName(2005), text);
  const BalivorImportSummary summary = ImportBalivorResults();
  EXPECT_EQ(summary.importedKeys, (std::vector<int32_t>{3001, 2001, 4001, 2005}));
  EXPECT_EQ(summary.arrivalRefusedKeys, (std::vector<int32_t>{2005}));
  // The record is fetched again after the import rather than reusing the reference taken before
  // it.
  const LoudspeakerRecord& kept = EngineState().twoWay.back();
  EXPECT_EQ(kept.key, 2005);
  EXPECT_FLOAT_EQ(kept.delayMs, 1.5f);
  EXPECT_FLOAT_EQ(kept.distanceM, 2.4f);
  EXPECT_FLOAT_EQ(kept.level, -3.0001f);
  EXPECT_NE(kept.notchGain[0], 0.0f);
  // As without it: the two-way node arrives last at 5 ms.
  EXPECT_FLOAT_EQ(TwoWay(0).delayMs, 0.0f);
  EXPECT_NEAR(ThreeWay(0).delayMs, 3.0f, 1e-4);
  EXPECT_NEAR(Subwoofer(0).distanceM, 1.72f, 1e-5);
}

TEST(CalibrationImportArrivalTest, AnArrivalNoRoomGivesIsTold) {
  struct Case {
    const char* what;
    float arrivalMs;
    std::optional<float> latestOtherMs;
    bool refused;
  };
  // Several cases are consistent with 0.344 m per ms. 39.3 ms is about 13.52 m, and 12.8 ms about
  // 4.40 m. 20 ms is 6.88 m, about 2.5 m behind the others. 10 ms against 4 ms is 3.44 m against
  // 1.38 m, about 2 m further. The farthest-distance limit falls between 140 ms (48.2 m) and 146
  // ms (50.2 m).
  const Case cases[] = {
      {"a loudspeaker alone", 5.0f, std::nullopt, false},
      {"within an onset's error of the pulse", -0.4f, std::nullopt, false},
      {"before its signal could start", -1.0f, std::nullopt, true},
      {"within the farthest distance", 140.0f, std::nullopt, false},
      {"beyond the farthest distance", 146.0f, std::nullopt, true},
      {"at the soft start's end", 250.4f, 12.8f, true},
      {"13.52 m against 4.4 m", 39.3f, 12.8f, true},
      {"2.5 m behind the others", 20.0f, 12.8f, false},
      {"more than twice as late but 2 m further", 10.0f, 4.0f, false},
      {"earlier than the others", 3.0f, 12.8f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty latestOtherMs stands for no other arrival, which leaves only the absolute bounds to
    // apply.
    EXPECT_EQ(ArrivalNoRoomGives(c.arrivalMs, c.latestOtherMs), c.refused);
  }
}

TEST_F(CalibrationImportTest, NodesWithoutAUsableFileAreLeftAsTheyWere) {
  PlaceCalibratedNetwork();
  // The records after the first (2001) are copied by value before the import, so each one is
  // compared byte for byte against its pre-import state.
  const std::vector<LoudspeakerRecord> before(EngineState().twoWay.begin() + 1, EngineState().twoWay.end());
  ImportBalivorResults();
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].key);
    EXPECT_EQ(std::memcmp(&before[i], &TwoWay(static_cast<int>(i) + 1), sizeof before[i]), 0);
  }
}

TEST_F(CalibrationImportTest, LevelsFileIsWrittenByteForByte) {
  PlaceCalibratedNetwork();
  ImportBalivorResults();
  EXPECT_EQ(ReadText(Measurements() / "Studio_balivor_levels.txt"), kExpectedLevels);
}

// With a decimal-comma global locale, both the levels file and the parsed filter gains must still
// use a decimal point.
TEST_F(CalibrationImportTest, LevelsFileIgnoresADecimalCommaLocale) {
  CLocaleGuard guard;
  const char* found = UseDecimalCommaLocale();
  ASSERT_TRUE(found) << kNoCommaLocale;
  std::locale::global(std::locale(found));
  PlaceCalibratedNetwork();
  ImportBalivorResults();
  // The classic C++ and C locales are restored before reading and comparing, so the check itself
  // does not run under the comma locale.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(ReadText(Measurements() / "Studio_balivor_levels.txt"), kExpectedLevels);
  EXPECT_FLOAT_EQ(TwoWay(0).notchGain[0], -3.0f);
}

// Two nodes with identical files measure the same, so the difference to the quietest is 0 for
// both. Each keeps 3.000000 from the two-way fixture as its second number.
TEST_F(CalibrationImportTest, EqualLevelsAllBecomeZero) {
  AddSpeaker(3, kKindTwoWay, Speaker(2001, "Hesta"));
  AddSpeaker(4, kKindTwoWay, Speaker(2002, "Hesta"));
  CopyFixture("calibration_two_way.txt", 2001);
  CopyFixture("calibration_two_way.txt", 2002);
  ImportBalivorResults();
  EXPECT_EQ(TwoWay(0).level, 0.0f);
  EXPECT_EQ(TwoWay(1).level, 0.0f);
  EXPECT_EQ(ReadText(Measurements() / "Studio_balivor_levels.txt"),
            "[2001]\t0.000000\t3.000000\n"
            "[2002]\t0.000000\t3.000000\n");
}

TEST_F(CalibrationImportTest, RecordsAreImportedWhenTheLevelsFileCannotBeWritten) {
  PlaceCalibratedNetwork();
  // The hook fails only the rename step with EACCES and lets every other step proceed. The test
  // expects no file under the final name, an error text in the summary, and the records imported
  // anyway.
  SetAtomicWriteFailHook([](AtomicWriteStep step) { return step == AtomicWriteStep::Rename ? EACCES : 0; });
  const BalivorImportSummary summary = ImportBalivorResults();
  EXPECT_NE(summary.levelsFileError, "");
  EXPECT_EQ(summary.importedKeys.size(), 3u);
  EXPECT_FLOAT_EQ(TwoWay(0).level, -3.0001f);
  EXPECT_FALSE(fs::exists(Measurements() / "Studio_balivor_levels.txt"));
}

// --- the result-file contract -------------------------------------------------------------

TEST(CalibrationImportResultFileTest, WhatTheWriterWritesTheReaderReads) {
  // Values with fractions (1/3, 3000.4, 123.5 + i) are used, and the memcmp below demands exact
  // equality, so the writer must keep full double precision.
  NodeResult values;
  values.delayS = 0.0031;
  values.levelDb = -1.0 / 3.0;
  for (int i = 0; i < kResultUnusedValues; ++i) values.unused[i] = i * 1.5;
  values.hfShelves = {{{3000.4, 1.5}, {8000, -2.5}}};
  values.lfShelves = {{{100.5, -1e-7}, {40, -20}}};
  for (int i = 0; i < kMaxResultNotches; ++i) values.notches[i] = {123.5 + i, -3.0 - i, 0.7 * (i + 1)};
  values.measuredDb = 81.25;
  values.rollOffDb = -6.7;
  values.cancelDistanceM = 2.5;

  const struct {
    ResultFileKind kind;
    int pairs;
  } kinds[] = {{ResultFileKind::TwoWay, 34}, {ResultFileKind::ThreeWay, 40}, {ResultFileKind::Subwoofer, 28}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    EXPECT_EQ(ResultPairCount(k.kind), k.pairs);
    const std::string text = FormatResultFile(values, k.kind);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), k.pairs + 1);
    const std::optional<NodeResult> read = ParseResultFile(text, k.kind);
    ASSERT_TRUE(read);
    NodeResult expected = values;
    // Only what the kind's file holds comes back.
    if (k.kind == ResultFileKind::Subwoofer) {
      expected.hfShelves = read->hfShelves;
      expected.lfShelves = read->lfShelves;
    } else {
      expected.rollOffDb = read->rollOffDb;
      expected.cancelDistanceM = read->cancelDistanceM;
    }
    // Notches past the kind's notch count are treated the same way.
    for (int i = ResultNotchCount(k.kind); i < kMaxResultNotches; ++i) expected.notches[i] = read->notches[i];
    EXPECT_EQ(std::memcmp(&*read, &expected, sizeof expected), 0);
  }
}

TEST(CalibrationImportResultFileTest, OnlyAWholeFileOfFiniteNumbersIsRead) {
  NodeResult values;
  const std::string whole = FormatResultFile(values, ResultFileKind::TwoWay);
  // The whole file is cut just after its last space, so appending a token replaces the final
  // number with that token.
  const std::string lastNumber = whole.substr(0, whole.rfind(' ') + 1);
  const struct {
    std::string text;
    bool read;
  } cases[] = {
      {whole, true},
      {whole + "Trailing words\n", false},              // another kind's pair count
      {FormatResultFile(values, ResultFileKind::ThreeWay), false},  // a three-way file's 40 pairs
      {lastNumber + "+1.5e-3\n", true},
      {lastNumber, false},                                // ends before the last number
      {whole.substr(0, whole.rfind('\n', whole.size() - 2) + 1), false},  // one pair short
      {lastNumber + "nan\n", false},
      {lastNumber + "inf\n", false},
      {lastNumber + "1,5\n", false},
      {lastNumber + "1.5dB\n", false},
      {lastNumber + "++1\n", false},
      {"", false},
      {std::string(kMaxResultFileBytes + 1, ' '), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(c.text.size() > 40 ? c.text.size() - 40 : 0));
    // Only the last 40 characters go into the trace, which is where the cases differ.
    EXPECT_EQ(ParseResultFile(c.text, ResultFileKind::TwoWay).has_value(), c.read);
  }
  // The final number is measuredDb, and an explicit plus sign with an exponent parses: "+1.5e-3"
  // gives 0.0015.
  EXPECT_DOUBLE_EQ(ParseResultFile(lastNumber + "+1.5e-3\n", ResultFileKind::TwoWay)->measuredDb, 0.0015);
}

// The one reader of a node's result file, for the import (the node's kind) and
// the response view (any kind for a node not on the network).
TEST(CalibrationImportResultFileTest, TheFileIsReadForItsKindOrForAnyKind) {
  TempFolder folder;
  NodeResult values;
  values.measuredDb = 7.5;
  const fs::path twoWay = folder.Path() / "1.txt";
  const fs::path subwoofer = folder.Path() / "2.txt";
  const fs::path broken = folder.Path() / "3.txt";
  WriteText(twoWay, FormatResultFile(values, ResultFileKind::TwoWay));
  WriteText(subwoofer, FormatResultFile(values, ResultFileKind::Subwoofer));
  WriteText(broken, "Result two-way\nDelay x\n");
  // An empty kind accepts a file of any kind. The flag wrongKind is set only for a readable file
  // of another kind, and never for a broken, missing or folder path.
  const std::optional<ResultFileKind> any;
  const struct {
    const char* what;
    fs::path path;
    std::optional<ResultFileKind> kind;
    bool read, wrongKind;
  } cases[] = {
      {"its own kind", twoWay, ResultFileKind::TwoWay, true, false},
      {"another kind's file", twoWay, ResultFileKind::ThreeWay, false, true},
      {"a subwoofer's file for a loudspeaker", subwoofer, ResultFileKind::TwoWay, false, true},
      {"any kind: a two-way file", twoWay, any, true, false},
      {"any kind: a subwoofer file", subwoofer, any, true, false},
      {"a broken file", broken, ResultFileKind::TwoWay, false, false},
      {"a broken file, any kind", broken, any, false, false},
      {"no file", folder.Path() / "4.txt", any, false, false},
      {"a folder", folder.Path(), ResultFileKind::TwoWay, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ResultFileReading reading = ReadResultFile(c.path, c.kind);
    EXPECT_EQ(reading.result.has_value(), c.read);
    EXPECT_EQ(reading.wrongKind, c.wrongKind);
    if (reading.result) {
      EXPECT_EQ(reading.result->measuredDb, 7.5);
    }
  }
}

// --- the saved levels file ---------------------------------------------------------------------

class CalibrationImportSavedLevelsTest : public ::testing::Test {
 protected:
  // This fixture has no nodes. The saved levels file sits in "Setup Files/Studio_Balivor", next to
  // the setup path.
  void SetUp() override {
    ResetEngineState();
    SetDataFolder(data.Path().string());
    SetSetupFilePath((data.Path() / "Setup Files" / "Studio.qel").string());
    fs::create_directories(data.Path() / "Setup Files" / "Studio_Balivor");
  }
  void TearDown() override { ResetEngineState(); }
  fs::path Saved() const { return data.Path() / "Setup Files" / "Studio_Balivor" / "Studio_balivor_levels.txt"; }

  TempFolder data;
};

TEST_F(CalibrationImportSavedLevelsTest, FindsTheNodeAnywhereInTheFile) {
  std::string text;
  for (int line = 1; line <= 50; ++line) {
    const std::string n = std::to_string(line);
    text += "[" + std::to_string(5000 + line) + "]\t-" + n + ".250000\t8" + std::to_string(line % 10) + ".500000\r\n";
  }
  WriteText(Saved(), text);
  float level = 1, measured = 1;
  EXPECT_TRUE(ReadBalivorLevels(5045, level, measured));
  EXPECT_FLOAT_EQ(level, -45.25f);
  EXPECT_FLOAT_EQ(measured, 85.5f);

  level = 7, measured = 7;
  // 504 is a prefix of keys 5040 to 5049, so a match must cover the whole bracketed key. When the
  // key is absent, level is left unchanged while measured is set to 0.
  EXPECT_FALSE(ReadBalivorLevels(504, level, measured)) << "a key that only begins like one";
  EXPECT_FLOAT_EQ(level, 7.0f) << "the level of an absent node is left alone";
  EXPECT_FLOAT_EQ(measured, 0.0f);
}

// A missing file zeroes both outputs, whereas a file without the key zeroes only measured.
TEST_F(CalibrationImportSavedLevelsTest, MissingFileGivesZeros) {
  float level = 7, measured = 7;
  EXPECT_FALSE(ReadBalivorLevels(5001, level, measured));
  EXPECT_FLOAT_EQ(level, 0.0f);
  EXPECT_FLOAT_EQ(measured, 0.0f);
}

}  // namespace
