/*
 * Tests the tools vimbra, pavrel and hollimardet1 by running each as a child process in a
 * temporary folder of made-up recordings, and then tests the engine's import of what vimbra
 * writes. Recording builds a 48 kHz WAV. Its channel 1 carries low noise, a sync pulse and the
 * measurement signal, placed at the onset that a node's lag and distance predict. ListLine writes
 * that node's line of the measurement list. Each fixture first writes a flat microphone correction
 * and the signal description, then MakeRoom writes the recordings and the list, and only then is a
 * tool run. Its status files (done.txt, error.txt) and result files are then parsed and checked
 * against the room as it was built.
 */
#include <gtest/gtest.h>

#include <QFileSystemWatcher>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "calibration/measurement_list.h"
#include "engine/calibration_import.h"
#include "engine/measurement_signal.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/state.h"
#include "sim/room_timing.h"
#include "tests/calibration/wav_fixture.h"
#include "tests/engine/node_fixture.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_limit.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

// Every made recording's rate. Seconds become frames with it: for example, 0.5 s is 24000 frames.
constexpr int32_t kRate = 48000;
// Frame where the sync pulse peaks. Recording counts each signal's onset from here.
constexpr int64_t kPulseAt = 5000;
constexpr int16_t kPulse08 = 26214;  // 0.8 of full scale

// locale: LC_ALL for the tool (none: as inherited). Keys are held for no time.
ToolRun RunTool(const char* program, const fs::path& folder, const QStringList& arguments,
                bool terminated = false, const char* locale = nullptr) {
  // The tool inherits the test's environment with only BALIVOR_HOLD_MS and, when given, LC_ALL
  // overridden, so a locale meant for the tool never touches the test process.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("BALIVOR_HOLD_MS"), QStringLiteral("0"));
  if (locale) environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
  return RunToolProcess(program, folder, arguments, terminated, environment);
}

// One node of the made-up room: where it stands and how loud it plays.
struct RoomNode {
  // Base name of the node's files ("301.wav", "301.txt") and the key written into its list name.
  const char* key;
  // KindOf reads it to choose the result file layout parsed for this node.
  const char* model;
  // Divided by kRoomSpeedOfSound, it gives the travel time added to the onset.
  double distanceM;
  double lagS;       // its signal's lag: the model's latency and processing delay
  double amplitude;  // of its noise burst, full scale 1
  float offsetDb;    // field 7
};

// The signal's RMS per unit of a node's amplitude: its peaks stay below full scale.
constexpr double kSignalRmsShare = 0.25;

// The interface's sin^2 sync pulse, 96 frames wide, peaking at kPulseAt:
// the moment the node was told to start.
void SyncPulse(StereoFrames& wav) {
  // k runs from 0 to 96, so the pulse covers frames kPulseAt-48 to kPulseAt+48, 97 frames in all.
  constexpr int kWidth = 96;
  for (int k = 0; k <= kWidth; ++k) {
    // sin^2 is 0 at both ends and 1 at k = 48, so frame kPulseAt holds exactly kPulse08 = 26214,
    // and the edges rise from 0 without a step.
    const double shape = std::sin(M_PI * k / kWidth);
    wav.At(kPulseAt - kWidth / 2 + k, 1) = static_cast<int16_t>(std::lround(kPulse08 * shape * shape));
  }
}

// Sync pulse, then the node's measurement signal (soft start, then its
// periods) where the room places it, over a low background noise.
StereoFrames Recording(const RoomNode& node, double amplitude) {
  // Two seconds: 96000 frames.
  StereoFrames wav(2 * kRate);
  // The seed is fixed, so every call makes the same noise, and repeated runs on rewritten
  // recordings see identical input.
  uint32_t seed = 12345;
  auto noise = [&seed] {
    // Linear congruential step. The unsigned arithmetic wraps modulo 2^32.
    seed = seed * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^24 lie in [0, 1), then are mapped to [-1, 1).
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
  };
  // A background of at most ±20 counts, about -64 dBFS (20·log10(20/32767)), that the signal has
  // to rise out of.
  for (int64_t i = 0; i < wav.Frames(); ++i) wav.At(i, 1) = static_cast<int16_t>(std::lround(20 * noise()));
  SyncPulse(wav);
  // For example, kSubwoofer has lag 0 at 4.0 m, so its onset is 5000 +
  // round((kRoomPulseToSignalSeconds + 4.0 / kRoomSpeedOfSound) · 48000). kTwoWay's lag of -0.0003
  // s moves its onset 14 frames earlier.
  const int64_t onset =
      kPulseAt +
      std::llround((kRoomPulseToSignalSeconds + node.lagS + node.distanceM / kRoomSpeedOfSound) * kRate);
  const MeasurementSignal signal;
  // Static: the period of the default MeasurementSignal is built once and shared by every call,
  // all of which use that same default signal.
  static const std::vector<double> period = MeasurementSignalPeriod(signal);
  // The soft start's length in frames.
  const auto soft = std::llround(signal.softStartSeconds * kRate);
  for (int64_t i = onset; i < wav.Frames(); ++i) {
    // Frames inside the soft start are scaled by softStartGain and later ones by 1. Both are then
    // scaled by amplitude × 0.25: for example, 0.30 gives 0.075 of the period's value.
    const double gain = (i - onset < soft ? signal.softStartGain : 1.0) * amplitude * kSignalRmsShare;
    // From the onset on, the signal replaces the noise rather than adding to it, and (i - onset) %
    // period repeats the period up to the last frame.
    wav.At(i, 1) = static_cast<int16_t>(std::lround(gain * 32767 * period[(i - onset) % signal.period]));
  }
  return wav;
}

