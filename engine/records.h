/*
 * Defines the byte images of the setup block (4096 bytes), the loudspeaker and subwoofer records
 * (636 and 680) and the two working copies (484 and 540). Alignment gaps are named members and
 * each struct ends in a reserved tail, so every byte of an image belongs to a member. The QEL_PIN
 * and size checks at the end stop the build when a member moves or a struct changes size. A record
 * and its working copy share field names but not offsets.
 */
#pragma once
// The five file images: the setup block, the two node records and the two
// working copies. They are raw little-endian memory images; every offset is
// pinned below because setup files and single-node settings files are these
// bytes exactly.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Each group name takes 41 bytes, so the table spans 32 * 41 = 1312 bytes from 48, and
// digitalAudio lands at 1360. Thirty-two groups match the 32 bits of an int32 group mask.
constexpr int kMaxGroups = 32;
constexpr int kMaxCables = 16;
// Channel tables have 32 entries: 32 * 31 = 992 bytes of names per side, 32 bytes per byte table
// and 128 for channelOrder.
constexpr int kChannelSlots = 32;

struct SetupHeader {
  char magic[21];               // "QEL_1001", NUL-padded
  int8_t systemDelayOffsetMs;   // video delay compensation
  // volumeLevels must start at 24, a multiple of 4. Naming the gap keeps these two bytes a member
  // of the image rather than compiler padding.
  uint8_t gap22[2];
  // Four 4-byte entries at 24 to 39 put distanceUnit at 40.
  int32_t volumeLevels[4];      // presets 1..3, start-up volume (volume steps)
  uint8_t distanceUnit;         // 0 metres, 1 inches
  uint8_t passwordSet;
  uint8_t gap42[2];
  int32_t groupCount;
  char groupNames[kMaxGroups][41];
  uint8_t digitalAudio;
  uint8_t dualWire;
  uint8_t gap1362[2];
  int32_t cableCount;
  // Side A takes 1368 + 992 = 2360, where side B starts.
  char channelNamesA[kChannelSlots][31];
  char channelNamesB[kChannelSlots][31];
  uint8_t bassManagedA[kChannelSlots];
  uint8_t bassManagedB[kChannelSlots];
  uint8_t channelTypeA[kChannelSlots];  // 0 none, 1 normal, 2 LFE
  uint8_t channelTypeB[kChannelSlots];
  // 32 * 4 = 128 bytes, 3480 to 3607, which puts password at 3608.
  int32_t channelOrder[kChannelSlots];  // 1-based channel numbers, 0 = empty
  // Holds what engine/password.h writes, either a hash string or an older file's text, 256 bytes
  // in either case.
  char password[256];
  int32_t subwooferCount;
  int32_t twoWayCount;
  int32_t threeWayCount;
  int32_t referenceNodeKey;
  float referenceSplLevel;
  uint8_t splNotCalibrated;
  // splNotCalibrated at 3884 and these three bytes bring channelNameCounter to 3888.
  uint8_t gap3885[3];
  int32_t channelNameCounter;
  // Stored little-endian, so its bytes appear in the file as 01 02 03 04.
  uint32_t byteOrderMarker;  // 0x04030201
  int32_t profileIndex;
  // 3900 + 196 = 4096, the whole block.
  uint8_t reserved[196];
};

