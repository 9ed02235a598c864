#pragma once
// Report lengths of a HID device taken from its raw report descriptor: the
// longest input and the longest output report, report-id byte included, as
// the transport reads and writes them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct ReportLengths {
  int input = 0;   // 0: the device declares no input report
  int output = 0;  // 0: the device declares no output report

  bool operator==(const ReportLengths&) const = default;
};

// What a descriptor that cannot be read or parsed is taken to mean: one
// 64-byte report each way, plus the report-id byte.
inline constexpr int kUnreadableReportLength = 65;
// No length is reported above this, however large the declared sizes.
inline constexpr int kMaxReportLength = 65536;
// Push items beyond this depth make a descriptor malformed.
inline constexpr int kMaxGlobalStackDepth = 16;
// The kernel never hands out a longer descriptor.
inline constexpr size_t kMaxDescriptorBytes = 4096;

// Sums Report Size x Report Count of the Input and Output main items per
// report id (Push/Pop honoured, Feature items ignored). Truncated items, Pop
// on an empty stack or a too-deep Push make the descriptor unreadable, as
// does an empty one. Never reads outside the span.
ReportLengths ParseReportDescriptor(std::span<const uint8_t> descriptor);

// Parses <sysRoot>/class/hidraw/<node>/device/report_descriptor for a hidraw
// device path such as "/dev/hidraw3". Unreadable or not a hidraw path gives
// kUnreadableReportLength both ways.
ReportLengths ReadHidrawReportLengths(const std::string& hidrawPath,
                                      const std::string& sysRoot = "/sys");
