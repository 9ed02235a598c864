#include "sim/sim_room.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <sstream>

#include "engine/byte_order.h"
#include "sim/network_file.h"
#include "sim/room_timing.h"
#include "sim/sim_network.h"

namespace {

constexpr size_t kMaxNodes = 123;
constexpr uint32_t kMaxKey = 99999999;  // keys are 1 to 8 digits
constexpr uint8_t kTestSignal = 0x05;
constexpr uint8_t kSignalStart = 5;
constexpr uint8_t kMasterGain = 0x1F;
constexpr uint8_t kFirstNodeAddress = 2;
constexpr uint8_t kLastNodeAddress = 124;
// A raised-cosine pulse this many frames long: about 60 frames wide at 30 % of its peak.
constexpr int64_t kPulseFrames = 96;

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

template <typename T>
bool ParseWhole(const std::string& text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool ParseNumberIn(const std::string& text, double low, double high, double& value) {
  return ParseWhole(text, value) && std::isfinite(value) && value >= low && value <= high;
}

// splitmix64: the same numbers on every platform, unlike the standard distributions.
class Noise {
 public:
  explicit Noise(uint64_t seed) : state_(seed) {}
  // Uniform in [-1, 1).
  double Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }

 private:
  uint64_t state_;
};

double Fraction24(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 3) return 1.0;
  return Get24(bytes.data()) / kFixedFullScale;
}

// The level parameter is signed (an inverted subwoofer); its magnitude counts.
double SignedFraction24(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 3) return 1.0;
  return std::min(1.0, std::abs(DecodeFixed24(Get24(bytes.data()))));
}

}  // namespace

SimRoomNode SimRoom::NodeFor(uint32_t key) const {
  const auto it = nodes.find(key);
  return it == nodes.end() ? SimRoomNode{} : it->second;
}

SimRoomFileResult ParseRoomText(const std::string& text, const std::string& fileName) {
  SimRoomFileResult result;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  const auto fail = [&](const std::string& why) {
    result.ok = false;
    result.error = fileName + ":" + std::to_string(number) + ": " + why;
    return result;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const auto tokens = Tokens(line);
    if (tokens.empty()) continue;
    const std::string& word = tokens[0];
    if (word == "pulse") {
      if (tokens.size() != 2 || !ParseNumberIn(tokens[1], 0.0, 100.0, result.room.pulseFactor))
        return fail("expected: pulse <peak at level 100 %, 0 to 100>");
    } else if (word == "noise") {
      if (tokens.size() != 2 || !ParseNumberIn(tokens[1], -150.0, 0.0, result.room.noiseDbfs))
        return fail("expected: noise <peak dBFS, -150 to 0>");
    } else if (word == "seed") {
      if (tokens.size() != 2 || !ParseWhole(tokens[1], result.room.seed))
        return fail("expected: seed <unsigned integer>");
    } else if (word == "node") {
      uint32_t key = 0;
      SimRoomNode node;
      if (tokens.size() != 4) return fail("expected: node <key> <distance m> <sensitivity dB>");
      if (tokens[1].size() > 8 || !ParseWhole(tokens[1], key) || key < 1 || key > kMaxKey)
        return fail("key must be 1 to 8 decimal digits");
      if (!ParseNumberIn(tokens[2], 0.0, 100.0, node.distanceM)) return fail("distance must be 0 to 100 m");
      if (!ParseNumberIn(tokens[3], -60.0, 20.0, node.sensitivityDb))
        return fail("sensitivity must be -60 to 20 dB");
      if (result.room.nodes.count(key)) return fail("key " + tokens[1] + " is listed twice");
      if (result.room.nodes.size() == kMaxNodes) return fail("more than 123 nodes");
      result.room.nodes[key] = node;
    } else {
      return fail("unknown word \"" + word.substr(0, 32) + "\" (pulse, noise, seed or node)");
    }
  }
  result.ok = true;
  return result;
}

SimRoomFileResult LoadRoomFile(const std::string& path) {
  std::string text;
  SimRoomFileResult result;
  if (!ReadSimulatorFile(path, text, result.error)) return result;
  return ParseRoomText(text, path);
}

