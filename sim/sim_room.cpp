/*
 * Models the room the simulated nodes play into and renders what a microphone records.
 * ParseRoomText fills a SimRoom from a word-per-line file: node distance and sensitivity, phase,
 * modes per position, reflections, input corner, noise and a microphone correction.
 * SimRoomListener is installed as the network's frame observer. It snapshots node state whenever a
 * test signal starts (SimSignalStart) and whenever a tone-affecting command arrives
 * (SimToneState), and keeps bounded histories of both. BuildRoomRecording then mixes, for one time
 * window, each start's marker pulse and filtered measurement signal, the tones in force, the input
 * high-pass and seeded noise into interleaved 16-bit samples. Pulse, signal and tones go to the
 * first of two channels; noise goes to both.
 */
#include "sim/sim_room.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "engine/byte_order.h"
#include "engine/eq_response.h"
#include "engine/measurement_signal.h"
#include "engine/models.h"
#include "engine/node_filters.h"
#include "engine/number_text.h"
#include "engine/printable_text.h"
#include "sim/network_file.h"
#include "sim/room_timing.h"
#include "sim/sim_network.h"

namespace {

// Matches the node addresses 2 to 124: 124 - 2 + 1 = 123.
constexpr size_t kMaxNodes = 123;
constexpr size_t kMaxModesPerNode = 16;
constexpr uint32_t kMaxKey = 99999999;  // keys are 1 to 8 digits
// These are the commands the listener reacts to.
constexpr uint8_t kTestSignal = 0x05;
constexpr uint8_t kSignalStart = 5;
constexpr uint8_t kSineSelector = 0;
constexpr uint8_t kMasterGain = 0x1F;
constexpr uint8_t kNodeMode = 0x2B;
constexpr uint8_t kParameter = 0x10;
constexpr uint8_t kStoreOrRecall = 0x15;
constexpr uint8_t kFirstNodeAddress = 2;
constexpr uint8_t kLastNodeAddress = 124;
// A raised-cosine pulse this many frames long: about 60 frames wide at 30 % of its peak.
constexpr int64_t kPulseFrames = 96;

// The whole text must be consumed: "12x" and an empty text both fail.
template <typename T>
bool ParseWhole(const std::string& text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseKey(const std::string& text, uint32_t& key) {
  // The length is checked before parsing, so "00000001" is accepted as key 1 and "0" is refused.
  return text.size() <= 8 && ParseWhole(text, key) && key >= 1 && key <= kMaxKey;
}

constexpr const char* kKeyError = "key must be 1 to 8 decimal digits";

// A line "<word> <key> <values>" of `count` words: the key, then the values
// `readValues` takes from the words after it, kept under the key; each key
// once, at most kMaxNodes of them.
template <typename Value, typename ReadValues>
std::string ReadKeyedLine(const std::vector<std::string>& tokens, size_t count, const char* usage,
                          std::map<uint32_t, Value>& into, const char* twice, const char* tooMany,
                          const ReadValues& readValues) {
  // Checks run in this order: word count, key, values, duplicate, capacity. So a bad value is
  // reported before a repeated key, and into changes only on success. An empty string means the
  // line was taken.
  uint32_t key = 0;
  Value value{};
  if (tokens.size() != count) return usage;
  if (!ParseKey(tokens[1], key)) return kKeyError;
  if (std::string error = readValues(value); !error.empty()) return error;
  if (into.count(key)) return "key " + tokens[1] + twice;
  if (into.size() == kMaxNodes) return tooMany;
  into[key] = value;
  return {};
}

// As the program names a correction file: the number in decimal.
bool ParseSerial(const std::string& text) {
  // Accepts "1" to "999999" and refuses leading zeros such as "012".
  uint32_t serial = 0;
  return text.size() <= 6 && text[0] != '0' && ParseWhole(text, serial) && serial >= 1;
}

SimRoomMode* FindMode(std::vector<SimRoomMode>& modes, double frequencyHz) {
  // Matching uses exact double equality, so a position line must give a frequency that parses to
  // the same value as its mode line: "50" and "50.0" match.
  for (SimRoomMode& mode : modes)
    if (mode.frequencyHz == frequencyHz) return &mode;
  return nullptr;
}

// splitmix64: the same numbers on every platform, unlike the standard distributions.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  // Uniform in [-1, 1).
  double Next() {
    // These are the splitmix64 steps. Equal seeds give equal sequences.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits of z are scaled into [0, 2) and then shifted down by 1.
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  uint64_t state_;
};

double Fraction24(const std::vector<uint8_t>& bytes) {
  // A missing or short payload counts as full gain.
  if (bytes.size() < 3) return 1.0;
  return Get24(bytes.data()) / kFixedFullScale;
}

// The level parameter is signed (an inverted subwoofer); its magnitude counts.
double SignedFraction24(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 3) return 1.0;
  return std::min(1.0, std::abs(DecodeFixed24(Get24(bytes.data()))));
}

// What sets a node's loudness and lateness at the moment.
struct NodeSound {
  double masterGain = 1.0;
  double levelGain = 1.0;
  RoomNodeTiming timing;
};

// Master gain comes from the last 0x1F payload, capped at 1, or 1 if there was none. Level comes
// from class 1 address 0x00, including its default.
NodeSound SoundOf(const SimNode& node) {
  NodeSound sound;
  if (const auto gain = node.lastPayload.find(kMasterGain); gain != node.lastPayload.end())
    sound.masterGain = std::min(1.0, Fraction24(gain->second));
  sound.levelGain = SignedFraction24(node.Parameters().Read({1, 0x00}));
  sound.timing = RoomTimingOf(node);
  return sound;
}

// The filter classes (3 crossover, 5 subwoofer notch, 6 shelf, 7 notch, 8
// roll-off step) as written to the node.
std::map<SimParameterKey, std::vector<uint8_t>> FiltersOf(const SimNode& node) {
  std::map<SimParameterKey, std::vector<uint8_t>> filters;
  for (const uint8_t cls : {3, 5, 6, 7, 8})
    for (int address = 0; address <= 0xFF; ++address) {
      const SimParameterKey key{cls, static_cast<uint8_t>(address)};
      if (auto data = node.Parameters().Written(key)) filters[key] = std::move(*data);
    }
  return filters;
}

// An unaddressed node, with address 0, and a node marked absent make no sound.
bool IsRoomNode(const SimNode& node) {
  return node.present && node.address >= kFirstNodeAddress && node.address <= kLastNodeAddress;
}

// Playing, playing under Mute All, or identifying in the active group.
bool InActiveMode(const SimNode& node) {
  const auto mode = node.lastPayload.find(kNodeMode);
  if (mode == node.lastPayload.end() || mode->second.empty()) return false;
  const uint8_t m = mode->second[0];
  return m == 4 || m == 18 || m == 12;
}

// The frequency of a subwoofer's test tone while its last test signal is the
// sine to a channel, else 0. The command carries the sine's phase step per
// sample at 192 kHz, 2 pi being 2^23 x 2 pi.
double ToneHz(const SimNode& node) {
  // Example: a 100 Hz tone is a step of about 27452, since 8388608 × 2π / 192000 ≈ 274.52 per Hz.
  // A zero fourth byte means the sine is off.
  if (node.spec.kind != SimNodeKind::Subwoofer) return 0;
  const auto signal = node.lastPayload.find(kTestSignal);
  if (signal == node.lastPayload.end()) return 0;
  const std::vector<uint8_t>& p = signal->second;
  if (p.size() < 10 || p[0] != kSineSelector || p[3] == 0) return 0;
  return Get24(p.data() + 7) * 192000.0 / (8388608.0 * 2.0 * M_PI);
}

SimRoomTone ToneOf(const SimNode& node, double frequencyHz) {
  const NodeSound sound = SoundOf(node);
  SimRoomTone tone;
  tone.key = node.spec.identifier;
  tone.frequencyHz = frequencyHz;
  tone.masterGain = sound.masterGain;
  tone.levelGain = sound.levelGain;
  tone.delaySeconds = RoomPlaybackLagSeconds(node);
  return tone;
}

// For each room subwoofer sounding a tone, the subwoofer itself adds a tone if it is active. Every
// active room loudspeaker adds one at the same frequency, so a loudspeaker gets one tone per
// sounding subwoofer, each with its own gains and lag. TakeTones compares whole vectors, so this
// order matters.
std::vector<SimRoomTone> TonesOf(const std::vector<SimNode>& nodes) {
  std::vector<SimRoomTone> tones;
  for (const SimNode& sub : nodes) {
    const double hz = IsRoomNode(sub) ? ToneHz(sub) : 0;
    if (!(hz > 0)) continue;
    if (InActiveMode(sub)) tones.push_back(ToneOf(sub, hz));
    for (const SimNode& node : nodes)
      if (IsRoomNode(node) && node.spec.kind != SimNodeKind::Subwoofer && InActiveMode(node))
        tones.push_back(ToneOf(node, hz));
  }
  return tones;
}

// Adds the tones of one state over frames [from, to) of a recording started at startMs.
void AddTones(const SimRoom& room, const std::vector<SimRoomTone>& tones, uint64_t startMs, int64_t from,
              int64_t to, double gain, std::vector<double>& mix) {
  for (const SimRoomTone& tone : tones) {
    // Sensitivity in dB becomes a linear factor: +6 dB gives about 2.0.
    const double amplitude =
        kRoomSignalReference * std::pow(10.0, room.NodeFor(tone.key).sensitivityDb / 20.0) * tone.masterGain *
        tone.levelGain * gain;
    // Cycles at the recording's start, kept small so that long runs lose little precision.
    const double startCycles = std::fmod(tone.frequencyHz * static_cast<double>(startMs) / 1000.0, 1.0);
    // Lateness is the path over the speed of sound plus the node's playback lag.
    const double lateSeconds = room.NodeFor(tone.key).distanceM / kRoomSpeedOfSound + tone.delaySeconds;
    // The offset is in cycles. The room phase adds to it, and lateness subtracts frequency times
    // seconds: 10 ms at 100 Hz removes one whole cycle.
    const double turn = room.PhaseFor(tone.key) / 360.0 - tone.frequencyHz * lateSeconds;
    for (int64_t at = from; at < to; ++at) {
      const double cycles = startCycles + tone.frequencyHz * static_cast<double>(at) / kRoomSampleRate + turn;
      // Only even indices, the first channel, are written.
      mix[static_cast<size_t>(at) * 2] += amplitude * std::sin(2.0 * M_PI * cycles);
    }
  }
}

// The measurement signal as the nodes play it: one period's spectrum (bins 0
// to period / 2), scaled so that the period's largest sample is 1.
struct PlayedSignal {
  MeasurementSignal signal;
  std::vector<std::complex<double>> spectrum;
};

const PlayedSignal& Played() {
  // Computed once on first use, then shared by every call.
  static const PlayedSignal played = [] {
    PlayedSignal p;
    const std::vector<double> period = MeasurementSignalPeriod(p.signal);
    const auto n = static_cast<int32_t>(period.size());
    double largest = 0;
    std::vector<double> data(period.size() * 2, 0.0);
    for (size_t i = 0; i < period.size(); ++i) {
      largest = std::max(largest, std::abs(period[i]));
      data[2 * i] = period[i];
    }
    ComplexFft(data, n, -1);
    // Dividing by the largest sample makes the period peak at 1 after the inverse transform and
    // its division by n in HeardPeriod.
    for (int32_t k = 0; k <= n / 2; ++k) p.spectrum.emplace_back(data[2 * k] / largest, data[2 * k + 1] / largest);
    return p;
  }();
  return played;
}

double CrossoverOf(const SimSignalStart& start) {
  const auto it = start.filters.find({3, 0x00});
  // Returns 0 when no crossover was written.
  return it != start.filters.end() && it->second.size() >= 3 ? Get24(it->second.data()) : 0.0;
}

constexpr uint8_t kLastNotchSection = 8;
constexpr uint8_t kLastSubwooferNotchSection = 4;

// Per the decoder call below, sections 1 and 2 are the low shelves and 129 and 130 the high
// shelves.
bool IsShelfSection(uint8_t section) { return section == 1 || section == 2 || section == 129 || section == 130; }

// The sections written to the node, as it runs them. Bytes that decode to no
// valid set leave their section flat, as before they were written.
NodeChain SectionsOf(const SimSignalStart& start) {
  NodeChain chain;
  const bool subwoofer = start.kind == SimNodeKind::Subwoofer;
  // The map is walked in key order: classes 3, 5, 6, 7, then 8. So a subwoofer's roll-off steps
  // come after its notches. Class 3 entries and sections whose decoder returns nothing add no
  // section.
  for (const auto& [key, data] : start.filters) {
    std::optional<NodeSection> section;
    if (!subwoofer && key.cls == 6 && data.size() == 12 && IsShelfSection(key.address)) {
      section = DecodeShelfSection(std::span<const uint8_t, 12>(data.data(), 12),
                                   key.address >= 129 ? ShelfSide::High : ShelfSide::Low);
    } else if (!subwoofer && key.cls == 7 && data.size() == 18 && key.address >= 1 &&
               key.address <= kLastNotchSection) {
      section = DecodeNotchSection(std::span<const uint8_t, 18>(data.data(), 18));
    } else if (subwoofer && key.cls == 5 && data.size() == 12 && key.address >= 1 &&
               key.address <= kLastSubwooferNotchSection) {
      section = DecodeSubwooferNotchSection(std::span<const uint8_t, 12>(data.data(), 12));
    } else if (subwoofer && key.cls == 8 && data.size() == 3) {
      // The step count in the last byte, run once per 2 dB of roll-off.
      const int steps = std::min<int>(data[2], kMaxRollOffSections);
      chain.insert(chain.end(), static_cast<size_t>(steps), RollOffSection(kRollOff));
    }
    if (section) chain.push_back(*section);
  }
  return chain;
}

// The node's response as the room at `position` colours its signal: its own
// response, its sections, modes, reflection and the microphone.
std::complex<double> Response(const SimRoom& room, const SimSignalStart& start, const NodeChain& sections,
                              const std::vector<RoomModeAt>& modes, double frequencyHz, bool microphone = true) {
  // The factors only multiply, so their order does not change the result.
  std::complex<double> response =
      NodeOwnResponse(start.kind, CrossoverOf(start), frequencyHz) * ChainResponse(sections, Hz(frequencyHz));
  for (const RoomModeAt& mode : modes) response *= ModeResponse(mode, frequencyHz);
  const SimRoomReflection reflection = room.ReflectionFor(start.key);
  if (reflection.gain != 0) response *= ReflectionResponse(reflection.extraPathM, reflection.gain, frequencyHz);
  // RoomNodeResponse skips the microphone by passing false.
  if (microphone && !room.microphone.points.empty())
    response *= std::pow(10.0, MicrophoneGainDb(room.microphone.points, frequencyHz) / 20.0);
  return response;
}

// One period of the node's signal as the microphone hears it, in steady state.
std::vector<double> HeardPeriod(const SimRoom& room, const SimSignalStart& start, int32_t position) {
  const PlayedSignal& played = Played();
  const int32_t n = played.signal.period;
  std::vector<double> data(static_cast<size_t>(n) * 2, 0.0);
  const NodeChain sections = SectionsOf(start);
  const std::vector<RoomModeAt> modes = room.ModesAt(start.key, position);
  // Only bins 1 to n/2 - 1 are filled; DC and the Nyquist bin stay 0. Bin n - k gets the conjugate
  // of bin k, so the inverse transform is real and only the real parts are kept.
  for (int32_t k = 1; k < n / 2; ++k) {
    const std::complex<double>& bin = played.spectrum[static_cast<size_t>(k)];
    if (bin == 0.0) continue;
    const std::complex<double> heard =
        bin * Response(room, start, sections, modes, MeasurementSignalBinHz(played.signal, k));
    data[2 * static_cast<size_t>(k)] = heard.real();
    data[2 * static_cast<size_t>(k) + 1] = heard.imag();
    data[2 * static_cast<size_t>(n - k)] = heard.real();
    data[2 * static_cast<size_t>(n - k) + 1] = -heard.imag();
  }
  ComplexFft(data, n, +1);
  std::vector<double> period(static_cast<size_t>(n));
  // Divides by n to undo the unscaled inverse transform.
  for (int32_t i = 0; i < n; ++i) period[static_cast<size_t>(i)] = data[2 * static_cast<size_t>(i)] / n;
  return period;
}

// The mean power of the node's own response (its kind, a subwoofer's
// crossover) over its level band, on the signal's bins.
double OwnBandPower(const SimSignalStart& start) {
  const PlayedSignal& played = Played();
  const bool subwoofer = start.kind == SimNodeKind::Subwoofer;
  const double low = subwoofer ? kRoomSubwooferLevelBandHz[0] : kRoomLoudspeakerLevelBandHz[0];
  const double high = subwoofer ? kRoomSubwooferLevelBandHz[1] : kRoomLoudspeakerLevelBandHz[1];
  double power = 0;
  int count = 0;
  for (int32_t k = 1; k < played.signal.period / 2; ++k) {
    const double hz = MeasurementSignalBinHz(played.signal, k);
    if (hz < low || hz > high || played.spectrum[static_cast<size_t>(k)] == 0.0) continue;
    power += std::norm(NodeOwnResponse(start.kind, CrossoverOf(start), hz));
    ++count;
  }
  // Falls back to 1.0 when no bin falls in the band or the power is zero.
  return count > 0 && power > 0 ? power / count : 1.0;
}

// What a node's heard period is divided by: every kind plays its level band
// at its sensitivity, where a two-way loudspeaker of 0 dB plays it when its
// signal peaks at kRoomSignalReference through its own response alone.
double KindDivisor(const SimSignalStart& start) {
  // Computed once from a plain two-way node in a default room at position 0, so no modes,
  // reflection or microphone are involved.
  static const double loudspeakerPeakPerBand = [] {
    SimSignalStart plain;
    plain.kind = SimNodeKind::TwoWay;
    double largest = 0;
    for (const double v : HeardPeriod(SimRoom{}, plain, 0)) largest = std::max(largest, std::abs(v));
    return (largest > 0 ? largest : 1.0) / std::sqrt(OwnBandPower(plain));
  }();
  // The divisor grows with the square root of the band power: a kind with 4 times the power gets
  // twice the divisor.
  return loudspeakerPeakPerBand * std::sqrt(OwnBandPower(start));
}

}  // namespace

