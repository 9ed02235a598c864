/*
 * Maps a 0-based channel index to its cable, side and marking bits, using the cabling format from
 * the loaded setup's header flags. LocateChannel finds the position, Bit and SubwooferChannelBit
 * turn it into masks, and the name functions use the located cable and side to index the header's
 * per-cable name and flag arrays.
 */
#include "engine/channels.h"

#include "engine/state.h"
#include "engine/text_field.h"

namespace {

uint32_t Bit(int64_t position) {
  // Shifting by 32 or more is undefined, and no table has such a bit.
  if (position < 0 || position > 31) return 0;
  return 1u << position;
}

}  // namespace

SignalFormat CurrentSignalFormat() {
  const SetupHeader& h = EngineState().header;
  return SignalFormat{h.digitalAudio != 0, h.dualWire != 0};
}

uint32_t SubwooferChannelBit(int32_t cable, ChannelSide side, bool dualWire) {
  if (cable < 1) return 0;
  const int64_t k = static_cast<int64_t>(cable) - 1;
  // Side B always takes the odd bit: cable 3 side B gives k = 2 and bit 5.
  if (side == ChannelSide::B) return Bit(2 * k + 1);
  // Side A of cable 3 is bit 2 in dual-wire, else bit 4.
  return Bit(dualWire ? k : 2 * k);
}

ChannelLocation LocateChannel(int32_t index, SignalFormat format) {
  ChannelLocation location;
  if (index < 0 || index >= kChannelSlots) return location;  // no such channel
  if (format.SingleWire()) {
    // Index 5 in single wire is cable 3, and odd, so side B.
    location.cable = index / 2 + 1;
    location.side = index % 2 == 0 ? ChannelSide::A : ChannelSide::B;
  } else {
    location.cable = index + 1;
    location.side = ChannelSide::A;
  }
  location.loudspeakerBit = Bit(index);
  location.subwooferBit = SubwooferChannelBit(location.cable, location.side, format.dualWire);
  return location;
}

ChannelLocation LocateChannel(int32_t index) { return LocateChannel(index, CurrentSignalFormat()); }

std::string ChannelName(int32_t index) {
  const ChannelLocation at = LocateChannel(index);
  if (at.cable < 1 || at.cable > kMaxCables) return "";
  const SetupHeader& h = EngineState().header;
  return GetFieldText(at.side == ChannelSide::A ? h.channelNamesA[at.cable - 1] : h.channelNamesB[at.cable - 1]);
}

std::string ChannelDisplayName(int32_t index) {
  const ChannelLocation at = LocateChannel(index);
  if (at.cable < 1 || at.cable > kMaxCables) return "";
  const SetupHeader& h = EngineState().header;
  const bool sideA = at.side == ChannelSide::A;
  const std::string name = ChannelName(index);
  // A bass-managed side is tagged [BM] even when its type also marks the LFE.
  if ((sideA ? h.bassManagedA : h.bassManagedB)[at.cable - 1]) return name + " [BM]";
  if ((sideA ? h.channelTypeA : h.channelTypeB)[at.cable - 1] == 2) return name + " [LFE]";
  return name;
}

int32_t ChannelsPerCable() { return CurrentSignalFormat().SingleWire() ? 2 : 1; }

int32_t ChannelCount() {
  const int32_t cables = EngineState().header.cableCount;
  // A cable count outside 0..kMaxCables gives no channels.
  return (cables < 0 || cables > kMaxCables ? 0 : cables) * ChannelsPerCable();
}
