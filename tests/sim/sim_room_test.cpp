/*
 * Checks the simulated room, which turns what nodes are told to play into a two-channel 16-bit
 * recording, and the room file parser. A SimRoomListener attached to the network keeps the signal
 * starts from command 0x05 and the tone states that 0x05, 0x2B and delay writes set.
 * BuildRoomRecording then combines those with a SimRoom (distances, sensitivities, phase turns,
 * noise and seed) over a window that starts at kStartMs. Tests send commands on the virtual clock,
 * collect the starts or tones in the window, build the samples and measure them with Analyse,
 * FirstAbove or Rms. ParseRoomText and LoadRoomFile read the room's words, and report errors as
 * file name, line and reason.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>

#include "engine/link.h"
#include "engine/models.h"
#include "sim/room_timing.h"
#include "tests/sim/room_fixture.h"

namespace room_tests {
namespace {

// Recordings start at 1000 ms; kFourSeconds is the window's length in frames.
constexpr uint64_t kStartMs = 1000;
constexpr int64_t kFourSeconds = 4 * kRoomSampleRate;

// The first frame from `from` on whose channel-0 value exceeds `threshold` (full scale 1).
int64_t FirstAbove(const std::vector<int16_t>& samples, int64_t from, double threshold) {
  // Samples are interleaved in two channels, so the frame count is size / 2 and channel 0 of frame
  // f is at f * 2; -1 when no frame exceeds the threshold.
  for (int64_t f = from; f < static_cast<int64_t>(samples.size() / 2); ++f)
    if (std::abs(samples[static_cast<size_t>(f) * 2]) > threshold * 32767) return f;
  return -1;
}

class SimRoomTest : public RoomTest {
 protected:
  // A node told to start its signal 200 ms into a recording made at `gain`.
  std::vector<int16_t> Record(uint8_t address, const Bytes& start, double gain) {
    // The listener is attached before the clock moves so that it sees the start sent at kStartMs +
    // 200.
    auto listener = SimRoomListener::Attach(network);
    clock.AdvanceTo(kStartMs + 200);
    Send(address, 0x05, start);
    const auto starts = listener->StartsBetween(kStartMs, kStartMs + 4000);
    // Frame 0 of the recording is kStartMs, so the start at 200 ms lands at frame 200 × 48 = 9600.
    return BuildRoomRecording(room, starts, kStartMs, kFourSeconds, gain);
  }
  void SetLevelDb(uint8_t address, double db) {
    // Writes class 1, parameter 0x00: 0x01 0x00 followed by the 24-bit fixed-point linear gain,
    // e.g. -6 dB gives 10^(-0.3) ≈ 0.501.
    Bytes payload{0x01, 0x00, 0, 0, 0};
    Put24(payload.data() + 2, EncodeFixed24(std::pow(10.0, db / 20.0)));
    Send(address, 0x10, payload);
  }

  // Each test changes this room before recording; keys not listed in nodes get the room's default
  // node.
  SimRoom room;
};

TEST_F(SimRoomTest, PulseSitsAtTheFrameTimeAndTheSignalAfterItsLagAndTravel) {
  room.noiseDbfs = -60;
  // 10 ms away; the three-way node reports 10 ms latency and processes 6.44 ms.
  room.nodes[1001] = {3.44, 0.0};
  // The master gain halves the signal but, by the 0.8 expected below, not the pulse.
  SendMasterGain(0.5);
  const auto samples = Record(kThreeWay, kLoudspeakerSignal, 0.4);

  const Analysis a = Analyse(samples);
  EXPECT_EQ(a.status, kPulseAccepted);
  // The pulse also reads 0.8 at recording gain 0.4 in the test without master gain, so it follows
  // the recording gain alone.
  EXPECT_NEAR(a.pulse, 0.8, 0.01);
  EXPECT_GE(a.width, 24);
  EXPECT_LE(a.width, 192);
  // The pulse sits at the start's time: 200 ms × 48 frames per ms.
  const int64_t peak = 200 * 48;
  int64_t loudest = 0;
  // Only the first 0.45 s is searched, so the pulse is compared with what precedes the signal.
  for (int64_t f = 0; f < kRoomSampleRate * 45 / 100; ++f)
    if (std::abs(samples[f * 2]) > std::abs(samples[loudest * 2])) loudest = f;
  EXPECT_EQ(loudest, peak);
  ASSERT_NEAR(ThreeWayModelDelay("Hapsu", 0.010), 0.00644, 1e-6);
  // Pulse-to-signal gap, plus the 10 ms reported latency, the 6.44 ms processing delay and 10 ms
  // of travel for 3.44 m, in frames.
  const int64_t delay = std::llround((kRoomPulseToSignalSeconds + 0.010 + 0.00644 + 0.010) * kRoomSampleRate);
  // The signal's first sample is the period's first, well above the noise.
  EXPECT_EQ(FirstAbove(samples, peak + 100, 0.01), peak + delay);
  // The signal's largest sample, shaped a little by the node's own response.
  EXPECT_NEAR(a.signal, kRoomSignalReference * 0.4 * 0.5, kRoomSignalReference * 0.4 * 0.5 * 0.15);
}

TEST_F(SimRoomTest, AnOlderTwoWaySoundsEarlyByItsModelsLatency) {
  room.nodes[1002] = {0.0, 0.0};
  const auto samples = Record(kTwoWay, kLoudspeakerSignal, 0.4);
  // At distance 0 there is no travel, and the negative model latency moves the signal before the
  // usual pulse-to-signal gap.
  ASSERT_LT(TwoWayModelLatency("Mirel"), 0.0f);
  EXPECT_EQ(FirstAbove(samples, 200 * 48 + 100, 0.01),
            200 * 48 + std::llround((kRoomPulseToSignalSeconds + TwoWayModelLatency("Mirel")) * kRoomSampleRate));
}

struct LevelCase {
  double masterGain;
  double levelDb;
  double sensitivityDb;
};

class SimRoomLevelTest : public SimRoomTest, public ::testing::WithParamInterface<LevelCase> {};

// A reference with sensitivity 0 and no gains set is recorded first, and each case is measured
// against it.
TEST_P(SimRoomLevelTest, SignalFollowsMasterGainLevelAndSensitivity) {
  const LevelCase c = GetParam();
  room.pulseFactor = 8.0;  // 0.8 at the gain below
  room.noiseDbfs = -90;
  room.nodes[1002] = {2.0, 0.0};
  const Analysis reference = Analyse(Record(kTwoWay, kLoudspeakerSignal, 0.1), "reference.wav");
  room.nodes[1002] = {2.0, c.sensitivityDb};
  SendMasterGain(c.masterGain);
  SetLevelDb(kTwoWay, c.levelDb);
  const Analysis a = Analyse(Record(kTwoWay, kLoudspeakerSignal, 0.1));
  ASSERT_EQ(a.status, kPulseAccepted);
  // The node's own response shapes the signal's largest sample; the gains scale it.
  EXPECT_NEAR(reference.signal, kRoomSignalReference * 0.1, kRoomSignalReference * 0.1 * 0.15);
  // For {0.316, -3, -10}: reference × 0.316 × 10^(-13/20) ≈ reference × 0.316 × 0.224 ≈ reference
  // × 0.071.
  const double expected = reference.signal * c.masterGain * std::pow(10.0, (c.levelDb + c.sensitivityDb) / 20.0);
  EXPECT_NEAR(a.signal, expected, expected * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Levels, SimRoomLevelTest,
                         ::testing::Values(LevelCase{1.0, 0, 0}, LevelCase{0.5, 0, 0}, LevelCase{1.0, -6, 0},
                                           LevelCase{1.0, 0, 6}, LevelCase{0.316, -3, -10}));

// The attenuation is kept in the start, and only the pulse at frame 9600 is compared with the
// plain pulse times kRoomAttenuation.
TEST_F(SimRoomTest, AttenuationLowersThePulseOnly) {
  room.noiseDbfs = -90;
  const Analysis plain = Analyse(Record(kTwoWay, kLoudspeakerSignal, 0.4), "plain.wav");
  SendAttenuation(true);
  clock.AdvanceTo(kStartMs + 100);
  const auto listener = SimRoomListener::Attach(network);
  clock.AdvanceTo(kStartMs + 200);
  Send(kTwoWay, 0x05, kLoudspeakerSignal);
  const auto starts = listener->StartsBetween(kStartMs, kStartMs + 4000);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_TRUE(starts[0].attenuationOn);
  const auto samples = BuildRoomRecording(room, starts, kStartMs, kFourSeconds, 0.4);
  EXPECT_NEAR(std::abs(samples[200 * 48 * 2]) / 32767.0, plain.pulse * kRoomAttenuation, 0.01);
  SendAttenuation(false);
  // Sending false clears the interface's attenuation state.
  EXPECT_FALSE(network.InterfaceAttenuationOn());
}

// kPulseOnly gives the start without a signal, so the largest signal sample stays near the noise.
TEST_F(SimRoomTest, AStartWithoutSignalGivesThePulseAlone) {
  room.noiseDbfs = -60;
  const Analysis a = Analyse(Record(kTwoWay, kPulseOnly, 0.4));
  EXPECT_EQ(a.status, kPulseAccepted);
  EXPECT_NEAR(a.pulse, 0.8, 0.01);
  EXPECT_LT(a.signal, 0.002);
}

TEST_F(SimRoomTest, EqualInputsGiveEqualSamplesAndTheSeedChangesThem) {
  const auto first = Record(kSubwoofer, kSubwooferSignal, 0.4);
  const auto listener = SimRoomListener::Attach(network);
  const auto again = BuildRoomRecording(room, std::vector<SimSignalStart>{}, kStartMs, kFourSeconds, 0.4);
  // Seed 1 is set back before the next comparison, so again must match a fresh build with that
  // seed.
  room.seed = 2;
  const auto reseeded = BuildRoomRecording(room, std::vector<SimSignalStart>{}, kStartMs, kFourSeconds, 0.4);
  room.seed = 1;
  EXPECT_EQ(again, BuildRoomRecording(room, std::vector<SimSignalStart>{}, kStartMs, kFourSeconds, 0.4));
  EXPECT_NE(again, reseeded);
  // A start built by hand with the subwoofer's key 3001, time and kind reproduces the recording
  // made from the command.
  SimSignalStart start;
  start.timeMs = kStartMs + 200;
  start.key = 3001;
  start.playsSignal = true;
  start.kind = SimNodeKind::Subwoofer;
  const std::vector<SimSignalStart> starts{start};
  EXPECT_EQ(first, BuildRoomRecording(room, starts, kStartMs, kFourSeconds, 0.4));
}

// The listener keeps only the last kMaxStarts starts.
TEST_F(SimRoomTest, ListenerKeepsTheLatestStartsOnly) {
  const auto listener = SimRoomListener::Attach(network);
  for (size_t i = 0; i < SimRoomListener::kMaxStarts + 10; ++i) {
    // Starts are 10 ms apart, so dropping the oldest ten leaves the first at 10 × 10 = 100 ms;
    // 1002 is the two-way's key.
    clock.AdvanceTo(10 * i);
    Send(kTwoWay, 0x05, kPulseOnly);
  }
  const auto starts = listener->StartsBetween(0, UINT64_MAX);
  ASSERT_EQ(starts.size(), SimRoomListener::kMaxStarts);
  EXPECT_EQ(starts.front().timeMs, 100u);
  EXPECT_EQ(starts.front().key, 1002u);
}

// The room's sines: what a subwoofer's test tone makes the subwoofer and the
// loudspeakers play, heard from the tone states the listener kept.
class SimRoomToneTest : public SimRoomTest {
 protected:
  // 80 Hz has a period of 12.5 ms, 600 frames at 48 kHz.
  static constexpr uint32_t kHz = 80;
  static constexpr int64_t kSecond = kRoomSampleRate;
  static constexpr double kGain = 0.1;

  // Noise at -150 dBFS is small enough for the RMS checks at 0.001, and the clock starts at 900 ms
  // so tones sent now hold from the start of the window.
  void SetUp() override {
    SimRoomTest::SetUp();
    room.noiseDbfs = -150;
    listener = SimRoomListener::Attach(network);
    clock.AdvanceTo(kStartMs - 100);
  }
  // The sine as the engine sends it: its frequency as a phase step.
  void Tone(uint8_t channelMask) {
    // The phase step goes high byte first into the last three bytes, and channelMask into byte 3.
    const uint32_t step = TestSignalPhaseStep(kHz);
    Send(kSubwoofer, 0x05,
         {0, 0x40, 0, channelMask, 0x7F, 0xFF, 0xFF, static_cast<uint8_t>(step >> 16), static_cast<uint8_t>(step >> 8),
          static_cast<uint8_t>(step)});
  }
  // Command 0x2B carries the node's mode in one byte.
  void Mode(uint8_t address, uint8_t mode) { Send(address, 0x2B, {mode}); }
  // Writes class 2, parameter 0x00 with the delay as a 24-bit count of samples.
  void DelaySamples(uint8_t address, uint32_t samples) {
    Bytes payload{0x02, 0x00, 0, 0, 0};
    Put24(payload.data() + 2, samples);
    Send(address, 0x10, payload);
  }
  // Uses tone states only, with no signal starts, over one second from kStartMs.
  std::vector<int16_t> RecordSecond() {
    const auto tones = listener->TonesBetween(kStartMs, kStartMs + 1000);
    return BuildRoomRecording(room, std::vector<SimSignalStart>{}, kStartMs, kSecond, kGain, tones);
  }
  // Channel-0 RMS over frames [from, to), full scale 1.
  static double Rms(const std::vector<int16_t>& samples, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t f = from; f < to; ++f) sum += std::pow(samples[static_cast<size_t>(f) * 2] / 32767.0, 2);
    return std::sqrt(sum / static_cast<double>(to - from));
  }
  // A tone's complex amplitude at kGain, master gain 1 and level 0 dB.
  std::complex<double> Phasor(uint32_t key, double delaySeconds = 0) const {
    // Amplitude is reference × kGain × 10^(sensitivity/20); phase is the room's turn less 2π × 80
    // Hz × (distance / speed of sound + delay).
    const SimRoomNode node = room.NodeFor(key);
    // The fixture's two-way and subwoofer have no processing delay: only the
    // measurement signal of the older two-way leaves it early.
    const double late = node.distanceM / kRoomSpeedOfSound + delaySeconds;
    const double turn = room.PhaseFor(key) * M_PI / 180 - 2 * M_PI * kHz * late;
    return std::polar(kRoomSignalReference * kGain * std::pow(10.0, node.sensitivityDb / 20), turn);
  }

  std::shared_ptr<SimRoomListener> listener;
};

TEST_F(SimRoomToneTest, TheToneSoundsFromActiveNodesWhileItIsRoutedToAChannel) {
  room.nodes[3001] = {2.0, 3.0};
  room.nodes[1002] = {2.0, -6.0};
  room.nodes[1001] = {2.0, 0.0};
  // A sine's RMS is its amplitude over √2.
  const double sub = std::abs(Phasor(3001)) / std::sqrt(2.0);
  const double twoWay = std::abs(Phasor(1002)) / std::sqrt(2.0);
  const struct {
    const char* what;
    uint8_t channel, subMode, twoWayMode;
    double rms;
  } cases[] = {
      {"subwoofer identifying in the active group", 1, 12, 7, sub},
      {"subwoofer playing", 4, 4, 7, sub},
      {"subwoofer playing under Mute All", 1, 18, 7, sub},
      {"subwoofer identifying outside the active group", 1, 13, 7, 0},
      {"subwoofer normal, loudspeaker playing", 1, 7, 4, twoWay},
      {"subwoofer silenced, loudspeaker identifying", 1, 3, 12, twoWay},
      {"both playing, in phase at one distance", 1, 4, 4, sub + twoWay},
      {"tone to no channel", 0, 4, 4, 0},
  };
  // Each case first sends mode 7 to address 0xFF; by the expected values, modes 4, 12 and 18 make
  // a node sound, while 3, 7 and 13 keep it quiet.
  for (const auto& c : cases) {
    Mode(0xFF, 7);
    Tone(c.channel);
    Mode(kSubwoofer, c.subMode);
    Mode(kTwoWay, c.twoWayMode);
    EXPECT_NEAR(Rms(RecordSecond(), 0, kSecond), c.rms, 0.001) << c.what;
  }
  // A measurement signal in place of the sine ends the tone.
  Mode(kSubwoofer, 4);
  Send(kSubwoofer, 0x05, kSubwooferSignal);
  EXPECT_LT(Rms(RecordSecond(), 0, kSecond), 1e-4);
}

TEST_F(SimRoomToneTest, PhaseFollowsDistanceDelayAndTheRoomsTurn) {
  // Half a period at 80 Hz: 300 samples, or 2.15 m of travel.
  const struct {
    const char* what;
    double subDistance, subTurn;
    uint32_t subDelay;
  } cases[] = {
      {"in phase", 2.0, 0, 0},
      {"turned half a period", 2.0, 180, 0},
      {"delayed half a period", 2.0, 0, 300},
      {"half a wavelength further", 4.15, 0, 0},
      {"turned a quarter and delayed an eighth", 2.0, -90, 75},
      {"turned 37 degrees and further", 2.6, 37, 0},
  };
  // The two-way stays at 2 m with no turn, so every case is the subwoofer's phasor added to a
  // fixed one.
  room.nodes[1002] = {2.0, 0.0};
  for (const auto& c : cases) {
    room.nodes[3001] = {c.subDistance, 0.0};
    room.phaseDeg[3001] = c.subTurn;
    // The delay is written in every case, so a 0 undoes the previous case's delay.
    DelaySamples(kSubwoofer, c.subDelay);
    Tone(1);
    Mode(kSubwoofer, 12);
    Mode(kTwoWay, 12);
    // Delayed half a period: 300 / 48000 = 6.25 ms, a phase of π at 80 Hz, so the two phasors
    // cancel and the expected RMS is near 0.
    const double expected = std::abs(Phasor(3001, c.subDelay / 48000.0) + Phasor(1002)) / std::sqrt(2.0);
    EXPECT_NEAR(Rms(RecordSecond(), 0, kSecond), expected, 0.001) << c.what;
  }
}

TEST_F(SimRoomToneTest, ARecordingHearsEachStateFromItsMomentAndTheSameInputsGiveTheSameBytes) {
  room.noiseDbfs = -50;
  Mode(kSubwoofer, 4);
  // Sent at 900 ms, before the window; the tone is off from 1250 ms and on again from 1500 ms.
  Tone(1);  // before the recording: in force from its start
  clock.AdvanceTo(kStartMs + 250);
  Tone(0);
  clock.AdvanceTo(kStartMs + 500);
  Tone(1);
  SendMasterGain(0.5);
  // Three states: the one in force at the window's start, the one from 1250 ms and the one from
  // 1500 ms.
  const auto states = listener->TonesBetween(kStartMs, kStartMs + 1000);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].timeMs, kStartMs - 100);
  // The tone and the gain change at the same millisecond end up in one state, which carries the
  // gain 0.5.
  EXPECT_NEAR(states[2].tones.at(0).masterGain, 0.5, 1e-6);  // the gain changed within the same millisecond

  const auto samples = RecordSecond();
  const double full = std::abs(Phasor(3001)) / std::sqrt(2.0);
  // Frames 0 to 12000 are the first 250 ms, 12000 to 24000 the silent part, and the rest is at
  // half amplitude.
  EXPECT_NEAR(Rms(samples, 0, 250 * 48), full, 0.001);
  EXPECT_LT(Rms(samples, 250 * 48, 500 * 48), 0.002);  // the noise alone
  EXPECT_NEAR(Rms(samples, 500 * 48, kSecond), full / 2, 0.001);

  // The same states and seed give the same bytes, and seed 2 gives other noise.
  EXPECT_EQ(samples, RecordSecond());
  room.seed = 2;
  EXPECT_NE(samples, RecordSecond());
}

TEST(SimRoomFile, ReadsEveryWordAndDefaultsTheRest) {
  // Text after #, extra spaces and blank lines are skipped; each word sets its own field.
  const SimRoomFileResult r = ParseRoomText(
      "# a room\npulse 1.5\nnoise -55.5  # quiet\nseed 7\nnode 1001 2.25 -3\n\nnode 12345678 0 20\n"
      "phase 1001 -135.5\nphase 42 180\n",
      "room.txt");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.room.pulseFactor, 1.5);
  EXPECT_EQ(r.room.noiseDbfs, -55.5);
  EXPECT_EQ(r.room.seed, 7u);
  EXPECT_EQ(r.room.NodeFor(1001).distanceM, 2.25);
  EXPECT_EQ(r.room.NodeFor(1001).sensitivityDb, -3);
  EXPECT_EQ(r.room.NodeFor(12345678).sensitivityDb, 20);
  // Keys with no node line get distance 3.0 m and phase 0.
  EXPECT_EQ(r.room.NodeFor(999).distanceM, 3.0);
  EXPECT_EQ(r.room.PhaseFor(1001), -135.5);
  EXPECT_EQ(r.room.PhaseFor(42), 180);
  EXPECT_EQ(r.room.PhaseFor(999), 0);
  EXPECT_TRUE(ParseRoomText("", "empty").ok);
}

TEST(SimRoomFile, BadLinesNameFileLineAndReason) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"pulse\n", "r:1: expected: pulse <peak at level 100 %, 0 to 100>"},
      {"\npulse 1,5\n", "r:2: expected: pulse <peak at level 100 %, 0 to 100>"},
      {"pulse nan\n", "r:1: expected: pulse <peak at level 100 %, 0 to 100>"},
      {"noise 3\n", "r:1: expected: noise <peak dBFS, -150 to 0>"},
      {"seed -1\n", "r:1: expected: seed <unsigned integer>"},
      {"node 1001 2\n", "r:1: expected: node <key> <distance m> <sensitivity dB>"},
      {"node 0 2 0\n", "r:1: key must be 1 to 8 decimal digits"},
      {"node 123456789 2 0\n", "r:1: key must be 1 to 8 decimal digits"},
      {"node 1001 -1 0\n", "r:1: distance must be 0 to 100 m"},
      {"node 1001 2 inf\n", "r:1: sensitivity must be -60 to 20 dB"},
      {"node 1001 2 0\nnode 1001 3 0\n", "r:2: key 1001 is listed twice"},
      {"phase 1001\n", "r:1: expected: phase <key> <degrees>"},
      {"phase 0 10\n", "r:1: key must be 1 to 8 decimal digits"},
      {"phase 1001 180.5\n", "r:1: phase must be -180 to 180 degrees"},
      {"phase 1001 -181\n", "r:1: phase must be -180 to 180 degrees"},
      {"phase 1001 10\nphase 1001 20\n", "r:2: key 1001 has two phases"},
      {"speaker 1 2 3\n",
       "r:1: unknown word \"speaker\" (pulse, noise, seed, node, phase, mode, reflection, position, input or "
       "microphone)"},
      {"mode 1001 45 8\n", "r:1: expected: mode <key> <frequency Hz> <gain dB> <Q>"},
      {"mode 1001 9.9 8 4\n", "r:1: mode frequency must be 10 to 20000 Hz"},
      {"mode 1001 45 21 4\n", "r:1: mode gain must be -30 to 20 dB"},
      {"mode 1001 45 -8 0.4\n", "r:1: mode Q must be 0.5 to 50"},
      {"mode 1001 45 8 4\nmode 1001 45 -3 2\n", "r:2: key 1001 has two modes at 45 Hz"},
      {"reflection 1001 1.5\n", "r:1: expected: reflection <key> <extra path m> <gain>"},
      {"reflection 1001 0.04 0.5\n", "r:1: extra path must be 0.05 to 30 m"},
      {"reflection 1001 2 1.1\n", "r:1: reflection gain must be -1 to 1"},
      {"reflection 1001 2 0.5\nreflection 1001 3 0.5\n", "r:2: key 1001 has two reflections"},
      {"mode 1001 45 8 4\nposition 4 1001 45 3\n", "r:2: position must be 1 to 3"},
      {"mode 1001 45 8 4\nposition 0 1001 45 3\n", "r:2: position must be 1 to 3"},
      {"position 1 1001 45 3\nmode 1001 45 8 4\n", "r:1: no mode of key 1001 at 45 Hz listed before"},
      {"mode 1001 45 8 4\nposition 1 1001 46 3\n", "r:2: no mode of key 1001 at 46 Hz listed before"},
      {"mode 1001 45 8 4\nposition 1 1001 45 -31\n", "r:2: mode gain must be -30 to 20 dB"},
      {"input -1\n", "r:1: expected: input <high-pass corner Hz, 0 to 200>"},
      {"input 20 2\n", "r:1: expected: input <high-pass corner Hz, 0 to 200>"},
      {"microphone 123456\n", "r:1: expected: microphone <serial> <correction file>"},
      {"microphone 012345 m.txt\n", "r:1: serial must be 1 to 999999 without leading zeros"},
      {"microphone 1234567 m.txt\n", "r:1: serial must be 1 to 999999 without leading zeros"},
  };
  for (const auto& c : cases) {
    const SimRoomFileResult r = ParseRoomText(c.text, "r");
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
  }
  std::string many;
  for (int i = 1; i <= 124; ++i) many += "node " + std::to_string(i) + " 1 0\n";
  EXPECT_EQ(ParseRoomText(many, "r").error, "r:124: more than 123 nodes");
  std::string modes;
  for (int i = 1; i <= 17; ++i) modes += "mode 1001 " + std::to_string(100 * i) + " 3 4\n";
  EXPECT_EQ(ParseRoomText(modes, "r").error, "r:17: more than 16 modes for key 1001");
}

TEST(SimRoomFile, ReadsModesReflectionsPositionsInputAndMicrophone) {
  TempFolder folder;
  // The room names the microphone file without a folder, and it is found next to room.txt.
  std::ofstream(folder / "KorvenaVesmi4711.txt") << "# maker's sheet\n20 -2.5\n1000 0\n16000 3\n";
  const SimRoomFileResult r = ParseRoomText(
      "mode 1001 45 8 4\nmode 1001 120.5 -6 2.5\nmode 2002 63 3 1\nreflection 1001 1.7 -0.6\n"
      "position 2 1001 45 2\nposition 3 1001 120.5 -1\ninput 12.5\nmicrophone 4711 KorvenaVesmi4711.txt\n",
      folder / "room.txt");
  ASSERT_TRUE(r.ok) << r.error;
  // Lists frequency, gain and Q of a key's modes as heard at a position.
  const auto at = [&](uint32_t key, int32_t position) {
    std::vector<std::array<double, 3>> modes;
    for (const RoomModeAt& m : r.room.ModesAt(key, position)) modes.push_back({m.frequencyHz, m.gainDb, m.q});
    return modes;
  };
  using Modes = std::vector<std::array<double, 3>>;
  EXPECT_EQ(at(1001, 0), (Modes{{45, 8, 4}, {120.5, -6, 2.5}}));
  EXPECT_EQ(at(1001, 1), at(1001, 0));
  // A position line replaces the gain of one mode at that position only: 45 Hz reads 2 dB at
  // position 2, and 120.5 Hz reads -1 dB at position 3.
  EXPECT_EQ(at(1001, 2), (Modes{{45, 2, 4}, {120.5, -6, 2.5}}));
  EXPECT_EQ(at(1001, 3), (Modes{{45, 8, 4}, {120.5, -1, 2.5}}));
  EXPECT_EQ(at(2002, 3), (Modes{{63, 3, 1}}));
  EXPECT_TRUE(at(3003, 0).empty());
  EXPECT_EQ(r.room.ReflectionFor(1001).extraPathM, 1.7);
  EXPECT_EQ(r.room.ReflectionFor(1001).gain, -0.6);
  // A key with no reflection line reads gain 0.
  EXPECT_EQ(r.room.ReflectionFor(2002).gain, 0);
  EXPECT_EQ(r.room.inputCornerHz, 12.5);
  EXPECT_EQ(r.room.microphone.serial, "4711");
  EXPECT_EQ(r.room.microphone.points.size(), 3u);
  // Below the first point the gain holds at -2.5 dB and above the last at 3 dB; 4000 Hz lies
  // log(4)/log(16) = 0.5 of the way from 1000 to 16000 Hz on a log scale, so 1.5 dB.
  EXPECT_EQ(MicrophoneGainDb(r.room.microphone.points, 10), -2.5);
  EXPECT_NEAR(MicrophoneGainDb(r.room.microphone.points, 4000), 3.0 * std::log(4.0) / std::log(16.0), 1e-12);
  EXPECT_EQ(MicrophoneGainDb(r.room.microphone.points, 20000), 3);

  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"20 0\n20 1\n", "m.txt:2: frequencies must rise"},
      {"20 0\n100 41\n", "m.txt:2: gain must be -40 to 40 dB"},
      {"0.5 0\n", "m.txt:1: frequency must be 1 to 100000 Hz"},
      {"20\n", "m.txt:1: expected: <frequency Hz> <dB>"},
  };
  for (const auto& c : bad) {
    std::ofstream(folder / "m.txt") << c.text;
    const std::string mic = folder / "m.txt";
    EXPECT_EQ(ParseRoomText("\nmicrophone 1 m.txt\n", folder / "room.txt").error,
              folder / "room.txt" + ":2: microphone file " + mic.substr(0, mic.size() - 5) + c.error)
        << c.text;
  }
  EXPECT_EQ(ParseRoomText("microphone 1 none.txt\n", folder / "room.txt").error.rfind(folder / "room.txt" + ":1: microphone file " + folder / "none.txt:0: ", 0), 0u);
}

TEST(SimRoomFile, TheExampleRoomReads) {
  const SimRoomFileResult r = LoadRoomFile(QEL_SOURCE_DIR "/sim/rooms/example.txt");
  ASSERT_TRUE(r.ok) << r.error;
  // The example room has six nodes, one with a phase turn, and no acoustics, input corner or
  // microphone.
  EXPECT_EQ(r.room.nodes.size(), 6u);
  EXPECT_EQ(r.room.PhaseFor(300401), 40);
  EXPECT_TRUE(r.room.modes.empty());
  EXPECT_TRUE(r.room.reflections.empty());
  EXPECT_EQ(r.room.inputCornerHz, 0);
  EXPECT_TRUE(r.room.microphone.serial.empty());
}

TEST(SimRoomFile, TheRoomsWithAcousticsReadAndGiveEveryNodeModes) {
  for (const char* name : {"modes.txt", "small_room.txt"}) {
    const SimRoomFileResult r = LoadRoomFile(std::string(QEL_SOURCE_DIR "/sim/rooms/") + name);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.room.nodes.size(), 6u) << name;
    for (const auto& [key, node] : r.room.nodes) EXPECT_FALSE(r.room.ModesAt(key, 0).empty()) << name << key;
    EXPECT_GT(r.room.inputCornerHz, 0) << name;
    // At key 100201 position 1 changes the first mode's gain from what position 0 has.
    EXPECT_NE(r.room.ModesAt(100201, 1)[0].gainDb, r.room.ModesAt(100201, 0)[0].gainDb) << name;
  }
  EXPECT_EQ(LoadRoomFile(QEL_SOURCE_DIR "/sim/rooms/small_room.txt").room.microphone.serial, "123456");
}

TEST(SimRoomFile, AFileThatCannotBeReadGivesLineZero) {
  TempFolder folder;
  const SimRoomFileResult missing = LoadRoomFile(folder / "none.txt");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error.rfind(folder / "none.txt" + ":0: ", 0), 0u) << missing.error;
  EXPECT_FALSE(LoadRoomFile(folder.Path().string()).ok);
}

}  // namespace
}  // namespace room_tests
