/*
 * Works out a HID device's longest input and output report lengths from its report descriptor,
 * read from sysfs for a hidraw node. The parser walks short and long items, keeps report size,
 * count and id in a global state with a push and pop stack, and adds up the bits that each Input
 * or Output item gives its report id. The longest report of each kind, in bytes plus one, is the
 * result; malformed data gives kUnreadableReportLength for both.
 */
#include "platform/report_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <string_view>

namespace {

constexpr uint8_t kLongItemPrefix = 0xFE;

constexpr int kItemMain = 0;
constexpr int kItemGlobal = 1;

constexpr int kMainInput = 0x8;
constexpr int kMainOutput = 0x9;

constexpr int kGlobalReportSize = 0x7;
constexpr int kGlobalReportId = 0x8;
constexpr int kGlobalReportCount = 0x9;
constexpr int kGlobalPush = 0xA;
constexpr int kGlobalPop = 0xB;

// Running totals saturate here, so no sum of 32-bit sizes can wrap.
constexpr uint64_t kMaxReportBits = uint64_t{kMaxReportLength} * 8;

struct GlobalState {
  uint32_t reportId = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
};

struct ReportBits {
  uint64_t input = 0;
  uint64_t output = 0;
};

ReportLengths Unreadable() { return {kUnreadableReportLength, kUnreadableReportLength}; }

// For example, Report Size 8 with Report Count 64 adds 512 bits to the total.
uint64_t AddBits(uint64_t total, const GlobalState& global) {
  // Both factors are below 2^32 and total is small, so neither step overflows.
  const uint64_t bits = uint64_t{global.reportSize} * global.reportCount;
  return std::min(total + bits, kMaxReportBits);
}

// Rounds up to whole bytes, then adds one: 12 bits gives 2 bytes and length 3, capped at
// kMaxReportLength.
int LengthOf(uint64_t bits) {
  const uint64_t bytes = (bits + 7) / 8;
  return static_cast<int>(std::min<uint64_t>(bytes + 1, kMaxReportLength));
}

bool IsHidrawName(const std::string& name) {
  constexpr std::string_view prefix = "hidraw";
  // "hidraw" must be followed by one to nine digits only.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 9) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ReportLengths ParseReportDescriptor(std::span<const uint8_t> descriptor) {
  if (descriptor.empty()) return Unreadable();

  // The low two prefix bits give the data size, so code 3 stands for four bytes.
  static constexpr std::array<size_t, 4> kDataSizes = {0, 1, 2, 4};
  std::array<GlobalState, kMaxGlobalStackDepth> stack{};
  int depth = 0;
  GlobalState global;
  std::map<uint32_t, ReportBits> reports;
  bool anyInput = false;
  bool anyOutput = false;

  const size_t end = descriptor.size();
  size_t pos = 0;
  while (pos < end) {
    const uint8_t prefix = descriptor[pos++];
    if (prefix == kLongItemPrefix) {
      // Long items carry their own data size and tag; nothing in them counts.
      if (end - pos < 2) return Unreadable();
      // A long item is the prefix, a data size byte, a tag byte, then that many data bytes.
      const size_t dataSize = descriptor[pos];
      pos += 2;
      if (end - pos < dataSize) return Unreadable();
      pos += dataSize;
      continue;
    }

    const size_t dataSize = kDataSizes[prefix & 0x3];
    if (end - pos < dataSize) return Unreadable();
    uint32_t value = 0;
    // Data is little-endian: bytes 0x40 0x01 give value 0x140.
    for (size_t i = 0; i < dataSize; ++i) value |= uint32_t{descriptor[pos + i]} << (8 * i);
    pos += dataSize;

    const int type = (prefix >> 2) & 0x3;
    // Bits 2 and 3 are the item type and bits 4 to 7 the tag; 0x95, for example, is a global
    // Report Count with one data byte.
    const int tag = prefix >> 4;
    if (type == kItemMain) {
      if (tag == kMainInput) {
        // Items before any Report ID count toward id 0; the map keeps each id's report apart from
        // the others.
        ReportBits& report = reports[global.reportId];
        report.input = AddBits(report.input, global);
        anyInput = true;
      } else if (tag == kMainOutput) {
        ReportBits& report = reports[global.reportId];
        report.output = AddBits(report.output, global);
        anyOutput = true;
      }
    } else if (type == kItemGlobal) {
      switch (tag) {
        case kGlobalReportSize: global.reportSize = value; break;
        case kGlobalReportId: global.reportId = value; break;
        case kGlobalReportCount: global.reportCount = value; break;
        case kGlobalPush:
          if (depth == kMaxGlobalStackDepth) return Unreadable();
          // Push saves the whole global state, report id included; pushing on a full stack or
          // popping an empty one makes the descriptor unreadable.
          stack[depth++] = global;
          break;
        case kGlobalPop:
          if (depth == 0) return Unreadable();
          global = stack[--depth];
          break;
        default: break;
      }
    }
  }

  uint64_t inputBits = 0;
  uint64_t outputBits = 0;
  for (const auto& [id, bits] : reports) {
    inputBits = std::max(inputBits, bits.input);
    outputBits = std::max(outputBits, bits.output);
  }
  // A kind with no items gives 0; otherwise the longest id wins, so 64 input bits on one id and 16
  // on another give LengthOf(64), which is 9.
  return {anyInput ? LengthOf(inputBits) : 0, anyOutput ? LengthOf(outputBits) : 0};
}

ReportLengths ReadHidrawReportLengths(const std::string& hidrawPath, const std::string& sysRoot) {
  const size_t slash = hidrawPath.find_last_of('/');
  const std::string node = slash == std::string::npos ? hidrawPath : hidrawPath.substr(slash + 1);
  // The name check keeps other path pieces, such as "..", out of the sysfs path built below.
  if (!IsHidrawName(node)) return Unreadable();

  const std::string path = sysRoot + "/class/hidraw/" + node + "/device/report_descriptor";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Unreadable();

  std::array<uint8_t, kMaxDescriptorBytes> buffer{};
  size_t got = 0;
  // At most kMaxDescriptorBytes are read, retrying on EINTR; a longer descriptor is parsed from
  // its first bytes only.
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Unreadable();
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return ParseReportDescriptor(std::span<const uint8_t>(buffer.data(), got));
}
