#pragma once
// The simulated room's tests: a network on a virtual engine clock with a
// two-way loudspeaker (key 1002) at 5, a subwoofer (3001) at 6 and a
// three-way loudspeaker (1001) at 7, frames handed to it as the link would,
// and the analysis of what the room records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/syncpulse.h"
#include "engine/byte_order.h"
#include "engine/clock.h"
#include "platform/wav_file.h"
#include "sim/sim_network.h"
#include "sim/sim_room.h"
#include "tests/support/temp_folder.h"

namespace room_tests {

using Bytes = std::vector<uint8_t>;

inline constexpr uint8_t kTwoWay = 5;
inline constexpr uint8_t kSubwoofer = 6;
inline constexpr uint8_t kThreeWay = 7;
inline const Bytes kLoudspeakerSignal{5, 0x80, 0, 3};
inline const Bytes kSubwooferSignal{5, 0x40, 0, 1};
inline const Bytes kPulseOnly{5, 0x80, 0, 0};

struct Analysis {
  int32_t status = -1;
  double signal = 0;
  double pulse = 0;
  int32_t width = 0;
};

class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEngineClock(&clock);
    network.PlaceNode(kTwoWay, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 1002});
    network.PlaceNode(kSubwoofer, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 3001});
    network.PlaceNode(kThreeWay, SimNodeSpec{SimNodeKind::ThreeWay, "Hapsu", 1001});
  }
  void TearDown() override { SetEngineClock(nullptr); }

  // One verified frame as the simulated interface passes it on.
  void Send(uint8_t address, uint8_t command, const Bytes& payload) {
    Bytes frame{address, command};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {0, 0, 0x7E});
    network.Handle(frame.data(), frame.size());
  }
  void SendMasterGain(double gain) {
    Bytes value(3);
    Put24(value.data(), EncodeFixed24(gain));
    Send(0xFF, 0x1F, value);
  }
  void SendAttenuation(bool on) { Send(1, 0x2D, {static_cast<uint8_t>(on ? 17 : 16)}); }

  Analysis Analyse(const std::vector<int16_t>& samples, const std::string& name = "r.wav") {
    const std::string path = folder / name;
    EXPECT_TRUE(WriteStereoWav16Atomically(path, kRoomSampleRate, samples));
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
    Analysis a;
    a.status = AnalyzeSyncPulseFile(analyzer, path, a.signal, a.pulse, a.width, GainWriteBack::Off);
    return a;
  }

  VirtualClock clock;
  SimNetwork network{clock};
  TempFolder folder;
};

}  // namespace room_tests
