#include "sim/network_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NetworkFile, GoodFiles) {
  const NetworkFileResult r = ParseNetworkText(
      "# a comment\n"
      "interface 4\n"
      "\n"
      "subwoofer Tovra 1 H1 U2 D3   # trailing comment\n"
      "  two-way Mirel 16777215\n"
      "three-way Hapsur 300\n",
      "net.txt");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.spec.interfaceKind, '4');
  ASSERT_EQ(r.spec.nodes.size(), 3u);
  EXPECT_EQ(r.spec.nodes[0].kind, SimNodeKind::Subwoofer);
  EXPECT_EQ(r.spec.nodes[0].dspVersion, "D3");
  EXPECT_EQ(r.spec.nodes[1].identifier, 16777215u);
  EXPECT_EQ(r.spec.nodes[2].model, "Hapsur");

  const NetworkFileResult empty = ParseNetworkText("", "e.txt");
  ASSERT_TRUE(empty.ok);
  EXPECT_EQ(empty.spec.interfaceKind, '1');
}

TEST(NetworkFile, BadFilesNameFileAndLine) {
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
  };
  for (const Case& c : cases) {
    const NetworkFileResult r = ParseNetworkText(c.text, "net.txt");
    EXPECT_FALSE(r.ok) << c.text;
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
  const NetworkFileResult r = LoadNetworkFile(QEL_SOURCE_DIR "/sim/networks/example.txt");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.spec.nodes.size(), 6u);
}

TEST(NetworkFile, MissingFile) {
  const NetworkFileResult r = LoadNetworkFile("/nonexistent/qel-network.txt");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "/nonexistent/qel-network.txt:0: cannot read the file");
}

}  // namespace
