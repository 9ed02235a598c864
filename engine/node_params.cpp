/*
 * Writes and reads each node's parameters over the link: modes, master gain, delays, level, axis,
 * distance, parameter 81, filter sections, input routing, subwoofer settings and test signals.
 * Most senders return early when the engine is offline or no node of the right record kind answers
 * at the address. They then turn the record's value into a 24-bit word; readers turn the reply
 * back. Try readers give nullopt on any failure, and their plain forms substitute a default. Delay
 * sends share the header's video offset, which LowerVideoOffset lowers against delayLimitMs, and
 * UpdateDelayLimit keeps the smallest limit reported.
 */
#include "engine/node_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/byte_order.h"
#include "engine/filter_coefficients.h"
#include "engine/link.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/units.h"

namespace {

SystemSetupState& S() { return EngineState(); }
constexpr double kPi = std::numbers::pi;
constexpr float kMaxSubwooferDelayMs = 341.0f;
constexpr int32_t kDefaultLfeHz = 120;

// The record kind of a node that answers at the address (2..124), else 0.
int32_t OnlineKind(uint8_t address) {
  // A node that does not answer counts as kind 0 whatever its record says.
  if (!HasNodeAt(address)) return 0;
  return RecordKindAt(address);
}

bool IsLoudspeakerKind(int32_t kind) { return kind == kKindTwoWay || kind == kKindThreeWay; }


// The video offset is lowered when it and the node's delay exceed the limit;
// a limit of 0 means none was read yet.
void LowerVideoOffset(float delayMs) {
  const float limit = S().delayLimitMs;
  int8_t& offset = S().header.systemDelayOffsetMs;
  // The negated comparisons also catch NaN. Example: limit 30 ms, offset 10 ms and delay 25 ms
  // give 35 > 30, so the offset becomes trunc(30 - 25) = 5.
  if (!(limit > 0) || !(offset + delayMs > limit)) return;
  const double lowered = std::trunc(static_cast<double>(limit) - delayMs);
  // The result is held to 0..127 so it fits the int8_t offset.
  offset = static_cast<int8_t>(std::clamp(lowered, 0.0, 127.0));
}

uint32_t DelaySamples(double ms) {
  if (!(ms > 0)) return 0;  // negative or NaN totals go as no delay
  // The node counts 48 samples per millisecond, rounding half up. Example: 1.01 ms is floor(48.48
  // + 0.5) = 48 samples. The count is capped at the largest 24-bit word.
  return static_cast<uint32_t>(std::min(std::floor(ms * 48.0 + 0.5), 16777215.0));
}

bool SendDelaySamples(uint8_t address, double ms) {
  return WriteParameter24(address, 2, kParamDelay, DelaySamples(ms));
}

// 20 log10(G / full scale x 2), cut to three decimals; nullopt for G = 0.
std::optional<float> DecodeFilterGain(uint32_t g) {
  if (g == 0) return std::nullopt;
  // Half of full scale is 0 dB. Example: a quarter of full scale gives -6.0206, truncated to
  // -6.020.
  const double db = 20.0 * std::log10(g / kFixedFullScale * 2.0);
  return static_cast<float>(std::trunc(db * 1000.0) / 1000.0);
}

// Command 0x05 with these bytes; its reply is read unless it went to every node.
void TestSignalTransaction(uint8_t address, std::initializer_list<uint8_t> bytes) {
  uint8_t buffer[10] = {};
  std::copy(bytes.begin(), bytes.end(), buffer);
  // Only the list's length is passed as the count; the rest of the buffer stays zero.
  SendTestSignal(address, static_cast<int>(bytes.size()), buffer);
  if (address != kBroadcastAddress) ReceiveReply();
}

// The selected node's record kind when it is an online node (0 otherwise).
int32_t SelectedOnlineKind(uint8_t& address) {
  const int32_t selected = S().SelectedNode;
  // The address is checked before it is narrowed to uint8_t.
  if (!IsNodeAddress(selected)) return 0;
  address = static_cast<uint8_t>(selected);
  return OnlineKind(address);
}

void SendRouting(uint8_t address, uint8_t b, uint8_t slot, uint8_t value) {
  SendInputRouting(address, b, S().header.dualWire, slot, value);
  ReceiveReply();
}

}  // namespace

// --- modes and master gain ------------------------------------------------------------

uint8_t NodeModeFor(bool active, bool silenced, bool identify, bool muteAll) {
  // Identify comes first, then silenced, then active. With muteAll, an active node gets 18 and an
  // inactive one the silenced code 3.
  if (identify) return active ? 12 : 13;
  if (silenced) return 3;
  if (active) return muteAll ? 18 : 4;
  return muteAll ? 3 : 7;
}

