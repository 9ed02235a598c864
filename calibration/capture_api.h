#pragma once
// The audio capture the pages and the calibration window record through,
// one process-wide instance behind an interface so that tests script it.
//
// Contract of every implementation:
// - Entry 0 is the system default input; its name never contains "USB".
//   Entries 1.. are the input devices in the audio library's order, under
//   names that stay the same from one run to the next.
// - CountCaptureDevices is 0 exactly when no input exists and -1 when the
//   library fails. Each count enumerates afresh (the library is opened and
//   released per query), so a card that appears during a search is listed.
// - GetCaptureDeviceName reads the table the last count enumerated, so the
//   indexes of one count and its names agree; an index outside the table
//   gives "" and 0 channels. Names are untrusted text: callers compare them within bounds
//   and never use them as a path or a format.
// - StartCapture returns once the first buffer has arrived. The calls
//   answer 0 when they worked; after a failed call the next ones answer
//   non-zero, never crash.
// - SaveCaptureWav writes the file atomically: a failed write leaves any
//   previous file as it was.

#include <cstdint>
#include <memory>
#include <string>

class CaptureApi {
 public:
  virtual ~CaptureApi() = default;

  virtual int32_t CountCaptureDevices() = 0;
  // The name and the maximum input channel count of device `index`.
  virtual std::string GetCaptureDeviceName(int32_t index, int32_t& maxInputChannels) = 0;
  // Records from device `index` for `seconds`.
  virtual int32_t StartCapture(int32_t index, double seconds) = 0;
  virtual int32_t StopCapture() = 0;
  virtual int32_t SaveCaptureWav(const std::string& path) = 0;
  virtual int32_t FreeCapture() = 0;
  // The frames the recording under way holds so far, counted from its own
  // first frame; -1 when nothing records or the capture cannot tell.
  virtual int64_t FramesRecorded() { return -1; }
};

// The instance in use: the audio library's recorder (calibration/capture.h)
// unless SetCapture put another in.
CaptureApi& Capture();
// Replaces the instance (tests); null puts the audio library's back.
void SetCapture(std::unique_ptr<CaptureApi> capture);
// A capture with no device (count 0, every recording call fails), for tests
// that must not reach the sound card.
std::unique_ptr<CaptureApi> MakeNoCapture();
