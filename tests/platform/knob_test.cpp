/*
 * Tests how the knob is found and held, against a fake sysfs and /dev tree built in a temporary
 * folder. Each test adds input nodes with vendor and product id files, plus an optional plain file
 * as the device node, and points the search roots there. OpenPowerMate should pick the
 * lowest-numbered matching event node that has a device node, and hold exactly one read-only,
 * non-blocking, close-on-exec descriptor. Caps belong to the knob they were read from. Close,
 * reopen and an unplug must each let go of the old descriptor. The last test interleaves reopens
 * with a polling reader thread.
 */
#include "platform/knob.h"
#include "platform/knob_report_source.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One fake input node; with hasDevNode false only its sysfs id files exist, so it matches by id
// but cannot be opened.
struct InputNode {
  int event;
  const char* vendor;   // contents of device/id/vendor
  const char* product;  // contents of device/id/product
  bool hasDevNode = true;
};

// The knob's ids, with the trailing newline that sysfs id files carry; LowestEventNumberWins shows
// that uppercase ids without the newline match too.
constexpr const char* kKnobVendor = "077d\n";
constexpr const char* kKnobProduct = "0410\n";

// Comparing this count before and after a call shows how many descriptors the knob code holds, so
// a leak or a missed close shows up as a difference.
size_t OpenFdCount() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Resolves a descriptor to the path it was opened from, which tells which fake node was chosen.
std::string FdTarget(int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); }

// A fake sysfs and /dev in a temp dir; event nodes are plain files.
class KnobTest : public testing::Test {
 protected:
  // The search roots are global, so TearDown must restore /sys and /dev and close the knob, or the
  // next test would inherit both.
  void SetUp() override {
    fs::create_directories(root_ / "sys/class/input");
    fs::create_directories(root_ / "dev/input");
    SetKnobSearchRoots((root_ / "sys").string(), (root_ / "dev").string());
  }

  void TearDown() override {
    ClosePowerMate();
    SetKnobSearchRoots("/sys", "/dev");
  }

  // Writes the id files under sys/class/input/eventN/device/id and an empty plain file as
  // /dev/input/eventN.
  void Add(const InputNode& node) {
    const std::string name = "event" + std::to_string(node.event);
    const fs::path ids = root_ / "sys/class/input" / name / "device/id";
    fs::create_directories(ids);
    std::ofstream(ids / "vendor") << node.vendor;
    std::ofstream(ids / "product") << node.product;
    if (node.hasDevNode) std::ofstream(DevNode(node.event)) << "";
  }

  std::string DevNode(int event) const { return (root_ / "dev/input" / ("event" + std::to_string(event))).string(); }

  TempFolder folder_;
  // root_ is set up from folder_, so folder_ must stay declared before it.
  const fs::path root_ = folder_.Path();
};

// Both foreign nodes differ from the knob in vendor or product (077d/0411 differs only in
// product), so event3 must be opened.
TEST_F(KnobTest, OpensTheKnobAndSkipsForeignDevices) {
  Add({0, "046d\n", "c52b\n"});
  Add({1, "077d\n", "0411\n"});
  Add({3, kKnobVendor, kKnobProduct});
  const size_t fdsBefore = OpenFdCount();

  ASSERT_TRUE(OpenPowerMate());
  const int fd = GetPowerMateHandle();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FdTarget(fd), DevNode(3));
  EXPECT_EQ(OpenFdCount(), fdsBefore + 1);
  const int flags = fcntl(fd, F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_TRUE(flags & O_NONBLOCK);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);

  ReadPowerMateCaps();
  const PowerMateCaps caps = GetPowerMateCaps();
  EXPECT_EQ(caps.devicePath, DevNode(3));
  EXPECT_EQ(caps.name, "");  // a plain file answers no evdev ioctl
  EXPECT_EQ(caps.inputReportLength, kPowerMateReportLength);
}

// Event 2 is added after event 10 and still wins, so the choice goes by event number, not by the
// order the nodes were created.
TEST_F(KnobTest, LowestEventNumberWins) {
  Add({10, kKnobVendor, kKnobProduct});
  Add({2, "077D", "0410"});
  ASSERT_TRUE(OpenPowerMate());
  EXPECT_EQ(FdTarget(GetPowerMateHandle()), DevNode(2));
}

TEST_F(KnobTest, MatchWithoutDevNodeFallsToTheNext) {
  Add({1, kKnobVendor, kKnobProduct, false});
  Add({4, kKnobVendor, kKnobProduct});
  ASSERT_TRUE(OpenPowerMate());
  EXPECT_EQ(FdTarget(GetPowerMateHandle()), DevNode(4));
}