// The level b of a flat response: the signal's RMS in dB.
// The shipped description of the signal, as the data folder copies it beside the tools.
void PlaceSignalFile(const fs::path& folder) {
  // QEL_VIMBRA is the vimbra executable's path, and the description is taken from its folder.
  // overwrite_existing lets the file be placed again without an error.
  fs::copy_file(fs::path(QEL_VIMBRA).parent_path() / kMeasurementSignalFileName, folder / kMeasurementSignalFileName,
                fs::copy_options::overwrite_existing);
}

double BurstDbfs(double amplitude) { return 20 * std::log10(amplitude * kSignalRmsShare); }

// Position 0 names the files after the key alone ("301.wav", "301.gtd"). Position n > 0 appends
// "_n" ("301_1.wav", "301_1.gtd").
std::string ListLine(const RoomNode& node, int position) {
  MeasurementListLine line;
  const std::string base = position == 0 ? node.key : std::string(node.key) + "_" + std::to_string(position);
  line.recording = base + ".wav";
  line.model = node.model;
  line.version = "1.0";
  // With this field the tools look for Microphones/KorvenaVesmi000000.txt, the file SetUp writes
  // and the missing-correction case removes.
  line.microphone = "000000";
  line.graphFile = base + ".gtd";
  // For the three-way's 0.0f, this text is followed by a TAB and "Mulen [302]". The level-offset
  // case finds it there as "\t0\tMulen".
  line.levelOffset = FormatLevelOffset(node.offsetDb);
  // For example, "Mirel [301]".
  line.name = std::string(node.model) + " [" + node.key + "]";
  return FormatMeasurementListLine(line);
}

// Its negative lag plays its signal 0.3 ms earlier than its distance alone would. It also provides
// the secondary position in the first test.
const RoomNode kTwoWay{"301", "Mirel", 2.0, -0.0003, 0.30, -2.5f};
const RoomNode kThreeWay{"302", "Mulen", 3.1, 0.0001 + 0.00097, 0.20, 0.0f};
const RoomNode kSubwoofer{"303", "Tovra", 4.0, 0.0, 0.40, 1.5f};
// Pairs with kSubwoofer in the hollimardet1 lists.
const RoomNode kSecondSub{"304", "Tovik", 1.0, 0.0, 0.10, 0.0f};

// "Mulen" maps to three-way, "Mirel" and "Marel" to two-way, and any other model (here "Tovra" and
// "Tovik") to subwoofer. The last test lists a "Mulen" in a two-way slot, and that test does not
// use this mapping.
ResultFileKind KindOf(const RoomNode& node) {
  const std::string model = node.model;
  if (model == "Mulen") return ResultFileKind::ThreeWay;
  if (model == "Mirel" || model == "Marel") return ResultFileKind::TwoWay;
  return ResultFileKind::Subwoofer;
}

class StandInsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // Each test gets a fresh TempFolder holding the correction and the signal description before
    // it builds its room.
    fs::create_directories(folder_.Path() / "Microphones");
    WriteText(folder_.Path() / "Microphones" / "KorvenaVesmi000000.txt", "flat\n");
    PlaceSignalFile(folder_.Path());
  }
  fs::path At(const std::string& name) const { return folder_.Path() / name; }
  bool Has(const std::string& name) const { return fs::exists(At(name)); }
  // The nodes' primary recordings, then `secondary`'s one at position 1
  // 6 dB quieter.
  void MakeRoom(const std::vector<RoomNode>& nodes, const RoomNode* secondary = nullptr) {
    // Lines are appended in the order of `nodes`, so a node's line number is its index + 1.
    // Reasons such as "vimbra.txt:2" rely on this.
    std::string list;
    for (const RoomNode& node : nodes) {
      // A failing ASSERT_TRUE here returns from MakeRoom only, not from the calling test.
      ASSERT_TRUE(Recording(node, node.amplitude).Save((folder_.Path() / (std::string(node.key) + ".wav")).string()));
      list += ListLine(node, 0);
    }
    if (secondary) {
      // Half the amplitude is -6.02 dB, a quarter of the power.
      ASSERT_TRUE(Recording(*secondary, secondary->amplitude / 2)
                      .Save((folder_.Path() / (std::string(secondary->key) + "_1.wav")).string()));
      list += ListLine(*secondary, 1);
    }
    WriteText(At("vimbra.txt"), list);
  }
  void LeaveStaleStatus() {
    // Both status files already hold "old", so a test can tell whether the tool removed or rewrote
    // them.
    WriteText(At("done.txt"), "old");
    WriteText(At("error.txt"), "old");
  }
  std::optional<NodeResult> Result(const RoomNode& node) const {
    // Parses "<key>.txt" with the layout KindOf picks and returns what ParseResultFile yields.
    return ParseResultFile(ReadText(At(std::string(node.key) + ".txt")), KindOf(node));
  }
  ToolRun Vimbra(const QStringList& arguments, bool terminated = false) {
    return RunTool(QEL_VIMBRA, folder_.Path(), arguments, terminated);
  }
  TempFolder folder_;
};

