#pragma once
// Myportaudiorecord: records a number of seconds of 48 kHz 16-bit stereo
// from one input device into memory and writes it as a WAV file; also lists
// the input devices. One recording at a time, in one process-wide state.
// Calling order: StartCapture, wait the duration, StopCapture,
// SaveCaptureWav, FreeCapture. Plain C++; no Qt.
//
// Device table: 0 is the system default input under a fixed name; 1.. are
// the audio library's input devices in its order, a trailing " (hw:N,M)" or
// " (plughw:N,M)" dropped so that names stored in settings survive reboots.
// With no input at all the table is empty.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AudioInputBackend;
class AudioInputStream;

namespace Myportaudiorecord {

constexpr int32_t kSampleRate = 48000;
constexpr int32_t kChannels = 2;
constexpr unsigned long kFramesPerBuffer = 512;
// Answer of the calls when the audio library, the memory or the file fails.
constexpr int32_t kCaptureError = 10;
// The name of entry 0.
inline constexpr char kDefaultInputName[] = "System default input";

// What the callback writes: the only data the library's thread touches.
struct CaptureData {
  std::atomic<int32_t> frameIndex{0};
  int32_t maxFrameIndex = 0;
  int16_t* buffer = nullptr;
  std::atomic<bool> bufferArrived{false};
};

struct CaptureState {
  std::unique_ptr<AudioInputStream> stream;
  CaptureData data;
  std::vector<int16_t> buffer;  // interleaved, channel 0 then channel 1
  int32_t totalFrames = 0;
  int32_t numSamples = 0;
  int32_t numBytes = 0;
  bool libraryHeld = false;  // an Initialize not yet paired with Terminate
  bool stopped = false;      // the stream was stopped and closed cleanly
};

// The one recording; tests read it.
const CaptureState& GetCaptureState();

// 0 when recording from table entry `device` has started and its first
// buffer arrived (within 5 s on the engine clock); 10 on a library error,
// a missing device, a bad duration, no memory or no first buffer, with
// everything that was opened closed again.
int32_t StartCapture(int32_t device, double seconds);
// Copies the input (zeros for a null input) after the frames recorded so
// far, up to the requested count; 1 once the requested frames are in, the
// call after the last one when they fill the buffers exactly.
int CaptureCallback(const void* input, void* output, unsigned long frameCount, void* userData);
// Waits while the stream runs (100 ms at most 80 times on the engine clock),
// stops and closes it: 0; 10 when closing fails or nothing is recording.
int32_t StopCapture();
// Writes the recorded frames (all the frames the stream delivered, which is
// fewer than requested when it ended early) as a 16-bit PCM stereo WAV,
// atomically: 0; 10 when nothing was recorded and stopped, or the file
// cannot be written (the previous file then stays as it was).
int32_t SaveCaptureWav(const std::string& path);
// Writes `frames` interleaved stereo frames as a 48 kHz 16-bit PCM WAV
// (44-byte header), atomically: 0, or 10 leaving any previous file as it was.
int32_t WriteStereoWav(const std::string& path, const int16_t* samples, int32_t frames);
// Frees the buffer and releases the library: 0.
int32_t FreeCapture();

// Entries in the device table, read afresh (a card plugged in since is
// listed); -1 when the library fails.
int32_t CountCaptureDevices();
// The name of entry `index` of the table the last count read (read now when
// none was counted yet) and its maximum input channel count; "" and 0
// outside the table.
int32_t GetCaptureDeviceName(int32_t index, std::string& name);

// The name a device is listed under: the library's name without a trailing
// ALSA hardware address.
std::string StableDeviceName(const std::string& libraryName);

// The library the unit records through; null restores PortAudio.
void SetCaptureBackend(AudioInputBackend* backend);

}  // namespace Myportaudiorecord