SimRoomNode SimRoom::NodeFor(uint32_t key) const {
  const auto it = nodes.find(key);
  // An unlisted key gets a default-constructed SimRoomNode.
  return it == nodes.end() ? SimRoomNode{} : it->second;
}

double SimRoom::PhaseFor(uint32_t key) const {
  const auto it = phaseDeg.find(key);
  return it == phaseDeg.end() ? 0.0 : it->second;
}

std::vector<RoomModeAt> SimRoom::ModesAt(uint32_t key, int32_t position) const {
  std::vector<RoomModeAt> at;
  const auto it = modes.find(key);
  if (it == modes.end()) return at;
  // A position outside 0 to kRoomPositions - 1 falls back to position 0.
  const size_t p = position >= 0 && position < kRoomPositions ? static_cast<size_t>(position) : 0;
  for (const SimRoomMode& mode : it->second) at.push_back({mode.frequencyHz, mode.gainDb[p], mode.q});
  return at;
}

SimRoomReflection SimRoom::ReflectionFor(uint32_t key) const {
  const auto it = reflections.find(key);
  return it == reflections.end() ? SimRoomReflection{} : it->second;
}

SimRoomFileResult ParseRoomText(const std::string& text, const std::string& fileName) {
  SimRoomFileResult result;
  result.error = ReadSimulatorLines(text, fileName, [&](const std::vector<std::string>& tokens) -> std::string {
    const std::string& word = tokens[0];
    // Each line arrives as tokens. A non-empty string returned here is the line's error, and
    // success depends only on result.error being empty.
    if (word == "pulse") {
      if (tokens.size() != 2 || !ParseFiniteNumberIn(tokens[1], 0.0, 100.0, result.room.pulseFactor))
        return "expected: pulse <peak at level 100 %, 0 to 100>";
    } else if (word == "noise") {
      if (tokens.size() != 2 || !ParseFiniteNumberIn(tokens[1], -150.0, 0.0, result.room.noiseDbfs))
        return "expected: noise <peak dBFS, -150 to 0>";
    } else if (word == "seed") {
      if (tokens.size() != 2 || !ParseWhole(tokens[1], result.room.seed)) return "expected: seed <unsigned integer>";
    } else if (word == "node") {
      return ReadKeyedLine(tokens, 4, "expected: node <key> <distance m> <sensitivity dB>", result.room.nodes,
                           " is listed twice", "more than 123 nodes", [&](SimRoomNode& node) -> std::string {
                             if (!ParseFiniteNumberIn(tokens[2], 0.0, 100.0, node.distanceM))
                               return "distance must be 0 to 100 m";
                             if (!ParseFiniteNumberIn(tokens[3], -60.0, 20.0, node.sensitivityDb))
                               return "sensitivity must be -60 to 20 dB";
                             return {};
                           });
    } else if (word == "phase") {
      return ReadKeyedLine(tokens, 3, "expected: phase <key> <degrees>", result.room.phaseDeg, " has two phases",
                           "more than 123 phases", [&](double& degrees) -> std::string {
                             if (!ParseFiniteNumberIn(tokens[2], -180.0, 180.0, degrees))
                               return "phase must be -180 to 180 degrees";
                             return {};
                           });
    } else if (word == "mode") {
      uint32_t key = 0;
      SimRoomMode mode;
      double gainDb = 0;
      if (tokens.size() != 5) return "expected: mode <key> <frequency Hz> <gain dB> <Q>";
      if (!ParseKey(tokens[1], key)) return kKeyError;
      if (!ParseFiniteNumberIn(tokens[2], 10.0, 20000.0, mode.frequencyHz)) return "mode frequency must be 10 to 20000 Hz";
      if (!ParseFiniteNumberIn(tokens[3], -30.0, 20.0, gainDb)) return "mode gain must be -30 to 20 dB";
      if (!ParseFiniteNumberIn(tokens[4], 0.5, 50.0, mode.q)) return "mode Q must be 0.5 to 50";
      // Reached only after the values are valid, so a bad mode line creates no entry for its key.
      std::vector<SimRoomMode>& modes = result.room.modes[key];
      if (FindMode(modes, mode.frequencyHz)) return "key " + tokens[1] + " has two modes at " + tokens[2] + " Hz";
      if (modes.size() == kMaxModesPerNode) return "more than 16 modes for key " + tokens[1];
      // A mode line sets every position. Later position lines override positions 1 and up.
      mode.gainDb.fill(gainDb);
      modes.push_back(mode);
    } else if (word == "reflection") {
      return ReadKeyedLine(tokens, 4, "expected: reflection <key> <extra path m> <gain>", result.room.reflections,
                           " has two reflections", "more than 123 reflections",
                           [&](SimRoomReflection& reflection) -> std::string {
                             if (!ParseFiniteNumberIn(tokens[2], 0.05, 30.0, reflection.extraPathM))
                               return "extra path must be 0.05 to 30 m";
                             if (!ParseFiniteNumberIn(tokens[3], -1.0, 1.0, reflection.gain))
                               return "reflection gain must be -1 to 1";
                             return {};
                           });
    } else if (word == "position") {
      int32_t position = 0;
      uint32_t key = 0;
      double hz = 0;
      double gainDb = 0;
      if (tokens.size() != 5) return "expected: position <1 to 3> <key> <mode frequency Hz> <gain dB>";
      // Position 0 comes only from the mode line itself.
      if (!ParseWhole(tokens[1], position) || position < 1 || position >= kRoomPositions)
        return "position must be 1 to 3";
      if (!ParseKey(tokens[2], key)) return kKeyError;
      if (!ParseFiniteNumberIn(tokens[4], -30.0, 20.0, gainDb)) return "mode gain must be -30 to 20 dB";
      const auto modes = result.room.modes.find(key);
      SimRoomMode* mode = nullptr;
      if (ParseFiniteNumberIn(tokens[3], 10.0, 20000.0, hz) && modes != result.room.modes.end())
        mode = FindMode(modes->second, hz);
      // The echoed frequency is cut to 32 characters.
      if (!mode) return "no mode of key " + tokens[2] + " at " + tokens[3].substr(0, 32) + " Hz listed before";
      mode->gainDb[static_cast<size_t>(position)] = gainDb;
    } else if (word == "input") {
      if (tokens.size() != 2 || !ParseFiniteNumberIn(tokens[1], 0.0, 200.0, result.room.inputCornerHz))
        return "expected: input <high-pass corner Hz, 0 to 200>";
    } else if (word == "microphone") {
      if (tokens.size() != 3) return "expected: microphone <serial> <correction file>";
      if (!ParseSerial(tokens[1])) return "serial must be 1 to 999999 without leading zeros";
      if (!result.room.microphone.serial.empty()) return "a second microphone";
      // The correction file is looked for next to the room file.
      const std::filesystem::path file = std::filesystem::path(fileName).parent_path() / tokens[2];
      std::string text;
      std::string error;
      if (!ReadSimulatorFile(file.string(), text, error) ||
          !(error = ParseMicrophoneText(text, file.string(), result.room.microphone.points)).empty())
        return "microphone file " + error;
      // The serial is set only after the file parsed, so a failed microphone line leaves no
      // microphone behind.
      result.room.microphone.serial = tokens[1];
      result.room.microphone.file = file.string();
    } else {
      return "unknown word " + QuotedWord(word) +
             " (pulse, noise, seed, node, phase, mode, reflection, position, input or microphone)";
    }
    return {};
  });
  result.ok = result.error.empty();
  return result;
}

