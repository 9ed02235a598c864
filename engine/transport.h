#pragma once
// The engine's only road to a HID device: the Network Interface is reached
// through this interface, implemented by hidapi for hardware and by the
// network simulator for tests and demonstrations.

#include <cstddef>
#include <cstdint>
#include <span>

struct HidDeviceId {
  uint16_t vendor;
  uint16_t product;
};

class HidTransport {
 public:
  virtual ~HidTransport() = default;

  // Opens the first present device, in enumeration order, whose vendor and
  // product are in the list. An open device is closed first.
  virtual bool Open(std::span<const HidDeviceId> ids) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Report lengths of the open device, report-id byte included; 0 when closed.
  virtual int InputReportLength() const = 0;
  virtual int OutputReportLength() const = 0;

  // Writes one output report (byte 0 is the report id). False when the
  // report was not written in full within the time-out.
  virtual bool WriteReport(const uint8_t* report, size_t length, uint32_t timeoutMs) = 0;

  // Reads one input report into buffer with the report id at byte 0. Returns
  // the number of bytes stored, 0 when nothing arrived within the time-out
  // (a read error, for example an unplugged device, is a time-out too).
  virtual int ReadReport(uint8_t* buffer, size_t capacity, uint32_t timeoutMs) = 0;

  // Drops every input report that has arrived and not been read.
  virtual void Flush() = 0;
};
