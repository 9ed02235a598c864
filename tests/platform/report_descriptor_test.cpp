#include "platform/report_descriptor.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct DescriptorCase {
  const char* name;
  Bytes descriptor;
  ReportLengths expected;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

// A vendor-defined interface with one unnumbered 64-byte report each way.
const Bytes kVendor64 = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor)
    0x09, 0x01,        // Usage
    0xA1, 0x01,        // Collection (application)
    0x15, 0x00,        // Logical Minimum 0
    0x26, 0xFF, 0x00,  // Logical Maximum 255
    0x75, 0x08,        // Report Size 8
    0x95, 0x40,        // Report Count 64
    0x09, 0x01, 0x81, 0x02,  // Input
    0x09, 0x01, 0x91, 0x02,  // Output
    0xC0,              // End Collection
};

// Report 1: 16 + 3 bytes in (it returns after report 2), 32 out.
// Report 2: two 4-bit fields sharing a byte + 62 bytes in, 4 out.
const Bytes kTwoReportIds = {
    0x75, 0x08,              // Report Size 8
    0x85, 0x01,              // Report ID 1
    0x95, 0x10, 0x81, 0x02,  // 16 x 8 in
    0x95, 0x20, 0x91, 0x02,  // 32 x 8 out
    0x85, 0x02,              // Report ID 2
    0x75, 0x01, 0x95, 0x04, 0x81, 0x02,  // 4 x 1 in
    0x81, 0x02,                          // 4 x 1 in
    0x75, 0x08, 0x95, 0x3E, 0x81, 0x03,  // 62 x 8 in (constant)
    0x95, 0x04, 0x91, 0x02,              // 4 x 8 out
    0xB1, 0x02,                          // Feature, not counted
    0x85, 0x01,                          // back to report 1
    0x95, 0x03, 0x81, 0x02,              // 3 x 8 more in
};

// Push saves id 1 / size 8 / count 16; report 2 changes all three; Pop restores them.
const Bytes kPushPop = {
    0x75, 0x08, 0x95, 0x10, 0x85, 0x01,
    0xA4,                                // Push
    0x85, 0x02, 0x75, 0x10, 0x95, 0x04,  // report 2: 4 x 16
    0x91, 0x02,                          // Output, report 2: 8 bytes
    0xB4,                                // Pop
    0x81, 0x02,                          // Input, report 1: 16 bytes
};

// The long item's data looks like an Output item; it must be skipped whole.
const Bytes kLongItem = {
    0x75, 0x08, 0x95, 0x04,
    0xFE, 0x02, 0x10, 0x91, 0x02,  // long item, 2 data bytes
    0x81, 0x02,
};

// 32-bit size and count: the product alone exceeds any real report.
const Bytes kHugeSizes = {
    0x77, 0xFF, 0xFF, 0xFF, 0xFF,  // Report Size 0xFFFFFFFF
    0x97, 0xFF, 0xFF, 0xFF, 0xFF,  // Report Count 0xFFFFFFFF
    0x81, 0x02, 0x81, 0x02, 0x91, 0x02,
};

Bytes Pushes(int count) {
  Bytes bytes = {0x75, 0x08, 0x95, 0x02};
  // One allocation; growing from the four-byte head makes GCC 12 at -O3 warn of a copy out of bounds.
  bytes.reserve(bytes.size() + static_cast<size_t>(count) + 2);
  bytes.insert(bytes.end(), static_cast<size_t>(count), 0xA4);
  bytes.push_back(0x81);
  bytes.push_back(0x02);
  return bytes;
}

constexpr ReportLengths kUnreadable{kUnreadableReportLength, kUnreadableReportLength};

class ParseDescriptorTest : public testing::TestWithParam<DescriptorCase> {};

TEST_P(ParseDescriptorTest, GivesLongestReportPlusIdByte) {
  const DescriptorCase& c = GetParam();
  const ReportLengths got = ParseReportDescriptor(c.descriptor);
  EXPECT_EQ(got.input, c.expected.input);
  EXPECT_EQ(got.output, c.expected.output);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ParseDescriptorTest,
    testing::Values(
        DescriptorCase{"vendor_64_without_ids", kVendor64, {65, 65}},
        DescriptorCase{"two_report_ids", kTwoReportIds, {64, 33}},
        DescriptorCase{"push_pop_restores_id_and_sizes", kPushPop, {17, 9}},
        DescriptorCase{"long_item_skipped", kLongItem, {5, 0}},
        DescriptorCase{"feature_only", {0x75, 0x08, 0x95, 0x40, 0xB1, 0x02}, {0, 0}},
        DescriptorCase{"huge_sizes_clamped", kHugeSizes, {kMaxReportLength, kMaxReportLength}},
        DescriptorCase{"deepest_push_accepted", Pushes(kMaxGlobalStackDepth), {3, 0}},
        DescriptorCase{"push_overflow", Pushes(kMaxGlobalStackDepth + 1), kUnreadable},
        DescriptorCase{"pop_on_empty_stack", {0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xB4}, kUnreadable},
        DescriptorCase{"short_item_truncated", {0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x26, 0xFF}, kUnreadable},
        DescriptorCase{"long_item_data_truncated", {0x81, 0x02, 0xFE, 0x05, 0x10, 0x01}, kUnreadable},
        DescriptorCase{"long_item_header_truncated", {0x81, 0x02, 0xFE, 0x05}, kUnreadable},
        DescriptorCase{"empty", {}, kUnreadable}),
    [](const testing::TestParamInfo<DescriptorCase>& info) { return std::string(info.param.name); });

// A fake sysfs tree holding hidraw3's descriptor.
class HidrawSysfsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel_sysfs_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void WriteDescriptor(const std::string& node, const Bytes& bytes) {
    const auto dir = root_ / "class/hidraw" / node / "device";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path root_;
};

TEST_F(HidrawSysfsTest, ReadsTheNodesDescriptor) {
  WriteDescriptor("hidraw3", kTwoReportIds);
  WriteDescriptor("hidraw1", kVendor64);
  EXPECT_EQ(ReadHidrawReportLengths("/dev/hidraw3", root_.string()), (ReportLengths{64, 33}));
}

TEST_F(HidrawSysfsTest, UnreadableGivesFallbackLengths) {
  WriteDescriptor("hidraw2", {});
  WriteDescriptor("hidraw3", kTwoReportIds);
  for (const char* path : {"/dev/hidraw2", "/dev/hidraw7", "/dev/hidraw", "/dev/../hidraw3x", "/dev/input/event3"}) {
    EXPECT_EQ(ReadHidrawReportLengths(path, root_.string()), kUnreadable) << path;
  }
}

}  // namespace
