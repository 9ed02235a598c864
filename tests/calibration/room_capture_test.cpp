#include "calibration/room_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "calibration/card_search.h"
#include "calibration/mixer.h"
#include "calibration/syncpulse.h"
#include "engine/models.h"
#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "sim/room_timing.h"
#include "tests/engine/node_fixture.h"
#include "tests/sim/room_fixture.h"

namespace room_tests {
namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RoomCaptureTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    Use(SimRoom{});
  }
  void TearDown() override {
    SetCapture(nullptr);
    SetMixerBackend(nullptr);
    RoomTest::TearDown();
  }
  void Use(SimRoom room) {
    SimulatedRoomInput input = MakeSimulatedRoomInput(network, std::move(room));
    SetCapture(std::move(input.capture));
    SetMixerBackend(std::move(input.mixer));
  }

  // One recording as the calibration window makes it: the node is told to
  // start 200 ms in, the recording stops after `stopMs` more.
  int32_t Record(const std::string& path, double seconds, const Bytes& start, uint32_t stopMs = 3000) {
    if (Capture().StartCapture(device, seconds) != 0) return 1;
    clock.SleepMs(200);
    Send(kTwoWay, 0x05, start);
    clock.SleepMs(stopMs);
    int32_t status = Capture().StopCapture();
    if (status == 0) status = Capture().SaveCaptureWav(path);
    Capture().FreeCapture();
    return status;
  }

  int32_t device = 0;
};

TEST_F(RoomCaptureTest, ListsTheDefaultInputAndTheInterfaceCardWithTheirMixers) {
  const CardSearchPass pass = FindInterfaceCard(Capture());
  EXPECT_EQ(pass.deviceCount, 2);
  EXPECT_EQ(pass.card, 1);
  int32_t channels = -1;
  EXPECT_EQ(Capture().GetCaptureDeviceName(0, channels).find("USB"), std::string::npos);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(Capture().GetCaptureDeviceName(2, channels), "");
  EXPECT_EQ(channels, 0);

  for (const bool usb : {false, true}) {
    std::string name, line;
    uint8_t found = 0, noLevel = 1, error = 1;
    uint32_t mixer = 9;
    FindMeasurementInput(name, line, found, usb, mixer, noLevel, error);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(noLevel, 0);
    EXPECT_EQ(mixer, usb ? 1u : 0u);
    EXPECT_EQ(line, "Capture");
    uint32_t percent = 0;
    EXPECT_EQ(SetRecordingLevel(usb ? 30 : 70, mixer, line), 0u);
    EXPECT_EQ(GetRecordingLevel(percent, mixer, line), 0u);
    EXPECT_EQ(percent, usb ? 30u : 70u);
  }
}

// A busy machine asks for the pulse late, 0.58 s into the recording: counted
// in the recording's own frames, the analysis still finds it.
TEST_F(RoomCaptureTest, APulseAskedLateIsFoundFromTheFrameItWasAskedAt) {
  EXPECT_EQ(Capture().FramesRecorded(), -1);
  ASSERT_EQ(Capture().StartCapture(device, 2.0), 0);
  clock.SleepMs(580);
  const int64_t asked = Capture().FramesRecorded();
  EXPECT_EQ(asked, 580 * 48);
  Send(kTwoWay, 0x05, kPulseOnly);
  clock.SleepMs(2000);
  EXPECT_EQ(Capture().FramesRecorded(), 2 * 48000);  // never past the length asked for
  ASSERT_EQ(Capture().StopCapture(), 0);
  EXPECT_EQ(Capture().FramesRecorded(), -1);
  const std::string path = folder / "late.wav";
  ASSERT_EQ(Capture().SaveCaptureWav(path), 0);
  Capture().FreeCapture();
  for (const int64_t known : {int64_t{-1}, asked}) {
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.0, 100.0, 1.0f);
    analyzer.pulseAskedFrame = known;
    double signal = 0, pulse = 0;
    int32_t width = 0;
    AnalyzeSyncPulseFile(analyzer, path, signal, pulse, width, GainWriteBack::Off);
    if (known < 0) {
      EXPECT_LT(pulse, 0.1) << "only noise before 0.45 s";
    } else {
      EXPECT_GT(pulse, 0.1);
    }
  }
}

