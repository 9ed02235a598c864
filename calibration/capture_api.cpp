#include "calibration/capture_api.h"

#include "calibration/capture.h"

namespace {

// The recorder of this program: Myportaudiorecord over PortAudio.
class AudioLibraryCapture final : public CaptureApi {
 public:
  int32_t CountCaptureDevices() override { return Myportaudiorecord::CountCaptureDevices(); }
  std::string GetCaptureDeviceName(int32_t index, int32_t& maxInputChannels) override {
    std::string name;
    maxInputChannels = Myportaudiorecord::GetCaptureDeviceName(index, name);
    return name;
  }
  int32_t StartCapture(int32_t index, double seconds) override {
    return Myportaudiorecord::StartCapture(index, seconds);
  }
  int32_t StopCapture() override { return Myportaudiorecord::StopCapture(); }
  int32_t SaveCaptureWav(const std::string& path) override { return Myportaudiorecord::SaveCaptureWav(path); }
  // After a failed start or stop the next calls answer 10; freeing always
  // works, so a caller that frees at the end needs no special case.
  int32_t FreeCapture() override { return Myportaudiorecord::FreeCapture(); }
  int64_t FramesRecorded() override {
    const Myportaudiorecord::CaptureState& state = Myportaudiorecord::GetCaptureState();
    if (!state.stream) return -1;
    return state.data.frameIndex.load(std::memory_order_acquire);
  }
};

// No input device and nothing recorded.
class NoCapture final : public CaptureApi {
 public:
  int32_t CountCaptureDevices() override { return 0; }
  std::string GetCaptureDeviceName(int32_t, int32_t& maxInputChannels) override {
    maxInputChannels = 0;
    return {};
  }
  int32_t StartCapture(int32_t, double) override { return -1; }
  int32_t StopCapture() override { return -1; }
  int32_t SaveCaptureWav(const std::string&) override { return -1; }
  int32_t FreeCapture() override { return -1; }
};

std::unique_ptr<CaptureApi>& Instance() {
  static std::unique_ptr<CaptureApi> instance = std::make_unique<AudioLibraryCapture>();
  return instance;
}

}  // namespace

CaptureApi& Capture() { return *Instance(); }

void SetCapture(std::unique_ptr<CaptureApi> capture) {
  Instance() = capture ? std::move(capture) : std::make_unique<AudioLibraryCapture>();
}

std::unique_ptr<CaptureApi> MakeNoCapture() { return std::make_unique<NoCapture>(); }