void SetNodeMode(uint8_t address, bool active, bool silenced, bool identify) {
  if (IsOffline()) return;
  const uint8_t mode = NodeModeFor(active, silenced, identify, S().muteAll != 0);
  // A broadcast goes out without a node check and without reading a reply.
  if (address == kBroadcastAddress) {
    SendNodeMode(address, mode);
    return;
  }
  if (!HasNodeAt(address)) return;
  SendNodeMode(address, mode);
  ReceiveReply();
}

void SendMasterVolumeGain(float gain) {
  if (IsOffline()) return;
  // A non-finite gain sends 0, and any other gain is held to 0..1. For example, 0.5 sends half of
  // full scale.
  const double g = std::isfinite(gain) ? std::clamp<double>(gain, 0.0, 1.0) : 0.0;
  const uint32_t value = static_cast<uint32_t>(Trunc(g * kFixedFullScale));
  uint8_t buffer[4] = {0};
  // The 24-bit word fills bytes 1..3 after a leading zero byte.
  Put24(buffer + 1, value);
  SendMasterGain(kBroadcastAddress, buffer);
}

// --- delays, distance, level, axis -------------------------------------------------------

namespace {

// The delay a node's record sends, ms: a subwoofer's with its phase and
// cancellation, a loudspeaker's with the video delay compensation.
std::optional<double> RecordDelayTotalMs(uint8_t address, int32_t kind) {
  if (kind == kKindSubwoofer) {
    const SubwooferRecord& r = *SubwooferRecordAt(address);
    const double p = r.phaseDeg;
    const double f = EffectiveCrossoverHz(r);
    double phaseMs = 0;
    // Phase becomes a lagging delay within one period. At 100 Hz, -90 degrees gives 2.5 ms, and
    // +90 degrees gives (270 / 360) / 100 s = 7.5 ms.
    if (p < 0) phaseMs = (-p / 360.0) / f * 1000.0;
    if (p > 0) phaseMs = ((360.0 - p) / 360.0) / f * 1000.0;
    double total = r.delayMs + phaseMs + S().header.systemDelayOffsetMs;
    // Inverted cancellation adds the cancel distance's travel time.
    if (r.cancelInverted == 1) total += DistanceAsDelay(r.cancelDistanceM);
    // A non-finite total goes as 0, and the result is held to 0..341 ms.
    return std::clamp<double>(std::isfinite(total) ? total : 0.0, 0.0, kMaxSubwooferDelayMs);
  }
  if (IsLoudspeakerKind(kind)) {
    // A loudspeaker's total is not clamped here; DelaySamples turns a negative total into no
    // delay.
    return static_cast<double>(S().header.systemDelayOffsetMs) + LoudspeakerRecordAt(address)->delayMs;
  }
  return std::nullopt;
}

float ReadDelayMs(uint8_t address, uint32_t samples) {
  // Samples are read at 48 per millisecond, as DelaySamples sends them.
  double ms = samples / 48.0;
  if (const SubwooferRecord* r = SubwooferRecordAt(address)) {
    const double p = r->phaseDeg;
    const double f = EffectiveCrossoverHz(*r);
    if (p > 0) ms -= (p / 180.0) / f * 1000.0;
    if (p < 0) ms -= ((p / 180.0) / f + 1.0 / f) * 1000.0;
  }
  return static_cast<float>(ms);
}

}  // namespace

bool SendNodeDelay(uint8_t address, bool zero) {
  if (IsOffline()) return false;
  const int32_t kind = OnlineKind(address);
  // For a loudspeaker the offset is lowered before the total is computed, so the total uses the
  // lowered offset.
  if (IsLoudspeakerKind(kind)) LowerVideoOffset(LoudspeakerRecordAt(address)->delayMs);
  const std::optional<double> total = RecordDelayTotalMs(address, kind);
  if (!total) return false;
  // A subwoofer's total goes out with the offset it was computed with.
  if (kind == kKindSubwoofer) LowerVideoOffset(SubwooferRecordAt(address)->delayMs);
  // With zero set, 0 samples go out, although the offset may still have been lowered.
  SendDelaySamples(address, zero ? 0.0 : *total);
  // A subwoofer's phase also goes out, as signed parameter 81, unless the delay is zeroed.
  if (kind == kKindSubwoofer && !zero) WriteNodeParameter81Signed(address, SubwooferRecordAt(address)->phaseDeg);
  return true;
}