TEST_F(RoomCaptureTest, CallsOutOfOrderFailWithoutHarm) {
  EXPECT_NE(Capture().StopCapture(), 0);
  EXPECT_NE(Capture().SaveCaptureWav(folder / "a.wav"), 0);
  EXPECT_NE(Capture().StartCapture(2, 1.0), 0);
  EXPECT_NE(Capture().StartCapture(0, 0.0), 0);
  EXPECT_NE(Capture().StartCapture(0, 1e9), 0);
  EXPECT_EQ(Capture().StartCapture(0, 0.5), 0);
  EXPECT_NE(Capture().StartCapture(0, 0.5), 0);  // one recording at a time
  EXPECT_NE(Capture().SaveCaptureWav(folder / "a.wav"), 0);
  EXPECT_EQ(Capture().StopCapture(), 0);
  EXPECT_NE(Capture().SaveCaptureWav((folder / "none") + "/a.wav"), 0);
  EXPECT_EQ(Capture().FreeCapture(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.wav"));
}

TEST_F(RoomCaptureTest, AFourSecondRecordingIsWrittenWholeAndAgainByteForByte) {
  SetRecordingLevel(75, 0, "Capture");
  SendMasterGain(0.316);
  ASSERT_EQ(Record(folder / "a.wav", 4.0, kLoudspeakerSignal), 0);
  EXPECT_EQ(std::filesystem::file_size(folder / "a.wav"), 768044u);
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
  double signal = 0, pulse = 0;
  int32_t width = 0;
  EXPECT_EQ(AnalyzeSyncPulseFile(analyzer, folder / "a.wav", signal, pulse, width, GainWriteBack::Off), kPulseAccepted);
  EXPECT_GT(signal, pulse / 4);  // the default room lands a node at -10 dB within the level decision's reach
  EXPECT_LT(signal, pulse);

  // The same recording at the same engine time, in a fresh room.
  SetEngineClock(nullptr);
  VirtualClock again;
  SetEngineClock(&again);
  SimNetwork other{again};
  other.PlaceNode(kTwoWay, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 1002});
  SimulatedRoomInput input = MakeSimulatedRoomInput(other, SimRoom{});
  SetCapture(std::move(input.capture));
  SetMixerBackend(std::move(input.mixer));
  again.AdvanceTo(0);
  SetRecordingLevel(75, 0, "Capture");
  Bytes gain(3);
  Put24(gain.data(), EncodeFixed24(0.316));
  const auto send = [&other](uint8_t address, uint8_t command, Bytes payload) {
    Bytes frame{address, command};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {0, 0, 0x7E});
    other.Handle(frame.data(), frame.size());
  };
  send(0xFF, 0x1F, gain);
  ASSERT_EQ(Capture().StartCapture(0, 4.0), 0);
  again.SleepMs(200);
  send(kTwoWay, 0x05, kLoudspeakerSignal);
  again.SleepMs(3000);
  ASSERT_EQ(Capture().StopCapture(), 0);
  ASSERT_EQ(Capture().SaveCaptureWav(folder / "b.wav"), 0);
  EXPECT_EQ(FileBytes(folder / "a.wav"), FileBytes(folder / "b.wav"));
}

// The input calibration's level search, step by step as the calibration
// window runs it: the level moves by 100, 50, 25 ... until the pulse lies
// within 0.7..0.9; at 0 and still too hot the attenuation goes on.
struct SearchResult {
  bool converged = false;
  int level = 0;
  bool attenuation = false;
  double pulse = 0;
  int rounds = 0;
};

