/*
 * Checks that the online acoustic fixture brings up all five nodes with addresses, interface kind
 * '4' and Right as the reference node.
 */
#include "tests/editors/acoustic_fixture.h"

#include <gtest/gtest.h>

#include "engine/discovery.h"

namespace {

TEST_F(AcousticPagesTest, FixtureNetworkIsOnline) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  int32_t subs = 0, two = 0, three = 0;
  // The counts come back through out-parameters in the order two-way, three-way, subwoofers.
  GetNodeCounts(two, three, subs);
  EXPECT_EQ(subs, 2);
  EXPECT_EQ(two, 2);
  EXPECT_EQ(three, 1);
  EXPECT_EQ(QueryInterfaceVersion(), '4');
  for (int32_t key : {kAcuSubKey, kAcuLfeSubKey, kAcuLeftKey, kAcuRightKey, kAcuCentreKey}) {
    EXPECT_NE(AddressOf(key), 0) << key;
  }
  EXPECT_EQ(EngineState().header.referenceNodeKey, kAcuRightKey);
}

}  // namespace