SimRoomFileResult LoadRoomFile(const std::string& path) {
  std::string text;
  SimRoomFileResult result;
  // The read failure text is left in result.error.
  if (!ReadSimulatorFile(path, text, result.error)) return result;
  return ParseRoomText(text, path);
}

std::shared_ptr<SimRoomListener> SimRoomListener::Attach(SimNetwork& network) {
  // The observer holds a shared_ptr copy, so the listener lives at least as long as the network
  // keeps that observer.
  auto listener = std::make_shared<SimRoomListener>();
  SimNetwork* source = &network;
  network.SetFrameObserver([listener, source](uint64_t timeMs, uint8_t address, uint8_t command,
                                              std::span<const uint8_t> payload) {
    listener->Take(*source, timeMs, address, command, payload);
  });
  return listener;
}

void SimRoomListener::Take(SimNetwork& network, uint64_t timeMs, uint8_t address, uint8_t command,
                           std::span<const uint8_t> payload) {
  // Runs for every address, broadcasts included, because a master-gain or mode change anywhere can
  // change the tones.
  if (command == kTestSignal || command == kNodeMode || command == kMasterGain || command == kParameter ||
      command == kStoreOrRecall)
    TakeTones(network, timeMs);
  if (command != kTestSignal || payload.empty() || payload[0] != kSignalStart) return;
  SimSignalStart start;
  start.timeMs = timeMs;
  start.attenuationOn = network.InterfaceAttenuationOn();
  // A start to any other address is still recorded, with default node state, so its pulse is still
  // drawn.
  if (address >= kFirstNodeAddress && address <= kLastNodeAddress) {
    for (const SimNode& node : network.Nodes()) {
      if (node.address != address || !node.present) continue;
      // RoomNodeState returns a fresh start, so the time and attenuation are set again after it.
      start = RoomNodeState(node);
      start.timeMs = timeMs;
      start.attenuationOn = network.InterfaceAttenuationOn();
      start.playsSignal = payload.size() >= 4 && payload[3] != 0;
      break;
    }
  }
  starts_.push_back(start);
  // Only the newest kMaxStarts starts are kept.
  if (starts_.size() > kMaxStarts) starts_.pop_front();
}