class RoomInputSearchTest : public RoomCaptureTest, public ::testing::WithParamInterface<double> {
 protected:
  SearchResult Search() {
    SearchResult r;
    int step = 100;
    for (; r.rounds < 30; ++r.rounds) {
      const int previous = r.level;
      if (r.pulse < 0.7) r.level += step;
      else if (r.pulse > 0.9) r.level -= step;
      else return r.converged = true, r;
      if (r.level != previous && r.level > 0 && r.level <= 100) {
        step /= 2;
        if (step < 1) step = 2;
      } else if (r.level <= 0 && !r.attenuation) {
        r.attenuation = true;
        SendAttenuation(true);
        r.level = 100;
        step = 50;
      } else {
        return r;
      }
      SetRecordingLevel(static_cast<uint32_t>(r.level), 1, "Capture");
      const std::string path = folder / "sync.wav";
      EXPECT_EQ(Record(path, 2.0, kPulseOnly, 1000), 0);
      WavAnalyzer analyzer;
      InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
      double signal = 0;
      int32_t width = 0;
      AnalyzeSyncPulseFile(analyzer, path, signal, r.pulse, width, GainWriteBack::Off);
    }
    return r;
  }
};

TEST_P(RoomInputSearchTest, ConvergesWithinThePulseWindow) {
  SimRoom room;
  room.pulseFactor = GetParam();
  Use(room);
  device = 1;
  const SearchResult r = Search();
  EXPECT_TRUE(r.converged) << "level " << r.level << " pulse " << r.pulse;
  EXPECT_GE(r.pulse, 0.7);
  EXPECT_LE(r.pulse, 0.9);
  EXPECT_EQ(r.attenuation, GetParam() > 40);
  EXPECT_LT(r.rounds, 30);
}

// The default room, one whose pulse arrives weaker, and one so hot that only
// the attenuation brings it into the window.
INSTANTIATE_TEST_SUITE_P(PulseFactors, RoomInputSearchTest, ::testing::Values(2.0, 1.2, 60.0));

// The engine's own frames over the simulated link, as the calibration window
// sends them around a recording: the pulse lands 200 ms in (plus the link's
// transaction time), and the signal follows the master level.
class RoomOverLinkTest : public NodeTest {
 protected:
  void SetUp() override {
    NodeTest::SetUp();
    AddSpeaker(7, kKindTwoWay, Speaker(70, "Mirel"));
    AddSub(9, Sub(90, "Tovra"));
    SimulatedRoomInput input = MakeSimulatedRoomInput(*network, SimRoom{});
    SetCapture(std::move(input.capture));
    SetMixerBackend(std::move(input.mixer));
    SetRecordingLevel(75, 0, "Capture");
  }
  void TearDown() override {
    SetCapture(nullptr);
    SetMixerBackend(nullptr);
    NodeTest::TearDown();
  }
  room_tests::Analysis RecordNode(uint8_t address, int32_t level) {
    SetMasterVolume(LevelStep(level));
    SetSelectedNode(address);
    EXPECT_EQ(Capture().StartCapture(0, 4.0), 0);
    clock.SleepMs(200);
    PrepareMeasurementSignal(false);
    clock.SleepMs(3000);
    EXPECT_EQ(Capture().StopCapture(), 0);
    const std::string path = folder / "node.wav";
    EXPECT_EQ(Capture().SaveCaptureWav(path), 0);
    Capture().FreeCapture();
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
    room_tests::Analysis a;
    a.status = AnalyzeSyncPulseFile(analyzer, path, a.signal, a.pulse, a.width, GainWriteBack::Off);
    return a;
  }
  TempFolder folder;
};

