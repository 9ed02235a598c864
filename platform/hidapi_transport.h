#pragma once
// The Network Interface on Linux: HidTransport over hidapi's hidraw backend,
// with report lengths taken from the device's report descriptor in sysfs.

#include <string>

#include "engine/transport.h"

struct hid_device_;

class HidapiTransport final : public HidTransport {
 public:
  // sysRoot: where the report descriptors of hidraw nodes are looked up.
  explicit HidapiTransport(std::string sysRoot = "/sys");
  ~HidapiTransport() override;
  HidapiTransport(const HidapiTransport&) = delete;
  HidapiTransport& operator=(const HidapiTransport&) = delete;

  bool Open(std::span<const HidDeviceId> ids) override;
  void Close() override;
  bool IsOpen() const override;
  int InputReportLength() const override;
  int OutputReportLength() const override;
  // hidapi offers no write time-out; a hidraw write returns when the
  // transfer completes or the kernel gives it up.
  bool WriteReport(const uint8_t* report, size_t length, uint32_t timeoutMs) override;
  int ReadReport(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override;
  void Flush() override;

 private:
  std::string sysRoot_;
  hid_device_* device_ = nullptr;
  int inputLength_ = 0;
  int outputLength_ = 0;
};
