#pragma once
// What the recorder needs from an audio library: its devices, and one input
// stream of interleaved 16-bit samples driven through a callback on the
// library's own thread. PortAudio implements it; tests put in a scripted one.
// Plain C++; no Qt.

#include <memory>
#include <string>
#include <vector>

// Called on the library's thread with frameCount frames of interleaved
// samples (null input when the library has none to give); 0 goes on, 1 ends
// the stream once the buffers it holds have played out.
using AudioInputCallback = int (*)(const void* input, void* output, unsigned long frameCount,
                                   void* userData);

struct AudioDeviceInfo {
  std::string name;
  int maxInputChannels = 0;
};

// Calls answer 0 when they worked, else the library's (negative) error number.
class AudioInputStream {
 public:
  virtual ~AudioInputStream() = default;
  virtual int Start() = 0;
  // 1 while the callback may still be called, 0 once it has finished, < 0 on error.
  virtual int IsActive() = 0;
  virtual int Stop() = 0;
  // Closing releases the stream whatever the answer.
  virtual int Close() = 0;
};

class AudioInputBackend {
 public:
  virtual ~AudioInputBackend() = default;
  // Initialise and Terminate pair up; every query and every recording holds
  // the library only while it runs, so devices plugged in meanwhile appear.
  virtual int Initialize() = 0;
  virtual int Terminate() = 0;
  // Every device in the library's order (inputs and outputs).
  virtual int ListDevices(std::vector<AudioDeviceInfo>& devices) = 0;
  // The library's index of the system default input, -1 when there is none.
  virtual int DefaultInputDevice() = 0;
  // Opens (does not start) a stream from device `device` (the library's
  // index) of paInt16 samples, no output, the device's default high input
  // latency. Null with `error` set when it cannot be opened.
  virtual std::unique_ptr<AudioInputStream> OpenInput(int device, int channels, double sampleRate,
                                                      unsigned long framesPerBuffer,
                                                      AudioInputCallback callback, void* userData,
                                                      int& error) = 0;
  virtual std::string ErrorText(int error) = 0;
};

// The PortAudio library (ALSA host), loaded by the first Initialize. Set up to
// open hardware devices through "plughw", so any rate and channel count the
// recorder asks for converts. When the library cannot be loaded, Initialize
// fails and ErrorText of its answer names the library and the reason.
inline constexpr const char* kPortAudioLibrary = "libportaudio.so.2";
AudioInputBackend& PortAudioInput();
// The same over the library of that file name.
std::unique_ptr<AudioInputBackend> MakePortAudioInput(const std::string& libraryName);