float AlignNodeDelaysByDistance() {
  float largest = 0;
  for (const auto& r : S().subwoofers) largest = std::max(largest, r.distanceM);
  for (const auto& r : S().twoWay) largest = std::max(largest, r.distanceM);
  for (const auto& r : S().threeWay) largest = std::max(largest, r.distanceM);
  const auto align = [largest](float distance, float& delayMs) {
    // Distance 0 counts as unset and gets no delay, as does the farthest node. Other nodes get the
    // gap's travel time, capped at 20 ms, so a 25 ms gap becomes 20.
    delayMs = (distance != 0 && distance < largest)
                  ? std::min(static_cast<float>(DistanceAsDelay(largest - distance)), 20.0f)
                  : 0.0f;
    LowerVideoOffset(delayMs);
  };
  for (auto& r : S().subwoofers) align(r.distanceM, r.delayMs);
  for (auto& r : S().twoWay) align(r.distanceM, r.delayMs);
  for (auto& r : S().threeWay) align(r.distanceM, r.delayMs);
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    // Every record in the three lists is realigned, but only addresses holding a NodeKey are sent.
    if (S().NodeKey[a] != 0) SendNodeDelay(static_cast<uint8_t>(a), false);
  }
  return largest;
}

std::optional<float> TryReadNodeDelay(uint8_t address, bool variant) {
  if (IsOffline() || OnlineKind(address) == 0) return std::nullopt;
  // The delay is read with access 2, adding the kAccessVariant bit when a variant is asked for.
  const uint8_t access = static_cast<uint8_t>(2 | (variant ? kAccessVariant : 0));
  const auto value = ReadParameter24(address, access, kParamDelay);
  if (!value) return std::nullopt;
  return ReadDelayMs(address, *value);
}

std::optional<float> TryReadNodeDelayAsStored(uint8_t address, float recordMs) {
  const int32_t kind = OnlineKind(address);
  if (IsOffline() || kind == 0) return std::nullopt;
  const auto value = ReadParameter24(address, 2, kParamDelay);
  if (!value) return std::nullopt;
  // This recomputes the total the record would send from the current offset and settings.
  const std::optional<double> sent = RecordDelayTotalMs(address, kind);
  // Samples are coarser than the record's delay: the same samples mean the same delay.
  if (sent && DelaySamples(*sent) == *value) return recordMs;
  return ReadDelayMs(address, *value);
}

float ReadNodeDelay(uint8_t address, bool variant) { return TryReadNodeDelay(address, variant).value_or(0.0f); }

void UpdateDelayLimit(float limitMs) {
  float& limit = S().delayLimitMs;
  // A stored limit of 0 means unset; after that, only a smaller limit replaces it.
  if (limit == 0 || limitMs < limit) limit = limitMs;
}

bool SendNodeLevelTrim(uint8_t address, float db) {
  if (IsOffline() || !std::isfinite(db)) return false;
  const int32_t kind = OnlineKind(address);
  if (kind == 0) return false;
  // A positive trim is cut to 0 dB, so the word never exceeds full scale. For example, -6 dB sends
  // about 0.501 of full scale.
  const double linear = std::pow(10.0, std::min(db, 0.0f) / 20.0);
  int64_t value = Trunc(linear * kFixedFullScale);
  // Inverted cancellation sends the negated word, and the mask keeps its 24-bit two's complement.
  if (kind == kKindSubwoofer && SubwooferRecordAt(address)->cancelInverted) value = -value;
  return WriteParameter24(address, 1, kParamLevel, static_cast<uint32_t>(value) & 0xFFFFFF);
}

std::optional<float> TryReadSensitivity(uint8_t address) {
  if (IsOffline() || OnlineKind(address) == 0) return std::nullopt;
  const auto value = ReadParameter24(address, 1, kParamLevel);
  // A zero word has no level: log10(0) would be minus infinity.
  if (!value || *value == 0) return std::nullopt;  // no level in a zero word
  // The word is read against 2^23. For example, 0x400000 = 2^22 reads as about -6.02 dB.
  return static_cast<float>(20.0 * std::log10(*value * std::pow(2.0, -23)));
}

float ReadSensitivity(uint8_t address) { return TryReadSensitivity(address).value_or(0.0f); }

namespace {
// Nodes without the axis parameter: subwoofers and three-way models with the vertical axis option.
bool HasAxisTrim(uint8_t address) {
  const int32_t kind = OnlineKind(address);
  // Only online two-way and three-way nodes qualify, except three-way nodes for which
  // LacksAxisTrim holds.
  return IsLoudspeakerKind(kind) && !(kind == kKindThreeWay && LacksAxisTrim(address));
}
}  // namespace

bool SendNodePhase(uint8_t address, int32_t axis) {
  if (IsOffline() || !HasAxisTrim(address)) return false;
  // The axis is halved with truncation toward zero, so -3 becomes -1. Negative halves are offset
  // by 0xFFFFFF, so -2 is sent as 0xFFFFFD.
  int32_t v = axis / 2;
  if (v < 0) v += 0xFFFFFF;
  return WriteParameter24(address, 2, kParamAxis, static_cast<uint32_t>(v) & 0xFFFFFF);
}

