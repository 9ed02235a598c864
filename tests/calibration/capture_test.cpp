/*
 * Exercises the capture unit against a scripted audio library and a virtual clock, so recordings,
 * waits and timeouts run instantly and the same way every time. Each test installs the fake
 * backend and clock in SetUp and removes them in TearDown, and FreeCapture runs there too so no
 * stream or buffer outlives a test. Recordings go through the public start, stop, save and free
 * calls, and the tests check the saved bytes against a rebuilt WAV header and the fake's per-frame
 * samples. The device tests check how library devices map to table entries, and how their names
 * are shortened.
 */
#include "calibration/capture.h"
#include "calibration/card_search.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "calibration/capture_api.h"
#include "engine/atomic_file.h"
#include "engine/clock.h"
#include "tests/calibration/fake_audio_input.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace Myportaudiorecord;

// Reads the whole file; a missing file gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Little-endian read of four bytes; the top byte is cast first so shifting it by 24 stays
// unsigned.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The 44 bytes a recording of `frames` frames starts with.
std::vector<uint8_t> ExpectedHeader(uint32_t frames) {
  std::vector<uint8_t> h;
  auto text = [&](const char* s) { h.insert(h.end(), s, s + 4); };
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Standard 16-bit PCM stereo header: the RIFF size is 36 plus the data size, the format is 1
  // (PCM) with 2 channels, and at 48000 Hz the byte rate is 48000 × 4 = 192000 with a 4-byte
  // block.
  text("RIFF"), le(36 + frames * 4, 4), text("WAVE"), text("fmt "), le(16, 4), le(1, 2), le(2, 2);
  le(48000, 4), le(192000, 4), le(4, 2), le(16, 2), text("data"), le(frames * 4, 4);
  return h;
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCaptureBackend(&fake_);
    SetEngineClock(&clock_);
  }
  void TearDown() override {
    FreeCapture();
    SetCaptureBackend(nullptr);
    SetEngineClock(nullptr);
    SetAtomicWriteFailHook(nullptr);
  }

  // Start, stop, save: the file's bytes, or empty when a step failed.
  std::vector<uint8_t> Record(double seconds, const std::string& name = "take.wav") {
    // Short-circuits at the first step that answers non-zero, so a failed start is never stopped
    // or saved here.
    if (StartCapture(0, seconds) != 0 || StopCapture() != 0 || SaveCaptureWav(folder_ / name) != 0) return {};
    return ReadBytes(folder_ / name);
  }

  // The samples hold what the input delivered, frame by frame, or zeros.
  static void ExpectSamples(const std::vector<uint8_t>& file, uint32_t frames, bool zeros) {
    // 44 header bytes plus 4 bytes per stereo 16-bit frame.
    ASSERT_EQ(file.size(), 44 + frames * 4u);
    for (uint32_t f = 0; f < frames; ++f)
      for (int c = 0; c < 2; ++c) {
        int16_t got;
        // memcpy avoids an unaligned int16_t read from the byte vector.
        std::memcpy(&got, &file[44 + f * 4 + c * 2], 2);
        const int16_t want = zeros ? 0 : FakeAudioInput::Sample(f, c);
        // FAIL returns at the first mismatch instead of reporting every frame.
        if (got != want) FAIL() << "frame " << f << " channel " << c << ": " << got << " != " << want;
      }
  }

  FakeAudioInput fake_;
  VirtualClock clock_;
  TempFolder folder_;
};

TEST_F(CaptureTest, FourSecondsMakeTheHeaderAndAllFrames) {
  const auto file = Record(4.0);
  // 4 s × 48000 = 192000 frames; × 4 bytes = 768000, plus the 44-byte header.
  ASSERT_EQ(file.size(), 768044u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 44), ExpectedHeader(192000));
  ExpectSamples(file, 192000, false);
  // The fake's default input is device 4, so entry 0 opens it.
  EXPECT_EQ(fake_.openedDevice, 4);  // entry 0: the library's default input
  EXPECT_EQ(GetCaptureState().numBytes, 768000);
  EXPECT_EQ(FreeCapture(), 0);
  // After FreeCapture the library has been terminated as often as it was initialised, and no
  // stream is left open.
  EXPECT_EQ(fake_.initialized, 0);
  EXPECT_EQ(fake_.openStreams, 0);
}

