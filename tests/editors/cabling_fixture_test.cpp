// The cabling pages' network reads as their tests expect it, in each format.
#include <gtest/gtest.h>

#include "engine/channels.h"
#include "tests/editors/cabling_fixture.h"

class CablingFixtureTest : public CablingPagesTest, public ::testing::WithParamInterface<Cabling> {};

TEST_P(CablingFixtureTest, EveryNodeOnlineAndRouted) {
  const Cabling c = GetParam();
  OpenCablingOnline(c);
  // Fatal assertions inside a helper only return from that helper, so this stops the test here if
  // opening the network failed.
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(IsDigitalCabling(), c != Cabling::Analog);
  EXPECT_EQ(IsDigitalSingleWire(), c == Cabling::SingleWire);
  // Single-wire cabling is expected to show 2 cables, and dual-wire and analog 4.
  EXPECT_EQ(GetCableCount(), c == Cabling::SingleWire ? 2 : 4);
  int32_t two = 0, three = 0, subs = 0;
  GetNodeCounts(two, three, subs);
  EXPECT_EQ(two, 4);
  EXPECT_EQ(subs, 2);
  std::string text;
  const std::vector<std::pair<int32_t, std::string>> plays = {
      {kCablingLeftKey, "Left"}, {kCablingRightKey, "Right"}, {kCablingCentreKey, "Centre"}, {kCablingSpareKey, "-"}};
  // The spare node carries no channel, so it formats as "-".
  for (const auto& [key, channels] : plays) {
    FormatNodeChannels(AddressOf(key), text);
    EXPECT_EQ(text, channels) << key;
  }
  FormatNodeChannels(AddressOf(kCablingSub1Key), text);
  // Only the first subwoofer carries channels, and only on digital cabling; on analog it formats
  // as "-None-".
  EXPECT_EQ(text, c == Cabling::Analog ? "-None-" : "Left, Right, LFE");
  FormatNodeChannels(AddressOf(kCablingSub2Key), text);
  EXPECT_EQ(text, "-None-");
}

// The third argument names each instance after its format via CablingName instead of its index.
INSTANTIATE_TEST_SUITE_P(Formats, CablingFixtureTest,
                         ::testing::Values(Cabling::SingleWire, Cabling::DualWire, Cabling::Analog),
                         [](const auto& info) { return std::string(CablingName(info.param)); });