std::optional<int32_t> TryReadNodeAxis(uint8_t address) {
  if (IsOffline() || !HasAxisTrim(address)) return std::nullopt;
  const auto value = ReadParameter24(address, 2, kParamAxis);
  if (!value) return std::nullopt;
  const int32_t v = static_cast<int32_t>(*value);
  // Words above 0xF0000 count as negative: 0xFFFFFD reads as -2, the halved value as sent.
  return v > 0xF0000 ? v - 0xFFFFFF : v;
}

int32_t ReadNodeAxis(uint8_t address) { return TryReadNodeAxis(address).value_or(0); }

float ReadOrWriteNodeDistance(uint8_t address, bool read, float value) {
  if (read) return TryReadNodeDistance(address).value_or(0.0f);
  if (IsOffline() || OnlineKind(address) == 0) return 0.0f;
  // Metres become whole millimetres, floored. A value that is non-finite, zero or negative goes as
  // 0, and the count is capped at 24 bits.
  const double mm = std::isfinite(value) && value > 0 ? std::floor(static_cast<double>(value) * 1000.0) : 0.0;
  WriteParameter24(address, 2, kParamDistance, static_cast<uint32_t>(std::min(mm, 16777215.0)));
  // The value given is returned, not the millimetres actually sent.
  return value;
}

std::optional<float> TryReadNodeDistance(uint8_t address) {
  if (IsOffline() || OnlineKind(address) == 0) return std::nullopt;
  const auto value = ReadParameter24(address, 2, kParamDistance);
  if (!value) return std::nullopt;
  return static_cast<float>(*value * 0.1);
}

std::optional<int32_t> TryReadNodeParameter81(uint8_t address) {
  if (IsOffline() || OnlineKind(address) == 0) return std::nullopt;
  const auto value = ReadParameter24(address, 2, kParam81);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

int32_t ReadNodeParameter81(uint8_t address) { return TryReadNodeParameter81(address).value_or(0); }

std::optional<int32_t> TryReadNodeParameter81Signed(uint8_t address) {
  if (IsOffline() || OnlineKind(address) == 0) return std::nullopt;
  const uint8_t* data = ReadParameter(address, 2, kParam81, 3);
  if (!data) return std::nullopt;
  // The value is sign and magnitude: bit 0 of byte 0 is the sign, and bytes 1 and 2 hold a 16-bit
  // magnitude. Example: {1, 0, 90} reads as -90.
  const int32_t magnitude = data[1] << 8 | data[2];
  return (data[0] & 0x01) ? -magnitude : magnitude;
}

int32_t ReadNodeParameter81Signed(uint8_t address) { return TryReadNodeParameter81Signed(address).value_or(0); }

bool WriteNodeParameter81(uint8_t address, int32_t value) {
  if (IsOffline() || OnlineKind(address) == 0) return false;
  return WriteParameter24(address, 2, kParam81, static_cast<uint32_t>(value) & 0xFFFFFF);
}

bool WriteNodeParameter81Signed(uint8_t address, int32_t value) {
  if (IsOffline() || OnlineKind(address) == 0) return false;
  const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -static_cast<int64_t>(value) : value);
  // Example: -90 is sent as {1, 0, 90}, the layout TryReadNodeParameter81Signed decodes.
  const uint8_t data[3] = {static_cast<uint8_t>(value < 0 ? 1 : 0), static_cast<uint8_t>(magnitude >> 8),
                           static_cast<uint8_t>(magnitude)};
  return WriteParameter(address, 2, kParam81, data);
}

// --- loudspeaker filters ------------------------------------------------------------------

namespace {

template <size_t N>
ParameterWriteFrame FilterFrame(uint8_t access, uint8_t section, const std::array<uint8_t, N>& data) {
  // This guarantees at compile time that the coefficient bytes fit the frame's data.
  static_assert(N <= ParameterWriteFrame{}.data.size());
  ParameterWriteFrame frame{access, section, {}};
  std::copy(data.begin(), data.end(), frame.data.begin());
  return frame;
}

}  // namespace

FilterSectionFrames ShelfFilterFrames(uint8_t address, uint8_t section, Hz frequency, float gainDb, int32_t rate) {
  // An empty frame set is returned when the node is not an online loudspeaker or the rate word is
  // invalid.
  if (IsOffline() || !IsLoudspeakerKind(OnlineKind(address)) || !IsValidRateWord(rate)) return {};
  const auto data = ShelfCoefficients(frequency, gainDb, rate);
  if (!data) return {};
  // A shelf goes as one frame with access 6.
  return {{FilterFrame(6, section, *data)}, 1};
}