struct BufferCase {
  const char* name;
  double seconds;
  std::vector<unsigned long> buffers;
  bool nullInput;
  uint32_t frames;
  // A zero skips the check because the count of 512-frame calls after odd sizes is not fixed here.
  size_t callbacks;  // 0: not checked
};

class CaptureBuffers : public CaptureTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(CaptureBuffers, RecordTheRequestedFrames) {
  const BufferCase& c = GetParam();
  fake_.buffers = c.buffers;
  fake_.nullInput = c.nullInput;
  const auto file = Record(c.seconds);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(Le32(file, 40), c.frames * 4);
  ExpectSamples(file, c.frames, c.nullInput);
  if (c.callbacks) {
    EXPECT_EQ(fake_.callbackAnswers.size(), c.callbacks);
  }
  // Every case ends with the callback answering 1, the answer that ends the stream.
  EXPECT_EQ(fake_.callbackAnswers.back(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    , CaptureBuffers,
    ::testing::Values(
        // 24000 = 46 × 512 + 448: the 47th buffer is partial and ends the stream.
        BufferCase{"HalfSecondEndsInAPartialBuffer", 0.5, {}, false, 24000, 47},
        // 1536 = 3 × 512: the fourth call, with no room left, ends it.
        BufferCase{"ExactMultipleEndsOneCallLater", 0.032, {}, false, 1536, 4},
        BufferCase{"OddBufferSizes", 0.1, {1, 333, 1023, 7, 2047}, false, 4800, 0},
        BufferCase{"NullInputGivesZeros", 0.1, {}, true, 4800, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, AnEarlyEndWritesOnlyTheRecordedFrames) {
  fake_.buffers = {512, 512, 100};
  fake_.end = FakeAudioInput::End::EndEarly;
  const auto file = Record(1.0);
  // Three buffers of 512, 512 and 100 give 1124 frames, fewer than the 48000 asked for, and both
  // header sizes use 1124.
  EXPECT_EQ(Le32(file, 4), 36u + 1124 * 4);
  EXPECT_EQ(Le32(file, 40), 1124u * 4);
  ExpectSamples(file, 1124, false);
  EXPECT_EQ(clock_.NowMs(), 0u);  // an ended stream is not waited for
}

TEST_F(CaptureTest, AStreamThatNeverEndsIsStoppedAfterEightyWaits) {
  fake_.buffers = {512};
  fake_.end = FakeAudioInput::End::Never;
  ASSERT_EQ(StartCapture(0, 4.0), 0);
  ASSERT_EQ(StopCapture(), 0);
  // The fake stream stays active after its one buffer; StopCapture waits 80 times before it gives
  // up, and the virtual clock then reads 8000 ms.
  EXPECT_EQ(clock_.NowMs(), 80u * 100);
  ASSERT_EQ(SaveCaptureWav(folder_ / "short.wav"), 0);
  ExpectSamples(ReadBytes(folder_ / "short.wav"), 512, false);
}

TEST_F(CaptureTest, NoFirstBufferWithinFiveSecondsFailsTheStart) {
  // With no scripted buffers and End::Never, Start delivers nothing, so no first buffer ever
  // arrives.
  fake_.end = FakeAudioInput::End::Never;
  EXPECT_EQ(StartCapture(0, 1.0), kCaptureError);
  // The start gives up after about five virtual seconds and still releases the library.
  EXPECT_GE(clock_.NowMs(), 5000u);
  EXPECT_LT(clock_.NowMs(), 5100u);
  EXPECT_EQ(fake_.initialized, 0);
  EXPECT_EQ(fake_.openStreams, 0);
}

// A failure anywhere leaves nothing open and no buffer; the calls after it
// answer 10, 10, 0 and reach no library.
TEST_F(CaptureTest, AFailedCallLeavesNothingOpen) {
  struct Case {
    const char* name;
    // A pointer to the fake's field that is set to fail, so one loop covers each library step.
    int FakeAudioInput::*fail;
    bool failsAtStop;
  };
  const Case cases[] = {{"initialise", &FakeAudioInput::failInitialize, false},
                        {"list", &FakeAudioInput::failList, false},
                        {"open", &FakeAudioInput::failOpen, false},
                        {"start", &FakeAudioInput::failStart, false},
                        {"close", &FakeAudioInput::failClose, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case, so an earlier case's failure flag or counts cannot carry over.
    fake_ = FakeAudioInput();
    fake_.*c.fail = FakeAudioInput::kFailure;
    if (c.failsAtStop) {
      // A failing close only shows at stop, so this start succeeds.
      ASSERT_EQ(StartCapture(0, 0.1), 0);
      EXPECT_EQ(StopCapture(), kCaptureError);
    } else {
      EXPECT_EQ(StartCapture(0, 0.1), kCaptureError);
      EXPECT_TRUE(GetCaptureState().buffer.empty());
    }
    EXPECT_EQ(fake_.initialized, 0);
    EXPECT_EQ(fake_.openStreams, 0);
    // Any library call made by the calls below would raise this count.
    const int calls = fake_.libraryCalls;
    EXPECT_EQ(StopCapture(), kCaptureError);
    EXPECT_EQ(SaveCaptureWav(folder_ / "none.wav"), kCaptureError);
    EXPECT_EQ(FreeCapture(), 0);
    EXPECT_EQ(fake_.libraryCalls, calls);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "none.wav"));
  }
}

TEST_F(CaptureTest, BadDurationsAndDevicesFailTheStart) {
  // Zero, negative, tiny, NaN, infinite and huge durations are all refused before any library
  // call.
  for (double seconds : {0.0, -1.0, 1e-6, std::nan(""), std::numeric_limits<double>::infinity(), 1e6}) {
    EXPECT_EQ(StartCapture(0, seconds), kCaptureError) << seconds;
  }
  EXPECT_EQ(fake_.libraryCalls, 0);
  // The table has entries 0 to 4, so 5 and 99 are out of range, like -1.
  for (int device : {-1, 5, 99}) EXPECT_EQ(StartCapture(device, 0.1), kCaptureError) << device;
  fake_.defaultInput = -1;  // inputs, but none is the default
  EXPECT_EQ(StartCapture(0, 0.1), kCaptureError);
  EXPECT_EQ(fake_.initialized, 0);
  EXPECT_EQ(fake_.openStreams, 0);
}

TEST_F(CaptureTest, EntryNRecordsFromTheNthInput) {
  // Entry 1 is device 0 and entry 2 is device 2: device 1 has no input channels and gets no entry.
  ASSERT_EQ(StartCapture(2, 0.01), 0);  // the HDMI output is no input
  EXPECT_EQ(fake_.openedDevice, 2);
  // A second start while a recording is running is refused.
  EXPECT_EQ(StartCapture(0, 0.01), kCaptureError);  // one recording at a time
  EXPECT_EQ(StopCapture(), 0);
}

TEST_F(CaptureTest, AFailedWriteLeavesThePreviousFile) {
  ASSERT_FALSE(Record(0.01, "take.wav").empty());
  const auto before = ReadBytes(folder_ / "take.wav");
  fake_.nullInput = true;
  ASSERT_EQ(StartCapture(0, 0.02), 0);
  ASSERT_EQ(StopCapture(), 0);
  // Makes only the write step of the atomic save fail, with ENOSPC.
  SetAtomicWriteFailHook([](AtomicWriteStep step) { return step == AtomicWriteStep::Write ? ENOSPC : 0; });
  EXPECT_EQ(SaveCaptureWav(folder_ / "take.wav"), kCaptureError);
  EXPECT_EQ(ReadBytes(folder_ / "take.wav"), before);
  // One entry in the folder: the failed save left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1);
  EXPECT_EQ(SaveCaptureWav((folder_.Path() / "missing" / "take.wav").string()), kCaptureError);
  // Saving into a missing folder fails without creating that folder.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

TEST_F(CaptureTest, TheDeviceTableListsInputsUnderStableNames) {
  ASSERT_EQ(CountCaptureDevices(), 5);
  const int countCalls = fake_.libraryCalls;
  // Entry 0 is the default input with device 4's 32 channels, the HDMI device is left out, and
  // each name loses its hardware address.
  const std::pair<const char*, int> want[] = {{kDefaultInputName, 32},
                                              {"HDA Intel PCH: ALC892 Analog", 2},
                                              {"xx USB Audio CODEC: USB Audio", 2},
                                              {"pulse", 32},
                                              {"default", 32}};
  for (int i = 0; i < 5; ++i) {
    std::string name;
    EXPECT_EQ(GetCaptureDeviceName(i, name), want[i].second) << i;
    EXPECT_EQ(name, want[i].first);
  }
  std::string name = "stale";
  // An index past the table answers 0 channels and clears the name.
  EXPECT_EQ(GetCaptureDeviceName(5, name), 0);
  EXPECT_EQ(name, "");
  EXPECT_EQ(fake_.initialized, 0);  // released after every query
  // Names come from the list read by the last count, so asking for them makes no library call.
  EXPECT_EQ(fake_.libraryCalls, countCalls) << "the names are those the count read";

  // A card plugged in since: the next count lists it.
  fake_.devices.push_back({"USB Audio CODEC: USB Audio (hw:3,0)", 2});
  ASSERT_EQ(CountCaptureDevices(), 6);
  EXPECT_EQ(GetCaptureDeviceName(5, name), 2);
  EXPECT_EQ(name, "USB Audio CODEC: USB Audio");

  // A device with no input channels gets no entry, so the count is 0.
  fake_.devices = {{"HDA Intel PCH: HDMI 0 (hw:0,3)", 0}};
  EXPECT_EQ(CountCaptureDevices(), 0);
  fake_.failInitialize = FakeAudioInput::kFailure;
  // A library that cannot start makes the count answer -1.
  EXPECT_EQ(CountCaptureDevices(), -1);
}

TEST(CaptureDeviceNames, HardwareAddressesAreDroppedAndTheUsbRuleHolds) {
  struct Case {
    const char* library;
    const char* listed;
    bool usb;
  };
  const Case cases[] = {
      {"xx USB Audio CODEC: USB Audio (hw:2,0)", "xx USB Audio CODEC: USB Audio", true},
      {"USB Audio CODEC: USB Audio (plughw:12,3)", "USB Audio CODEC: USB Audio", true},
      {"USB Audio CODEC ", "USB Audio CODEC ", true},
      {"USB Audio CODE", "USB Audio CODE", false},
      {"Scarlett 2i2 USB: Audio (hw:1,0)", "Scarlett 2i2 USB: Audio", false},
      {"name (hw:1,0) inside", "name (hw:1,0) inside", false},
      {"pulse", "pulse", false},
      {kDefaultInputName, kDefaultInputName, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StableDeviceName(c.library), c.listed);
    EXPECT_EQ(IsUsbAudioCodecName(StableDeviceName(c.library)), c.usb) << c.library;
  }
  // The default input's name has no "USB", so it can never pass as the interface card.
  EXPECT_EQ(std::string(kDefaultInputName).find("USB"), std::string::npos);
}

TEST_F(CaptureTest, TheSeamRecordsThroughThisUnit) {
  // Passing nullptr puts the program's own capture back, which records through this unit and the
  // fake backend.
  SetCapture(nullptr);
  CaptureApi& capture = Capture();
  EXPECT_EQ(capture.CountCaptureDevices(), 5);
  int32_t channels = 0;
  EXPECT_EQ(capture.GetCaptureDeviceName(2, channels), "xx USB Audio CODEC: USB Audio");
  EXPECT_EQ(channels, 2);
  ASSERT_EQ(capture.StartCapture(0, 0.5), 0);
  ASSERT_EQ(capture.StopCapture(), 0);
  ASSERT_EQ(capture.SaveCaptureWav(folder_ / "seam.wav"), 0);
  EXPECT_EQ(capture.FreeCapture(), 0);
  // 0.5 s is 24000 frames, 4 bytes each, after the 44-byte header.
  EXPECT_EQ(std::filesystem::file_size(folder_ / "seam.wav"), 44u + 24000 * 4);
  // Once the capture is freed, nothing is left to stop.
  EXPECT_NE(capture.StopCapture(), 0);
}

}  // namespace
