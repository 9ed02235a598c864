#include "engine/byte_order.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstring>
#include <type_traits>

namespace {

// Each record's fields are listed once, in file order, and walked by a
// visitor: Reader fills a record from an image, Writer fills an image from a
// record, Tally only counts bytes so the lists can be checked at compile time.
// Arrays are walked element by element, so a visitor sees only scalars;
// Reader and Writer copy an array of scalars whole where its bytes already
// are in file order (bytes always, words on a little-endian host).

// True for an array whose bytes in memory are the file's bytes.
template <typename T>
constexpr bool kSameBytes = std::is_arithmetic_v<T> && (sizeof(T) == 1 || std::endian::native == std::endian::little);

class Reader {
 public:
  explicit Reader(const uint8_t* file) : file_(file) {}

  template <typename T, size_t N>
  void operator()(T (&field)[N]) {
    if constexpr (kSameBytes<T>) {
      std::memcpy(field, file_ + at_, sizeof field);
      at_ += sizeof field;
    } else {
      for (T& element : field) (*this)(element);
    }
  }
  // Byte fields, texts, gaps and reserved bytes come over as they are.
  void operator()(char& v) { v = std::bit_cast<char>(file_[at_++]); }
  void operator()(int8_t& v) { v = std::bit_cast<int8_t>(file_[at_++]); }
  void operator()(uint8_t& v) { v = file_[at_++]; }
  void operator()(uint32_t& v) { v = Word(); }
  void operator()(int32_t& v) { v = std::bit_cast<int32_t>(Word()); }
  // Through the bit pattern only, so NaNs keep their payload.
  void operator()(float& v) { v = std::bit_cast<float>(Word()); }

 private:
  uint32_t Word() {
    const uint8_t* p = file_ + at_;
    at_ += 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }

  const uint8_t* file_;
  size_t at_ = 0;
};

class Writer {
 public:
  explicit Writer(uint8_t* file) : file_(file) {}

  template <typename T, size_t N>
  void operator()(const T (&field)[N]) {
    if constexpr (kSameBytes<T>) {
      std::memcpy(file_ + at_, field, sizeof field);
      at_ += sizeof field;
    } else {
      for (const T& element : field) (*this)(element);
    }
  }
  void operator()(char v) { file_[at_++] = std::bit_cast<uint8_t>(v); }
  void operator()(int8_t v) { file_[at_++] = std::bit_cast<uint8_t>(v); }
  void operator()(uint8_t v) { file_[at_++] = v; }
  void operator()(uint32_t v) { Word(v); }
  void operator()(int32_t v) { Word(std::bit_cast<uint32_t>(v)); }
  // By reference, so the value is never loaded as a float on its way out.
  void operator()(const float& v) { Word(std::bit_cast<uint32_t>(v)); }

 private:
  void Word(uint32_t v) {
    uint8_t* p = file_ + at_;
    at_ += 4;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }

