#pragma once
// A transport that passes everything through and counts the reports that
// cross it each way: the measure of bus time the benchmarks compare against.
// With `wire` set, each report also moves that clock by its 1 ms on the wire,
// so that the engine's own budgets of link time see the bus time.

#include <cstdint>

#include "engine/clock.h"
#include "engine/transport.h"

class CountingTransport final : public HidTransport {
 public:
  explicit CountingTransport(HidTransport& inner) : inner_(inner) {}
  bool Open(std::span<const HidDeviceId> ids) override { return inner_.Open(ids); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  int InputReportLength() const override { return inner_.InputReportLength(); }
  int OutputReportLength() const override { return inner_.OutputReportLength(); }
  bool WriteReport(const uint8_t* report, size_t length, uint32_t timeoutMs) override {
    ++written;
    if (wire) wire->SleepMs(1);
    return inner_.WriteReport(report, length, timeoutMs);
  }
  int ReadReport(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override {
    const int got = inner_.ReadReport(buffer, capacity, timeoutMs);
    if (got > 0) ++read;
    if (got > 0 && wire) wire->SleepMs(1);
    return got;
  }
  void Flush() override { inner_.Flush(); }

  uint64_t written = 0;
  uint64_t read = 0;
  VirtualClock* wire = nullptr;

 private:
  HidTransport& inner_;
};
