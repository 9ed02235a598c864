#include "calibration/card_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/calibration/fake_capture.h"

namespace {

TEST(CardSearch, NamesTakenForTheInterfaceCard) {
  // A name whose "USB" starts at position 50 ends its 15 characters exactly at the cut; one later it is cut short.
  const std::string at50 = std::string(50, 'x') + "USB Audio CODEC";
  const std::string at51 = std::string(51, 'x') + "USB Audio CODEC";
  const struct {
    std::string name;
    int32_t channels;
    bool taken;
  } cases[] = {
      {"USB Audio CODEC", 2, true},
      {"USB Audio CODEC ", 2, true},
      {"USB Audio CODEC: USB Audio (hw:2,0)", 2, true},
      {"Front USB Audio CODEC Mic", 1, true},
      {"Front USB Audio CODEC Mic", 0, false},
      {at50, 2, true},
      {at51, 2, false},
      {"USB2 hub USB Audio CODEC", 2, false},
      {"USB Audio CODE", 2, false},
      {"usb audio codec", 2, false},
      {"Default input", 2, false},
      {"", 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsInterfaceCard(c.name, c.channels), c.taken) << '"' << c.name << "\" " << c.channels;
  }
}

// Entry 1 has the name but no input channels, so the pass moves on; entry 2 matches, and entry 3
// is never asked for.
TEST(CardSearch, APassStopsAtTheFirstCardWithInputs) {
  FakeCapture capture;
  capture.listings = {FakeCapture::Devices({{"Default", 2},
                                            {"USB Audio CODEC", 0},
                                            {"Front USB Audio CODEC", 2},
                                            {"USB Audio CODEC", 2}})};
  const CardSearchPass pass = FindInterfaceCard(capture);
  EXPECT_EQ(pass.deviceCount, 4);
  EXPECT_EQ(pass.card, 2);
  EXPECT_EQ(capture.calls, (std::vector<std::string>{"Count", "Name 0", "Name 1", "Name 2"}));
}

TEST(CardSearch, NoDeviceOrALibraryErrorFindsNothing) {
  // A count of zero and a library error of -1 both give card -1, and the count is passed back as
  // it was.
  for (int32_t count : {0, -1}) {
    FakeCapture capture;
    capture.listings = {{count, {}}};
    const CardSearchPass pass = FindInterfaceCard(capture);
    EXPECT_EQ(pass.deviceCount, count);
    EXPECT_EQ(pass.card, -1);
    EXPECT_EQ(capture.calls, std::vector<std::string>{"Count"}) << "no name asked for with count " << count;
  }
}

TEST(CardSearch, TheStandInHasNoDeviceAndRecordsNothing) {
  SetCapture(MakeNoCapture());
  EXPECT_EQ(FindInterfaceCard(Capture()).deviceCount, 0);
  int32_t channels = 7;
  EXPECT_EQ(Capture().GetCaptureDeviceName(0, channels), "");
  EXPECT_EQ(channels, 0);
  EXPECT_NE(Capture().StartCapture(0, 0.5), 0);
  EXPECT_NE(Capture().StopCapture(), 0);
  SetCapture(nullptr);  // the program's own capture again
}

}  // namespace
