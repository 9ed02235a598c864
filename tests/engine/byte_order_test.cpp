// Hand-built images decode to the expected fields whatever the host; random
// images and records survive both directions bit for bit, NaNs included.

#include "engine/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Outputs start out filled with this, so a field the codec skips shows.
constexpr uint8_t kUnwritten = 0xEE;

// Copies the bytes into the image starting at offset at. The image must already be long enough.
void Put(Bytes& image, size_t at, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
}

template <typename R>
Bytes Memory(const R& record) {
  // The record's raw bytes as laid out in host memory, padding included.
  Bytes bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// Names the first differing offset rather than dumping kilobytes.
testing::AssertionResult SameBytes(const Bytes& got, const Bytes& want) {
  // Reports only the first difference, by size or by offset, with both byte values.
  if (got.size() != want.size()) return testing::AssertionFailure() << got.size() << " bytes, want " << want.size();
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i])
      return testing::AssertionFailure() << "offset " << i << ": " << int{got[i]} << ", want " << int{want[i]};
  }
  return testing::AssertionSuccess();
}

// Binds a record type to its two converters, so the golden tests and the table below share one set
// of helpers.
template <typename R, void (*ToHost)(const uint8_t*, R&), void (*ToFile)(const R&, uint8_t*)>
struct Codec {
  static R Decode(const Bytes& image) {
    R record;
    // Filling the record with kUnwritten first means any field that ToHost skips keeps 0xEE and
    // shows in a comparison.
    std::memset(&record, kUnwritten, sizeof record);
    ToHost(image.data(), record);
    return record;
  }
  static Bytes Encode(const R& record) {
    // The image starts as all kUnwritten for the same reason: a field that ToFile skips shows as
    // 0xEE.
    Bytes image(sizeof record, kUnwritten);
    ToFile(record, image.data());
    return image;
  }
  // Record bytes in and out, so one table serves all five kinds.
  static Bytes DecodedMemory(const Bytes& image) { return Memory(Decode(image)); }
  static Bytes EncodedFromMemory(const Bytes& memory) {
    R record;
    std::memcpy(&record, memory.data(), sizeof record);
    return Encode(record);
  }
};

using Header = Codec<SetupHeader, ConvertSetupHeaderToHost, ConvertSetupHeaderToFile>;
using Speaker = Codec<LoudspeakerRecord, ConvertLoudspeakerRecordToHost, ConvertLoudspeakerRecordToFile>;
using Sub = Codec<SubwooferRecord, ConvertSubwooferRecordToHost, ConvertSubwooferRecordToFile>;
using Settings = Codec<EditBuffer, ConvertLoudspeakerSettingsToHost, ConvertLoudspeakerSettingsToFile>;
using SubSettings = Codec<SubwooferEditBuffer, ConvertSubwooferSettingsToHost, ConvertSubwooferSettingsToFile>;

// Keeps all n bytes, NULs included, so bytes after a terminator are compared too.
std::string Text(const char* field, size_t n) { return {field, n}; }