TEST_F(StandInsTest, VimbraMeasuresEachNodesArrivalAndLevelAndWritesFlatResults) {
  MakeRoom({kTwoWay, kThreeWay, kSubwoofer}, &kTwoWay);
  LeaveStaleStatus();
  // The first argument is the node count, NODES, as the bad-argument reasons call it.
  ASSERT_EQ(Vimbra({"3", "2"}).exitCode, 0);
  // A good run writes "done\n" and leaves no error.txt behind.
  EXPECT_EQ(ReadText(At("done.txt")), "done\n");
  EXPECT_FALSE(Has("error.txt"));

  for (const RoomNode& node : {kTwoWay, kThreeWay, kSubwoofer}) {
    SCOPED_TRACE(node.key);
    const std::optional<NodeResult> r = Result(node);
    ASSERT_TRUE(r.has_value());
    // What the import takes off again: the model's latency, then distance / c.
    EXPECT_NEAR(r->delayS, node.lagS + node.distanceM / kRoomSpeedOfSound, 0.0001);
    // A flat correction and a flat-measured signal leave every filter gain exactly zero.
    for (const ResultShelf& shelf : r->hfShelves) EXPECT_EQ(shelf.gainDb, 0.0);
    for (const ResultNotch& notch : r->notches) EXPECT_EQ(notch.gainDb, 0.0);
    EXPECT_EQ(r->rollOffDb, 0.0);
    EXPECT_EQ(r->cancelDistanceM, 0.0);
    for (const char* extension : {".tt", ".gra", ".grr", ".gtd"})
      EXPECT_TRUE(Has(std::string(node.key) + extension)) << extension;
  }
  // Each node's own level is its band level less its list offset; b is the
  // quietest one's for every node and m the node's own less b, so b - m is its own.
  // The two-way: the power average of the primary and a position 6 dB quieter.
  const double twoPositions = 10 * std::log10((1 + 0.25) / 2) + BurstDbfs(kTwoWay.amplitude);
  // Less the offsets: the two-way is -24.54 + 2.5 ≈ -22.04, the three-way -26.02 and the subwoofer
  // -20.00 - 1.5 = -21.50, so the quietest is the three-way's -26.02.
  const double own[] = {twoPositions - kTwoWay.offsetDb, BurstDbfs(kThreeWay.amplitude) - kThreeWay.offsetDb,
                        BurstDbfs(kSubwoofer.amplitude) - kSubwoofer.offsetDb};
  const double quietest = *std::min_element(std::begin(own), std::end(own));
  const RoomNode* nodes[] = {&kTwoWay, &kThreeWay, &kSubwoofer};
  for (size_t i = 0; i < std::size(nodes); ++i) {
    SCOPED_TRACE(nodes[i]->key);
    const std::optional<NodeResult> r = Result(*nodes[i]);
    ASSERT_TRUE(r.has_value());
    // Every node carries the same b, about -26.02 dB here.
    EXPECT_NEAR(r->levelDb, quietest, 0.2);
    EXPECT_NEAR(r->levelDb - r->measuredDb, own[i], 0.2);
    // The signals peak below full scale, so the measured level is never above 0 dBFS.
    EXPECT_LE(r->measuredDb, 0.0);
  }

  // The result graph: frequency, the measured level, the flat filter and the
  // optimised level (the measured one while the filters are flat); "balivor.txt"
  // holds the last node's rows after its key.
  const std::string tt = ReadText(At("301.tt"));
  std::istringstream rows(tt);
  double hz = 0, measured = 0, filter = 0, optimised = 0;
  int count = 0;
  // Reading stops at the first row that does not give four numbers, so count counts only the
  // leading whole rows.
  while (rows >> hz >> measured >> filter >> optimised) {
    ++count;
    EXPECT_EQ(filter, 0.0);
    // Exact equality: with a flat filter, the optimised column has to be the measured one
    // unchanged.
    EXPECT_EQ(optimised, measured);
  }
  EXPECT_GT(count, 400);
  EXPECT_EQ(ReadText(At("balivor.txt")), "303\n" + ReadText(At("303.tt")));
}