FilterSectionFrames NotchFilterFrames(uint8_t address, uint8_t section, Hz frequency, float gainDb, float q,
                                      int32_t rate) {
  if (IsOffline() || !IsLoudspeakerKind(OnlineKind(address)) || !IsValidRateWord(rate)) return {};
  // The coefficients settle with the gain off, then the gain follows.
  const auto settle = NotchCoefficients(frequency, gainDb, q, rate, false);
  const auto full = NotchCoefficients(frequency, gainDb, q, rate, true);
  if (!settle || !full) return {};
  // Both notch frames go with access 7 to the same section, the settling set first.
  return {{FilterFrame(7, section, *settle), FilterFrame(7, section, *full)}, 2};
}

bool SendShelfFilter(uint8_t address, uint8_t section, Hz frequency, float gainDb, int32_t rate) {
  return WriteParameterFrames(address, ShelfFilterFrames(address, section, frequency, gainDb, rate));
}

bool SendNotchFilter(uint8_t address, uint8_t section, Hz frequency, float gainDb, float q, int32_t rate) {
  return WriteParameterFrames(address, NotchFilterFrames(address, section, frequency, gainDb, q, rate));
}

bool ReadFilterSetA(uint8_t address, uint8_t section, Hz& frequency, float& gainDb, int32_t& rate) {
  if (IsOffline() || !IsLoudspeakerKind(OnlineKind(address))) return false;
  const uint8_t* data = ReadParameter(address, 6, section, 12);
  if (!data) return false;
  const double k = DecodeFixed24(Get24(data));
  const int32_t r = static_cast<int32_t>(Get24(data + 3));
  const auto gain = DecodeFilterGain(Get24(data + 6));
  // This undoes the shelf's bilinear coefficient. k = 0 gives omega = pi / 2, so f = r / 4, which
  // is 12000 Hz at 48000.
  const double omega = 2.0 * std::atan((1.0 + k) / (1.0 - k));
  const double f = omega * r / (2.0 * kPi);
  // A zero gain word or a non-finite frequency leaves the outputs untouched.
  if (!gain || !std::isfinite(f)) return false;
  frequency = Hz(static_cast<int32_t>(Trunc(f)));
  gainDb = *gain;
  rate = r;
  return true;
}

bool ReadFilterSetB(uint8_t address, uint8_t section, Hz& frequency, float& gainDb, float& q, int32_t& rate) {
  // Unlike set A, any online record kind is accepted here.
  if (IsOffline() || OnlineKind(address) == 0) return false;
  const uint8_t* data = ReadParameter(address, 7, section, 12);
  if (!data) return false;
  const double c = DecodeFixed24(Get24(data));
  const int32_t r = static_cast<int32_t>(Get24(data + 3));
  const auto gain = DecodeFilterGain(Get24(data + 6));
  const double w = DecodeFixed24(Get24(data + 9));
  const int32_t half = r / 2;
  // half is 0 for rate words below 2, which would divide by zero in qValue.
  if (!gain || half == 0) return false;
  // C is -cos w0, so acos(C) = pi - w0 and f = w0 r / (2 pi). C = 0 gives r / 4.
  const double f = std::trunc((1.0 - std::acos(std::clamp(c, -1.0, 1.0)) / kPi) * r / 2.0);
  const double beta = 2.0 * std::atan((1.0 - w) / (1.0 + w));
  // Q is the centre angle over the bandwidth angle. Example: C = 0 and W = 0 give (pi / 2) / (pi /
  // 2) = 1.
  const double qValue = (f * kPi / half) / beta;
  if (!AllFinite({f, qValue})) return false;
  frequency = Hz(static_cast<int32_t>(f));
  gainDb = *gain;
  q = static_cast<float>(qValue);
  rate = r;
  return true;
}

void SendInputMode(uint8_t address, int32_t type) {
  if (IsOffline() || !IsLoudspeakerKind(OnlineKind(address))) return;
  if (type == 4) {
    // Type 4 selects the analog input.
    SendRouting(address, 0, 0, 1);  // the analog input
  } else {
    // Types 1..3 go out as they are; any other type sends 0.
    SendRouting(address, 1, 0, static_cast<uint8_t>(type >= 1 && type <= 3 ? type : 0));
  }
}

void UpdateChannelUsage() {
  SetupHeader& h = S().header;
  const auto played = [](int bit) {
    if (bit < 0 || bit > 31) return false;  // no channel bit that far up
    for (const auto& r : S().subwoofers) {
      // A channel is bass-managed only when some subwoofer with nodeFlag 0 plays its bit.
      if (r.nodeFlag == 0 && (static_cast<uint32_t>(r.channelBits) >> bit & 1u)) return true;
    }
    return false;
  };
  for (int i = 0; i < kChannelSlots; ++i) {
    // Dual-wire uses bit i for side A; otherwise side A uses bit 2i and side B bit 2i+1, so slot 2
    // uses bits 4 and 5.
    h.bassManagedA[i] = h.channelTypeA[i] == 1 && played(h.dualWire ? i : 2 * i);
    h.bassManagedB[i] = h.channelTypeB[i] == 1 && played(2 * i + 1);
  }
}

