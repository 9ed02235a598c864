/*
 * Wraps another CaptureApi, which it owns, and forwards every call unchanged. After SaveCaptureWav
 * returns 0, it calls the saved callback with the file name part of the path. A failing save
 * returns its status without any callback, so the callback sees only recordings that were written.
 */
#pragma once
// A capture that passes every call on to another and tells each recording
// saved, by its file name, once the save has worked.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "calibration/capture_api.h"

class NotingCapture final : public CaptureApi {
 public:
  NotingCapture(std::unique_ptr<CaptureApi> inner, std::function<void(const std::string& name)> saved)
      : inner_(std::move(inner)), saved_(std::move(saved)) {}
  int32_t CountCaptureDevices() override { return inner_->CountCaptureDevices(); }
  std::string GetCaptureDeviceName(int32_t index, int32_t& channels) override {
    return inner_->GetCaptureDeviceName(index, channels);
  }
  int32_t StartCapture(int32_t index, double seconds) override { return inner_->StartCapture(index, seconds); }
  int32_t StopCapture() override { return inner_->StopCapture(); }
  int32_t SaveCaptureWav(const std::string& path) override {
    const int32_t status = inner_->SaveCaptureWav(path);
    // Only the last path component is passed on: "/tmp/run/17.wav" gives "17.wav".
    if (status == 0) saved_(std::filesystem::path(path).filename().string());
    return status;
  }
  int32_t FreeCapture() override { return inner_->FreeCapture(); }
  int64_t FramesRecorded() override { return inner_->FramesRecorded(); }

 private:
  std::unique_ptr<CaptureApi> inner_;
  std::function<void(const std::string&)> saved_;
};
