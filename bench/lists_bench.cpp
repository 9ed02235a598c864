// The setup lists of a full network (123 nodes on 16 single-wire cables)
// against formatting the same rows straight from the records, and group
// activation over 123 simulated nodes in frames per node.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include "engine/cabling.h"
#include "engine/channels.h"
#include "engine/clock.h"
#include "engine/groups.h"
#include "engine/link.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"
#include "sim/sim_hid.h"
#include "sim/sim_network.h"

namespace {

using Clock = std::chrono::steady_clock;
// Three kinds of 41 nodes each give the 123 nodes. They take consecutive addresses from
// kFirstNodeAddress, which BM_ActivateGroup relies on.
constexpr int kPerKind = 41;
// Turns the counted frames into ms_on_hardware at the end of BM_ActivateGroup.
constexpr double kHardwareMsPerFrame = 2.0;

// 16 single-wire cables, 41 nodes of each kind spread over the 32 channels.
void BuildFullSetup() {
  ResetEngineState();
  // The setup is built offline, so filling in records sends nothing.
  SetOffline(true);
  SetupHeader& h = EngineState().header;
  h.digitalAudio = 1;
  h.dualWire = 0;
  h.cableCount = 16;
  h.groupCount = 1;
  for (int c = 0; c < 16; ++c) {
    SetFieldText(h.channelNamesA[c], "Channel " + std::to_string(c + 1) + "A");
    SetFieldText(h.channelNamesB[c], "Channel " + std::to_string(c + 1) + "B");
    h.channelTypeA[c] = h.channelTypeB[c] = 1;
  }
  // Channels are listed in their natural order, 1 to 32.
  for (int i = 0; i < 32; ++i) h.channelOrder[i] = i + 1;
  int address = kFirstNodeAddress;
  // Each call takes the next address. Subwoofers therefore get the first 41 addresses, then
  // two-ways, then three-ways; the first two-way sits at kFirstNodeAddress + 41.
  const auto place = [&](int32_t kind, int32_t index, int32_t key) {
    EngineState().NodeKey[address] = key;
    EngineState().NodeSlot[address] = MakeSlot(kind, index);
    ++address;
  };
  for (int i = 0; i < kPerKind; ++i) {
    SubwooferRecord s{};
    s.key = 300000 + i;
    SetFieldText(s.model, "Tovra");
    SetFieldText(s.name, "Sub " + std::to_string(i));
    for (int slot = 0; slot < 3; ++slot) {
      // The three input slots take three consecutive cables, wrapping within 1 to 16. For example,
      // i = 15 gives cables 16, 1 and 2.
      const int32_t cable = (i + slot) % 16 + 1;
      s.inputCable[slot] = cable;
      s.channelBits |= static_cast<int32_t>(SubwooferChannelBit(cable, ChannelSide::A, false) |
                                            SubwooferChannelBit(cable, ChannelSide::B, false));
      // Each slot gets two mode bits: 0x3 for slot 0, 0xC for slot 1 and 0x30 for slot 2.
      s.inputSlotModes |= 3u << (2 * slot);
      s.groupMasks[slot][0] = s.groupMasks[slot][1] = 1;
    }
    place(kKindSubwoofer, AppendSubwooferRecord(s), s.key);
  }
  for (int32_t kind : {kKindTwoWay, kKindThreeWay}) {
    for (int i = 0; i < kPerKind; ++i) {
      LoudspeakerRecord r{};
      r.key = (kind == kKindTwoWay ? 100000 : 200000) + i;
      SetFieldText(r.model, kind == kKindTwoWay ? "Mirel" : "Hapsu");
      SetFieldText(r.name, "Speaker " + std::to_string(r.key));
      // A step of 3 is coprime with 32, so 32 consecutive nodes of a kind land on 32 different
      // channels. The remaining 9 of the 41 share a channel with an earlier node.
      const int32_t channel = (i * 3 + kind) % 32;
      const ChannelLocation at = LocateChannel(channel);
      r.cableNumber = at.cable;
      // Side A gives input mode 1 and side B gives mode 2.
      r.inputMode = at.side == ChannelSide::A ? 1 : 2;
      r.channelBits = static_cast<int32_t>(at.loudspeakerBit);
      r.groupMaskA = r.groupMaskB = 1;
      place(kind, AppendLoudspeakerRecord(kind << 16, r), r.key);
    }
  }
}

// The rows the lists show, formatted directly from the records in one pass.
size_t BaselineRows() {
  // The total byte count is returned so the formatting cannot be optimised away.
  size_t bytes = 0;
  const auto row = [&](const auto& r, const std::string& channels) {
    const std::string text = GetFieldText(r.name) + ", " + GetFieldText(r.model) + ", " + std::to_string(r.key);
    bytes += text.size() + channels.size();
  };
  for (const auto& r : EngineState().subwoofers) {
    std::string channels;
    for (int c = 0; c < 32; ++c) {
      // Subwoofer channels are tested through each channel's subwoofer bit, not through bit c.
      if (static_cast<uint32_t>(r.channelBits) & LocateChannel(c).subwooferBit) {
        if (!channels.empty()) channels += ", ";
        channels += ChannelName(c);
      }
    }
    row(r, channels);
  }
  for (const auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
    for (const auto& r : *records) {
      std::string channels;
      for (int c = 0; c < 32; ++c) {
        if (static_cast<uint32_t>(r.channelBits) & (1u << c)) {
          if (!channels.empty()) channels += ", ";
          channels += ChannelName(c);
        }
      }
      row(r, channels);
    }
  }
  // This matches the channel-name pass at the end of EngineRows.
  for (int c = 0; c < 32; ++c) bytes += ChannelDisplayName(c).size();
  return bytes;
}

size_t EngineRows() {
  size_t bytes = 0;
  std::string row, channels;
  // The marks are reset on every call, so each benchmark iteration starts the walk from the same
  // state.
  ResetListedMarks();
  // The Next calls advance address and position and return false once the list is done.
  int32_t address = kFirstNodeAddress, position = 0;
  while (NextLoudspeakerListRow(address, position, row, channels)) bytes += row.size() + channels.size();
  // The subwoofer walk starts again from the first node address.
  address = kFirstNodeAddress;
  while (NextSubwooferListRow(address, row, channels)) bytes += row.size() + channels.size();
  for (int p = 0; p < 32; ++p) {
    // Only channels for which FormatChannelName succeeds add to the count.
    if (FormatChannelName(p, row)) bytes += row.size();
  }
  return bytes;
}

void BM_ListTexts(benchmark::State& state) {
  BuildFullSetup();
  double engineUs = 0, baselineUs = 0;
  // Both versions are timed in the same iteration on the same setup. A ratio above 1 means the
  // lists take longer than direct formatting.
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(EngineRows());
    engineUs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    start = Clock::now();
    benchmark::DoNotOptimize(BaselineRows());
    baselineUs += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["lists_us"] = engineUs / n;
  state.counters["baseline_us"] = baselineUs / n;
  state.counters["ratio"] = engineUs / baselineUs;
}
BENCHMARK(BM_ListTexts)->Unit(benchmark::kMicrosecond);

// Group activation: 2 frames per loudspeaker (input, mode), 5 per subwoofer
// (four inputs, mode).
void BM_ActivateGroup(benchmark::State& state) {
  BuildFullSetup();
  VirtualClock clock;
  SimNetwork network(clock);
  SimHidBus bus(network, clock);
  SetEngineClock(&clock);
  SetLinkTransport(&bus);
  SetOffline(false);
  // Clock and transport are set before going online, so opening the interface already runs over
  // the simulator.
  OpenNetworkInterface();
  // Each of the 123 addresses gets a simulated node with the kind and key of its record, so every
  // activation frame has a node to answer it.
  for (int a = kFirstNodeAddress; a < kFirstNodeAddress + 3 * kPerKind; ++a) {
    const int32_t kind = SlotKind(EngineState().NodeSlot[a]);
    const SimNodeKind simKind = kind == kKindSubwoofer ? SimNodeKind::Subwoofer
                                : kind == kKindTwoWay  ? SimNodeKind::TwoWay
                                                       : SimNodeKind::ThreeWay;
    network.PlaceNode(static_cast<uint8_t>(a), SimNodeSpec{simKind, "x", static_cast<uint32_t>(EngineState().NodeKey[a])});
  }
  // Every record was built with group mask 1, so activating this group addresses every node.
  SetActiveGroupIndex(1);
  double loudspeakerFrames = 0, subwooferFrames = 0;
  for (auto _ : state) {
    // The log is cleared each iteration, so only one activation's frames are counted.
    network.ClearFrames();
    ActivateGroup();
    int speakers = 0, subs = 0;
    for (const SimFrame& f : network.Frames()) {
      // Frames to addresses outside the node range are skipped.
      if (f.address < kFirstNodeAddress || f.address > kLastNodeAddress) continue;
      (SlotKind(EngineState().NodeSlot[f.address]) == kKindSubwoofer ? subs : speakers) += 1;
    }
    // There are 82 loudspeakers, so 164 frames give 2.0.
    loudspeakerFrames = static_cast<double>(speakers) / (2 * kPerKind);
    subwooferFrames = static_cast<double>(subs) / kPerKind;
  }
  state.counters["frames_per_loudspeaker"] = loudspeakerFrames;
  state.counters["expected_loudspeaker"] = 2;
  state.counters["frames_per_subwoofer"] = subwooferFrames;
  state.counters["expected_subwoofer"] = 5;
  // At the expected rates this is (2 × 82 + 5 × 41) = 369 frames, times 2 ms, giving 738 ms.
  state.counters["ms_on_hardware"] = (loudspeakerFrames * 2 * kPerKind + subwooferFrames * kPerKind) * kHardwareMsPerFrame;
  // The clock and bus are locals, so the engine must let go of them before they are destroyed.
  SetLinkTransport(nullptr);
  SetEngineClock(nullptr);
}
BENCHMARK(BM_ActivateGroup)->Unit(benchmark::kMicrosecond);

}  // namespace
