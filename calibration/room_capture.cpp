/*
 * A simulated room stands in for a sound card's capture and mixer. RoomMixer and RoomCapture share
 * one RoomInputLevels, so a volume set through the mixer is the level a later recording gets. A
 * recording needs StartCapture, then StopCapture, then SaveCaptureWav. Start notes the engine
 * clock and the frame count. Stop asks the listener what the network heard in that span and takes
 * the gain. Save builds the samples and writes them. UseSimulatedRoom puts the pair in place of
 * the card's.
 */
#include "calibration/room_capture.h"

#include <algorithm>
#include <cmath>

#include "calibration/mixer.h"
#include "engine/clock.h"
#include "platform/wav_file.h"
#include "sim/sim_network.h"

namespace {

// The status every failing call returns; success is 0.
constexpr int32_t kFailed = 10;
// Longer recordings are never asked for; the bound keeps a bad call from
// allocating without limit.
constexpr double kMaxSeconds = 60.0;
// Mixer i, device name i and percent[i] share one index, so device 0 records at the level mixer
// "default" holds.
const std::array<MixerDevice, 2> kMixers{{{"default", "default"}, {"hw:1", "Simulated room (USB Audio CODEC)"}}};
const std::array<const char*, 2> kDeviceNames{"Simulated room (default)", "Simulated room (USB Audio CODEC)"};
constexpr const char* kLine = "Capture";

// An unknown name gives -1, which both mixer calls turn into false.
int MixerIndex(const std::string& device) {
  for (size_t i = 0; i < kMixers.size(); ++i)
    if (kMixers[i].device == device) return static_cast<int>(i);
  return -1;
}

}  // namespace

std::vector<MixerDevice> RoomMixer::ListMixers() { return {kMixers.begin(), kMixers.end()}; }

bool RoomMixer::ReadElements(const std::string& device, std::vector<MixerElement>& elements) {
  const int index = MixerIndex(device);
  if (index < 0) return false;
  MixerElement line;
  line.name = kLine;
  line.captureVolume = true;
  line.minimum = 0;
  line.maximum = 100;
  line.value = levels_->percent[static_cast<size_t>(index)];
  elements = {line};
  return true;
}

bool RoomMixer::SetCaptureVolume(const std::string& device, const std::string& element, long value) {
  const int index = MixerIndex(device);
  if (index < 0 || element != kLine) return false;
  // Out-of-range values are clamped and still succeed: 150 is stored as 100, and -5 as 0.
  levels_->percent[static_cast<size_t>(index)] = std::clamp(value, 0L, 100L);
  return true;
}

RoomCapture::RoomCapture(SimRoom room, std::shared_ptr<SimRoomListener> listener,
                         std::shared_ptr<RoomInputLevels> levels)
    : room_(std::move(room)), listener_(std::move(listener)), levels_(std::move(levels)) {}

std::string RoomCapture::GetCaptureDeviceName(int32_t index, int32_t& maxInputChannels) {
  maxInputChannels = 0;
  if (index < 0 || index >= static_cast<int32_t>(kDeviceNames.size())) return {};
  maxInputChannels = 2;
  return kDeviceNames[static_cast<size_t>(index)];
}

int32_t RoomCapture::StartCapture(int32_t index, double seconds) {
  // A second start before a stop fails, as do seconds that are not finite or lie outside (0, 60].
  if (running_ || index < 0 || index >= static_cast<int32_t>(kDeviceNames.size()) || !std::isfinite(seconds) ||
      seconds <= 0 || seconds > kMaxSeconds)
    return kFailed;
  running_ = true;
  device_ = index;
  startMs_ = GetEngineClock().NowMs();
  frames_ = static_cast<int64_t>(std::trunc(seconds * kRoomSampleRate));
  // Clearing this keeps an earlier recording from being saved once a new one has started.
  recorded_ = false;
  return 0;
}

int32_t RoomCapture::StopCapture() {
  if (!running_) return kFailed;
  running_ = false;
  // The span is the asked length from the start, not the time StopCapture was called. It is
  // rounded up to whole milliseconds so the last partial millisecond is still heard.
  const uint64_t endMs = startMs_ + static_cast<uint64_t>((frames_ * 1000 + kRoomSampleRate - 1) / kRoomSampleRate);
  starts_ = listener_->StartsBetween(startMs_, endMs);
  tones_ = listener_->TonesBetween(startMs_, endMs);
  // The gain is fixed here: a level change between start and stop counts, and a change after stop
  // does not.
  const auto percent = static_cast<uint32_t>(levels_->percent[static_cast<size_t>(device_)]);
  gain_ = RecordingLevelGain(percent);
  recorded_ = true;
  return 0;
}

int32_t RoomCapture::SaveCaptureWav(const std::string& path) {
  // A stopped recording can be saved again, and each save rebuilds the samples.
  if (running_ || !recorded_) return kFailed;
  // The file's name says where the microphone stood.
  const std::vector<int16_t> samples =
      BuildRoomRecording(room_, starts_, startMs_, frames_, gain_, tones_, RoomPositionOfRecording(path));
  return WriteStereoWav16Atomically(path, kRoomSampleRate, samples) ? 0 : kFailed;
}

// Succeeds even when nothing ran, and leaves the gain and frame count as they were.
int32_t RoomCapture::FreeCapture() {
  running_ = false;
  recorded_ = false;
  starts_.clear();
  tones_.clear();
  return 0;
}

SimulatedRoomInput MakeSimulatedRoomInput(SimNetwork& network, SimRoom room) {
  auto levels = std::make_shared<RoomInputLevels>();
  SimulatedRoomInput input;
  input.capture = std::make_unique<RoomCapture>(std::move(room), SimRoomListener::Attach(network), levels);
  input.mixer = std::make_unique<RoomMixer>(levels);
  return input;
}

std::string UseSimulatedRoom(const char* roomFile, SimNetwork* network) {
  if (!roomFile || !*roomFile) return {};
  if (!network) return std::string(roomFile) + ": the simulated room needs QEL_SIMULATED_NETWORK";
  SimRoomFileResult file = LoadRoomFile(roomFile);
  if (!file.ok) return file.error;
  SimulatedRoomInput input = MakeSimulatedRoomInput(*network, std::move(file.room));
  // Nothing is replaced unless the room file loaded, so a failing file leaves the sound card's
  // capture and mixer in use.
  SetCapture(std::move(input.capture));
  SetMixerBackend(std::move(input.mixer));
  return {};
}