TEST(ByteOrderGolden, SetupHeader) {
  Bytes image(kSetupHeaderBytes, 0);
  Put(image, 0, {'Q', 'E', 'L', '_', '1', '0', '0', '1', 0, 'x'});  // magic, a leftover after the NUL
  Put(image, 20, {0x55});                                          // magic's last byte
  // The file is little-endian. Example: 0xF6 as a signed byte is 0xF6 - 0x100 = -10.
  Put(image, 21, {0xF6});                                          // systemDelayOffsetMs -10
  Put(image, 22, {0x12, 0x34});                                    // gap
  Put(image, 24, {0x10, 0x00, 0x00, 0x00});                        // volumeLevels[0] 16
  Put(image, 36, {0xFF, 0xFF, 0xFF, 0xFF});                        // volumeLevels[3] -1
  Put(image, 88, {'Z'});                                           // groupNames[0][40]
  Put(image, 89, {'F', 'r', 'o', 'n', 't', 0});                    // groupNames[1]
  Put(image, 1364, {0x03, 0x00, 0x00, 0x00});                      // cableCount
  Put(image, 3480, {0x05, 0x00, 0x00, 0x00});                      // channelOrder[0]
  Put(image, 3604, {0x20, 0x00, 0x00, 0x00});                      // channelOrder[31]
  Put(image, 3864, {0x02, 0x00, 0x00, 0x00});                      // subwooferCount
  Put(image, 3868, {0x0A, 0x00, 0x00, 0x00});                      // twoWayCount
  // 0x01 + 0x01 * 256 = 257, which shows the second byte is read as the higher one.
  Put(image, 3872, {0x01, 0x01, 0x00, 0x00});                      // threeWayCount 257
  // The bytes form 0x42AB0000: exponent 133 gives 2^6, and the mantissa gives 1.3359375, so
  // 1.3359375 * 64 = 85.5.
  Put(image, 3880, {0x00, 0x00, 0xAB, 0x42});                      // referenceSplLevel 85.5
  Put(image, 3892, {0x01, 0x02, 0x03, 0x04});                      // byteOrderMarker
  Put(image, 3896, {0x78, 0x56, 0x34, 0x12});                      // profileIndex
  Put(image, 3900, {0xAB});                                        // reserved[0]
  Put(image, 4095, {0xCD});                                        // reserved[195]

  const SetupHeader h = Header::Decode(image);
  // 21 bytes: 10 written, then 10 zeros, then 0x55. The magic must be copied as raw bytes, not as
  // a C string that stops at the NUL.
  EXPECT_EQ(Text(h.magic, 21), std::string("QEL_1001\0x", 10) + std::string(10, '\0') + "\x55");
  EXPECT_EQ(h.systemDelayOffsetMs, -10);
  EXPECT_EQ(h.gap22[0], 0x12);
  EXPECT_EQ(h.gap22[1], 0x34);
  EXPECT_EQ(h.volumeLevels[0], 16);
  EXPECT_EQ(h.volumeLevels[3], -1);
  EXPECT_EQ(h.groupNames[0][40], 'Z');
  EXPECT_STREQ(h.groupNames[1], "Front");
  EXPECT_EQ(h.cableCount, 3);
  EXPECT_EQ(h.channelOrder[0], 5);
  EXPECT_EQ(h.channelOrder[31], 32);
  EXPECT_EQ(h.subwooferCount, 2);
  EXPECT_EQ(h.twoWayCount, 10);
  EXPECT_EQ(h.threeWayCount, 257);
  EXPECT_EQ(h.referenceSplLevel, 85.5f);
  // The marker is decoded like any other little-endian word, so bytes 01 02 03 04 read as
  // 0x04030201.
  EXPECT_EQ(h.byteOrderMarker, 0x04030201u);
  EXPECT_EQ(h.profileIndex, 0x12345678);
  EXPECT_EQ(h.reserved[0], 0xAB);
  EXPECT_EQ(h.reserved[195], 0xCD);
  // Re-encoding gives back the exact image, including the gap bytes and every reserved byte.
  EXPECT_TRUE(SameBytes(Header::Encode(h), image));
}

TEST(ByteOrderGolden, LoudspeakerRecord) {
  Bytes image(kLoudspeakerRecordBytes, 0);
  Put(image, 0, {0x78, 0x56, 0x34, 0x12});                   // key
  Put(image, 4, {'H', 'a', 'p', 's', 'u', 0, 'x', 'y'});     // model, leftovers after the NUL
  Put(image, 74, {0xA7, 0x5C});                              // gap
  // FE FF FF FF is 0xFFFFFFFE, which is -2 in two's complement.
  Put(image, 84, {0xFE, 0xFF, 0xFF, 0xFF});                  // groupMaskA -2
  Put(image, 96, {0xCD, 0xCC, 0xCC, 0xBD});                  // level -0.1
  Put(image, 400, {0xC3, 0xF5, 0x48, 0x40});                 // notchQ[7] 3.14
  // 0xBB80 = 187 * 256 + 128 = 48000.
  Put(image, 432, {0x80, 0xBB, 0x00, 0x00});                 // notchRate[7] 48000
  Put(image, 436, {18});                                     // extraGainDb
  Put(image, 437, {0x11});                                   // reserved[0]
  Put(image, 635, {0x99});                                   // reserved[198]

  const LoudspeakerRecord r = Speaker::Decode(image);
  EXPECT_EQ(r.key, 0x12345678);
  EXPECT_EQ(Text(r.model, 20), std::string("Hapsu\0xy", 8) + std::string(12, '\0'));
  EXPECT_EQ(r.gap74[0], 0xA7);
  EXPECT_EQ(r.gap74[1], 0x5C);
  EXPECT_EQ(r.groupMaskA, -2);
  EXPECT_EQ(r.level, -0.1f);
  EXPECT_EQ(r.notchQ[7], 3.14f);
  // The neighbouring slot still reads 0, so writing notchRate[7] did not spill into it.
  EXPECT_EQ(r.notchRate[6], 0);
  EXPECT_EQ(r.notchRate[7], 48000);
  EXPECT_EQ(r.extraGainDb, 18);
  EXPECT_EQ(r.reserved[0], 0x11);
  EXPECT_EQ(r.reserved[198], 0x99);
  EXPECT_TRUE(SameBytes(Speaker::Encode(r), image));
}