void SimRoomListener::TakeTones(SimNetwork& network, uint64_t timeMs) {
  std::vector<SimRoomTone> tones = TonesOf(network.Nodes());
  // States are recorded only on change. An empty tone set before any state exists adds nothing.
  const bool same = toneStates_.empty() ? tones.empty() : tones == toneStates_.back().tones;
  if (same) return;
  // Several changes within one millisecond: the last one holds from it on.
  if (!toneStates_.empty() && toneStates_.back().timeMs == timeMs) {
    toneStates_.back().tones = std::move(tones);
    return;
  }
  toneStates_.push_back({timeMs, std::move(tones)});
  if (toneStates_.size() > kMaxToneStates) toneStates_.pop_front();
}

// Keeps the last state at or before fromMs, which is the one in force, plus every state after it
// and before toMs. Example: states at 0, 500 and 1200 with fromMs 600 and toMs 1500 give those at
// 500 and 1200.
std::vector<SimToneState> SimRoomListener::TonesBetween(uint64_t fromMs, uint64_t toMs) const {
  std::vector<SimToneState> found;
  for (const SimToneState& state : toneStates_) {
    if (state.timeMs >= toMs) break;
    if (state.timeMs <= fromMs) found.clear();  // a later one is in force at fromMs
    found.push_back(state);
  }
  return found;
}

