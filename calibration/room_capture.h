#pragma once
// The capture and the recording level over the simulated room, so that the
// room calibration runs without a sound card: recordings are built from what
// the simulated network heard while they ran, at the level the room's mixer
// holds.
//
// Devices: 0 "Simulated room (default)", the system default input, and 1
// "Simulated room (USB Audio CODEC)", the Network Interface's card as the
// card search knows it. Mixers: "default" and that card, each with one
// "Capture" line of 0..100. A recording notes the engine clock at its start,
// takes what the network heard when it stops, and is built when it is saved:
// its file name says the measurement position ("<key>_<n>.wav").

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibration/capture_api.h"
#include "platform/alsa_mixer.h"
#include "sim/sim_room.h"

class SimNetwork;

// The capture volume of the room's two lines, shared by its mixer and its capture.
struct RoomInputLevels {
  std::array<long, 2> percent{50, 50};
};

class RoomMixer final : public MixerBackend {
 public:
  explicit RoomMixer(std::shared_ptr<RoomInputLevels> levels) : levels_(std::move(levels)) {}
  std::vector<MixerDevice> ListMixers() override;
  bool ReadElements(const std::string& device, std::vector<MixerElement>& elements) override;
  bool SetCaptureVolume(const std::string& device, const std::string& element, long value) override;

 private:
  std::shared_ptr<RoomInputLevels> levels_;
};

class RoomCapture final : public CaptureApi {
 public:
  RoomCapture(SimRoom room, std::shared_ptr<SimRoomListener> listener, std::shared_ptr<RoomInputLevels> levels);

  int32_t CountCaptureDevices() override { return 2; }
  std::string GetCaptureDeviceName(int32_t index, int32_t& maxInputChannels) override;
  int32_t StartCapture(int32_t index, double seconds) override;
  int32_t StopCapture() override;
  int32_t SaveCaptureWav(const std::string& path) override;
  int32_t FreeCapture() override;

  const SimRoom& Room() const { return room_; }

 private:
  SimRoom room_;
  std::shared_ptr<SimRoomListener> listener_;
  std::shared_ptr<RoomInputLevels> levels_;
  bool running_ = false;
  int32_t device_ = 0;
  uint64_t startMs_ = 0;
  int64_t frames_ = 0;
  bool recorded_ = false;
  double gain_ = 1.0;
  std::vector<SimSignalStart> starts_;
  std::vector<SimToneState> tones_;
};

// The room's capture and mixer over a network, sharing their levels.
struct SimulatedRoomInput {
  std::unique_ptr<RoomCapture> capture;
  std::unique_ptr<RoomMixer> mixer;
};
SimulatedRoomInput MakeSimulatedRoomInput(SimNetwork& network, SimRoom room);

// With a room file and a simulated network, puts the room's capture and mixer
// in place of the sound card's. "" when done or not asked for; the reason
// ("file:line: reason", or no simulated network) otherwise, with nothing changed.
std::string UseSimulatedRoom(const char* roomFile, SimNetwork* network);