TEST_F(StandInsTest, TwoRunsOfEachToolGiveTheSameBytes) {
  // Four nodes and no secondary position.
  MakeRoom({kTwoWay, kThreeWay, kSubwoofer, kSecondSub});
  // Each tool reads its own list: pavrel the two loudspeakers, hollimardet1 the two subwoofers.
  WriteText(At("pavrel.txt"), ListLine(kTwoWay, 0) + ListLine(kThreeWay, 0));
  WriteText(At("hollimard.txt"), ListLine(kSubwoofer, 0) + ListLine(kSecondSub, 0));
  // Files are stored node by node, each with five extensions, so index = node·5 + extension:
  // first[0] is 301.txt, first[5] 302.txt, first[10] 303.txt, first[15] 304.txt and first[20]
  // balivor.txt.
  const auto snapshot = [this] {
    std::vector<std::string> files;
    for (const RoomNode& node : {kTwoWay, kThreeWay, kSubwoofer, kSecondSub})
      for (const char* extension : {".txt", ".tt", ".gra", ".grr", ".gtd"})
        files.push_back(ReadText(At(std::string(node.key) + extension)));
    files.push_back(ReadText(At("balivor.txt")));
    return files;
  };
  ASSERT_EQ(Vimbra({"4", "1"}).exitCode, 0);
  const std::vector<std::string> first = snapshot();
  ASSERT_EQ(Vimbra({"4", "1"}).exitCode, 0);
  // The second run has to give every byte the same, figures derived from the noise included.
  EXPECT_EQ(snapshot(), first);

  // pavrel on flat graphs: flat common filters, each node's own delay and
  // level; again and again the same bytes.
  std::string paired[2];
  for (int run = 0; run < 2; ++run) {
    LeaveStaleStatus();
    // Arguments: one pair, as pavrel's "pairs asked for" reason counts them.
    ASSERT_EQ(RunTool(QEL_PAVREL, folder_.Path(), {"1", "1"}).exitCode, 0);
    EXPECT_EQ(ReadText(At("done.txt")), "done\n");
    EXPECT_FALSE(Has("error.txt"));
    // balivor.txt now starts with pavrel's last key, 302.
    EXPECT_TRUE(ReadText(At("balivor.txt")).starts_with("302\n"));
    paired[run] = ReadText(At("301.txt")) + ReadText(At("302.txt"));
  }
  EXPECT_EQ(paired[1], paired[0]);
  // index selects vimbra's .txt for that node in the snapshot: 0 for 301.txt, 5 for 302.txt.
  for (const auto& [node, index, kind] : {std::tuple{kTwoWay, 0, ResultFileKind::TwoWay},
                                          std::tuple{kThreeWay, 5, ResultFileKind::ThreeWay}}) {
    NodeResult before = *ParseResultFile(first[index], kind);
    const std::optional<NodeResult> after = Result(node);
    ASSERT_TRUE(after.has_value()) << node.key;
    // Copying the unused figures across leaves them out of the comparison, so everything else has
    // to equal vimbra's result.
    before.unused = after->unused;  // the fit's own figures
    EXPECT_EQ(FormatResultFile(*after, kind), FormatResultFile(before, kind)) << node.key;
  }

  std::string cancelled[2];
  for (int run = 0; run < 2; ++run) {
    // DISTANCE is read in C notation and has to lie between 0 and 50 m.
    ASSERT_EQ(RunTool(QEL_HOLLIMARDET1, folder_.Path(), {"1", "1.016000"}).exitCode, 0);
    EXPECT_EQ(ReadText(At("done.txt")), "done\n");
    cancelled[run] = ReadText(At("303.txt"));
  }
  EXPECT_EQ(cancelled[1], cancelled[0]);
  for (const RoomNode& sub : {kSubwoofer, kSecondSub}) {
    const std::optional<NodeResult> r = Result(sub);
    ASSERT_TRUE(r.has_value()) << sub.key;
    // Exact: 1.016 reads back from the file unchanged.
    EXPECT_EQ(r->cancelDistanceM, 1.016) << sub.key;
  }
  // Everything but the distance stays vimbra's.
  NodeResult before = *ParseResultFile(first[10], ResultFileKind::Subwoofer);
  before.cancelDistanceM = 1.016;
  // 303.txt is vimbra's file with only the distance replaced, byte for byte.
  EXPECT_EQ(cancelled[1], FormatResultFile(before, ResultFileKind::Subwoofer));

  // Given 0, the distance is the one both measured arrivals span.
  ASSERT_EQ(RunTool(QEL_HOLLIMARDET1, folder_.Path(), {"1", "0"}).exitCode, 0);
  const NodeResult main = *ParseResultFile(first[10], ResultFileKind::Subwoofer);
  const NodeResult back = *ParseResultFile(first[15], ResultFileKind::Subwoofer);
  // With a positive sum, the expected distance cannot be 0, so an untouched default would fail.
  ASSERT_GT(main.delayS + back.delayS, 0.0);
  for (const RoomNode& sub : {kSubwoofer, kSecondSub}) {
    const std::optional<NodeResult> r = Result(sub);
    ASSERT_TRUE(r.has_value()) << sub.key;
    // This uses vimbra's delays from the snapshot. For example, delays of 0.010 s and 0.003 s
    // would give 0.013 × 344.0 = 4.472 m.
    EXPECT_DOUBLE_EQ(r->cancelDistanceM, (main.delayS + back.delayS) * 344.0) << sub.key;
  }
}

// What pavrel and hollimardet1 find beside their lists: vimbra's results,
// flat, and graphs of two rows.
void PlaceFlatResults(const fs::path& f, const std::vector<std::pair<const char*, ResultFileKind>>& nodes) {
  for (const auto& [key, kind] : nodes) {
    // A default NodeResult in the layout of the node's kind, beside .gra and .grr files of two
    // rows each.
    WriteText(f / (std::string(key) + ".txt"), FormatResultFile(NodeResult{}, kind));
    WriteText(f / (std::string(key) + ".gra"), "0 0 0\n1000 0 0\n");
    WriteText(f / (std::string(key) + ".grr"), "20 0 0\n1000 0 0\n");
  }
}

// The described signal with one line changed.
void ChangeSignal(const fs::path& f, const std::string& from, const std::string& to) {
  std::string text = ReadText(f / kMeasurementSignalFileName);
  // `from` has to occur in the text: when find returns npos, std::string::replace throws
  // std::out_of_range.
  text.replace(text.find(from), from.size(), to);
  WriteText(f / kMeasurementSignalFileName, text);
}