TEST_F(RoomOverLinkTest, ANodeAtMinusTenDecibelsLandsWithinTheLevelDecisionsReach) {
  const room_tests::Analysis a = RecordNode(7, -20);
  EXPECT_EQ(a.status, kPulseAccepted);
  EXPECT_GT(a.signal, a.pulse / 4);
  EXPECT_LT(a.signal, a.pulse);
  // A subwoofer of the same sensitivity plays its band as loud, and peaks
  // lower without the high frequencies: the search raises it, 10 dB at most.
  const room_tests::Analysis sub = RecordNode(9, -20);
  EXPECT_EQ(sub.status, kPulseAccepted);
  EXPECT_LT(sub.signal, a.signal);
  EXPECT_GT(sub.signal * std::pow(10.0, 10.0 / 20), sub.pulse / 4);
}

TEST_F(RoomOverLinkTest, SignalFollowsTheMasterLevelAndTheAttenuationThePulse) {
  const room_tests::Analysis start = RecordNode(7, -20);
  const room_tests::Analysis lower = RecordNode(7, -32);
  EXPECT_NEAR(lower.signal / start.signal, std::pow(10.0, -6.0 / 20), 0.01);
  EXPECT_NEAR(lower.pulse, start.pulse, 0.01);
  SetInterfaceMode1(true);
  EXPECT_TRUE(network->InterfaceAttenuationOn());
  const room_tests::Analysis attenuated = RecordNode(7, -20);
  EXPECT_NE(attenuated.status, kPulseAccepted);  // a quarter of 0.84 is below the window
  SetInterfaceMode1(false);
  EXPECT_FALSE(network->InterfaceAttenuationOn());
}

// The phase alignment's sweep on the engine's own frames: the subwoofer's
// sine at its crossover to a channel, subwoofer and loudspeaker identifying,
// the subwoofer's phase stepped by 15 degrees through its delay, and a 1-s
// recording per step measured as the alignment measures it (kind 4, the
// low-passed RMS).
class RoomPhaseSweepTest : public NodeTest {
 protected:
  static constexpr uint8_t kSub = 9;
  static constexpr uint8_t kSpeaker = 7;
  static constexpr int32_t kSubKey = 90;
  static constexpr int32_t kSpeakerKey = 70;
  static constexpr int32_t kCrossoverHz = 85;

  void SetUp() override {
    NodeTest::SetUp();
    AddSpeaker(kSpeaker, kKindTwoWay, Speaker(kSpeakerKey, "Mirel"));
    AddSub(kSub, Sub(kSubKey, "Tovra")).crossoverHz = kCrossoverHz;
    savedFolder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());  // the level measurement leaves its text files here
  }
  void TearDown() override {
    std::filesystem::current_path(savedFolder_);
    SetCapture(nullptr);
    SetMixerBackend(nullptr);
    NodeTest::TearDown();
  }

  // The levels of steps -12..12, dBFS.
  std::array<float, 25> Sweep(SimRoom room) {
    SimulatedRoomInput input = MakeSimulatedRoomInput(*network, std::move(room));
    SetCapture(std::move(input.capture));
    SetMixerBackend(std::move(input.mixer));
    SetRecordingLevel(75, 0, "Capture");
    SetMasterVolume(LevelStep(-50));
    EngineState().SubwooferChannelSlots[1] = 1;
    RouteSubwooferTestSignal(kSub, 1, kSubwooferSine);
    SetNodeMode(kSub, true, false, true);
    SetNodeMode(kSpeaker, true, false, true);
    SetSelectedNode(kSub);
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.0, 0.0, 1.0f);
    std::array<float, 25> levels{};
    for (int32_t step = -12; step <= 12; ++step) {
      bool previewModified = false, applyEnabled = false;
      SetSubwooferPhase(step, previewModified, applyEnabled);
      clock.SleepMs(1000);
      EXPECT_EQ(Capture().StartCapture(0, 1.0), 0);
      clock.SleepMs(1000);
      EXPECT_EQ(Capture().StopCapture(), 0);
      const std::string path = folder / "sub_rms.wav";
      EXPECT_EQ(Capture().SaveCaptureWav(path), 0);
      Capture().FreeCapture();
      float peak = 0;
      EXPECT_EQ(MeasureWavLevel(analyzer, path, 4, levels[static_cast<size_t>(step + 12)], peak), kLevelMeasured);
    }
    return levels;
  }

  TempFolder folder;

 private:
  std::filesystem::path savedFolder_;
};