// --- subwoofers ---------------------------------------------------------------------------

namespace {
SubwooferRecord* OnlineSubwoofer(uint8_t address) {
  if (IsOffline() || OnlineKind(address) != kKindSubwoofer) return nullptr;
  return SubwooferRecordAt(address);
}
}  // namespace

void SendSubwooferValue18(uint8_t address) {
  const SubwooferRecord* r = OnlineSubwoofer(address);
  if (!r) return;
  // The bytes are 0x40, then the 16-bit slot modes, high byte first.
  const uint8_t bytes[3] = {0x40, static_cast<uint8_t>(r->inputSlotModes >> 8), static_cast<uint8_t>(r->inputSlotModes)};
  SendCommand18(address, bytes);
  ReceiveReply();
}

void SendSubwooferLfeMode(uint8_t address) {
  SubwooferRecord* r = OnlineSubwoofer(address);
  if (!r) return;
  const bool flag = r->lfeGainDb != 0 && r->bassInputMode != 0;
  const bool redirected = r->lfeRedirect != 0 && r->bassInputMode != 0;
  if (S().header.dualWire) {
    // The record's mode code is updated before it is sent. Dual-wire redirect gives 5; otherwise
    // redirect gives 7 for input mode 8 and 8 for any other mode. No redirect gives 0.
    r->bassModeCode = redirected ? 5 : 0;
  } else {
    r->bassModeCode = redirected ? (r->bassInputMode == 8 ? 7 : 8) : 0;
  }
  SendCommand11(address, r->lfeRedirect, flag, r->bassInputMode, r->bassModeCode);
  ReceiveReply();
}

void SendSubwooferCrossover(uint8_t address) {
  SubwooferRecord* r = OnlineSubwoofer(address);
  if (!r) return;
  // A crossover of 0 is replaced in the record by the default before being sent.
  if (r->crossoverHz == 0) r->crossoverHz = kDefaultCrossoverHz;
  WriteParameter24(address, 3, kParamCrossover, static_cast<uint32_t>(r->crossoverHz));
}

void SendSubwooferLfeFilter(uint8_t address) {
  const SubwooferRecord* r = OnlineSubwoofer(address);
  // The LFE filter is sent only when a bass input mode is set.
  if (!r || r->bassInputMode == 0) return;
  WriteParameter24(address, 3, kParamLfeLowPass, static_cast<uint32_t>(r->lfeBandwidthHz));
}

