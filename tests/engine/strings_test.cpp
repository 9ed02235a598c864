/*
 * Checks that LoadStr returns the text stored for a known id, and an empty string for any id its
 * table lacks.
 */
#include "engine/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(Strings, LoadStrFindsTheTextOrNothing) {
  EXPECT_EQ(LoadStr(4100), "No Network Interface is found. Do you want to launch the program in demo mode?");
  EXPECT_EQ(LoadStr(5122), "File not found.");
  EXPECT_EQ(LoadStr(1), "");
  EXPECT_EQ(LoadStr(-1), "") << "the table's sentinel is never found";
}

}  // namespace