TEST_F(StandInsTest, BadInputLeavesItsWordAndReasonInErrorTxtAndNeverDone) {
  struct Case {
    const char* what;
    const char* program;
    QStringList arguments;
    // Runs after the normal room is in place and changes one thing in it.
    void (*spoil)(const fs::path& folder);
    const char* word;
    const char* reason;  // the second line of "error.txt" starts so
  };
  const Case cases[] = {
      {"missing recording", QEL_VIMBRA, {"3", "1"}, [](const fs::path& f) { fs::remove(f / "302.wav"); },
       "missing_recording", "cannot open 302.wav"},
      {"missing secondary", QEL_VIMBRA, {"3", "2"}, [](const fs::path& f) { fs::remove(f / "301_1.wav"); },
       "missing_recording", "cannot open 301_1.wav"},
      {"unknown model, its escape quoted once", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) {
         RoomNode odd = kThreeWay;
         // An escape byte inside the model name. The expected reason shows it written out as \x1B.
         odd.model = "Hul\x1Bmof";
         WriteText(f / "vimbra.txt", ListLine(kTwoWay, 0) + ListLine(odd, 0) + ListLine(kSubwoofer, 0));
       },
       "unknown_model", "vimbra.txt:2: unknown model \"Hul\\x1Bmof\""},
      {"missing correction", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) { fs::remove(f / "Microphones" / "KorvenaVesmi000000.txt"); }, "missing_correction",
       "vimbra.txt:1: no microphone correction file Microphones/KorvenaVesmi000000.txt"},
      {"a microphone sheet stepping 120 dB in 0.001 Hz", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) { WriteText(f / "Microphones" / "KorvenaVesmi000000.txt", "1000 -60\n1000.001 60\n"); },
       "bad_correction", "Microphones/KorvenaVesmi000000.txt:2: the level changes 120 dB"},
      {"more nodes than lines", QEL_VIMBRA, {"5", "1"}, [](const fs::path&) {}, "bad_list",
       "vimbra.txt: 5 nodes asked for, 4 lines listed"},
      {"no list", QEL_VIMBRA, {"3", "1"}, [](const fs::path& f) { fs::remove(f / "vimbra.txt"); }, "bad_list",
       "vimbra.txt: missing"},
      {"a malformed line named by its own number", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) {
         WriteText(f / "vimbra.txt", ListLine(kTwoWay, 0) + "302.wav\tMulen\n" + ListLine(kThreeWay, 0) +
                                         ListLine(kSubwoofer, 0));
       },
       "bad_list", "vimbra.txt:2: 2 TAB-separated fields where a line has 8"},
      {"a level offset of 1e30", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) {
         std::string list = ListLine(kTwoWay, 0) + ListLine(kThreeWay, 0) + ListLine(kSubwoofer, 0);
         // Replacing the two characters "\t0" turns the three-way's offset into "1e30" and keeps
         // the TAB that follows it.
         list.replace(list.find("\t0\tMulen"), 2, "\t1e30");
         WriteText(f / "vimbra.txt", list);
       },
       "bad_list", "vimbra.txt:2: the level offset \"1e30\" dB is outside -100 to 100 dB"},
      {"silent recording", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) {
         // One second holding only the sync pulse: no noise and no signal were written.
         StereoFrames silent(kRate);
         SyncPulse(silent);
         ASSERT_TRUE(silent.Save((f / "302.wav").string()));
       },
       "no_signal", "302.wav: no signal rises out of the noise"},
      {"a recording too short for a whole period", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) {
         StereoFrames whole = Recording(kThreeWay, kThreeWay.amplitude);
         // 24000 frames, fewer than the "period 32768" the signal description states.
         StereoFrames cut(kRate / 2);
         for (int64_t i = 0; i < cut.Frames(); ++i) cut.At(i, 1) = whole.At(i, 1);
         ASSERT_TRUE(cut.Save((f / "302.wav").string()));
       },
       "short_signal", "302.wav: the signal lasts"},
      {"a signal described with another period", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) { ChangeSignal(f, "period 32768", "period 16384"); }, "bad_signal",
       "301.wav: the recording does not repeat every 16384 samples"},
      {"a signal described with another slope", QEL_VIMBRA, {"3", "1"},
       [](const fs::path& f) { ChangeSignal(f, "slope -3", "slope -6"); }, "bad_signal",
       "301.wav: the response tilts 3 dB an octave"},
      {"decimal-comma count", QEL_VIMBRA, {"3,0", "1"}, [](const fs::path&) {}, "bad_arguments",
       "NODES \"3,0\" is not a whole number"},
      {"one argument", QEL_VIMBRA, {"3"}, [](const fs::path&) {}, "bad_arguments", "expected two arguments"},
      {"pavrel without vimbra's results", QEL_PAVREL, {"1", "1"},
       [](const fs::path& f) { WriteText(f / "pavrel.txt", ListLine(kTwoWay, 0) + ListLine(kThreeWay, 0)); },
       "missing_results", "301.txt: missing"},
      {"pavrel short of pairs", QEL_PAVREL, {"2", "1"},
       [](const fs::path& f) { WriteText(f / "pavrel.txt", ListLine(kTwoWay, 0) + ListLine(kThreeWay, 0)); },
       "bad_list", "pavrel.txt: 2 pairs asked for, 2 nodes' primary lines listed"},
      {"pavrel on a result's Level 1e300", QEL_PAVREL, {"1", "1"},
       [](const fs::path& f) {
         WriteText(f / "pavrel.txt", ListLine(kTwoWay, 0) + ListLine(kThreeWay, 0));
         // Both nodes get flat results and graphs, so only 302.txt's level is out of range.
         PlaceFlatResults(f, {{"301", ResultFileKind::TwoWay}, {"302", ResultFileKind::ThreeWay}});
         NodeResult loud;
         loud.levelDb = 1e300;
         WriteText(f / "302.txt", FormatResultFile(loud, ResultFileKind::ThreeWay));
       },
       "bad_results", "302.txt:3: Level 1e+300 is outside -200 to 200 dB"},
      {"pavrel on a .grr row of 1e300", QEL_PAVREL, {"1", "1"},
       [](const fs::path& f) {
         WriteText(f / "pavrel.txt", ListLine(kTwoWay, 0) + ListLine(kThreeWay, 0));
         PlaceFlatResults(f, {{"301", ResultFileKind::TwoWay}, {"302", ResultFileKind::ThreeWay}});
         // The second row of 301.grr carries the out-of-range level.
         WriteText(f / "301.grr", "20 0 0\n1000 1e300 0\n");
       },
       "missing_graphs", "301.grr:2: a level outside -200 to 200 dB"},
      {"hollimardet1 without results", QEL_HOLLIMARDET1, {"1", "1.5"},
       [](const fs::path& f) { WriteText(f / "hollimard.txt", ListLine(kSubwoofer, 0) + ListLine(kSecondSub, 0)); },
       "missing_results", "303.txt: missing"},
      {"hollimardet1 on a loudspeaker", QEL_HOLLIMARDET1, {"1", "1.5"},
       [](const fs::path& f) { WriteText(f / "hollimard.txt", ListLine(kSubwoofer, 0) + ListLine(kTwoWay, 0)); },
       "bad_list", "hollimard.txt:2: the model \"Mirel\" is no subwoofer's"},
      {"hollimardet1 decimal comma", QEL_HOLLIMARDET1, {"1", "1,5"}, [](const fs::path&) {}, "bad_arguments",
       "DISTANCE \"1,5\" is not a number of metres from 0 to 50"},
      {"hollimardet1 a distance of 1e300", QEL_HOLLIMARDET1, {"1", "1e300"}, [](const fs::path&) {}, "bad_arguments",
       "DISTANCE \"1e300\" is not a number of metres from 0 to 50"},
      {"hollimardet1 on a result's delay of 1e300", QEL_HOLLIMARDET1, {"1", "0"},
       [](const fs::path& f) {
         WriteText(f / "hollimard.txt", ListLine(kSubwoofer, 0) + ListLine(kSecondSub, 0));
         PlaceFlatResults(f, {{"303", ResultFileKind::Subwoofer}, {"304", ResultFileKind::Subwoofer}});
         NodeResult far;
         far.delayS = 1e300;
         WriteText(f / "304.txt", FormatResultFile(far, ResultFileKind::Subwoofer));
       },
       "bad_results", "304.txt:2: Delay 1e+300 is outside -1 to 1 s"},
  };
  // Each case builds a folder of its own instead of folder_, so a spoiled file never reaches the
  // next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    App();
    fs::create_directories(folder.Path() / "Microphones");
    WriteText(folder.Path() / "Microphones" / "KorvenaVesmi000000.txt", "flat\n");
    PlaceSignalFile(folder.Path());
    std::string list;
    for (const RoomNode& node : {kTwoWay, kThreeWay, kSubwoofer}) {
      ASSERT_TRUE(Recording(node, node.amplitude).Save((folder.Path() / (std::string(node.key) + ".wav")).string()));
      list += ListLine(node, 0);
    }
    // Secondary position at amplitude 0.1, there so that the missing-secondary case can remove it.
    ASSERT_TRUE(Recording(kTwoWay, 0.1).Save((folder.Path() / "301_1.wav").string()));
    // Four lines in all, which is why asking for 5 nodes reports "4 lines listed".
    WriteText(folder.Path() / "vimbra.txt", list + ListLine(kTwoWay, 1));
    c.spoil(folder.Path());
    // Only done.txt is left stale. error.txt has to come from the tool.
    WriteText(folder.Path() / "done.txt", "old");
    const ToolRun run = RunTool(c.program, folder.Path(), c.arguments);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(fs::exists(folder.Path() / "done.txt"));
    // The word on the first line; the reason, which file, line and why, on the second.
    const std::string error = ReadText(folder.Path() / "error.txt");
    const size_t lineEnd = error.find('\n');
    // lineEnd + 1 keeps the newline, so the word has to be the whole first line.
    EXPECT_EQ(error.substr(0, lineEnd + 1), std::string(c.word) + "\n");
    // Only a prefix of strlen(reason) characters is compared. For example, "302.wav: the signal
    // lasts" lets any figures follow.
    EXPECT_EQ(error.substr(lineEnd + 1, std::strlen(c.reason)), c.reason) << error;
  }
}

