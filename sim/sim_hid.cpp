/*
 * Stands in for the interface's USB HID link. A frame is written in pieces: output reports with a
 * zero byte 0, a count in the low seven bits of byte 1 and a last-report flag in its top bit. The
 * pieces collect in assembly_ until the last one, then FinishFrame checks and unstuffs the frame
 * and hands it to SimNetwork. The reply is cut into timed input reports in queue_, which
 * ReadReport hands out in order, while late replies wait in late_ until Flush.
 */
#include "sim/sim_hid.h"

#include <algorithm>
#include <cstring>

#include "engine/frame_codec.h"

namespace {
// A frame longer than this cannot come from the link; the bytes are refused.
constexpr size_t kMaxAssembly = 1024;
}  // namespace

SimHidBus::SimHidBus(SimNetwork& network, EngineClock& clock)
    : SimHidBus(network, clock, {SimHidDevice{}}) {}

SimHidBus::SimHidBus(SimNetwork& network, EngineClock& clock, std::vector<SimHidDevice> devices)
    : network_(network), clock_(clock), devices_(std::move(devices)) {}

bool SimHidBus::Open(std::span<const HidDeviceId> ids) {
  // Opening first drops any half-written frame and unread reports. The first listed device
  // matching any wanted id opens, whatever the order of ids.
  Close();
  if (unplugged_) return false;
  for (size_t i = 0; i < devices_.size(); ++i) {
    const HidDeviceId id = devices_[i].id;
    const bool wanted = std::any_of(ids.begin(), ids.end(),
                                    [&](const HidDeviceId& w) { return w.vendor == id.vendor && w.product == id.product; });
    if (wanted) {
      open_ = static_cast<int>(i);
      ++openCount_;
      return true;
    }
  }
  return false;
}

void SimHidBus::Close() {
  open_ = -1;
  assembly_.clear();
  assemblyFailing_ = false;
  queue_.clear();
  late_.clear();
}

int SimHidBus::InputReportLength() const { return IsOpen() ? devices_[open_].inputReportLength : 0; }
int SimHidBus::OutputReportLength() const { return IsOpen() ? devices_[open_].outputReportLength : 0; }

void SimHidBus::Unplug() { unplugged_ = true; }
void SimHidBus::Replug() { unplugged_ = false; }

bool SimHidBus::WriteReport(const uint8_t* report, size_t length, uint32_t timeoutMs) {
  if (!IsOpen() || unplugged_ || length < 2) return false;
  if (!devices_[open_].isInterface) return true;  // a foreign device swallows it
  const size_t count = report[1] & 0x7F;
  const bool last = (report[1] & 0x80) != 0;
  // A bad header drops the partial frame but still reports success.
  if (report[0] != 0 || count > length - 2) {
    network_.LogMalformed(report, length, "bad output report header");
    assembly_.clear();
    assemblyFailing_ = false;
    return true;
  }
  // The first report of a frame names its addressee: a write time-out for it
  // fails every report of the frame, and the frame never arrives.
  if (assembly_.empty() && count > 0 && network_.ConsumeFault(report[2], SimFault::WriteTimeout))
    assemblyFailing_ = true;
  if (assemblyFailing_) {
    // Each report of a failing frame costs the writer its full time-out and returns false.
    clock_.SleepMs(timeoutMs);
    if (last) {
      assembly_.clear();
      assemblyFailing_ = false;
    } else {
      assembly_.push_back(0);  // keeps the frame open until its last report
    }
    return false;
  }
  assembly_.insert(assembly_.end(), report + 2, report + 2 + count);
  if (assembly_.size() > kMaxAssembly) {
    network_.LogMalformed(assembly_.data(), assembly_.size(), "frame too long");
    assembly_.clear();
    return true;
  }
  if (last) FinishFrame();
  return true;
}

void SimHidBus::FinishFrame() {
  std::vector<uint8_t> frame;
  frame.swap(assembly_);
  // The minimum is address, command, two CRC bytes and the end flag. The swap leaves assembly_
  // empty for the next frame.
  if (frame.size() < 5 || frame.back() != kFrameEndFlag) {
    network_.LogMalformed(frame.data(), frame.size(), "no end flag");
    return;
  }
  frame.resize(UnstuffReply(frame.data(), frame.size()));
  // The CRC check covers every byte but the end flag.
  if (frame.size() < 5 || !ReplyCrcSound(frame.data(), frame.size() - 1)) {
    network_.LogMalformed(frame.data(), frame.size(), "CRC error");
    return;
  }
  if (auto reply = network_.Handle(frame.data(), frame.size())) Deliver(*reply);
}

std::vector<SimHidBus::Pending> SimHidBus::CutReports(const SimReply& reply) const {
  const int length = devices_[open_].inputReportLength;
  // Example: 65-byte reports carry 63 stream bytes each, so a 100-byte stream becomes reports of
  // 63 and 37 bytes, zero-padded to 65.
  const size_t chunk = static_cast<size_t>(std::max(1, length - 2));
  std::vector<Pending> reports;
  // The first report is ready after the sender's delay plus one latency, and each further report
  // one latency later.
  uint64_t readyAt = clock_.NowMs() + reply.delayMs;
  for (size_t at = 0; at < reply.stream.size(); at += chunk) {
    const size_t n = std::min(chunk, reply.stream.size() - at);
    std::vector<uint8_t> report(static_cast<size_t>(std::max(length, 3)), 0);
    report[1] = static_cast<uint8_t>(n);
    std::memcpy(report.data() + 2, reply.stream.data() + at, n);
    readyAt += latencyMs_;
    reports.push_back({readyAt, std::move(report)});
  }
  if (reply.oversizedCount && !reports.empty()) reports.front().report[1] = 0xFF;
  return reports;
}

void SimHidBus::Deliver(const SimReply& reply) {
  for (Pending& r : CutReports(reply)) {
    if (reply.late) {
      late_.push_back(std::move(r));
    } else {
      queue_.push_back(std::move(r));
    }
  }
}

int SimHidBus::ReadReport(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) {
  if (network_.Logging()) readWaits_.push_back(timeoutMs);
  const uint64_t now = clock_.NowMs();
  // Only the queue's head counts. If it becomes ready within the wait, the call sleeps until then
  // and returns it, cut to capacity. Otherwise, and whenever the device is closed or unplugged, it
  // sleeps the whole wait and returns 0.
  if (IsOpen() && !unplugged_ && !queue_.empty() && queue_.front().readyAtMs <= now + timeoutMs) {
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    if (next.readyAtMs > now) clock_.SleepMs(static_cast<uint32_t>(next.readyAtMs - now));
    const size_t n = std::min(capacity, next.report.size());
    std::memcpy(buffer, next.report.data(), n);
    return static_cast<int>(n);
  }
  clock_.SleepMs(timeoutMs);
  return 0;
}

void SimHidBus::Flush() {
  queue_.clear();
  // A late reply turns up now, in front of whatever the next frame brings.
  const uint64_t now = clock_.NowMs();
  for (auto& r : late_) {
    // A late report keeps its ready time if that is still ahead, else it becomes ready at once.
    r.readyAtMs = std::max(r.readyAtMs, now);
    queue_.push_back(std::move(r));
  }
  late_.clear();
}
