#pragma once
// A scripted audio library: a device list, and streams that call the
// recorder's real callback with chosen buffer sizes, synchronously when they
// start, then complete, end early or run on; any call can be made to fail.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_input.h"

class FakeAudioInput final : public AudioInputBackend {
 public:
  enum class End { Complete, EndEarly, Never };
  static constexpr int kFailure = -9999;

  // What the input delivers for a frame and channel.
  static int16_t Sample(int64_t frame, int channel) {
    return static_cast<int16_t>(static_cast<uint16_t>(frame * 3 + channel * 12345));
  }

  std::vector<AudioDeviceInfo> devices{{"HDA Intel PCH: ALC892 Analog (hw:0,0)", 2},
                                       {"HDA Intel PCH: HDMI 0 (hw:0,3)", 0},
                                       {"xx USB Audio CODEC: USB Audio (plughw:2,0)", 2},
                                       {"pulse", 32},
                                       {"default", 32}};
  int defaultInput = 4;
  // Sizes of the buffers delivered when the stream starts; then, with End::Complete,
  // buffers of 512 until the callback ends the stream.
  std::vector<unsigned long> buffers;
  End end = End::Complete;
  bool nullInput = false;
  int failInitialize = 0, failList = 0, failOpen = 0, failStart = 0, failClose = 0;

  // What happened.
  int libraryCalls = 0;
  int initialized = 0;  // Initialize minus Terminate
  int openStreams = 0;
  int openedDevice = -1;
  std::vector<int> callbackAnswers;

  int Initialize() override {
    ++libraryCalls;
    if (failInitialize) return failInitialize;
    ++initialized;
    return 0;
  }
  int Terminate() override {
    ++libraryCalls;
    --initialized;
    return 0;
  }
  int ListDevices(std::vector<AudioDeviceInfo>& list) override {
    ++libraryCalls;
    if (failList) return failList;
    list = devices;
    return 0;
  }
  int DefaultInputDevice() override {
    ++libraryCalls;
    return defaultInput;
  }
  std::unique_ptr<AudioInputStream> OpenInput(int device, int channels, double sampleRate,
                                              unsigned long framesPerBuffer, AudioInputCallback callback,
                                              void* userData, int& error) override {
    ++libraryCalls;
    if (failOpen || channels != 2 || sampleRate != 48000.0 || framesPerBuffer != 512) {
      error = failOpen ? failOpen : kFailure;
      return nullptr;
    }
    openedDevice = device;
    error = 0;
    return std::make_unique<Stream>(*this, callback, userData);
  }
  std::string ErrorText(int) override { return "scripted failure"; }

 private:
  class Stream final : public AudioInputStream {
   public:
    Stream(FakeAudioInput& fake, AudioInputCallback callback, void* user)
        : fake_(fake), callback_(callback), user_(user) {
      ++fake_.openStreams;
    }
    ~Stream() override { --fake_.openStreams; }

    int Start() override {
      ++fake_.libraryCalls;
      if (fake_.failStart) return fake_.failStart;
      active_ = true;
      for (unsigned long size : fake_.buffers)
        if (Deliver(size)) return 0;
      if (fake_.end == End::Complete)
        while (!Deliver(512)) {
        }
      else if (fake_.end == End::EndEarly)
        active_ = false;
      return 0;
    }
    int IsActive() override {
      ++fake_.libraryCalls;
      return active_ ? 1 : 0;
    }
    int Stop() override {
      ++fake_.libraryCalls;
      active_ = false;
      return 0;
    }
    int Close() override {
      ++fake_.libraryCalls;
      active_ = false;
      return fake_.failClose;
    }

   private:
    // True once the callback has ended the stream.
    bool Deliver(unsigned long size) {
      std::vector<int16_t> input(size * 2);
      for (unsigned long i = 0; i < size; ++i)
        for (int c = 0; c < 2; ++c) input[i * 2 + c] = Sample(position_ + static_cast<int64_t>(i), c);
      position_ += static_cast<int64_t>(size);
      const int answer = callback_(fake_.nullInput ? nullptr : input.data(), nullptr, size, user_);
      fake_.callbackAnswers.push_back(answer);
      if (answer == 1) active_ = false;
      return answer == 1;
    }

    FakeAudioInput& fake_;
    AudioInputCallback callback_;
    void* user_;
    bool active_ = false;
    int64_t position_ = 0;
  };
};
