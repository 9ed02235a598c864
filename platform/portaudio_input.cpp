/*
 * Binds PortAudio's functions from a shared library loaded at Initialize and adapts them to the
 * recorder's audio input interface. Until the table is loaded, every other backend call returns
 * kLibraryMissing, -1 or an empty result. OpenInput builds the stream object first so its address
 * can be PortAudio's callback argument, and Forward passes each buffer to the recorder's callback
 * along with the recorder's own user data.
 */
#include <portaudio.h>
#include <stdlib.h>

#include "platform/audio_input.h"
#include "engine/shared_library.h"

namespace {

// The functions of PortAudio's that the recorder calls.
struct PortAudioTable {
  decltype(&Pa_Initialize) Initialize;
  decltype(&Pa_Terminate) Terminate;
  decltype(&Pa_GetDeviceCount) GetDeviceCount;
  decltype(&Pa_GetDeviceInfo) GetDeviceInfo;
  decltype(&Pa_GetDefaultInputDevice) GetDefaultInputDevice;
  decltype(&Pa_OpenStream) OpenStream;
  decltype(&Pa_StartStream) StartStream;
  decltype(&Pa_IsStreamActive) IsStreamActive;
  decltype(&Pa_StopStream) StopStream;
  decltype(&Pa_CloseStream) CloseStream;
  decltype(&Pa_GetErrorText) GetErrorText;
};

void BindPortAudio(SharedLibrary& library, PortAudioTable& pa) {
  library.Bind(pa.Initialize, "Pa_Initialize");
  library.Bind(pa.Terminate, "Pa_Terminate");
  library.Bind(pa.GetDeviceCount, "Pa_GetDeviceCount");
  library.Bind(pa.GetDeviceInfo, "Pa_GetDeviceInfo");
  library.Bind(pa.GetDefaultInputDevice, "Pa_GetDefaultInputDevice");
  library.Bind(pa.OpenStream, "Pa_OpenStream");
  library.Bind(pa.StartStream, "Pa_StartStream");
  library.Bind(pa.IsStreamActive, "Pa_IsStreamActive");
  library.Bind(pa.StopStream, "Pa_StopStream");
  library.Bind(pa.CloseStream, "Pa_CloseStream");
  library.Bind(pa.GetErrorText, "Pa_GetErrorText");
}

// Not one of PortAudio's numbers (those start at -10000): the library itself
// could not be loaded.
constexpr int kLibraryMissing = -1;

class PortAudioStream final : public AudioInputStream {
 public:
  // The table is held by reference, so it must stay alive for as long as the stream does.
  PortAudioStream(const PortAudioTable& pa, AudioInputCallback callback, void* userData)
      : pa_(pa), callback_(callback), userData_(userData) {}
  ~PortAudioStream() override {
    // Close clears stream_, so a stream closed there is not closed again here.
    if (stream_) pa_.CloseStream(stream_);
  }

  // PortAudio's callback type differs from ours only in the arguments the
  // recorder does not read.
  static int Forward(const void* input, void* output, unsigned long frameCount,
                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
    // self is the object given to OpenStream, so that object must outlive the open stream.
    auto* stream = static_cast<PortAudioStream*>(self);
    return stream->callback_(input, output, frameCount, stream->userData_);
  }

  int Start() override { return pa_.StartStream(stream_); }
  int IsActive() override { return pa_.IsStreamActive(stream_); }
  int Stop() override { return pa_.StopStream(stream_); }
  // stream_ is cleared before closing, so a second Close or the destructor does nothing; closing
  // nothing returns 0.
  int Close() override {
    PaStream* stream = stream_;
    stream_ = nullptr;
    return stream ? pa_.CloseStream(stream) : 0;
  }

  // Public so that OpenInput can let OpenStream write the handle straight into it.
  PaStream* stream_ = nullptr;