TEST_F(StandInsTest, ATerminatedRunNeverReportsDone) {
  // Recordings exist for 301 and 303 only, while pavrel.txt lists 301 and 302.
  MakeRoom({kTwoWay, kSubwoofer});
  WriteText(At("pavrel.txt"), ListLine(kTwoWay, 0) + ListLine(kThreeWay, 0));
  for (const char* program : {QEL_VIMBRA, QEL_PAVREL, QEL_HOLLIMARDET1}) {
    SCOPED_TRACE(program);
    LeaveStaleStatus();
    // terminated = true asks RunToolProcess to end the tool. 143 is 128 + 15, the code for ending
    // on SIGTERM.
    EXPECT_EQ(RunTool(program, folder_.Path(), {"1", "1"}, true).exitCode, 143);
    EXPECT_FALSE(Has("done.txt"));
    EXPECT_FALSE(Has("error.txt"));
  }
  // None of the three runs left a result for 301.
  EXPECT_FALSE(Has("301.txt"));
}

TEST_F(StandInsTest, ASigtermWhileAKeyIsHeldEndsTheRunAtOnceWithoutDone) {
  MakeRoom({kTwoWay, kSubwoofer});
  LeaveStaleStatus();
  // Creating balivor.txt in the folder raises directoryChanged, which wakes the wait below.
  QFileSystemWatcher watcher({QString::fromStdString(folder_.Path().string())});
  QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
  QProcess tool;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // 600000 ms is ten minutes, far beyond the test's waits, so the tool still holds the first key
  // when it is terminated.
  environment.insert(QStringLiteral("BALIVOR_HOLD_MS"), QStringLiteral("600000"));
  tool.setProcessEnvironment(environment);
  tool.setWorkingDirectory(QString::fromStdString(folder_.Path().string()));
  tool.start(QStringLiteral(QEL_VIMBRA), {"2", "1"});
  ASSERT_TRUE(tool.waitForStarted(kTestWaitMs));
  // The first key in progress: the tool now holds it.
  while (!Has("balivor.txt") && tool.state() == QProcess::Running) changed.wait(10000);
  ASSERT_TRUE(Has("balivor.txt"));
  // QProcess::terminate sends SIGTERM on Unix.
  tool.terminate();
  // -1 waits without a limit. The test relies on the tool ending at once.
  ASSERT_TRUE(tool.waitForFinished(-1));
  EXPECT_EQ(tool.exitCode(), 143);
  // Still the first key, 301.
  EXPECT_TRUE(ReadText(At("balivor.txt")).starts_with("301\n"));
  // Neither status file nor any result exists.
  for (const char* name : {"done.txt", "error.txt", "301.txt", "303.txt"}) EXPECT_FALSE(Has(name)) << name;
}