// One two-way or three-way loudspeaker.
struct LoudspeakerRecord {
  // record_ops finds a record by this value and takes the first match. A typed key of 0 is never
  // looked up.
  int32_t key;
  char model[20];
  char name[30];
  // Four 5-byte strings from 54; ReplaceNode swaps indexes 1 to 3 only. 54 + 20 = 74 is not a
  // multiple of 4, hence gap74 before channelBits.
  char versions[4][5];
  uint8_t gap74[2];
  int32_t channelBits;
  int32_t inputMode;  // 1 side A, 2 side B, 3 both, 4 analog
  // Tested against the active group's bit to decide whether identify turns on.
  int32_t groupMaskA;
  int32_t groupMaskB;
  int32_t cableNumber;
  float level;
  float delayMs;
  float distanceM;
  int32_t acousticAxis;
  int32_t placementFlags;
  // Each filter table holds 8 four-byte entries, 32 bytes, so lfShelfGain starts at 116 + 32 =
  // 148.
  int32_t lfShelfFreq[8];
  float lfShelfGain[8];
  int32_t lfShelfRate[8];
  int32_t hfShelfFreq[8];
  float hfShelfGain[8];
  int32_t hfShelfRate[8];
  int32_t notchFreq[8];
  float notchGain[8];
  float notchQ[8];
  int32_t notchRate[8];
  uint8_t extraGainDb;  // 0, 6, 12 or 18
  // 437 + 199 = 636, the record's full size.
  uint8_t reserved[199];
};

struct SubwooferRecord {
  int32_t key;
  char model[20];
  char name[30];
  char versions[4][5];
  uint8_t gap74[2];
  int32_t channelBits;
  // Carried through ConnectionScratch.inputModes as an int32 and cast back on commit.
  uint32_t inputSlotModes;  // four slots, two bits each
  // Flattened in ConnectionScratch to eight words, [slot][side] at index 2 * slot + side. It takes
  // 32 bytes, 84 to 115.
  int32_t groupMasks[4][2];  // per input slot, side A and side B
  // Index 3 is the LFE input. The 16 bytes end at 131, so level is at 132.
  int32_t inputCable[4];     // slots 1..3 and the LFE input; 0 none
  float level;
  float delayMs;
  float distanceM;
  uint8_t lfeRedirect;
  int8_t lfeGainDb;
  uint8_t bassInputMode;
  uint8_t bassModeCode;
  int32_t lfeBandwidthHz;
  uint8_t cancelInverted;
  uint8_t nodeFlag;
  // Moves phaseDeg from 154 to 156, a multiple of 4.
  uint8_t gap154[2];
  int32_t phaseDeg;
  int32_t crossoverHz;
  int32_t rollOff;
  int32_t bank1Freq[8];
  float bank1Gain[8];
  int32_t bank2Freq[8];
  float bank2Gain[8];
  int32_t notchFreq[8];
  float notchGain[8];
  float notchQ[8];
  // 20 * 4 = 80 bytes, 392 to 471.
  int32_t reservedWords[20];
  int32_t reservedWord;
  float cancelDistanceM;
  // 480 + 200 = 680.
  uint8_t reserved[200];
};

// Working copy of one loudspeaker's acoustic settings; also a .eq2/.eq3 file.
struct EditBuffer {
  // There is no key, name or rate table, so offsets differ from LoudspeakerRecord's: delayMs is at
  // 44 here and at 100 there.
  char model[20];
  // 20 + 20 = 40 is already a multiple of 4, so no gap is needed before level.
  char versions[4][5];
  float level;
  float delayMs;
  float distanceM;
  int32_t acousticAxis;
  int32_t placementFlags;
  int32_t lfShelfFreq[8];
  float lfShelfGain[8];
  int32_t hfShelfFreq[8];
  float hfShelfGain[8];
  int32_t notchFreq[8];
  float notchGain[8];
  float notchQ[8];
  uint8_t extraGainDb;
  // 285 + 199 = 484.
  uint8_t reserved[199];
};