std::vector<SimSignalStart> SimRoomListener::StartsBetween(uint64_t fromMs, uint64_t toMs) const {
  std::vector<SimSignalStart> found;
  // The window is half-open: a start at toMs belongs to the next window.
  for (const SimSignalStart& s : starts_)
    if (s.timeMs >= fromMs && s.timeMs < toMs) found.push_back(s);
  return found;
}

RoomNodeTiming RoomTimingOf(const SimNode& node) {
  RoomNodeTiming timing;
  if (node.spec.kind == SimNodeKind::ThreeWay) {
    // Reads the reported latency, which is the store's latency until class 2 address 0x84 is
    // written.
    const std::vector<uint8_t> reported = node.Parameters().Read({2, 0x84});
    const double reportedSeconds = reported.size() >= 3 ? Get24(reported.data()) * 0.000001 : 0.0;
    timing.latencySeconds = ThreeWayModelLatency(node.spec.model, reportedSeconds);
    timing.processingDelaySeconds = ThreeWayModelDelay(node.spec.model, reportedSeconds);
  } else if (node.spec.kind == SimNodeKind::TwoWay) {
    timing.latencySeconds = TwoWayModelLatency(node.spec.model);
  }
  return timing;
}

double RoomPlaybackLagSeconds(const SimNode& node) {
  const std::vector<uint8_t> delay = node.Parameters().Read({2, 0x00});
  const double delaySamples = delay.size() >= 3 ? Get24(delay.data()) : 0.0;
  // The delay parameter's samples over kRoomSampleRate, plus a three-way model's processing delay.
  return delaySamples / kRoomSampleRate + RoomTimingOf(node).processingDelaySeconds;
}