  uint8_t* file_;
  size_t at_ = 0;
};

struct Tally {
  size_t bytes = 0;
  template <typename T>
  constexpr void operator()(const T& field) {
    bytes += sizeof field;
  }
};

// The walks take the record const (encoding) or not (decoding).
template <typename R, typename Record>
concept RecordOf = std::same_as<std::remove_const_t<R>, Record>;

template <typename V, typename... F>
constexpr void Fields(V& v, F&... fields) {
  (v(fields), ...);  // a comma fold runs left to right: file order
}

template <RecordOf<SetupHeader> R, typename V>
constexpr void Walk(R& h, V& v) {
  Fields(v, h.magic, h.systemDelayOffsetMs, h.gap22, h.volumeLevels, h.distanceUnit, h.passwordSet, h.gap42,
         h.groupCount, h.groupNames, h.digitalAudio, h.dualWire, h.gap1362, h.cableCount);
  Fields(v, h.channelNamesA, h.channelNamesB, h.bassManagedA, h.bassManagedB, h.channelTypeA, h.channelTypeB,
         h.channelOrder, h.password);
  Fields(v, h.subwooferCount, h.twoWayCount, h.threeWayCount, h.referenceNodeKey, h.referenceSplLevel,
         h.splNotCalibrated, h.gap3885, h.channelNameCounter, h.byteOrderMarker, h.profileIndex, h.reserved);
}

template <RecordOf<LoudspeakerRecord> R, typename V>
constexpr void Walk(R& r, V& v) {
  Fields(v, r.key, r.model, r.name, r.versions, r.gap74, r.channelBits, r.inputMode, r.groupMaskA, r.groupMaskB,
         r.cableNumber);
  Fields(v, r.level, r.delayMs, r.distanceM, r.acousticAxis, r.placementFlags);
  Fields(v, r.lfShelfFreq, r.lfShelfGain, r.lfShelfRate, r.hfShelfFreq, r.hfShelfGain, r.hfShelfRate, r.notchFreq,
         r.notchGain, r.notchQ, r.notchRate);
  Fields(v, r.extraGainDb, r.reserved);
}

template <RecordOf<SubwooferRecord> R, typename V>
constexpr void Walk(R& r, V& v) {
  Fields(v, r.key, r.model, r.name, r.versions, r.gap74, r.channelBits, r.inputSlotModes, r.groupMasks,
         r.inputCable);
  Fields(v, r.level, r.delayMs, r.distanceM, r.lfeRedirect, r.lfeGainDb, r.bassInputMode, r.bassModeCode,
         r.lfeBandwidthHz, r.cancelInverted, r.nodeFlag, r.gap154, r.phaseDeg, r.crossoverHz, r.rollOff);
  Fields(v, r.bank1Freq, r.bank1Gain, r.bank2Freq, r.bank2Gain, r.notchFreq, r.notchGain, r.notchQ);
  Fields(v, r.reservedWords, r.reservedWord, r.cancelDistanceM, r.reserved);
}

template <RecordOf<EditBuffer> R, typename V>
constexpr void Walk(R& e, V& v) {
  Fields(v, e.model, e.versions, e.level, e.delayMs, e.distanceM, e.acousticAxis, e.placementFlags);
  Fields(v, e.lfShelfFreq, e.lfShelfGain, e.hfShelfFreq, e.hfShelfGain, e.notchFreq, e.notchGain, e.notchQ);
  Fields(v, e.extraGainDb, e.reserved);
}

template <RecordOf<SubwooferEditBuffer> R, typename V>
constexpr void Walk(R& e, V& v) {
  Fields(v, e.keySlot, e.model, e.nameSlot, e.versions, e.gap74);
  Fields(v, e.level, e.delayMs, e.distanceM, e.lfeRedirect, e.lfeGainDb, e.bassInputMode, e.bassModeCode,
         e.lfeBandwidthHz, e.rollOff, e.cancelInverted, e.spareByte, e.gap102, e.phaseDeg, e.crossoverHz);
  Fields(v, e.bank1Freq, e.bank1Gain, e.bank2Freq, e.bank2Gain, e.notchFreq, e.notchGain, e.notchQ);
  Fields(v, e.cancelDistanceM, e.reserved);
}

// A field left out or listed twice changes the count; the image size is fixed.
template <typename Record>
constexpr size_t WalkedBytes() {
  const Record record{};
  Tally tally;
  Walk(record, tally);
  return tally.bytes;
}
static_assert(WalkedBytes<SetupHeader>() == kSetupHeaderBytes);
static_assert(WalkedBytes<LoudspeakerRecord>() == kLoudspeakerRecordBytes);
static_assert(WalkedBytes<SubwooferRecord>() == kSubwooferRecordBytes);
static_assert(WalkedBytes<EditBuffer>() == kEditBufferBytes);
static_assert(WalkedBytes<SubwooferEditBuffer>() == kSubwooferEditBufferBytes);

template <typename Record>
void Decode(const uint8_t* file, Record& record) {
  Reader reader(file);
  Walk(record, reader);
}

template <typename Record>
void Encode(const Record& record, uint8_t* file) {
  Writer writer(file);
  Walk(record, writer);
}

}  // namespace

bool TestHostByteOrder() { return std::endian::native == std::endian::little; }

void ConvertSetupHeaderToHost(const uint8_t* file, SetupHeader& header) { Decode(file, header); }
void ConvertSetupHeaderToFile(const SetupHeader& header, uint8_t* file) { Encode(header, file); }
void ConvertLoudspeakerRecordToHost(const uint8_t* file, LoudspeakerRecord& record) { Decode(file, record); }
void ConvertLoudspeakerRecordToFile(const LoudspeakerRecord& record, uint8_t* file) { Encode(record, file); }
void ConvertSubwooferRecordToHost(const uint8_t* file, SubwooferRecord& record) { Decode(file, record); }
void ConvertSubwooferRecordToFile(const SubwooferRecord& record, uint8_t* file) { Encode(record, file); }
void ConvertLoudspeakerSettingsToHost(const uint8_t* file, EditBuffer& settings) { Decode(file, settings); }
void ConvertLoudspeakerSettingsToFile(const EditBuffer& settings, uint8_t* file) { Encode(settings, file); }
void ConvertSubwooferSettingsToHost(const uint8_t* file, SubwooferEditBuffer& settings) { Decode(file, settings); }
void ConvertSubwooferSettingsToFile(const SubwooferEditBuffer& settings, uint8_t* file) { Encode(settings, file); }

// --- numbers the nodes hold ---------------------------------------------------

int64_t Trunc(double v) { return static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0)); }

bool AllFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

uint32_t EncodeFixed24(double c) { return static_cast<uint32_t>(Trunc(c * kFixedFullScale)) & 0xFFFFFF; }

double DecodeFixed24(uint32_t v) {
  if (v & 0x800000) return (v & 0x7FFFFF) / kFixedFullScale - 1.0;
  return v / kFixedFullScale;
}

void Put24(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 16);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v);
}

uint32_t Get24(const uint8_t* in) { return static_cast<uint32_t>(in[0]) << 16 | in[1] << 8 | in[2]; }
