/*
 * Drives the calibration mixer code against FakeMixer, which is installed as the mixer backend
 * before each test and removed after. It checks how a percent level maps onto an element's range,
 * and which line is used when the named one is unknown. It also checks how FindMeasurementInput
 * chooses a mixer and a line, and that errors leave every output as it was. Separate tests cover
 * the USB codec name match, device naming through a two-device CaptureApi, and the real ALSA
 * backend.
 */
#include "calibration/mixer.h"

#include <gtest/gtest.h>

#include "calibration/capture_api.h"
#include "calibration/card_search.h"
#include "tests/calibration/fake_mixer.h"

namespace {

class MixerTest : public ::testing::Test {
 protected:
  // The fixture keeps a raw pointer while SetMixerBackend takes ownership. The pointer stays valid
  // until TearDown installs nullptr.
  void SetUp() override {
    auto fake = std::make_unique<FakeMixer>();
    mixer = fake.get();
    SetMixerBackend(std::move(fake));
  }
  void TearDown() override { SetMixerBackend(nullptr); }

  // The outputs start at values no search produces (7, 77, "-"), so a test can tell which ones
  // FindMeasurementInput left untouched.
  struct Found {
    std::string name = "-";
    std::string line = "Microphone";
    uint8_t found = 7;
    uint32_t mixerId = 77;
    uint8_t noLevelControl = 7;
    uint8_t error = 7;
  };
  Found Find(bool usb) {
    Found f;
    FindMeasurementInput(f.name, f.line, f.found, usb, f.mixerId, f.noLevelControl, f.error);
    return f;
  }