SimSignalStart RoomNodeState(const SimNode& node) {
  SimSignalStart start;
  const NodeSound sound = SoundOf(node);
  start.key = node.spec.identifier;
  start.masterGain = sound.masterGain;
  start.levelGain = sound.levelGain;
  start.signalLagSeconds = sound.timing.SignalLagSeconds();
  start.kind = node.spec.kind;
  start.filters = FiltersOf(node);
  return start;
}

double RecordingLevelGain(uint32_t percent) {
  const double p = std::min<uint32_t>(percent, 100);
  // Each percent below 100 costs 0.3 dB: 50 % gives -15 dB, about 0.178. Values above 100 count as
  // 100.
  return std::pow(10.0, -0.3 * (100.0 - p) / 20.0);
}

int64_t RoomPulseFrame(uint64_t startMs, uint64_t timeMs) {
  // Callers pass timeMs at or after startMs: BuildRoomRecording skips earlier starts, and frameOf
  // maps them to 0.
  return static_cast<int64_t>(timeMs - startMs) * (kRoomSampleRate / 1000);
}

std::complex<double> RoomSignalResponse(const SimRoom& room, const SimSignalStart& start, int32_t position,
                                        double frequencyHz) {
  return Response(room, start, SectionsOf(start), room.ModesAt(start.key, position), frequencyHz);
}

