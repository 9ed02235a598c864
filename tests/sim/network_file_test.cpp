#include "sim/network_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(NetworkFile, GoodFiles) {
  // The text covers a full-line comment, a blank line, leading spaces, a trailing comment and the
  // three optional version words. 16777215 (2^24 - 1) is the largest identifier accepted, since
  // 16777216 fails below.
  const NetworkFileResult r = ParseNetworkText(
      "# a comment\n"
      "interface 4\n"
      "\n"
      "subwoofer Tovra 1 H1 U2 D3   # trailing comment\n"
      "  two-way Mirel 16777215\n"
      "three-way Hapsur 300\n",
      "net.txt");
  ASSERT_TRUE(r.ok) << r.error;
  // The interface is kept as the character written on its line.
  EXPECT_EQ(r.spec.interfaceKind, '4');
  ASSERT_EQ(r.spec.nodes.size(), 3u);
  EXPECT_EQ(r.spec.nodes[0].kind, SimNodeKind::Subwoofer);
  EXPECT_EQ(r.spec.nodes[0].dspVersion, "D3");
  EXPECT_EQ(r.spec.nodes[1].identifier, 16777215u);
  EXPECT_EQ(r.spec.nodes[2].model, "Hapsur");

  // Empty text is a valid network with no nodes, and the interface falls back to '1'.
  const NetworkFileResult empty = ParseNetworkText("", "e.txt");
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.spec.interfaceKind, '1');
}

TEST(NetworkFile, BadFilesNameFileAndLine) {
  // Each case holds only the start of the expected error, so the reason's wording after that
  // prefix may change freely.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"woofer X 1\n", "net.txt:1: unknown kind"},
      {"\ntwo-way Mirel\n", "net.txt:2: expected: <kind>"},
      {"two-way Mirel 1 H1 U1\n", "net.txt:1: expected: <kind>"},
      {"two-way Mirel 0\n", "net.txt:1: identifier must be"},
      {"two-way Mirel 16777216\n", "net.txt:1: identifier must be"},
      {"two-way Mirel 12x\n", "net.txt:1: identifier must be"},
      {"two-way Mirel -5\n", "net.txt:1: identifier must be"},
      {"two-way Mirel 7\nsubwoofer Tovra 7\n", "net.txt:2: identifier 7 is used twice"},
      {"two-way ModelNine 7\n", "net.txt:1: model must be"},
      {"two-way Mi.rel 7\n", "net.txt:1: model must be"},
      {"two-way Mirel 7 H1 U1.2 D1\n", "net.txt:1: versions must be"},
      {"two-way Mirel 7 H1 U1 D123456789\n", "net.txt:1: versions must be"},
      {"interface\n", "net.txt:1: expected: interface"},
      {"interface 12\n", "net.txt:1: expected: interface"},
      {"interface 1\ninterface 2\n", "net.txt:2: a second interface line"},
      // The file's word quoted bounded and printable, never echoed raw.
      {"\x1B[2J" + std::string(200000, 'k') + " Mirel 7\n",
       "net.txt:1: unknown kind \"\\x1B[2J" + std::string(28, 'k') + "...\" (subwoofer, two-way or three-way)"},
  };
  for (const Case& c : cases) {
    const NetworkFileResult r = ParseNetworkText(c.text, "net.txt");
    EXPECT_FALSE(r.ok) << c.text;
    // rfind searching from position 0 can match only at 0, so this checks that the error starts
    // with the expected prefix.
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.text << " gave " << r.error;
  }
}

TEST(NetworkFile, AtMost123Nodes) {
  std::string text;
  for (int i = 1; i <= 123; ++i) text += "two-way Mirel " + std::to_string(i) + "\n";
  EXPECT_TRUE(ParseNetworkText(text, "n").ok);
  text += "two-way Mirel 124\n";
  const NetworkFileResult r = ParseNetworkText(text, "n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "n:124: more than 123 nodes");
}

TEST(NetworkFile, ShippedExampleLoads) {
  // The path is joined at compile time with the QEL_SOURCE_DIR string, so the test reads the
  // example from the source tree.
  const NetworkFileResult r = LoadNetworkFile(QEL_SOURCE_DIR "/sim/networks/example.txt");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.spec.nodes.size(), 6u);
}

TEST(NetworkFile, OnlyARegularFileIsRead) {
  TempFolder folder;
  const std::string fifo = folder / "fifo.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder / "folder.txt");
  // 1048577 bytes is one byte past the 1048576-byte limit named in the expected reason.
  std::ofstream(folder / "large.txt") << std::string((1 << 20) + 1, '#');
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {folder / "missing.txt", "cannot open the file: " + std::generic_category().message(ENOENT)},
      {folder / "folder.txt", "the file is not a regular file"},
      {fifo, "the file is not a regular file"},
      {folder / "large.txt", "the file is larger than 1048576 bytes"},
  };

  // Should opening the FIFO wait for a writer, a late one releases it, so the
  // fault shows as a failed expectation instead of a hung run.
  std::promise<void> done;
  std::atomic<bool> released{false};
  std::thread release([&fifo, &released, finished = done.get_future()] {
    // The timeout happens only if set_value below is not reached within 30 seconds, that is, if a
    // load is stuck on the FIFO.
    if (finished.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) {
      released = true;
      // Opening read-write gives the FIFO a writer, which releases an open that is waiting for
      // one.
      const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
  });
  for (const Case& c : cases) {
    const NetworkFileResult r = LoadNetworkFile(c.path);
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.error, c.path + ":0: " + c.reason);
    EXPECT_TRUE(r.spec.nodes.empty());
  }
  // The promise must be set before join; otherwise the thread waits the full 30 seconds and then
  // opens the FIFO.
  done.set_value();
  release.join();
  EXPECT_FALSE(released) << "opening the FIFO waited for a writer";
}

}  // namespace