namespace {
// A subwoofer's plain number; nullopt when it cannot be read.
std::optional<int32_t> TryReadSubwooferWord(uint8_t address, uint8_t parameter) {
  if (!OnlineSubwoofer(address)) return std::nullopt;
  const auto value = ReadParameter24(address, 3, parameter);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

// Nothing is asked of a node that is not an online subwoofer: the default
// stands in; a read that fails gives 0.
int32_t ReadSubwooferWord(uint8_t address, uint8_t parameter, int32_t notAsked) {
  if (!OnlineSubwoofer(address)) return notAsked;
  return TryReadSubwooferWord(address, parameter).value_or(0);
}
}  // namespace

std::optional<int32_t> TryReadSubwooferCrossover(uint8_t address) {
  return TryReadSubwooferWord(address, kParamCrossover);
}
int32_t ReadSubwooferCrossover(uint8_t address) {
  return ReadSubwooferWord(address, kParamCrossover, kDefaultCrossoverHz);
}
std::optional<int32_t> TryReadSubwooferLfeFrequency(uint8_t address) {
  return TryReadSubwooferWord(address, kParamLfeLowPass);
}
int32_t ReadSubwooferLfeFrequency(uint8_t address) {
  return ReadSubwooferWord(address, kParamLfeLowPass, kDefaultLfeHz);
}

int32_t EffectiveCrossoverHz(const SubwooferRecord& record) {
  // A crossover of 0 or below plays at the default.
  return record.crossoverHz > 0 ? record.crossoverHz : kDefaultCrossoverHz;
}

int32_t PlayingCrossoverHz(uint8_t address) {
  const SubwooferRecord* r = SubwooferRecordAt(address);
  return r ? EffectiveCrossoverHz(*r) : 0;
}

bool SendSubwooferFilter(uint8_t address, uint8_t section, Hz frequency, float gainDb, float q) {
  // The reply is read only when the frame went out.
  return SendSubwooferFilterFrame(address, section, frequency, gainDb, q) && ReceiveReply();
}

bool SendSubwooferFilterFrame(uint8_t address, uint8_t section, Hz frequency, float gainDb, float q) {
  if (!OnlineSubwoofer(address)) return false;
  const auto data = SubwooferNotchCoefficients(frequency, gainDb, q);
  // Subwoofer notches go with access 5 and no node-kind-specific rate check.
  return data && SendParameterWrite(address, 5, section, data->data());
}

bool WriteSubwooferLevelStep(uint8_t address, int32_t rollOff) {
  if (!OnlineSubwoofer(address)) return false;
  // The roll-off is sent as steps of 2 dB: -6 sends 3. An odd value truncates, so -5 sends 2 and
  // reads back as -4.
  const uint8_t data[3] = {0, 0, static_cast<uint8_t>(rollOff / -2)};
  return WriteParameter(address, 8, kParamRollOff, data);
}

std::optional<int32_t> TryReadSubwooferLevelStep(uint8_t address) {
  if (!OnlineSubwoofer(address)) return std::nullopt;
  const uint8_t* data = ReadParameter(address, 8, kParamRollOff, 3);
  if (!data) return std::nullopt;
  return data[2] * -2;  // reply byte 4
}

int32_t ReadSubwooferLevelStep(uint8_t address) { return TryReadSubwooferLevelStep(address).value_or(0); }

bool ReadSubwooferStatus(uint8_t address, int32_t status[4]) {
  if (!OnlineSubwoofer(address)) return false;
  SendStatusRequest(address);
  if (!ReceiveReply()) return false;
  const auto reply = LastReply();
  // The reply needs at least 7 bytes, with a normal reply code in byte 1.
  if (reply.size() < 4 + 3 || reply[1] != kReplyNormal) return false;
  status[0] = reply[2] & 0x01;
  // Bit 1 of byte 2 reports as 16 or 0. Byte 3 splits into its low nibble and its high nibble.
  status[1] = (reply[2] & 0x02) ? 16 : 0;
  status[2] = reply[3] & 0x0F;
  status[3] = reply[3] >> 4;
  return true;
}

void SendSubwooferFlag16(uint8_t address) {
  const SubwooferRecord* r = OnlineSubwoofer(address);
  if (!r) return;
  SendCommand16(address, r->nodeFlag);
  ReceiveReply();
}

// --- test signals -----------------------------------------------------------------------

void SendTestSignalMode(uint8_t address, uint8_t selector, uint8_t bits) {
  if (IsOffline()) return;
  TestSignalTransaction(address, {selector, 0x80, 0, bits});
}

void SendTestTone(uint8_t address, uint8_t selector, uint8_t level, uint32_t frequencyHz) {
  if (IsOffline()) return;
  if (selector == 0) {
    // Only selector 0 carries a frequency, as three bytes high first, after the level and 0x7F
    // 0xFF 0xFF.
    TestSignalTransaction(address, {selector, 0x40, 0, level, 0x7F, 0xFF, 0xFF, static_cast<uint8_t>(frequencyHz >> 16),
                                    static_cast<uint8_t>(frequencyHz >> 8), static_cast<uint8_t>(frequencyHz)});
  } else {
    TestSignalTransaction(address, {selector, 0x40, 0, level, 0x7F, 0xFF, 0xFF});
  }
}

void ResetSelectedNodeRouting() {
  uint8_t address = 0;
  if (SelectedOnlineKind(address) != 0) ResetNodeRouting(address);
}

void ResetNodeRouting(uint8_t address) {
  if (IsOffline()) return;
  const int32_t kind = OnlineKind(address);
  if (IsLoudspeakerKind(kind)) {
    // A loudspeaker gets slot 0 closed.
    SendRouting(address, 1, 0, 0);
  } else if (kind == kKindSubwoofer) {
    // A subwoofer gets slot 1 set to 1, and slots 2..4 closed.
    SendRouting(address, 1, 1, 1);
    for (uint8_t slot = 2; slot <= 4; ++slot) SendRouting(address, 1, slot, 0);
  }
}

void PrepareMeasurementSignal(bool restore) {
  if (IsOffline()) return;
  uint8_t selected = 0;
  const int32_t selectedKind = SelectedOnlineKind(selected);
  if (!restore) {
    // Every online subwoofer has commands 11 and 16 sent and its crossover set to the measurement
    // frequency. Then the selected node gets its signal setup.
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      const uint8_t address = static_cast<uint8_t>(a);
      if (OnlineKind(address) != kKindSubwoofer) continue;
      SendCommand11(address, 0, 0, 0, 0);
      ReceiveReply();
      SendCommand16(address, 1);
      ReceiveReply();
      WriteParameter24(address, 3, kParamCrossover, kMeasurementCrossoverHz);
    }
    if (IsLoudspeakerKind(selectedKind)) {
      TestSignalTransaction(selected, {5, 0x80, 0, 3});
    } else if (selectedKind == kKindSubwoofer) {
      TestSignalTransaction(selected, {0, 0x80, 0, 0, 0, 0, 0});
      TestSignalTransaction(selected, {5, 0x40, 0, 1});
    }
    return;
  }
  // Restore: the first loudspeaker ends it; without one, the first subwoofer.
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (IsLoudspeakerKind(OnlineKind(static_cast<uint8_t>(a)))) {
      TestSignalTransaction(static_cast<uint8_t>(a), {5, 0x80, 0, 0});
      return;
    }
  }
  for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (OnlineKind(static_cast<uint8_t>(a)) == kKindSubwoofer) {
      TestSignalTransaction(static_cast<uint8_t>(a), {5, 0x40, 0, 1});
      // When a subwoofer ends it, an online selected node also gets the selector 0 frame of zeros.
      if (selectedKind != 0) TestSignalTransaction(selected, {0, 0x80, 0, 0, 0, 0, 0});
      return;
    }
  }
}