std::complex<double> RoomNodeResponse(const SimRoom& room, const SimSignalStart& start, int32_t position,
                                      double frequencyHz) {
  return Response(room, start, SectionsOf(start), room.ModesAt(start.key, position), frequencyHz, false);
}

double RoomSignalGain(const SimRoom& room, const SimSignalStart& start) {
  return kRoomSignalReference * std::pow(10.0, room.NodeFor(start.key).sensitivityDb / 20.0) * start.masterGain *
         start.levelGain / KindDivisor(start);
}

// A divisor of 2 gives about -6.02 dB.
double RoomKindGainDb(const SimSignalStart& start) { return -20.0 * std::log10(KindDivisor(start)); }

int64_t RoomSignalDelayFrames(const SimRoom& room, const SimSignalStart& start) {
  const double seconds =
      kRoomPulseToSignalSeconds + start.signalLagSeconds + room.NodeFor(start.key).distanceM / kRoomSpeedOfSound;
  // Rounded to the nearest frame.
  return std::llround(seconds * kRoomSampleRate);
}

// Example: "room_2.wav" gives 2. "room_12.wav" and "_1.wav" give 0, because the stem must end in
// an underscore and exactly one digit, with something before the underscore.
int32_t RoomPositionOfRecording(const std::string& path) {
  const std::filesystem::path file(path);
  if (file.extension() != ".wav") return 0;
  const std::string stem = file.stem().string();
  const size_t underscore = stem.rfind('_');
  if (underscore == std::string::npos || underscore == 0 || stem.size() != underscore + 2) return 0;
  const char n = stem.back();
  return n >= '1' && n < '0' + kRoomPositions ? n - '0' : 0;
}

