#include "calibration/capture_api.h"

namespace {

// No input device and nothing recorded: what the program has before an
// audio library is bound.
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
  static std::unique_ptr<CaptureApi> instance = std::make_unique<NoCapture>();
  return instance;
}

}  // namespace

CaptureApi& Capture() { return *Instance(); }

void SetCapture(std::unique_ptr<CaptureApi> capture) {
  Instance() = capture ? std::move(capture) : std::make_unique<NoCapture>();
}