// Working copy of one subwoofer's settings; also a .eq1 file.
struct SubwooferEditBuffer {
  // With keySlot and nameSlot, model stays at 4 and versions at 54, the same offsets as in
  // SubwooferRecord.
  int32_t keySlot;  // not filled
  char model[20];
  char nameSlot[30];  // not filled
  char versions[4][5];
  uint8_t gap74[2];
  // From here on, offsets differ from SubwooferRecord's: level is at 76 against 132. rollOff also
  // comes before cancelInverted here and after crossoverHz there.
  float level;
  float delayMs;
  float distanceM;
  uint8_t lfeRedirect;
  int8_t lfeGainDb;
  uint8_t bassInputMode;
  uint8_t bassModeCode;
  int32_t lfeBandwidthHz;
  int32_t rollOff;
  uint8_t cancelInverted;
  uint8_t spareByte;
  // Moves phaseDeg to 104.
  uint8_t gap102[2];
  int32_t phaseDeg;
  int32_t crossoverHz;
  int32_t bank1Freq[8];  // the two banks are carried, never used
  float bank1Gain[8];
  int32_t bank2Freq[8];
  float bank2Gain[8];
  int32_t notchFreq[8];
  float notchGain[8];
  float notchQ[8];
  float cancelDistanceM;
  // 340 + 200 = 540.
  uint8_t reserved[200];
};

// A moved field stops the build, with the stringized names as the message, such as
// "SetupHeader.password".
#define QEL_PIN(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// Standard layout makes offsetof defined for the type. Trivially copyable lets the image be copied
// as raw bytes.
static_assert(std::is_standard_layout_v<SetupHeader> && std::is_trivially_copyable_v<SetupHeader>);
// Catches tail padding or an added member that the field offsets alone would miss.
static_assert(sizeof(SetupHeader) == 4096);
QEL_PIN(SetupHeader, magic, 0);
QEL_PIN(SetupHeader, systemDelayOffsetMs, 21);
QEL_PIN(SetupHeader, gap22, 22);
QEL_PIN(SetupHeader, volumeLevels, 24);
QEL_PIN(SetupHeader, distanceUnit, 40);
QEL_PIN(SetupHeader, passwordSet, 41);
QEL_PIN(SetupHeader, gap42, 42);
QEL_PIN(SetupHeader, groupCount, 44);
QEL_PIN(SetupHeader, groupNames, 48);
QEL_PIN(SetupHeader, digitalAudio, 1360);
QEL_PIN(SetupHeader, dualWire, 1361);
QEL_PIN(SetupHeader, gap1362, 1362);
QEL_PIN(SetupHeader, cableCount, 1364);
QEL_PIN(SetupHeader, channelNamesA, 1368);
QEL_PIN(SetupHeader, channelNamesB, 2360);
QEL_PIN(SetupHeader, bassManagedA, 3352);
QEL_PIN(SetupHeader, bassManagedB, 3384);
QEL_PIN(SetupHeader, channelTypeA, 3416);
QEL_PIN(SetupHeader, channelTypeB, 3448);
QEL_PIN(SetupHeader, channelOrder, 3480);
QEL_PIN(SetupHeader, password, 3608);
QEL_PIN(SetupHeader, subwooferCount, 3864);
QEL_PIN(SetupHeader, twoWayCount, 3868);
QEL_PIN(SetupHeader, threeWayCount, 3872);
QEL_PIN(SetupHeader, referenceNodeKey, 3876);
QEL_PIN(SetupHeader, referenceSplLevel, 3880);
QEL_PIN(SetupHeader, splNotCalibrated, 3884);
QEL_PIN(SetupHeader, gap3885, 3885);
QEL_PIN(SetupHeader, channelNameCounter, 3888);
QEL_PIN(SetupHeader, byteOrderMarker, 3892);
QEL_PIN(SetupHeader, profileIndex, 3896);
QEL_PIN(SetupHeader, reserved, 3900);