std::vector<int16_t> BuildRoomRecording(const SimRoom& room, std::span<const SimSignalStart> starts,
                                        uint64_t startMs, int64_t frames, double recordingGain,
                                        std::span<const SimToneState> tones, int32_t position) {
  // A negative frame count gives an empty recording.
  frames = std::max<int64_t>(frames, 0);
  std::vector<double> mix(static_cast<size_t>(frames) * 2, 0.0);
  const double full = 32767.0;

  for (const SimSignalStart& start : starts) {
    if (start.timeMs < startMs) continue;
    const int64_t peak = RoomPulseFrame(startMs, start.timeMs);
    if (peak >= frames) continue;
    // The marker pulse depends on the file's pulse factor, the recording gain and the interface
    // attenuation, not on any node.
    const double pulse =
        room.pulseFactor * recordingGain * (start.attenuationOn ? kRoomAttenuation : 1.0) * full;
    // The pulse spans peak - 48 to peak + 48. Its sin² shape reaches 1 at k = 48, on the peak
    // frame.
    for (int64_t k = 0; k <= kPulseFrames; ++k) {
      const int64_t at = peak - kPulseFrames / 2 + k;
      if (at < 0 || at >= frames) continue;
      const double shape = std::sin(M_PI * static_cast<double>(k) / kPulseFrames);
      mix[static_cast<size_t>(at) * 2] += pulse * shape * shape;
    }
    if (!start.playsSignal) continue;
    const double amplitude = RoomSignalGain(room, start) * recordingGain * full;
    const int64_t onset = peak + RoomSignalDelayFrames(room, start);
    if (onset >= frames) continue;
    const MeasurementSignal& signal = Played().signal;
    std::vector<double> heard = HeardPeriod(room, start, position);
    const auto period = static_cast<int64_t>(heard.size());
    const int64_t soft = std::llround(signal.softStartSeconds * kRoomSampleRate);
    // The heard period repeats from the onset. Its first soft frames take the signal's soft-start
    // gain.
    for (int64_t at = std::max<int64_t>(onset, 0); at < frames; ++at) {
      const int64_t k = at - onset;
      mix[static_cast<size_t>(at) * 2] +=
          (k < soft ? signal.softStartGain : 1.0) * amplitude * heard[static_cast<size_t>(k % period)];
    }
  }

  for (size_t i = 0; i < tones.size(); ++i) {
    // A state that began before the window counts from frame 0. A later one is cut off at the
    // window's end.
    const auto frameOf = [&](uint64_t timeMs) {
      return timeMs <= startMs ? int64_t{0} : std::min(RoomPulseFrame(startMs, timeMs), frames);
    };
    const int64_t from = frameOf(tones[i].timeMs);
    // Each state holds until the next state's time, the last one until the end.
    const int64_t to = i + 1 < tones.size() ? frameOf(tones[i + 1].timeMs) : frames;
    AddTones(room, tones[i].tones, startMs, from, to, recordingGain * full, mix);
  }

  // Filters the signals and tones but not the noise added below.
  InputHighPass(mix, 2, room.inputCornerHz, kRoomSampleRate);

  // Mixing in startMs gives each recording window its own noise from the same room seed.
  Noise noise(room.seed * 0x100000001B3ull ^ startMs);
  const double noisePeak = std::pow(10.0, room.noiseDbfs / 20.0) * recordingGain * full;
  for (double& sample : mix) sample += noise.Next() * noisePeak;

  std::vector<int16_t> samples(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -full, full)));
  return samples;
}