std::shared_ptr<SimRoomListener> SimRoomListener::Attach(SimNetwork& network) {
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
  if (command != kTestSignal || payload.empty() || payload[0] != kSignalStart) return;
  SimSignalStart start;
  start.timeMs = timeMs;
  start.attenuationOn = network.InterfaceAttenuationOn();
  if (address >= kFirstNodeAddress && address <= kLastNodeAddress) {
    for (const SimNode& node : network.Nodes()) {
      if (node.address != address || !node.present) continue;
      start.key = node.spec.identifier;
      start.playsSignal = payload.size() >= 4 && payload[3] != 0;
      if (const auto gain = node.lastPayload.find(kMasterGain); gain != node.lastPayload.end())
        start.masterGain = std::min(1.0, Fraction24(gain->second));
      start.levelGain = SignedFraction24(node.Parameters().Read({1, 0x00}));
      if (node.spec.kind == SimNodeKind::ThreeWay) {
        const std::vector<uint8_t> latency = node.Parameters().Read({2, 0x84});
        if (latency.size() >= 3) start.latencySeconds = Get24(latency.data()) * 0.000001;
      }
      break;
    }
  }
  starts_.push_back(start);
  if (starts_.size() > kMaxStarts) starts_.pop_front();
}

std::vector<SimSignalStart> SimRoomListener::StartsBetween(uint64_t fromMs, uint64_t toMs) const {
  std::vector<SimSignalStart> found;
  for (const SimSignalStart& s : starts_)
    if (s.timeMs >= fromMs && s.timeMs < toMs) found.push_back(s);
  return found;
}

double RecordingLevelGain(uint32_t percent) {
  const double p = std::min<uint32_t>(percent, 100);
  return std::pow(10.0, -0.3 * (100.0 - p) / 20.0);
}

int64_t RoomPulseFrame(uint64_t startMs, uint64_t timeMs) {
  return static_cast<int64_t>(timeMs - startMs) * (kRoomSampleRate / 1000);
}

int64_t RoomSignalDelayFrames(const SimRoom& room, const SimSignalStart& start) {
  const double seconds =
      kRoomPulseToSignalSeconds + start.latencySeconds + room.NodeFor(start.key).distanceM / kRoomSpeedOfSound;
  return std::llround(seconds * kRoomSampleRate);
}

std::vector<int16_t> BuildRoomRecording(const SimRoom& room, std::span<const SimSignalStart> starts,
                                        uint64_t startMs, int64_t frames, double recordingGain) {
  frames = std::max<int64_t>(frames, 0);
  std::vector<double> mix(static_cast<size_t>(frames) * 2, 0.0);
  const double full = 32767.0;

  Noise noise(room.seed * 0x100000001B3ull ^ startMs);
  const double noisePeak = std::pow(10.0, room.noiseDbfs / 20.0) * recordingGain * full;
  for (double& sample : mix) sample = noise.Next() * noisePeak;

  for (const SimSignalStart& start : starts) {
    if (start.timeMs < startMs) continue;
    const int64_t peak = RoomPulseFrame(startMs, start.timeMs);
    if (peak >= frames) continue;
    const double pulse =
        room.pulseFactor * recordingGain * (start.attenuationOn ? kRoomAttenuation : 1.0) * full;
    for (int64_t k = 0; k <= kPulseFrames; ++k) {
      const int64_t at = peak - kPulseFrames / 2 + k;
      if (at < 0 || at >= frames) continue;
      const double shape = std::sin(M_PI * static_cast<double>(k) / kPulseFrames);
      mix[static_cast<size_t>(at) * 2] += pulse * shape * shape;
    }
    if (!start.playsSignal) continue;
    const SimRoomNode node = room.NodeFor(start.key);
    const double amplitude = kRoomSignalReference * std::pow(10.0, node.sensitivityDb / 20.0) * start.masterGain *
                             start.levelGain * recordingGain * full;
    const int64_t onset = peak + RoomSignalDelayFrames(room, start);
    const int64_t soft = std::llround(kRoomSignalSoftStartSeconds * kRoomSampleRate);
    Noise burst(room.seed ^ (static_cast<uint64_t>(start.key) << 32) ^ start.timeMs);
    for (int64_t at = std::max<int64_t>(onset, 0); at < frames; ++at) {
      const int64_t k = at - onset;
      const double value = k == 0 ? 1.0 : burst.Next();  // the onset is one full step
      mix[static_cast<size_t>(at) * 2] += (k < soft ? 0.5 : 1.0) * amplitude * value;
    }
  }

  std::vector<int16_t> samples(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(mix[i], -full, full)));
  return samples;
}
