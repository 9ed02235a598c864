// The file images are raw little-endian memory: pin a few values at their
// byte offsets in one record of each kind.

#include "engine/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The object's bytes exactly as they sit in memory, padding included, so the test can check the
// file layout byte by byte.
template <typename T>
std::vector<uint8_t> Image(const T& record) {
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// n bytes from offset; offset + n must not pass the end of the image.
std::vector<uint8_t> At(const std::vector<uint8_t>& image, size_t offset, size_t n) {
  return {image.begin() + static_cast<long>(offset), image.begin() + static_cast<long>(offset + n)};
}

using Bytes = std::vector<uint8_t>;

TEST(RecordImages, Loudspeaker) {
  LoudspeakerRecord r{};
  r.key = 0x00123456;
  std::strcpy(r.model, "Hapsu");
  std::strcpy(r.versions[1], "H2");
  r.channelBits = 0x5;
  r.level = -1.5f;  // 0xBFC00000
  r.distanceM = 2.0f;  // 0x40000000
  r.notchQ[7] = 1.0f;  // 0x3F800000
  r.notchRate[7] = 48000;
  r.extraGainDb = 18;
  const Bytes image = Image(r);
  // A loudspeaker record must be 636 bytes. Fields are read at fixed offsets, so any change in
  // size moves every offset after it.
  ASSERT_EQ(image.size(), 636u);
  // Little-endian: 0x00123456 is stored lowest byte first.
  EXPECT_EQ(At(image, 0, 4), (Bytes{0x56, 0x34, 0x12, 0x00}));
  EXPECT_EQ(At(image, 4, 6), (Bytes{'H', 'a', 'p', 's', 'u', 0}));
  EXPECT_EQ(At(image, 59, 3), (Bytes{'H', '2', 0}));
  EXPECT_EQ(At(image, 76, 4), (Bytes{0x05, 0, 0, 0}));
  EXPECT_EQ(At(image, 96, 4), (Bytes{0x00, 0x00, 0xC0, 0xBF}));
  EXPECT_EQ(At(image, 104, 4), (Bytes{0x00, 0x00, 0x00, 0x40}));
  EXPECT_EQ(At(image, 400, 4), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  EXPECT_EQ(At(image, 432, 4), (Bytes{0x80, 0xBB, 0x00, 0x00}));
  // extraGainDb takes a single byte at offset 436.
  EXPECT_EQ(image[436], 18);
}

TEST(RecordImages, Subwoofer) {
  SubwooferRecord r{};
  r.key = 300401;  // 0x00049571
  r.inputSlotModes = 0xA5;
  r.groupMasks[3][1] = 0x80000000;
  r.inputCable[3] = 4;
  r.lfeGainDb = -10;
  r.lfeBandwidthHz = 120;
  r.nodeFlag = 1;
  r.crossoverHz = 85;
  r.cancelDistanceM = 0.5f;  // 0x3F000000
  const Bytes image = Image(r);
  // A subwoofer record is 680 bytes.
  ASSERT_EQ(image.size(), 680u);
  EXPECT_EQ(At(image, 0, 4), (Bytes{0x71, 0x95, 0x04, 0x00}));
  EXPECT_EQ(image[80], 0xA5);
  EXPECT_EQ(At(image, 112, 4), (Bytes{0, 0, 0, 0x80}));
  EXPECT_EQ(At(image, 128, 4), (Bytes{4, 0, 0, 0}));
  // lfeGainDb is one signed byte, so -10 is stored as 0xF6.
  EXPECT_EQ(image[145], 0xF6);
  EXPECT_EQ(At(image, 148, 4), (Bytes{120, 0, 0, 0}));
  // nodeFlag is one byte at offset 153, between the 4-byte fields at 148 and 160.
  EXPECT_EQ(image[153], 1);
  EXPECT_EQ(At(image, 160, 4), (Bytes{85, 0, 0, 0}));
  EXPECT_EQ(At(image, 476, 4), (Bytes{0, 0, 0, 0x3F}));
}

TEST(RecordImages, HeaderAndWorkingCopies) {
  SetupHeader h{};
  std::strcpy(h.magic, "QEL_1001");
  h.volumeLevels[3] = -100;  // 0xFFFFFF9C
  h.referenceSplLevel = 70.0f;  // 0x428C0000
  h.byteOrderMarker = 0x04030201;
  const Bytes header = Image(h);
  EXPECT_EQ(At(header, 0, 9), (Bytes{'Q', 'E', 'L', '_', '1', '0', '0', '1', 0}));
  EXPECT_EQ(At(header, 36, 4), (Bytes{0x9C, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(At(header, 3880, 4), (Bytes{0x00, 0x00, 0x8C, 0x42}));
  // Stored as 01 02 03 04, the marker shows a little-endian image.
  EXPECT_EQ(At(header, 3892, 4), (Bytes{0x01, 0x02, 0x03, 0x04}));

  EditBuffer e{};
  e.notchQ[0] = 1.0f;
  e.extraGainDb = 6;
  const Bytes edit = Image(e);
  EXPECT_EQ(At(edit, 252, 4), (Bytes{0, 0, 0x80, 0x3F}));
  EXPECT_EQ(edit[284], 6);

  SubwooferEditBuffer s{};
  s.phaseDeg = -15;
  s.cancelDistanceM = 2.0f;
  const Bytes sub = Image(s);
  // A 4-byte signed phase: -15 is 0xFFFFFFF1, stored low byte first.
  EXPECT_EQ(At(sub, 104, 4), (Bytes{0xF1, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(At(sub, 336, 4), (Bytes{0, 0, 0, 0x40}));
}

}  // namespace