TEST(ByteOrderGolden, SubwooferRecord) {
  Bytes image(kSubwooferRecordBytes, 0);
  // 0x71 + 0x95 * 256 + 0x04 * 65536 = 113 + 38144 + 262144 = 300401.
  Put(image, 0, {0x71, 0x95, 0x04, 0x00});  // key 300401
  Put(image, 80, {0xA5, 0x00, 0x00, 0x80});  // inputSlotModes, top bit set
  Put(image, 108, {0x01, 0x00, 0x00, 0x00});  // groupMasks[3][0]
  Put(image, 112, {0x00, 0x00, 0x00, 0x80});  // groupMasks[3][1]
  Put(image, 145, {0xF6});                    // lfeGainDb -10
  Put(image, 154, {0x5A, 0xA5});              // gap
  // 0xFFFFFF4C is -(0x100 - 0x4C) = -180.
  Put(image, 156, {0x4C, 0xFF, 0xFF, 0xFF});  // phaseDeg -180
  Put(image, 472, {0x04, 0x03, 0x02, 0x01});  // reservedWord
  Put(image, 476, {0x81, 0x04, 0x35, 0x3F});  // cancelDistanceM 0.7071
  Put(image, 679, {0x99});                    // reserved[199]

  const SubwooferRecord r = Sub::Decode(image);
  EXPECT_EQ(r.key, 300401);
  EXPECT_EQ(r.inputSlotModes, 0x800000A5u);
  EXPECT_EQ(r.groupMasks[3][0], 1);
  // A set top bit in a signed field must come out as INT32_MIN, not change size or sign.
  EXPECT_EQ(r.groupMasks[3][1], INT32_MIN);
  EXPECT_EQ(r.lfeRedirect, 0);
  EXPECT_EQ(r.lfeGainDb, -10);
  EXPECT_EQ(r.gap154[0], 0x5A);
  EXPECT_EQ(r.gap154[1], 0xA5);
  EXPECT_EQ(r.phaseDeg, -180);
  EXPECT_EQ(r.reservedWord, 0x01020304);
  EXPECT_EQ(r.cancelDistanceM, 0.7071f);
  EXPECT_EQ(r.reserved[199], 0x99);
  EXPECT_TRUE(SameBytes(Sub::Encode(r), image));
}

TEST(ByteOrderGolden, LoudspeakerSettings) {
  Bytes image(kEditBufferBytes, 0);
  Put(image, 0, {'S', '3', 0, 'q'});         // model, a leftover after the NUL
  Put(image, 40, {0x00, 0x00, 0xC0, 0xC0});  // level -6
  Put(image, 252, {0x00, 0x00, 0x20, 0x40});  // notchQ[0] 2.5
  Put(image, 280, {0xC3, 0xF5, 0x48, 0x40});  // notchQ[7] 3.14
  Put(image, 284, {12});                      // extraGainDb
  Put(image, 483, {0x77});                    // reserved[198]

  const EditBuffer e = Settings::Decode(image);
  EXPECT_EQ(Text(e.model, 4), std::string("S3\0q", 4));
  EXPECT_EQ(e.level, -6.0f);
  EXPECT_EQ(e.notchQ[0], 2.5f);
  EXPECT_EQ(e.notchQ[7], 3.14f);
  EXPECT_EQ(e.extraGainDb, 12);
  EXPECT_EQ(e.reserved[198], 0x77);
  EXPECT_TRUE(SameBytes(Settings::Encode(e), image));
}