// Steps -12 and 12 are the same phase; either names it.
int32_t WrappedStep(int32_t step) { return step == -12 ? 12 : step; }

TEST_F(RoomPhaseSweepTest, TheQuietestStepIsWhereSubwooferAndLoudspeakerCancel) {
  SimRoom room;
  room.nodes[kSubKey] = {2.6, 2.0};
  room.nodes[kSpeakerKey] = {2.2, 0.0};
  const auto phasor = [&room](int32_t key) {
    const SimRoomNode node = room.NodeFor(key);
    // Neither the subwoofer nor the older two-way has a processing delay.
    return std::polar(std::pow(10.0, node.sensitivityDb / 20),
                      -2 * M_PI * kCrossoverHz * (node.distanceM / kRoomSpeedOfSound));
  };
  const std::complex<double> sub = phasor(kSubKey), speaker = phasor(kSpeakerKey);
  for (const double offset : {0.0, 37.0, 90.0, -135.0, 180.0}) {
    room.phaseDeg[kSubKey] = offset;
    int32_t expected = -12;
    double least = HUGE_VAL;
    for (int32_t step = -12; step <= 12; ++step) {
      const double sum = std::abs(sub * std::polar(1.0, (offset + 15.0 * step) * M_PI / 180) + speaker);
      if (sum < least) least = sum, expected = step;
    }
    const std::array<float, 25> levels = Sweep(room);
    int32_t found = -12;
    for (int32_t step = -11; step <= 12; ++step)
      if (levels[static_cast<size_t>(step + 12)] < levels[static_cast<size_t>(found + 12)]) found = step;
    EXPECT_EQ(WrappedStep(found), WrappedStep(expected)) << "offset " << offset;
    // Well above the noise, as the alignment's tone checks require, and deep in the null.
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), -37.0f) << "offset " << offset;
    EXPECT_LT(levels[static_cast<size_t>(found + 12)], *std::max_element(levels.begin(), levels.end()) - 10)
        << "offset " << offset;
  }
}

TEST(SimulatedRoomChoice, NeedsTheSimulatedNetworkAndAGoodFile) {
  VirtualClock clock;
  SimNetwork network{clock};
  TempFolder folder;
  EXPECT_EQ(UseSimulatedRoom(nullptr, &network), "");
  EXPECT_EQ(UseSimulatedRoom("", nullptr), "");
  EXPECT_NE(UseSimulatedRoom("room.txt", nullptr).find("QEL_SIMULATED_NETWORK"), std::string::npos);
  {
    std::ofstream(folder / "bad.txt") << "pulse 2\nnode x 1 1\n";
  }
  EXPECT_EQ(UseSimulatedRoom((folder / "bad.txt").c_str(), &network),
            folder / "bad.txt" + ":2: key must be 1 to 8 decimal digits");
  EXPECT_EQ(dynamic_cast<RoomCapture*>(&Capture()), nullptr);

  {
    std::ofstream(folder / "room.txt") << "pulse 2\n";
  }
  EXPECT_EQ(UseSimulatedRoom((folder / "room.txt").c_str(), &network), "");
  int32_t channels = 0;
  EXPECT_EQ(Capture().GetCaptureDeviceName(1, channels), "Simulated room (USB Audio CODEC)");
  EXPECT_NE(dynamic_cast<RoomMixer*>(&Mixers()), nullptr);
  SetCapture(nullptr);
  SetMixerBackend(nullptr);
}

}  // namespace
}  // namespace room_tests
