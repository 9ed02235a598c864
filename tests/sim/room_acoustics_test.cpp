/*
 * Tests the simulated room by recording what a node plays and reading the recording's spectrum.
 * HeardResponse takes a recording, the onset of the node's signal and the amplitude the room gave
 * it. It turns one steady period into a gain in dB per bin, measured against the measurement
 * signal's own magnitudes, so 0 dB means the signal arrived unchanged. RoomAcousticsTest builds
 * rooms from text, triggers a node's signal 200 ms into a recording and leaves the onset and
 * amplitude in fields for the next analysis. Parameterised suites then check each kind's own
 * corner, modes, reflections, microphone curves, listening positions, the input high-pass and
 * filters the engine writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>

#include "engine/eq_response.h"
#include "engine/measurement_signal.h"
#include "engine/network_ops.h"
#include "engine/node_filters.h"
#include "engine/node_params.h"
#include "tests/engine/node_fixture.h"
#include "tests/sim/room_fixture.h"

namespace room_tests {
namespace {

constexpr uint64_t kStartMs = 1000;
// Four seconds expressed in frames at the room's sample rate.
constexpr int64_t kFourSeconds = 4 * kRoomSampleRate;
constexpr double kGain = 0.2;  // the signal peaks at 0.64 of full scale

// Gives the amplitude ratio in dB. For example, 0.5 gives -6.02 and 2 gives +6.02.
double GainDb(double magnitude) { return 20.0 * std::log10(magnitude); }

// The response a recording heard, bin by bin: the DFT of one steady period
// of the node's signal (from half a second past its onset) against the
// measurement signal's own magnitudes at the amplitude the node plays.
class HeardResponse {
 public:
  // amplitude: what the room scales the node's signal by, per unit of the
  // period's largest sample.
  HeardResponse(const std::vector<int16_t>& samples, int64_t onset, double amplitude) {
    const std::vector<double> period = MeasurementSignalPeriod(signal_);
    // n is one period's length in samples, which sets both the DFT size and the bin spacing.
    const int64_t n = signal_.period;
    // The signal's magnitudes, bin by bin: one period's DFT, as the description promises.
    std::vector<double> own(static_cast<size_t>(2 * n), 0.0);
    // The buffer interleaves real and imaginary parts. Only the real slots are filled, because the
    // signal is real.
    for (int64_t i = 0; i < n; ++i) own[2 * i] = period[static_cast<size_t>(i)];
    ComplexFft(own, static_cast<int32_t>(n), -1);
    // This spot-checks three bins against the library's own magnitudes; the tolerance grows with
    // n, as the bin sums do.
    for (const int64_t k : {20, 700, 9000})
      EXPECT_NEAR(std::hypot(own[2 * k], own[2 * k + 1]), MeasurementSignalBinMagnitude(signal_, k), 1e-6 * n);
    // Half a second past the onset, kRoomSampleRate / 2 frames, the analysed period is steady and
    // the start transient lies outside it.
    const int64_t first = onset + kRoomSampleRate / 2;
    std::vector<double> data(static_cast<size_t>(2 * n), 0.0);
    // The recording is interleaved stereo, so index (first + i) * 2 reads channel 0.
    for (int64_t i = 0; i < n; ++i) data[2 * i] = samples[static_cast<size_t>(first + i) * 2];
    ComplexFft(data, static_cast<int32_t>(n), -1);
    double largest = 0;
    for (const double v : period) largest = std::max(largest, std::abs(v));
    // This maps the signal's unit peak to int16 full scale at the room's amplitude. With amplitude
    // 0.2 and largest 1, each bin is expected at 6553.4 times its own magnitude.
    const double scale = amplitude * 32767.0 / largest;
    // Only bins up to n / 2 are kept, because a real input's upper half mirrors the lower.
    for (int64_t k = 0; k <= n / 2; ++k) {
      // Bins where the signal itself has almost nothing (at most 1e-9 n) get an expected value of
      // 0, and the next line stores 0 dB for them instead of dividing by it.
      const double expected = (std::hypot(own[2 * k], own[2 * k + 1]) > 1e-9 * n ? std::hypot(own[2 * k], own[2 * k + 1]) : 0.0) * scale;
      db_.push_back(expected > 0 ? GainDb(std::hypot(data[2 * k], data[2 * k + 1]) / expected) : 0.0);
    }
  }
  // Rounds to the nearest bin, hz * period / rate; with period equal to rate, each bin is 1 Hz.
  int64_t Bin(double hz) const { return std::llround(hz * signal_.period / signal_.rate); }
  double Hz(int64_t bin) const { return MeasurementSignalBinHz(signal_, bin); }
  double DbAt(int64_t bin) const { return db_[static_cast<size_t>(bin)]; }
  // The bin of the largest (sign 1) or smallest (sign -1) value between two frequencies.
  int64_t Extreme(double fromHz, double toHz, int sign) const {
    // Starting at the lower bin and using a strict comparison means ties keep the lowest
    // frequency.
    int64_t best = Bin(fromHz);
    for (int64_t k = Bin(fromHz); k <= Bin(toHz); ++k)
      if (sign * DbAt(k) > sign * DbAt(best)) best = k;
    return best;
  }

 private:
  MeasurementSignal signal_;
  std::vector<double> db_;
};

class RoomAcousticsTest : public RoomTest {
 protected:
  SimRoom Room(const std::string& text) {
    const std::string path = folder / "room.txt";
    // The added noise line puts the floor far below the signal, so the tight dB tolerances are not
    // disturbed. On a parse failure the test is only marked failed, and r.room is still returned.
    const SimRoomFileResult r = ParseRoomText("noise -150\n" + text, path);
    EXPECT_TRUE(r.ok) << r.error;
    return r.room;
  }
  void WriteFile(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }

  // The node at `address` plays its signal 200 ms into a recording made at `position`.
  HeardResponse Hear(const SimRoom& room, uint8_t address, int32_t position = 0) {
    // Record sets onset_ and amplitude_, and HeardResponse reads them, so any analysis must use
    // the most recent recording.
    const std::vector<int16_t> samples = Record(room, address, position);
    return HeardResponse(samples, onset_, amplitude_);
  }
  std::vector<int16_t> Record(const SimRoom& room, uint8_t address, int32_t position = 0) {
    const auto listener = SimRoomListener::Attach(network);
    // The recording window starts at kStartMs, so the signal is triggered 200 ms into it.
    clock.AdvanceTo(kStartMs + 200);
    Send(address, 0x05, address == kSubwoofer ? kSubwooferSignal : kLoudspeakerSignal);
    const auto starts = listener->StartsBetween(kStartMs, kStartMs + 4000);
    // at(0) throws when no start was seen, which ends the test instead of reading past the list.
    EXPECT_EQ(starts.size(), 1u);
    // 200 * 48 is 9600 frames, 200 ms at 48 frames per millisecond, plus the room's delay for this
    // start.
    onset_ = 200 * 48 + RoomSignalDelayFrames(room, starts.at(0));
    amplitude_ = kGain * RoomSignalGain(room, starts.at(0));
    return BuildRoomRecording(room, starts, kStartMs, kFourSeconds, kGain, {}, position);
  }
  // The node's own response in dB at a bin's frequency.
  static double OwnDb(SimNodeKind kind, double crossoverHz, double hz) {
    return GainDb(std::abs(NodeOwnResponse(kind, crossoverHz, hz)));
  }
  // Any address other than the subwoofer's or the three-way's counts as two-way.
  static SimNodeKind KindAt(uint8_t address) {
    return address == kSubwoofer ? SimNodeKind::Subwoofer
                                 : address == kThreeWay ? SimNodeKind::ThreeWay : SimNodeKind::TwoWay;
  }

  int64_t onset_ = 0;
  double amplitude_ = 0;
};

struct OwnCase {
  const char* name;
  uint8_t address;
  uint32_t crossoverHz;  // written to a subwoofer when not 0
  double cornerHz;
  double cornerDb;
};

class NodeOwnResponseTest : public RoomAcousticsTest, public ::testing::WithParamInterface<OwnCase> {};

TEST_P(NodeOwnResponseTest, EachKindPlaysItsBandDownAtItsCorner) {
  const OwnCase c = GetParam();
  // The crossover goes in a single byte, so the cases keep it below 256.
  if (c.crossoverHz) Send(c.address, 0x10, {0x03, 0x00, 0, 0, static_cast<uint8_t>(c.crossoverHz)});
  const HeardResponse heard = Hear(Room(""), c.address);
  const int64_t corner = heard.Bin(c.cornerHz);
  // The corner is checked at its nearest bin: -3.01 dB for the loudspeakers and -6.02 dB for the
  // subwoofer, within 0.5 dB.
  EXPECT_NEAR(heard.DbAt(corner), c.cornerDb, 0.5);
  // Below, just above and well above the corner, the heard gain must follow the node's own
  // response within 0.2 dB.
  for (const double hz : {c.cornerHz / 2, c.cornerHz * 1.5, c.cornerHz * 4}) {
    const int64_t k = heard.Bin(hz);
    // The reference uses the bin's exact frequency, not the requested one, so rounding to a bin
    // adds no error.
    EXPECT_NEAR(heard.DbAt(k), OwnDb(KindAt(c.address), c.crossoverHz, heard.Hz(k)), 0.2) << hz;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NodeOwnResponseTest,
    ::testing::Values(OwnCase{"TwoWay", kTwoWay, 0, kTwoWayLowCornerHz, -3.01},
                      OwnCase{"ThreeWay", kThreeWay, 0, kThreeWayLowCornerHz, -3.01},
                      OwnCase{"SubwooferAtItsDefaultCrossover", kSubwoofer, 0, 85, -6.02},
                      OwnCase{"SubwooferAtTheCrossoverWrittenToIt", kSubwoofer, 120, 120, -6.02}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoomCase {
  const char* name;
  const char* roomText;
  uint8_t address;
  double hz;          // where the extreme sits
  int sign;           // a peak (1) or a dip (-1)
  double db;          // the room's gain there, beyond the node's own response
  double searchOctaves;  // the extreme is sought this far either side
};

class RoomColourTest : public RoomAcousticsTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(RoomColourTest, TheRoomsGainSitsWhereTheRoomFileSays) {
  const RoomCase c = GetParam();
  WriteFile("mic.txt", "# a microphone\n20 -3\n1000 0\n10000 4\n");
  const HeardResponse heard = Hear(Room(c.roomText), c.address);
  const SimNodeKind kind = KindAt(c.address);
  // The search span is 2^octaves either side. With 0.5 octaves at 200 Hz, the extreme is sought
  // from about 141 to 283 Hz; 0 octaves checks the one bin.
  const double span = std::pow(2.0, c.searchOctaves);
  const int64_t at = heard.Extreme(c.hz / span, c.hz * span, c.sign);
  // The extreme must sit within one bin of where the room file places it.
  EXPECT_LE(std::abs(at - heard.Bin(c.hz)), 1) << heard.Hz(at) << " Hz";
  // Subtracting the node's own response, at crossover 0, leaves only the room's gain.
  EXPECT_NEAR(heard.DbAt(at) - OwnDb(kind, 0, heard.Hz(at)), c.db, 0.5);
}

// With a reflection of 0.8, the direct sound and the reflection add to 1.8 where they are in phase
// (200 Hz) and leave 0.2 where they cancel (100 and 500 Hz). An inverted reflection of -0.5 leaves
// 0.5 at 200 Hz. The microphone file's 4 dB at 10000 Hz and 0 dB at 1000 Hz are read directly, and
// 17 Hz, below the first point, keeps that point's -3 dB.
INSTANTIATE_TEST_SUITE_P(
    Rooms, RoomColourTest,
    ::testing::Values(
        RoomCase{"APeakMode", "mode 1002 200 8 4\n", kTwoWay, 200, 1, 8, 0.5},
        RoomCase{"ADipMode", "mode 1001 63 -10 6\n", kThreeWay, 63, -1, -10, 0.5},
        RoomCase{"ASubwoofersMode", "mode 3001 40 6 5\n", kSubwoofer, 40, 1, 6, 0.5},
        RoomCase{"TwoModesEachAtItsOwn", "mode 1002 120 6 8\nmode 1002 700 -8 8\n", kTwoWay, 700, -1, -8, 0.5},
        // 1.72 m further: half a period late at 344 / 3.44 = 100 Hz, a full one at 200 Hz.
        RoomCase{"AReflectionsFirstNull", "reflection 1002 1.72 0.8\n", kTwoWay, 100, -1, GainDb(0.2), 0.4},
        RoomCase{"AReflectionsThirdNull", "reflection 1002 1.72 0.8\n", kTwoWay, 500, -1, GainDb(0.2), 0.1},
        RoomCase{"AReflectionsPeakBetween", "reflection 1002 1.72 0.8\n", kTwoWay, 200, 1, GainDb(1.8), 0.4},
        RoomCase{"AnInvertedReflectionsNull", "reflection 1001 1.72 -0.5\n", kThreeWay, 200, -1, GainDb(0.5), 0.4},
        RoomCase{"TheMicrophonesTop", "microphone 123456 mic.txt\n", kTwoWay, 10000, 1, 4, 0},
        RoomCase{"TheMicrophonesMiddle", "microphone 123456 mic.txt\n", kTwoWay, 1000, 1, 0, 0},
        RoomCase{"TheMicrophonesBottomHeldBelowItsFirstPoint", "microphone 123456 mic.txt\n", kThreeWay, 17, -1,
                 -3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomAcousticsTest, PositionsDifferExactlyWhereTheRoomSays) {
  // The position line changes node 1002's 100 Hz gain from the mode's +6 dB to -3 dB at position
  // 2, a difference of -9 dB. The 300 Hz mode is left alone.
  const SimRoom room = Room("mode 1002 100 6 5\nmode 1002 300 -6 5\nposition 2 1002 100 -3\n");
  const std::vector<int16_t> primary = Record(room, kTwoWay, 0);
  // Positions 1 and 3 have no position line, so their recordings must equal the primary sample for
  // sample.
  EXPECT_EQ(Record(room, kTwoWay, 1), primary) << "position 1 hears what the primary does";
  EXPECT_EQ(Record(room, kTwoWay, 3), primary);
  // This uses the onset and amplitude left by the position-3 recording, which match the primary's
  // because the room and node are the same.
  const HeardResponse first(primary, onset_, amplitude_);
  const HeardResponse second = Hear(room, kTwoWay, 2);
  EXPECT_NEAR(second.DbAt(second.Bin(100)) - first.DbAt(first.Bin(100)), -9.0, 0.1);
  EXPECT_NEAR(second.DbAt(second.Bin(300)) - first.DbAt(first.Bin(300)), 0.0, 0.1) << "the 300 Hz mode is alike";
  for (const double hz : {700.0, 1000.0, 5000.0, 15000.0})
    EXPECT_NEAR(second.DbAt(second.Bin(hz)) - first.DbAt(first.Bin(hz)), 0.0, 0.05) << hz;
  // The three-way node (1001) has no position lines, so position 2 records exactly what position 0
  // does.
  EXPECT_EQ(Record(room, kThreeWay, 2), Record(room, kThreeWay, 0)) << "a node without position lines";
}

TEST(RoomPosition, TheFileNameSaysThePosition) {
  const struct {
    const char* path;
    int32_t position;
  } cases[] = {{"/m/1002.wav", 0}, {"/m/1002_1.wav", 1}, {"/m/1002_3.wav", 3}, {"1002_4.wav", 0},
               {"sync.wav", 0},    {"/m/1002_2.txt", 0}, {"/m/_2.wav", 0},     {"/m/1002_12.wav", 0}};
  // In these cases only /m/1002_1.wav and /m/1002_3.wav give a position. Other suffixes, a missing
  // key, another extension or a name without a folder all give 0.
  for (const auto& c : cases) EXPECT_EQ(RoomPositionOfRecording(c.path), c.position) << c.path;
}

// The recording's channel 0 around a pulse alone, its spectrum in 1 Hz bins.
std::vector<double> PulseSpectrumDb(const std::vector<int16_t>& samples, int64_t peak) {
  // One second of samples is zero-padded to 65536 points before the transform.
  const int32_t n = 65536;
  std::vector<double> data(2 * n, 0.0);
  // The window starts 200 frames before the peak, so the pulse's rise falls inside it.
  for (int64_t i = 0; i < kRoomSampleRate; ++i) data[2 * i] = samples[static_cast<size_t>(peak - 200 + i) * 2];
  ComplexFft(data, n, -1);
  std::vector<double> db(n / 2);
  for (int32_t k = 0; k < n / 2; ++k) db[k] = GainDb(std::hypot(data[2 * k], data[2 * k + 1]));
  return db;
}

TEST_F(RoomAcousticsTest, TheInputsHighPassShapesTheSyncPulse) {
  const auto pulse = [&](const std::string& text) {
    const auto listener = SimRoomListener::Attach(network);
    clock.AdvanceTo(kStartMs + 200);
    Send(kTwoWay, 0x05, kPulseOnly);
    return BuildRoomRecording(Room(text), listener->StartsBetween(kStartMs, kStartMs + 4000), kStartMs,
                              kFourSeconds, kGain);
  };
  const std::vector<int16_t> plain = pulse("");
  const std::vector<int16_t> shaped = pulse("input 20\n");
  // The pulse is sent 200 ms into the recording, 9600 frames, and a room without acoustic lines
  // adds no delay.
  const int64_t peak = 200 * 48;
  const auto before = PulseSpectrumDb(plain, peak);
  const auto after = PulseSpectrumDb(shaped, peak);
  // Converts a frequency to its nearest bin of the 65536-point transform.
  const auto at = [](double hz) { return static_cast<size_t>(std::llround(hz * 65536 / kRoomSampleRate)); };
  // These are a first-order high-pass at 20 Hz: -3.01 dB at the corner. At 5 Hz the gain is 5 /
  // sqrt(425), about 0.243 or -12.3 dB, and 400 Hz is almost unchanged.
  EXPECT_NEAR(after[at(20)] - before[at(20)], -3.01, 0.2);
  EXPECT_NEAR(after[at(5)] - before[at(5)], GainDb(5 / std::hypot(5.0, 20.0)), 0.5);
  EXPECT_NEAR(after[at(400)] - before[at(400)], 0.0, 0.1);
  // The pulse's top stays near; the high-pass pulls the samples after it below zero.
  EXPECT_NEAR(shaped[peak * 2], plain[peak * 2], plain[peak * 2] * 0.1);
  // From 60 to 2000 frames after the peak, the shaped pulse must dip below -100.
  EXPECT_LT(*std::min_element(shaped.begin() + (peak + 60) * 2, shaped.begin() + (peak + 2000) * 2), -100);
}

TEST_F(RoomAcousticsTest, ARoomWithoutAcousticLinesLeavesThePulseAndTheOnsetAsTheyWere) {
  const std::vector<int16_t> samples = Record(Room(""), kTwoWay);
  // The range covers both channels up to the onset, and none of those samples may be negative.
  EXPECT_EQ(*std::min_element(samples.begin(), samples.begin() + onset_ * 2), 0) << "nothing below the pulse";
  EXPECT_NE(samples[static_cast<size_t>(onset_) * 2], 0) << "the signal starts at its onset";
  // The frame just before the onset is still silent, so onset_ is exact to the frame.
  EXPECT_EQ(samples[static_cast<size_t>(onset_ - 1) * 2], 0);
}

// Filters the engine writes to a node, as the program does, heard in the next
// measurement: the recording changes by the sections' own response.
struct FilterCase {
  const char* name;
  uint8_t address;
  bool (*send)(uint8_t address);
  // Rebuilds the sections from the same coefficient calls the send uses, so the expected response
  // matches what was written.
  NodeChain (*chain)();  // the sections sent, decoded from the engine's bytes
  // A case with hz 0 skips the single-point check and is judged only against its chain.
  double hz;             // where the section's gain is known (0: nowhere)
  double db;
};

class RoomFilterTest : public NodeTest, public ::testing::WithParamInterface<FilterCase> {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    // Puts a three-way loudspeaker at 7 and a subwoofer at 9, the addresses the filter cases use.
    AddSpeaker(7, kKindThreeWay, Speaker(70, "Hapsu"));
    AddSub(9, Sub(90, "Tovra"));
    listener_ = SimRoomListener::Attach(*network);
    room_.noiseDbfs = -150;
  }
  // The node measured as the calibration window does; also its chain as written.
  HeardResponse Measure(uint8_t address) {
    SetSelectedNode(address);
    // Moves the virtual clock on, so the new measurement's start comes after any earlier one;
    // back() below picks the latest.
    clock.SleepMs(500);
    PrepareMeasurementSignal(false);
    const auto starts = listener_->StartsBetween(0, clock.NowMs() + 1);
    EXPECT_FALSE(starts.empty());
    const SimSignalStart start = starts.back();
    // The recording begins 200 ms before the start, which puts the onset at 9600 frames plus the
    // room's delay.
    const auto samples = BuildRoomRecording(room_, std::span(&start, 1), start.timeMs - 200, 4 * kRoomSampleRate, kGain);
    return HeardResponse(samples, 200 * 48 + RoomSignalDelayFrames(room_, start), 1.0);  // differences only
  }

  std::shared_ptr<SimRoomListener> listener_;
  SimRoom room_;
};

TEST_P(RoomFilterTest, TheNextMeasurementHearsTheFilterByItsOwnResponse) {
  const FilterCase c = GetParam();
  const HeardResponse before = Measure(c.address);
  ASSERT_TRUE(c.send(c.address));
  const HeardResponse after = Measure(c.address);

  const auto difference = [&](double hz) {
    const int64_t k = after.Bin(hz);
    return after.DbAt(k) - before.DbAt(k);
  };
  if (c.hz > 0) {
    EXPECT_NEAR(difference(c.hz), c.db, 0.5) << "at " << c.hz << " Hz";
  }
  const NodeChain chain = c.chain();
  ASSERT_FALSE(chain.empty());
  // Across the band, the change between the two measurements must match the chain's magnitude at
  // each bin's exact frequency, within 0.5 dB.
  for (const double hz : {20.0, 30.0, 50.0, 70.0, 100.0, 150.0, 250.0, 700.0, 1000.0, 1400.0, 3000.0, 8000.0, 16000.0}) {
    if (c.address == 9 && hz > 250) break;  // beyond the subwoofer's band
    const double binHz = after.Hz(after.Bin(hz));
    EXPECT_NEAR(difference(hz), GainDb(std::abs(ChainResponse(chain, Hz(binHz)))), 0.5) << "at " << hz << " Hz";
  }
}

// The low shelf's +6 dB is checked at 20 Hz, the high shelf's -4 dB at 16 kHz and each notch's
// depth at its centre. The roll-off case checks only against its chain of two identical sections.
INSTANTIATE_TEST_SUITE_P(
    Filters, RoomFilterTest,
    ::testing::Values(
        FilterCase{"LowShelf", 7, [](uint8_t a) { return SendShelfFilter(a, 1, Hz(150), 6.0f, 48000); },
                   [] { return NodeChain{*DecodeShelfSection(*ShelfCoefficients(Hz(150), 6, 48000), ShelfSide::Low)}; },
                   20, 6},
        FilterCase{"HighShelf", 7, [](uint8_t a) { return SendShelfFilter(a, 129, Hz(3000), -4.0f, 48000); },
                   [] { return NodeChain{*DecodeShelfSection(*ShelfCoefficients(Hz(3000), -4, 48000), ShelfSide::High)}; },
                   16000, -4},
        FilterCase{"Notch", 7, [](uint8_t a) { return SendNotchFilter(a, 2, Hz(1000), -8.0f, 4.0f, 48000); },
                   [] { return NodeChain{*DecodeNotchSection(*NotchCoefficients(Hz(1000), -8, 4, 48000, true))}; }, 1000,
                   -8},
        FilterCase{"SubwooferNotchAtItsOwnRate", 9,
                   [](uint8_t a) { return SendSubwooferFilter(a, 1, Hz(50), -6.0f, 3.0f); },
                   [] { return NodeChain{*DecodeSubwooferNotchSection(*SubwooferNotchCoefficients(Hz(50), -6, 3))}; }, 50,
                   -6},
        FilterCase{"SubwooferRollOff", 9, [](uint8_t a) { return WriteSubwooferLevelStep(a, -4); },
                   [] { return NodeChain(2, RollOffSection(kRollOff)); }, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace room_tests