TEST(ByteOrderGolden, SubwooferSettings) {
  Bytes image(kSubwooferEditBufferBytes, 0);
  Put(image, 0, {0x01, 0x02, 0x03, 0x04});   // keySlot, carried though unused
  Put(image, 76, {0x00, 0x00, 0x48, 0x41});   // level 12.5
  Put(image, 89, {0xF4});                     // lfeGainDb -12
  Put(image, 101, {0x3C});                    // spareByte
  Put(image, 102, {0xC3, 0x3C});              // gap
  // 0x100 - 0xA6 = 0x5A = 90, so -90.
  Put(image, 104, {0xA6, 0xFF, 0xFF, 0xFF});  // phaseDeg -90
  Put(image, 304, {0x81, 0x04, 0x35, 0x3F});  // notchQ[0] 0.7071
  Put(image, 336, {0x00, 0x00, 0x00, 0x3F});  // cancelDistanceM 0.5
  Put(image, 539, {0x66});                    // reserved[199]

  const SubwooferEditBuffer e = SubSettings::Decode(image);
  // The slot is checked even though it is unused, because an image must survive decoding byte for
  // byte.
  EXPECT_EQ(e.keySlot, 0x04030201);
  EXPECT_EQ(e.level, 12.5f);
  EXPECT_EQ(e.lfeGainDb, -12);
  EXPECT_EQ(e.spareByte, 0x3C);
  EXPECT_EQ(e.gap102[0], 0xC3);
  EXPECT_EQ(e.gap102[1], 0x3C);
  EXPECT_EQ(e.phaseDeg, -90);
  EXPECT_EQ(e.notchQ[0], 0.7071f);
  EXPECT_EQ(e.cancelDistanceM, 0.5f);
  EXPECT_EQ(e.reserved[199], 0x66);
  EXPECT_TRUE(SameBytes(SubSettings::Encode(e), image));
}

struct Kind {
  const char* name;
  size_t bytes;
  // The offsets are those of the golden tests' float fields. Examples: 3880 is referenceSplLevel
  // and 96 is the loudspeaker level.
  size_t floatAt;  // a float field that always gets a signalling NaN
  Bytes (*decoded)(const Bytes& image);
  Bytes (*encoded)(const Bytes& memory);
};

const Kind kKinds[] = {
    {"SetupHeader", kSetupHeaderBytes, 3880, Header::DecodedMemory, Header::EncodedFromMemory},
    {"LoudspeakerRecord", kLoudspeakerRecordBytes, 96, Speaker::DecodedMemory, Speaker::EncodedFromMemory},
    {"SubwooferRecord", kSubwooferRecordBytes, 476, Sub::DecodedMemory, Sub::EncodedFromMemory},
    {"EditBuffer", kEditBufferBytes, 252, Settings::DecodedMemory, Settings::EncodedFromMemory},
    {"SubwooferEditBuffer", kSubwooferEditBufferBytes, 336, SubSettings::DecodedMemory,
     SubSettings::EncodedFromMemory},
};

// Rounds per record kind. Each round uses a new random image.
constexpr int kRounds = 16;

Bytes RandomBytes(std::mt19937& rng, const Kind& kind) {
  Bytes bytes(kind.bytes);
  // Any byte pattern is allowed, so unused and reserved bytes get random values too.
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  // 0x7FA00001 has all exponent bits set, a mantissa that is not zero, and a clear quiet bit,
  // which makes it a signalling NaN. A converter that passed this float through floating-point
  // arithmetic could change its bits.
  Put(bytes, kind.floatAt, {0x01, 0x00, 0xA0, 0x7F});  // 0x7FA00001
  return bytes;
}

TEST(ByteOrderRoundTrip, DecodeThenEncodeGivesTheImageBack) {
  // A fixed seed makes every run use the same images, so a failure repeats.
  std::mt19937 rng(20240611);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (int round = 0; round < kRounds; ++round) {
      const Bytes image = RandomBytes(rng, kind);
      // ASSERT stops at the first bad round, so one fault does not report many failures.
      ASSERT_TRUE(SameBytes(kind.encoded(kind.decoded(image)), image)) << "round " << round;
    }
  }
}

TEST(ByteOrderRoundTrip, EncodeThenDecodeGivesTheRecordBack) {
  std::mt19937 rng(424242);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (int round = 0; round < kRounds; ++round) {
      const Bytes memory = RandomBytes(rng, kind);
      // This direction starts from record memory, so it also checks that every field read back is
      // the one that was written.
      ASSERT_TRUE(SameBytes(kind.decoded(kind.encoded(memory)), memory)) << "round " << round;
    }
  }
}

// On a little-endian host the file is the record's own memory: this catches a
// field walked out of order or twice, which a round trip cannot see.
TEST(ByteOrderRoundTrip, LittleEndianHostSeesTheImageAsMemory) {
  // Skipped when TestHostByteOrder reports false, because only on a little-endian host does the
  // record's memory equal the file image.
  if (!TestHostByteOrder()) GTEST_SKIP() << "big-endian host";
  std::mt19937 rng(7);
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const Bytes image = RandomBytes(rng, kind);
    EXPECT_TRUE(SameBytes(kind.decoded(image), image));
    // The image is passed as record memory, so on this host encoding must also leave it unchanged.
    EXPECT_TRUE(SameBytes(kind.encoded(image), image));
  }
}

}  // namespace