 private:
  const PortAudioTable& pa_;
  AudioInputCallback callback_;
  void* userData_;
};

// Every call before a successful Initialize finds the table loaded: the
// recorder initialises before it asks anything else.
class PortAudioBackend final : public AudioInputBackend {
 public:
  explicit PortAudioBackend(std::string libraryName) : library_(std::move(libraryName), BindPortAudio) {}

  int Initialize() override {
    // On failure loadError_ gets the reason, which ErrorText returns for kLibraryMissing.
    pa_ = library_.Get(&loadError_);
    if (!pa_) return kLibraryMissing;
    // Hardware devices open through "plughw", which converts rate and channels.
    setenv("PA_ALSA_PLUGHW", "1", 1);
    // The variable is set just before this call so it is already in place when PortAudio
    // initialises; the last setenv argument overwrites any value the user had.
    return pa_->Initialize();
  }
  int Terminate() override { return pa_ ? pa_->Terminate() : kLibraryMissing; }

  int ListDevices(std::vector<AudioDeviceInfo>& devices) override {
    devices.clear();
    if (!pa_) return kLibraryMissing;
    const PaDeviceIndex count = pa_->GetDeviceCount();
    // A negative count is a PortAudio error code, passed back as it is with devices left empty.
    if (count < 0) return count;
    for (PaDeviceIndex i = 0; i < count; ++i) {
      const PaDeviceInfo* info = pa_->GetDeviceInfo(i);
      AudioDeviceInfo device;
      // A null info still adds an entry with default fields, so each entry's index matches
      // PortAudio's device index.
      if (info) {
        device.name = info->name ? info->name : "";
        device.maxInputChannels = info->maxInputChannels;
      }
      devices.push_back(std::move(device));
    }
    return 0;
  }

  int DefaultInputDevice() override {
    if (!pa_) return -1;
    const PaDeviceIndex device = pa_->GetDefaultInputDevice();
    // paNoDevice becomes -1, the same answer as a missing library.
    return device == paNoDevice ? -1 : device;
  }

  std::unique_ptr<AudioInputStream> OpenInput(int device, int channels, double sampleRate,
                                              unsigned long framesPerBuffer, AudioInputCallback callback,
                                              void* userData, int& error) override {
    if (!pa_) {
      error = kLibraryMissing;
      return nullptr;
    }
    const PaDeviceInfo* info = pa_->GetDeviceInfo(device);
    // Checked up front because the suggested latency is taken from the device's info.
    if (!info) {
      error = paInvalidDevice;
      return nullptr;
    }
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = channels;
    // 16-bit signed samples; with null output parameters the stream has no output side.
    input.sampleFormat = paInt16;
    input.suggestedLatency = info->defaultHighInputLatency;
    auto stream = std::make_unique<PortAudioStream>(*pa_, callback, userData);
    error = pa_->OpenStream(&stream->stream_, &input, nullptr, sampleRate, framesPerBuffer, paNoFlag,
                          &PortAudioStream::Forward, stream.get());
    if (error != paNoError) {
      // Cleared so that the stream object freed on return closes nothing in its destructor.
      stream->stream_ = nullptr;
      return nullptr;
    }
    return stream;
  }

  std::string ErrorText(int error) override {
    if (error == kLibraryMissing) return loadError_;
    // Before a successful load there is no table to ask, so the text is empty.
    const char* text = pa_ ? pa_->GetErrorText(error) : nullptr;
    return text ? text : "";
  }

 private:
  LazyLibrary<PortAudioTable> library_;
  const PortAudioTable* pa_ = nullptr;
  std::string loadError_;
};

}  // namespace

AudioInputBackend& PortAudioInput() {
  // One process-wide backend for the default library name, built on the first call.
  static PortAudioBackend backend(kPortAudioLibrary);
  return backend;
}

std::unique_ptr<AudioInputBackend> MakePortAudioInput(const std::string& libraryName) {
  return std::make_unique<PortAudioBackend>(libraryName);
}