struct NoKnobCase {
  const char* name;
  std::vector<InputNode> nodes;
};

void PrintTo(const NoKnobCase& c, std::ostream* os) { *os << c.name; }

class NoKnobTest : public KnobTest, public testing::WithParamInterface<NoKnobCase> {};

// Every tree here must end with no handle, and with a report length of 0 even after
// ReadPowerMateCaps.
TEST_P(NoKnobTest, ReportsNotFound) {
  for (const InputNode& node : GetParam().nodes) Add(node);
  EXPECT_FALSE(OpenPowerMate());
  EXPECT_EQ(GetPowerMateHandle(), -1);
  ReadPowerMateCaps();
  EXPECT_EQ(GetPowerMateCaps().inputReportLength, 0);
}

// An id file must hold exactly the four hex digits, plus an optional newline: extra characters, a
// fifth digit, zero padding or an empty file all fail to match.
INSTANTIATE_TEST_SUITE_P(
    Trees, NoKnobTest,
    testing::Values(
        NoKnobCase{"no_input_nodes", {}},
        NoKnobCase{"foreign_only", {{0, "046d\n", "c52b\n"}}},
        NoKnobCase{"knob_without_dev_node", {{5, kKnobVendor, kKnobProduct, false}}},
        NoKnobCase{"trailing_garbage_in_id", {{0, "077dz\n", kKnobProduct}}},
        NoKnobCase{"id_too_wide", {{0, "1077d\n", kKnobProduct}}},
        NoKnobCase{"id_longer_than_an_id_file", {{0, "000000000000077dX", kKnobProduct}}},
        NoKnobCase{"empty_id", {{0, "", kKnobProduct}}}),
    [](const testing::TestParamInfo<NoKnobCase>& info) { return std::string(info.param.name); });

TEST_F(KnobTest, CloseReleasesHandleAndCaps) {
  Add({3, kKnobVendor, kKnobProduct});
  const size_t fdsBefore = OpenFdCount();
  ASSERT_TRUE(OpenPowerMate());
  ReadPowerMateCaps();

  ClosePowerMate();
  EXPECT_EQ(GetPowerMateHandle(), -1);
  EXPECT_EQ(OpenFdCount(), fdsBefore);
  EXPECT_EQ(GetPowerMateCaps().devicePath, "");
  EXPECT_EQ(GetPowerMateCaps().inputReportLength, 0);
}

// The count staying at one extra descriptor shows that the second open closed the first one.
TEST_F(KnobTest, OpenClosesTheKnobAlreadyOpen) {
  Add({3, kKnobVendor, kKnobProduct});
  const size_t fdsBefore = OpenFdCount();
  ASSERT_TRUE(OpenPowerMate());
  ReadPowerMateCaps();
  ASSERT_TRUE(OpenPowerMate());
  EXPECT_EQ(OpenFdCount(), fdsBefore + 1);
  EXPECT_EQ(GetPowerMateCaps().devicePath, "");  // caps belong to the knob they were read from

  // Unplugged: the next Open finds nothing and still lets go of the old handle.
  fs::remove(DevNode(3));
  EXPECT_FALSE(OpenPowerMate());
  EXPECT_EQ(GetPowerMateHandle(), -1);
  EXPECT_EQ(OpenFdCount(), fdsBefore);
}

}  // namespace

namespace {

// A reopen (a device change) while the reader reads: every read holds the
// knob's lock, so no read ever meets a closed or reused descriptor. A plain
// file is no input node, so it is never read as a knob.
TEST_F(KnobTest, ReopenWhileTheReaderPollsAndAPlainFileIsNoKnob) {
  Add({3, kKnobVendor, kKnobProduct});
  ASSERT_TRUE(OpenPowerMate());
  KnobEvent event;
  uint64_t generation = 0;
  // The fake device node is a plain file, so reading it as a knob gives NoKnob even right after a
  // successful open.
  EXPECT_EQ(ReadPowerMateEvent(event, generation), KnobRead::NoKnob);
  std::atomic<bool> stop{false};
  std::atomic<int> events{0};
  std::thread reader([&] {
    EvdevKnobReportSource source;
    KnobReport report{};
    while (!stop) {
      if (source.poll(report)) ++events;
    }
  });
  // Opens at every pass and closes at every third, so the reader meets open, reopened and closed
  // states; events stays 0 because the plain file is never read as a knob.
  for (int i = 0; i < 300; ++i) {
    OpenPowerMate();
    if (i % 3 == 0) ClosePowerMate();
  }
  stop = true;
  reader.join();
  EXPECT_EQ(events, 0);
}

}  // namespace
