#include <portaudio.h>
#include <stdlib.h>

#include "platform/audio_input.h"

namespace {

class PortAudioStream final : public AudioInputStream {
 public:
  PortAudioStream(AudioInputCallback callback, void* userData) : callback_(callback), userData_(userData) {}
  ~PortAudioStream() override {
    if (stream_) Pa_CloseStream(stream_);
  }

  // PortAudio's callback type differs from ours only in the arguments the
  // recorder does not read.
  static int Forward(const void* input, void* output, unsigned long frameCount,
                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
    auto* stream = static_cast<PortAudioStream*>(self);
    return stream->callback_(input, output, frameCount, stream->userData_);
  }

  int Start() override { return Pa_StartStream(stream_); }
  int IsActive() override { return Pa_IsStreamActive(stream_); }
  int Stop() override { return Pa_StopStream(stream_); }
  int Close() override {
    PaStream* stream = stream_;
    stream_ = nullptr;
    return stream ? Pa_CloseStream(stream) : 0;
  }

  PaStream* stream_ = nullptr;

 private:
  AudioInputCallback callback_;
  void* userData_;
};

class PortAudioBackend final : public AudioInputBackend {
 public:
  int Initialize() override {
    // Hardware devices open through "plughw", which converts rate and channels.
    setenv("PA_ALSA_PLUGHW", "1", 1);
    return Pa_Initialize();
  }
  int Terminate() override { return Pa_Terminate(); }

  int ListDevices(std::vector<AudioDeviceInfo>& devices) override {
    devices.clear();
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) return count;
    for (PaDeviceIndex i = 0; i < count; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      AudioDeviceInfo device;
      if (info) {
        device.name = info->name ? info->name : "";
        device.maxInputChannels = info->maxInputChannels;
      }
      devices.push_back(std::move(device));
    }
    return 0;
  }

  int DefaultInputDevice() override {
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    return device == paNoDevice ? -1 : device;
  }

  std::unique_ptr<AudioInputStream> OpenInput(int device, int channels, double sampleRate,
                                              unsigned long framesPerBuffer, AudioInputCallback callback,
                                              void* userData, int& error) override {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!info) {
      error = paInvalidDevice;
      return nullptr;
    }
    PaStreamParameters input{};
    input.device = device;
    input.channelCount = channels;
    input.sampleFormat = paInt16;
    input.suggestedLatency = info->defaultHighInputLatency;
    auto stream = std::make_unique<PortAudioStream>(callback, userData);
    error = Pa_OpenStream(&stream->stream_, &input, nullptr, sampleRate, framesPerBuffer, paNoFlag,
                          &PortAudioStream::Forward, stream.get());
    if (error != paNoError) {
      stream->stream_ = nullptr;
      return nullptr;
    }
    return stream;
  }

  std::string ErrorText(int error) override {
    const char* text = Pa_GetErrorText(error);
    return text ? text : "";
  }
};

}  // namespace

AudioInputBackend& PortAudioInput() {
  static PortAudioBackend backend;
  return backend;
}