TEST_F(StandInsTest, ArgumentsAndOutputsStayInTheCNotationUnderADecimalCommaLocale) {
  // CLocaleGuard puts the test's locale back when the test leaves this scope.
  CLocaleGuard guard;
  const char* comma = UseDecimalCommaLocale();
  // Back to C at once, so the test formats and parses in C notation and only the tool receives the
  // comma locale, through LC_ALL.
  std::setlocale(LC_ALL, "C");
  if (!comma) GTEST_SKIP() << kNoCommaLocale;
  MakeRoom({kSubwoofer, kSecondSub});
  ASSERT_EQ(RunTool(QEL_VIMBRA, folder_.Path(), {"2", "1"}, false, comma).exitCode, 0);
  WriteText(At("hollimard.txt"), ListLine(kSubwoofer, 0) + ListLine(kSecondSub, 0));
  ASSERT_EQ(RunTool(QEL_HOLLIMARDET1, folder_.Path(), {"1", "1.016000"}, false, comma).exitCode, 0);
  const std::optional<NodeResult> r = Result(kSubwoofer);
  ASSERT_TRUE(r.has_value());
  // "1.016000" is read as 1.016 even though the tool's locale uses a decimal comma.
  EXPECT_EQ(r->cancelDistanceM, 1.016);
  // The subwoofer's lag is 0, so its delay is only 4.0 m / kRoomSpeedOfSound.
  EXPECT_NEAR(r->delayS, kSubwoofer.distanceM / kRoomSpeedOfSound, 0.0001);
  EXPECT_EQ(ReadText(At("303.txt")).find(','), std::string::npos);
  EXPECT_EQ(ReadText(At("303.tt")).find(','), std::string::npos);
}

TEST_F(StandInsTest, AWordThatIsNoKeyNeverBecomesAFileName) {
  MakeRoom({kTwoWay, kSubwoofer});
  // One key per line, with "../x" between two real keys.
  WriteText(At("plot_nodes.txt"), "301\n../x\n303\n");
  RoomNode stray = kThreeWay;
  // ListLine then lists its recording as "../x.wav" and its graph as "../x.gtd".
  stray.key = "../x";
  // The recording itself is saved inside the folder as x.wav.
  ASSERT_TRUE(Recording(stray, stray.amplitude).Save((folder_.Path() / "x.wav").string()));
  WriteText(At("vimbra.txt"), ListLine(kTwoWay, 0) + ListLine(stray, 0) + ListLine(kSubwoofer, 0));
  // The run still succeeds and writes results for the real keys 301 and 303.
  ASSERT_EQ(Vimbra({"3", "1"}).exitCode, 0);
  EXPECT_TRUE(Result(kTwoWay).has_value());
  EXPECT_TRUE(Result(kSubwoofer).has_value());
  for (const char* extension : {".txt", ".tt", ".gra", ".grr", ".gtd"}) {
    // No file named x.* may appear, neither in the folder nor in its parent.
    EXPECT_FALSE(fs::exists(folder_.Path().parent_path() / (std::string("x") + extension))) << extension;
    EXPECT_FALSE(Has(std::string("x") + extension)) << extension;
  }
}

// A pulse that rises and falls softly, centred on the moment the node was
// told to start, far louder than a quiet node: its tail past the detected
// end is no onset, and the delay counts from its peak.
TEST_F(StandInsTest, VimbraTimesAQuietNodeFromASoftPulsesPeak) {
  // Amplitude 0.01 gives 20·log10(0.0025) ≈ -52 dB, against a pulse peaking at 0.8 of full scale.
  const RoomNode quiet{"305", "Mirel", 3.5, 0.0, 0.01, 0.0f};
  ASSERT_TRUE(Recording(quiet, quiet.amplitude).Save(At("305.wav").string()));
  WriteText(At("vimbra.txt"), ListLine(quiet, 0));
  ASSERT_EQ(Vimbra({"1", "1"}).exitCode, 0);
  const std::optional<NodeResult> r = Result(quiet);
  ASSERT_TRUE(r.has_value());
  // With lag 0, the delay is only 3.5 m / kRoomSpeedOfSound.
  EXPECT_NEAR(r->delayS, quiet.distanceM / kRoomSpeedOfSound, 0.0001);
}