void ResetTestSignal() {
  if (IsOffline()) return;
  uint8_t address = 0;
  const int32_t kind = SelectedOnlineKind(address);
  if (IsLoudspeakerKind(kind)) {
    TestSignalTransaction(address, {6, 0x80, 0, 0});
  } else if (kind == kKindSubwoofer) {
    TestSignalTransaction(address, {0, 0x40, 0, 0, 0x7F, 0xFF, 0xFF});
    // Only the record's crossover goes back to the default; nothing is sent for it here.
    SubwooferRecordAt(address)->crossoverHz = kDefaultCrossoverHz;
  }
}

// --- session -------------------------------------------------------------------------------

void EndStartupScan() { S().startupScan = 0; }

void GetOrSetReferenceLevel(bool set, float& level, uint8_t& notCalibrated) {
  if (set) {
    S().header.referenceSplLevel = level;
    S().header.splNotCalibrated = notCalibrated;
    // Setting the reference level marks the setup as modified; reading it does not.
    S().SetupModifiedFlag = 1;
  } else {
    level = S().header.referenceSplLevel;
    notCalibrated = S().header.splNotCalibrated;
  }
}

namespace {

// Opens each of the subwoofer's four input slots whose group masks hold a bit
// of the mask; the active group's routing is also remembered for solo and mute.
void RouteSubwooferSlots(uint8_t address, int32_t mask, bool rememberEnables) {
  if (!IsNodeAddress(address) || S().NodeKey[address] == 0) return;
  const SubwooferRecord* r = SubwooferRecordAt(address);
  if (!r) return;
  bool any = false;
  for (int slot = 1; slot <= 4; ++slot) {
    // Bit 0 of a slot's value comes from the slot's first mask and bit 1 from its second. For
    // example, a mask hit only in the second gives 2.
    const uint8_t value = static_cast<uint8_t>(((r->groupMasks[slot - 1][0] & mask) ? 1 : 0) |
                                               ((r->groupMasks[slot - 1][1] & mask) ? 2 : 0));
    // Offline, nothing is sent, but the enables are still remembered.
    if (!IsOffline()) {
      SendInputRouting(address, 1, S().header.dualWire, static_cast<uint8_t>(slot), value);
      ReceiveReply();
    }
    if (rememberEnables) S().InputEnableState[address][slot - 1] = value;
    any = any || value != 0;
  }
  // The node is made active when any slot is open and inactive otherwise.
  SetNodeMode(address, any, false, false);
}

}  // namespace

// Only the active group's routing is remembered; an explicit mask is sent without being stored.
void SendSubwooferRouting(uint8_t address) { RouteSubwooferSlots(address, GroupBit(S().activeGroup), true); }

void SendSubwooferInputs(uint8_t address, int32_t mask) { RouteSubwooferSlots(address, mask, false); }

void SendLoudspeakerGroupMode(uint8_t address, int32_t group) {
  const LoudspeakerRecord* r = IsNodeAddress(address) ? LoudspeakerRecordAt(address) : nullptr;
  if (!r) return;
  const int32_t bit = GroupBit(group);
  int32_t enable = 0;
  if (r->inputMode < 4) {
    // Input modes below 4 enable sides A and B as bits 1 and 2. Mode 4 uses the analog route (4)
    // when mask A holds the bit, and any higher mode gives 0.
    enable = ((r->groupMaskA & bit) ? 1 : 0) | ((r->groupMaskB & bit) ? 2 : 0);
  } else if (r->inputMode == 4) {
    enable = (r->groupMaskA & bit) ? 4 : 0;
  }
  SendInputMode(address, enable);
  // The enable is stored in slot 0, and the node plays only when it is nonzero.
  S().InputEnableState[address][0] = enable;
  SetNodeMode(address, enable != 0, false, false);
}