  FakeMixer* mixer = nullptr;
};

TEST(UsbCodecName, MatchesFromTheFirstUsb) {
  EXPECT_TRUE(IsUsbAudioCodecName("USB Audio CODEC"));
  EXPECT_TRUE(IsUsbAudioCodecName("USB Audio CODEC "));
  EXPECT_TRUE(IsUsbAudioCodecName("xx USB Audio CODEC: USB Audio (hw:2,0)"));
  EXPECT_FALSE(IsUsbAudioCodecName("USB Mic USB Audio CODEC"));  // only the first "USB" counts
  EXPECT_FALSE(IsUsbAudioCodecName("USB Audio CODE"));
  EXPECT_FALSE(IsUsbAudioCodecName("default"));
  EXPECT_FALSE(IsUsbAudioCodecName(""));
}

TEST_F(MixerTest, LevelInPercentOfTheRange) {
  mixer->elements["default"] = {Volume("Capture", 0, 65535), Volume("Odd", -20, 80)};
  // Percent maps linearly onto the range and truncates. 50 of 0..65535 gives 32767, and 50 of
  // -20..80 gives -20 + 50 = 30. Both 100 and 250 of -20..80 give 80.
  EXPECT_EQ(SetRecordingLevel(50, 0, "Capture"), 0u);
  EXPECT_EQ(SetRecordingLevel(50, 0, "Odd"), 0u);
  EXPECT_EQ(SetRecordingLevel(100, 0, "Odd"), 0u);
  EXPECT_EQ(SetRecordingLevel(250, 0, "Odd"), 0u);  // kept within the range
  EXPECT_EQ(mixer->sets, (std::vector<FakeMixer::Set>{
                             {"default", "Capture", 32767}, {"default", "Odd", 30}, {"default", "Odd", 80},
                             {"default", "Odd", 80}}));
  uint32_t percent = 0;
  EXPECT_EQ(GetRecordingLevel(percent, 0, "Capture"), 0u);
  // Reading 32767 of 0..65535 back gives 49.99… percent, truncated to 49, so a set and a get need
  // not round-trip.
  EXPECT_EQ(percent, 49u);
  EXPECT_EQ(SetRecordingLevel(50, 0, "Odd"), 0u);
  EXPECT_EQ(GetRecordingLevel(percent, 0, "Odd"), 0u);
  // On -20..80 the value 30 is (30 + 20) / 100 of the range, which reads back exactly as 50.
  EXPECT_EQ(percent, 50u);
}

TEST_F(MixerTest, UnknownLineFallsBackToThePickedOne) {
  mixer->elements["default"] = {Volume("Mic", 0, 100, 10), Volume("Capture", 0, 100, 40)};
  uint32_t percent = 0;
  // No element is named "Microphone", so the read and the set use the line the search would pick.
  // Here that is Capture, chosen over Mic, which reads 40.
  EXPECT_EQ(GetRecordingLevel(percent, 0, "Microphone"), 0u);
  EXPECT_EQ(percent, 40u);
  EXPECT_EQ(SetRecordingLevel(70, 0, "Microphone"), 0u);
  EXPECT_EQ(mixer->sets, (std::vector<FakeMixer::Set>{{"default", "Capture", 70}}));
}

TEST_F(MixerTest, ErrorsLeaveTheLevel) {
  mixer->mixers.push_back({"hw:0", "HDA Intel"});
  // Each id fails differently: 0 has no capture volume, 1 has an empty range, and 9 is no mixer at
  // all. None of them may change percent or record a set.
  mixer->elements["default"] = {Source("Capture Source", "Line")};  // no capture volume at all
  mixer->elements["hw:0"] = {Volume("Capture", 5, 5)};               // an empty range
  uint32_t percent = 33;
  for (uint32_t id : {0u, 1u, 9u}) {
    SCOPED_TRACE(id);
    EXPECT_NE(GetRecordingLevel(percent, id, "Capture"), 0u);
    EXPECT_NE(SetRecordingLevel(50, id, "Capture"), 0u);
  }
  EXPECT_EQ(percent, 33u);
  EXPECT_TRUE(mixer->sets.empty());
}

TEST_F(MixerTest, LineChoice) {
  struct Case {
    const char* what;
    std::vector<MixerElement> elements;
    const char* line;
    uint8_t noLevelControl;
  };
  // The cases fix the choice order. First comes a volume element named after the selected source;
  // otherwise Capture, even after Mic; otherwise the first element with a volume. When none has a
  // volume, the line is "Microphone" and noLevelControl is set.
  const Case cases[] = {
      {"selected source with a volume",
       {Volume("Mic", 0, 31), Volume("Capture", 0, 63), Source("Input Source", "Line"), Volume("Line", 0, 31)},
       "Line", 0},
      {"selected source without a volume",
       {Volume("Mic", 0, 31), Source("Capture Source", "Rear Mic"), Volume("Capture", 0, 63)}, "Capture", 0},
      {"Capture before Mic", {Volume("Mic", 0, 31), Volume("Capture", 0, 63)}, "Capture", 0},
      {"the first with a volume", {Source("Input Source", "Front Mic"), Volume("Mic Boost", 0, 3)}, "Mic Boost", 0},
      {"no capture volume", {Source("Input Source", "Mic")}, "Microphone", 1},
      {"no elements", {}, "Microphone", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mixer->elements["default"] = c.elements;
    const Found f = Find(false);
    // found stays 1 even without level control, because the mixer itself opened.
    EXPECT_EQ(f.found, 1);
    EXPECT_EQ(f.error, 0);
    EXPECT_EQ(f.mixerId, 0u);
    EXPECT_EQ(f.name, "default");
    EXPECT_EQ(f.line, c.line);
    EXPECT_EQ(f.noLevelControl, c.noLevelControl);
  }
}

TEST_F(MixerTest, MixerSearch) {
  // hw:1 counts as a codec because its name has "USB Audio CODEC" after its first "USB", but it
  // has no elements, so it fails to open.
  mixer->mixers = {{"default", "default"}, {"hw:0", "HDA Intel PCH"}, {"hw:1", "Box USB Audio CODEC"},
                   {"hw:2", "USB Audio CODEC"}};
  mixer->elements["default"] = {Volume("Capture", 0, 10)};
  mixer->elements["hw:2"] = {Volume("Mic", 0, 10)};

  // The first codec does not open: the next one is taken, the failure noted.
  Found usb = Find(true);
  EXPECT_EQ(usb.found, 1);
  EXPECT_EQ(usb.error, 1);
  // mixerId is the index in the mixers list, and name is the mixer's display name, not its device
  // string.
  EXPECT_EQ(usb.mixerId, 3u);
  EXPECT_EQ(usb.name, "USB Audio CODEC");
  EXPECT_EQ(usb.line, "Mic");
  EXPECT_EQ(usb.noLevelControl, 0);

  // Without the USB search, the default mixer at id 0 is used.
  const Found plain = Find(false);
  EXPECT_EQ(plain.found, 1);
  EXPECT_EQ(plain.mixerId, 0u);
  EXPECT_EQ(plain.line, "Capture");

  // Nothing opens: not found, the outputs as they were.
  mixer->elements.clear();
  for (bool search : {false, true}) {
    const Found none = Find(search);
    EXPECT_EQ(none.found, 0);
    EXPECT_EQ(none.error, 1);
    EXPECT_EQ(none.mixerId, 77u);
    EXPECT_EQ(none.line, "Microphone");
  }
  mixer->mixers.resize(2);  // no codec at all
  // With no codec left to try, the USB search sets no error, only not found. The error marks a
  // codec that failed to open.
  EXPECT_EQ(Find(true).error, 0);
  EXPECT_EQ(Find(true).found, 0);
}

// Only index 1 has a name and two channels, and the recording calls return a fixed nonzero status.
class TwoDevices final : public CaptureApi {
 public:
  int32_t CountCaptureDevices() override { return 2; }
  std::string GetCaptureDeviceName(int32_t index, int32_t& channels) override {
    channels = index == 1 ? 2 : 0;
    return index == 1 ? "USB Audio CODEC" : "";
  }
  int32_t StartCapture(int32_t, double) override { return 10; }
  int32_t StopCapture() override { return 10; }
  int32_t SaveCaptureWav(const std::string&) override { return 10; }
  int32_t FreeCapture() override { return 0; }
};

TEST(RecordingLineDevice, NamesTheCaptureDevice) {
  SetCapture(std::make_unique<TwoDevices>());
  int32_t channels = -1;
  EXPECT_EQ(GetRecordingLineDeviceName(1, channels), "USB Audio CODEC");
  EXPECT_EQ(channels, 2);
  // Any index other than 1 gets an empty name and zero channels from TwoDevices, and
  // GetRecordingLineDeviceName passes them on.
  EXPECT_EQ(GetRecordingLineDeviceName(5, channels), "");
  EXPECT_EQ(channels, 0);
  // The capture is reset so that later tests do not use this one.
  SetCapture(nullptr);
}

TEST(AlsaMixer, DefaultComesFirstAndAnUnknownCardDoesNotOpen) {
  // Uses the real ALSA backend. Default comes first, every other device is an "hw:" name, and a
  // card that is not present fails both reads and writes.
  const auto alsa = MakeAlsaMixerBackend();
  const std::vector<MixerDevice> mixers = alsa->ListMixers();
  ASSERT_FALSE(mixers.empty());
  EXPECT_EQ(mixers[0].device, "default");
  for (size_t j = 1; j < mixers.size(); ++j) EXPECT_EQ(mixers[j].device.rfind("hw:", 0), 0u);
  std::vector<MixerElement> elements;
  EXPECT_FALSE(alsa->ReadElements("hw:99", elements));
  EXPECT_FALSE(alsa->SetCaptureVolume("hw:99", "Capture", 0));
}

}  // namespace
