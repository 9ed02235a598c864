// The shared studio setup reads as the setup windows expect it.
#include <gtest/gtest.h>

#include "engine/channels.h"
#include "tests/editors/setup_fixture.h"

// Online open of the studio setup: the two records whose nodes are not on the network stay without
// an address, while every node the fixture placed gets one.
TEST_F(SetupTest, StudioSetupOnline) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(IsDigitalSingleWire());
  ASSERT_EQ(GetCableCount(), 2);
  std::string text;
  ASSERT_TRUE(FormatCableChannelNames(text, 0));
  EXPECT_EQ(text, "Left, Right");
  ASSERT_TRUE(FormatCableChannelNames(text, 1));
  EXPECT_EQ(text, "Centre, LFE");
  // Left and Right feed both sides of the subwoofer's slot 0 and show "[BM]"; the LFE, typed
  // kChannelLfe and taken on side B of slot 3, shows "[LFE]" instead; Centre goes to no subwoofer
  // and shows no mark.
  EXPECT_EQ(ChannelDisplayName(0), "Left [BM]");
  EXPECT_EQ(ChannelDisplayName(1), "Right [BM]");
  EXPECT_EQ(ChannelDisplayName(2), "Centre");
  EXPECT_EQ(ChannelDisplayName(3), "LFE [LFE]");
  for (int32_t key : {kSetupSubwooferKey, kSetupLeftKey, kSetupRightKey, kSetupCentreKey}) EXPECT_NE(AddressOf(key), 0) << key;
  EXPECT_EQ(FindAddressOfKey(kSetupOfflineTwoWayKey), 0);
  int32_t two = 0, three = 0, subs = 0;
  GetNodeCounts(two, three, subs);
  // GetNodeCounts counts nodes online, RecordCount counts setup records: three Mirels online
  // against four two-way records, the offline "Rear" included, and one subwoofer online against
  // two records.
  EXPECT_EQ(two, 3);
  EXPECT_EQ(subs, 1);
  EXPECT_EQ(RecordCount(kKindTwoWay), 4);
  EXPECT_EQ(RecordCount(kKindSubwoofer), 2);
  // Left's loudspeaker plays side A of cable 1 only, while the subwoofer lists its three channels
  // from slots 0 and 3.
  FormatNodeChannels(AddressOf(kSetupLeftKey), text);
  EXPECT_EQ(text, "Left");
  FormatNodeChannels(AddressOf(kSetupSubwooferKey), text);
  EXPECT_EQ(text, "Left, Right, LFE");
  std::string name;
  EXPECT_TRUE(GetGroupNameByIndex(name, 1));
  EXPECT_EQ(name, "Surround");
}

TEST_F(SetupTest, StudioSetupInDemo) {
  OpenStudioInDemo();
  // Demo mode keeps the path StudioSetup wrote under Setup Files.
  EXPECT_EQ(GetSetupFilePath(), SetupFiles() + "/studio.qel");
  EXPECT_EQ(GetCableCount(), 2);
  EXPECT_EQ(ChannelDisplayName(0), "Left [BM]");
  // Demo mode puts every record on the virtual network, the spare ones too.
  EXPECT_NE(AddressOf(kSetupSubwooferKey), 0);
  EXPECT_NE(AddressOf(kSetupOfflineSubwooferKey), 0);
}
