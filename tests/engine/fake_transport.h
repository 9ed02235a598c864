#pragma once
// A scripted HID transport: records every output report and serves queued
// input reports, so tests see the exact bytes on the wire.

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "engine/transport.h"

class FakeTransport final : public HidTransport {
 public:
  explicit FakeTransport(int inputLength = 65, int outputLength = 65) : in_(inputLength), out_(outputLength) {}

  bool Open(std::span<const HidDeviceId>) override { return open_ = present; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  int InputReportLength() const override { return open_ ? in_ : 0; }
  int OutputReportLength() const override { return open_ ? out_ : 0; }
  bool WriteReport(const uint8_t* report, size_t length, uint32_t) override {
    writes.emplace_back(report, report + length);
    return !failWrites;
  }
  int ReadReport(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override {
    waits.push_back(timeoutMs);
    if (reads.empty()) return 0;
    std::vector<uint8_t> r = std::move(reads.front());
    reads.pop_front();
    const size_t n = std::min(capacity, r.size());
    std::memcpy(buffer, r.data(), n);
    return static_cast<int>(n);
  }
  void Flush() override { ++flushes; }

  // Queues the bytes as input reports of the input length (count byte set,
  // zero-padded), cut into report-sized pieces.
  void QueueStream(const std::vector<uint8_t>& bytes) {
    const size_t chunk = static_cast<size_t>(in_ - 2);
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      const size_t n = std::min(chunk, bytes.size() - at);
      std::vector<uint8_t> report(static_cast<size_t>(in_), 0);
      report[1] = static_cast<uint8_t>(n);
      std::copy_n(bytes.begin() + static_cast<long>(at), n, report.begin() + 2);
      reads.push_back(std::move(report));
    }
  }

  // The frame bytes of every report written since the last call, joined.
  std::vector<uint8_t> TakeFrameBytes() {
    std::vector<uint8_t> bytes;
    for (const auto& w : writes) bytes.insert(bytes.end(), w.begin() + 2, w.begin() + 2 + (w[1] & 0x7F));
    writes.clear();
    return bytes;
  }

  bool present = true;
  bool failWrites = false;
  std::vector<std::vector<uint8_t>> writes;
  std::deque<std::vector<uint8_t>> reads;
  std::vector<uint32_t> waits;
  int flushes = 0;

 private:
  int in_;
  int out_;
  bool open_ = false;
};