static_assert(std::is_standard_layout_v<LoudspeakerRecord> && std::is_trivially_copyable_v<LoudspeakerRecord>);
static_assert(sizeof(LoudspeakerRecord) == 636);
QEL_PIN(LoudspeakerRecord, key, 0);
QEL_PIN(LoudspeakerRecord, model, 4);
QEL_PIN(LoudspeakerRecord, name, 24);
QEL_PIN(LoudspeakerRecord, versions, 54);
QEL_PIN(LoudspeakerRecord, gap74, 74);
QEL_PIN(LoudspeakerRecord, channelBits, 76);
QEL_PIN(LoudspeakerRecord, inputMode, 80);
QEL_PIN(LoudspeakerRecord, groupMaskA, 84);
QEL_PIN(LoudspeakerRecord, groupMaskB, 88);
QEL_PIN(LoudspeakerRecord, cableNumber, 92);
QEL_PIN(LoudspeakerRecord, level, 96);
QEL_PIN(LoudspeakerRecord, delayMs, 100);
QEL_PIN(LoudspeakerRecord, distanceM, 104);
QEL_PIN(LoudspeakerRecord, acousticAxis, 108);
QEL_PIN(LoudspeakerRecord, placementFlags, 112);
QEL_PIN(LoudspeakerRecord, lfShelfFreq, 116);
QEL_PIN(LoudspeakerRecord, lfShelfGain, 148);
QEL_PIN(LoudspeakerRecord, lfShelfRate, 180);
QEL_PIN(LoudspeakerRecord, hfShelfFreq, 212);
QEL_PIN(LoudspeakerRecord, hfShelfGain, 244);
QEL_PIN(LoudspeakerRecord, hfShelfRate, 276);
QEL_PIN(LoudspeakerRecord, notchFreq, 308);
QEL_PIN(LoudspeakerRecord, notchGain, 340);
QEL_PIN(LoudspeakerRecord, notchQ, 372);
QEL_PIN(LoudspeakerRecord, notchRate, 404);
QEL_PIN(LoudspeakerRecord, extraGainDb, 436);
QEL_PIN(LoudspeakerRecord, reserved, 437);

static_assert(std::is_standard_layout_v<SubwooferRecord> && std::is_trivially_copyable_v<SubwooferRecord>);
static_assert(sizeof(SubwooferRecord) == 680);
QEL_PIN(SubwooferRecord, key, 0);
QEL_PIN(SubwooferRecord, model, 4);
QEL_PIN(SubwooferRecord, name, 24);
QEL_PIN(SubwooferRecord, versions, 54);
QEL_PIN(SubwooferRecord, gap74, 74);
QEL_PIN(SubwooferRecord, channelBits, 76);
QEL_PIN(SubwooferRecord, inputSlotModes, 80);
QEL_PIN(SubwooferRecord, groupMasks, 84);
QEL_PIN(SubwooferRecord, inputCable, 116);
QEL_PIN(SubwooferRecord, level, 132);
QEL_PIN(SubwooferRecord, delayMs, 136);
QEL_PIN(SubwooferRecord, distanceM, 140);
QEL_PIN(SubwooferRecord, lfeRedirect, 144);
QEL_PIN(SubwooferRecord, lfeGainDb, 145);
QEL_PIN(SubwooferRecord, bassInputMode, 146);
QEL_PIN(SubwooferRecord, bassModeCode, 147);
QEL_PIN(SubwooferRecord, lfeBandwidthHz, 148);
QEL_PIN(SubwooferRecord, cancelInverted, 152);
QEL_PIN(SubwooferRecord, nodeFlag, 153);
QEL_PIN(SubwooferRecord, gap154, 154);
QEL_PIN(SubwooferRecord, phaseDeg, 156);
QEL_PIN(SubwooferRecord, crossoverHz, 160);
QEL_PIN(SubwooferRecord, rollOff, 164);
QEL_PIN(SubwooferRecord, bank1Freq, 168);
QEL_PIN(SubwooferRecord, bank1Gain, 200);
QEL_PIN(SubwooferRecord, bank2Freq, 232);
QEL_PIN(SubwooferRecord, bank2Gain, 264);
QEL_PIN(SubwooferRecord, notchFreq, 296);
QEL_PIN(SubwooferRecord, notchGain, 328);
QEL_PIN(SubwooferRecord, notchQ, 360);
QEL_PIN(SubwooferRecord, reservedWords, 392);
QEL_PIN(SubwooferRecord, reservedWord, 472);
QEL_PIN(SubwooferRecord, cancelDistanceM, 476);
QEL_PIN(SubwooferRecord, reserved, 480);

