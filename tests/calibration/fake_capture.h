#pragma once
// A capture whose devices and answers a test scripts call by call, and which
// logs every call in order.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calibration/capture_api.h"

class FakeCapture final : public CaptureApi {
 public:
  struct Device {
    std::string name;
    int32_t maxInputChannels = 2;
  };
  // What one count call finds: its answer (-1 a library error) and the devices named.
  struct Listing {
    int32_t count = 0;
    std::vector<Device> devices;
  };
  static Listing Devices(std::vector<Device> devices) {
    const auto count = static_cast<int32_t>(devices.size());
    return {count, std::move(devices)};
  }

  // The n-th count call finds listings[n]; the last one stays once they run out (none: no device).
  std::vector<Listing> listings;
  // Answers of the recording calls, one per call; 0 once they run out.
  std::deque<int32_t> startResults, stopResults, saveResults, freeResults;
  // Runs inside every count call, after it was logged (e.g. to look at the page mid-search).
  std::function<void()> duringCount;
  // Runs at every capture start, before it answers.
  std::function<void()> onStart;
  // Runs for every save that answers 0, with its path: writes what was "recorded".
  std::function<void(const std::string& path)> onSave;
  // "Count", "Name 1", "Start 1 0.5", "Stop", "Save <path>", "Free".
  std::vector<std::string> calls;
  int countCalls = 0;

  int32_t CountCaptureDevices() override {
    calls.push_back("Count");
    current_ = listings.empty() ? Listing{}
                                : listings[std::min<size_t>(static_cast<size_t>(countCalls), listings.size() - 1)];
    ++countCalls;
    if (duringCount) duringCount();
    return current_.count;
  }
  std::string GetCaptureDeviceName(int32_t index, int32_t& maxInputChannels) override {
    calls.push_back("Name " + std::to_string(index));
    maxInputChannels = 0;
    if (index < 0 || static_cast<size_t>(index) >= current_.devices.size()) return {};
    maxInputChannels = current_.devices[static_cast<size_t>(index)].maxInputChannels;
    return current_.devices[static_cast<size_t>(index)].name;
  }
  int32_t StartCapture(int32_t index, double seconds) override {
    char text[64];
    std::snprintf(text, sizeof text, "Start %d %.1f", index, seconds);
    calls.emplace_back(text);
    if (onStart) onStart();
    return Next(startResults);
  }
  int32_t StopCapture() override {
    calls.push_back("Stop");
    return Next(stopResults);
  }
  int32_t SaveCaptureWav(const std::string& path) override {
    calls.push_back("Save " + path);
    const int32_t result = Next(saveResults);
    if (result == 0 && onSave) onSave(path);
    return result;
  }
  int32_t FreeCapture() override {
    calls.push_back("Free");
    return Next(freeResults);
  }

  // The calls other than the device listing, in order.
  std::vector<std::string> RecordingCalls() const {
    std::vector<std::string> found;
    for (const std::string& c : calls) {
      if (c != "Count" && c.rfind("Name ", 0) != 0) found.push_back(c);
    }
    return found;
  }

 private:
  static int32_t Next(std::deque<int32_t>& results) {
    if (results.empty()) return 0;
    const int32_t r = results.front();
    results.pop_front();
    return r;
  }
  Listing current_;
};

// Puts a fake in place of the process-wide capture for a test's lifetime.
class ScopedFakeCapture {
 public:
  ScopedFakeCapture() {
    auto fake = std::make_unique<FakeCapture>();
    fake_ = fake.get();
    SetCapture(std::move(fake));
  }
  ~ScopedFakeCapture() { SetCapture(nullptr); }
  ScopedFakeCapture(const ScopedFakeCapture&) = delete;
  ScopedFakeCapture& operator=(const ScopedFakeCapture&) = delete;
  FakeCapture* operator->() const { return fake_; }
  FakeCapture& operator*() const { return *fake_; }

 private:
  FakeCapture* fake_;
};