TEST_F(StandInsTest, HelpStatesTheUsageAndTouchesNothing) {
  for (const char* program : {QEL_VIMBRA, QEL_PAVREL, QEL_HOLLIMARDET1}) {
    SCOPED_TRACE(program);
    LeaveStaleStatus();
    // "--help" is passed as the only argument, where a run would take two.
    const ToolRun run = RunTool(program, folder_.Path(), {"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.starts_with("Usage: ")) << run.output;
    // The stale status files survive: help neither removes nor rewrites them.
    EXPECT_TRUE(Has("done.txt"));
    EXPECT_TRUE(Has("error.txt"));
  }
}

}  // namespace

namespace {

// The import reads what vimbra wrote as the room placed it: loudspeakers
// delayed to the latest arrival with their own distances, subwoofers at the
// latest arrival, levels apart by the recordings' level differences less the
// level offsets.
class StandInImportTest : public NodeTest {
 protected:
  void SetUp() override {
    // NodeTest's setup runs first. The data folder and the setup file path then point into this
    // test's own folder.
    NodeTest::SetUp();
    SetDataFolder(data.Path().string());
    SetSetupFilePath((data.Path() / "Setup Files" / "Studio.qel").string());
    fs::create_directories(Measurements() / "Microphones");
    WriteText(Measurements() / "Microphones" / "KorvenaVesmi000000.txt", "flat\n");
    // The measurement folder receives the same correction and signal description as StandInsTest's
    // folder.
    PlaceSignalFile(Measurements());
  }
  // The tools run in this folder, and ImportBalivorResults reads from it.
  fs::path Measurements() const { return data.Path() / kMeasurementFolderName; }
  TempFolder data;
};

TEST_F(StandInImportTest, ImportedDelaysDistancesAndLevelsAreTheRooms) {
  // Subwoofer in slot 2, two-way in slot 3, three-way in slot 4, with keys matching the room's
  // nodes.
  AddSub(2, Sub(303, "Tovra"));
  AddSpeaker(3, kKindTwoWay, Speaker(301, "Mirel"));
  AddSpeaker(4, kKindThreeWay, Speaker(302, "Mulen"));
  std::string list;
  for (const RoomNode& node : {kTwoWay, kThreeWay, kSubwoofer}) {
    ASSERT_TRUE(Recording(node, node.amplitude).Save((Measurements() / (std::string(node.key) + ".wav")).string()));
    list += ListLine(node, 0);
  }
  WriteText(Measurements() / "vimbra.txt", list);
  ASSERT_EQ(RunTool(QEL_VIMBRA, Measurements(), {"3", "1"}).exitCode, 0);

  const BalivorImportSummary summary = ImportBalivorResults();
  // Imported keys come in this order: 303, 301, 302.
  EXPECT_EQ(summary.importedKeys, (std::vector<int32_t>{303, 301, 302}));
  const LoudspeakerRecord& twoWay = EngineState().twoWay[0];
  const LoudspeakerRecord& threeWay = EngineState().threeWay[0];
  const SubwooferRecord& sub = EngineState().subwoofers[0];
  // The three-way at 3.1 m, playing its processing delay late, arrives last
  // among the loudspeakers; the subwoofer's 4 m does not count, only its
  // latency. It takes the latest arrival as distance.
  const double processingM = ThreeWayModelDelay("Mulen", 0.0) * kRoomSpeedOfSound;
  // The latest arrival in ms: (3.1 m + processingM) / kRoomSpeedOfSound × 1000.
  const double latestMs = (kThreeWay.distanceM + processingM) / kRoomSpeedOfSound * 1000;
  // It arrives last, so it needs no added delay.
  EXPECT_NEAR(threeWay.delayMs, 0.0, 0.2);
  EXPECT_NEAR(StandingDistance(4, threeWay.distanceM), kThreeWay.distanceM, 0.07) << "where it stands, as shown";
  // The two-way is delayed by the gap between the latest arrival and its own 2.0 m travel time.
  // Its -0.0003 s lag is not part of this.
  EXPECT_NEAR(twoWay.delayMs, latestMs - kTwoWay.distanceM / kRoomSpeedOfSound * 1000, 0.2);
  EXPECT_NEAR(StandingDistance(3, twoWay.distanceM), kTwoWay.distanceM, 0.07);
  EXPECT_EQ(sub.delayMs, 0.0f);
  // The subwoofer's distance is the latest arrival expressed in metres.
  EXPECT_NEAR(sub.distanceM, kThreeWay.distanceM + processingM, 0.07);

  // b - m per node; the quietest at 0 dB, the others their difference to it.
  const auto loudness = [](const RoomNode& n) { return BurstDbfs(n.amplitude) - n.offsetDb; };
  // Only the primaries are recorded here: the two-way is -22.50 + 2.5 = -20.00, the three-way
  // -26.02 and the subwoofer -20.00 - 1.5 = -21.50, so the quietest is -26.02.
  const double quietest = std::min({loudness(kTwoWay), loudness(kThreeWay), loudness(kSubwoofer)});
  // So the two-way gets about -6.02 dB, the three-way 0 and the subwoofer about -4.52 dB.
  EXPECT_NEAR(twoWay.level, quietest - loudness(kTwoWay), 0.5);
  EXPECT_NEAR(threeWay.level, quietest - loudness(kThreeWay), 0.5);
  EXPECT_NEAR(sub.level, quietest - loudness(kSubwoofer), 0.5);
}

}  // namespace

namespace {

// A new-generation two-way node is listed as "Mulen", which alone would say
// three-way: the window's node kinds file keeps the tool to the import's
// kind, and a file written for another kind is refused, never read askew.
TEST_F(StandInImportTest, ANewGenerationTwoWayGetsATwoWayFileAndAnotherKindsFileIsRefused) {
  AddSpeaker(3, kKindTwoWay, Speaker(306, "Mulen"));
  // The three-way's model name, placed in a two-way slot.
  const RoomNode newTwoWay{"306", "Mulen", 2.5, 0.0, 0.2, 0.0f};
  ASSERT_TRUE(Recording(newTwoWay, newTwoWay.amplitude).Save((Measurements() / "306.wav").string()));
  WriteText(Measurements() / "vimbra.txt", ListLine(newTwoWay, 0));

  struct Case {
    const char* what;
    const char* kinds;  // nullptr: no node kinds file
    // Whether 306.txt fits the two-way layout and is imported.
    bool imported;
  };
  const Case cases[] = {
      {"the window's kind", "306 two-way\n", true},
      {"the model's kind alone", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's kinds file. fs::remove returns false without throwing when the
    // file is absent.
    fs::remove(Measurements() / kNodeKindsFileName);
    if (c.kinds) WriteText(Measurements() / kNodeKindsFileName, c.kinds);
    // vimbra rewrites 306.txt in each case, so each check sees this case's file.
    ASSERT_EQ(RunTool(QEL_VIMBRA, Measurements(), {"1", "1"}).exitCode, 0);
    const std::string file = ReadText(Measurements() / "306.txt");
    EXPECT_EQ(ResultFileFitsKind(file, ResultFileKind::TwoWay), c.imported) << file;
    const BalivorImportSummary summary = ImportBalivorResults();
    EXPECT_EQ(summary.importedKeys, c.imported ? std::vector<int32_t>{306} : std::vector<int32_t>{});
    // A refused file is reported as the wrong kind and is never counted as skipped.
    EXPECT_EQ(summary.wrongKindKeys, c.imported ? std::vector<int32_t>{} : std::vector<int32_t>{306});
    EXPECT_TRUE(summary.skippedKeys.empty());
  }
}

}  // namespace