static_assert(std::is_standard_layout_v<EditBuffer> && std::is_trivially_copyable_v<EditBuffer>);
static_assert(sizeof(EditBuffer) == 484);
QEL_PIN(EditBuffer, model, 0);
QEL_PIN(EditBuffer, versions, 20);
QEL_PIN(EditBuffer, level, 40);
QEL_PIN(EditBuffer, delayMs, 44);
QEL_PIN(EditBuffer, distanceM, 48);
QEL_PIN(EditBuffer, acousticAxis, 52);
QEL_PIN(EditBuffer, placementFlags, 56);
QEL_PIN(EditBuffer, lfShelfFreq, 60);
QEL_PIN(EditBuffer, lfShelfGain, 92);
QEL_PIN(EditBuffer, hfShelfFreq, 124);
QEL_PIN(EditBuffer, hfShelfGain, 156);
QEL_PIN(EditBuffer, notchFreq, 188);
QEL_PIN(EditBuffer, notchGain, 220);
QEL_PIN(EditBuffer, notchQ, 252);
QEL_PIN(EditBuffer, extraGainDb, 284);
QEL_PIN(EditBuffer, reserved, 285);

static_assert(std::is_standard_layout_v<SubwooferEditBuffer> && std::is_trivially_copyable_v<SubwooferEditBuffer>);
static_assert(sizeof(SubwooferEditBuffer) == 540);
QEL_PIN(SubwooferEditBuffer, keySlot, 0);
QEL_PIN(SubwooferEditBuffer, model, 4);
QEL_PIN(SubwooferEditBuffer, nameSlot, 24);
QEL_PIN(SubwooferEditBuffer, versions, 54);
QEL_PIN(SubwooferEditBuffer, gap74, 74);
QEL_PIN(SubwooferEditBuffer, level, 76);
QEL_PIN(SubwooferEditBuffer, delayMs, 80);
QEL_PIN(SubwooferEditBuffer, distanceM, 84);
QEL_PIN(SubwooferEditBuffer, lfeRedirect, 88);
QEL_PIN(SubwooferEditBuffer, lfeGainDb, 89);
QEL_PIN(SubwooferEditBuffer, bassInputMode, 90);
QEL_PIN(SubwooferEditBuffer, bassModeCode, 91);
QEL_PIN(SubwooferEditBuffer, lfeBandwidthHz, 92);
QEL_PIN(SubwooferEditBuffer, rollOff, 96);
QEL_PIN(SubwooferEditBuffer, cancelInverted, 100);
QEL_PIN(SubwooferEditBuffer, spareByte, 101);
QEL_PIN(SubwooferEditBuffer, gap102, 102);
QEL_PIN(SubwooferEditBuffer, phaseDeg, 104);
QEL_PIN(SubwooferEditBuffer, crossoverHz, 108);
QEL_PIN(SubwooferEditBuffer, bank1Freq, 112);
QEL_PIN(SubwooferEditBuffer, bank1Gain, 144);
QEL_PIN(SubwooferEditBuffer, bank2Freq, 176);
QEL_PIN(SubwooferEditBuffer, bank2Gain, 208);
QEL_PIN(SubwooferEditBuffer, notchFreq, 240);
QEL_PIN(SubwooferEditBuffer, notchGain, 272);
QEL_PIN(SubwooferEditBuffer, notchQ, 304);
QEL_PIN(SubwooferEditBuffer, cancelDistanceM, 336);
QEL_PIN(SubwooferEditBuffer, reserved, 340);

#undef QEL_PIN
