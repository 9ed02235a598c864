#pragma once
// The simulated USB side of the Network Interface: a list of HID devices (the
// interface under either identity, and foreign devices), output reports
// reassembled into frames for the SimNetwork, and its replies cut into
// zero-padded input reports that become readable at the write, or as much
// later as the replying node takes.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/clock.h"
#include "engine/transport.h"
#include "sim/sim_network.h"

struct SimHidDevice {
  HidDeviceId id{0x0925, 0x1234};
  int inputReportLength = 65;
  int outputReportLength = 65;
  bool isInterface = true;  // frames written to it reach the network
};

class SimHidBus final : public HidTransport {
 public:
  // With no device list, the interface (0925:1234, 65-byte reports) alone.
  SimHidBus(SimNetwork& network, EngineClock& clock);
  SimHidBus(SimNetwork& network, EngineClock& clock, std::vector<SimHidDevice> devices);

  // --- HidTransport ---
  bool Open(std::span<const HidDeviceId> ids) override;
  void Close() override;
  bool IsOpen() const override { return open_ >= 0; }
  int InputReportLength() const override;
  int OutputReportLength() const override;
  bool WriteReport(const uint8_t* report, size_t length, uint32_t timeoutMs) override;
  int ReadReport(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) override;
  void Flush() override;

  // --- test controls ---
  // Pulling the plug leaves the handle open but dead; replugging makes the
  // device enumerable again (the engine must reopen it).
  void Unplug();
  void Replug();
  // Each input report of a reply becomes readable this much later than the previous one.
  void SetReportLatencyMs(uint32_t ms) { latencyMs_ = ms; }
  // The wait every ReadReport asked for, in order.
  const std::vector<uint32_t>& ReadWaits() const { return readWaits_; }
  void ClearReadWaits() { readWaits_.clear(); }
  int OpenCount() const { return openCount_; }
  size_t PendingReports() const { return queue_.size(); }

 private:
  struct Pending {
    uint64_t readyAtMs;
    std::vector<uint8_t> report;
  };
  void FinishFrame();
  void Deliver(const SimReply& reply);
  std::vector<Pending> CutReports(const SimReply& reply) const;

  SimNetwork& network_;
  EngineClock& clock_;
  std::vector<SimHidDevice> devices_;
  int open_ = -1;  // index into devices_
  bool unplugged_ = false;
  int openCount_ = 0;
  uint32_t latencyMs_ = 0;
  std::vector<uint8_t> assembly_;  // output bytes of the frame being written
  bool assemblyFailing_ = false;   // a write time-out hit this frame
  std::deque<Pending> queue_;
  std::vector<Pending> late_;  // delivered only after the next flush
  std::vector<uint32_t> readWaits_;
};
