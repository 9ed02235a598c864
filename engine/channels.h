#pragma once
// Where a channel lies in the cabling: its cable and side, and the bit that
// marks it in a loudspeaker's and in a subwoofer's channel bits.
//
// Channel indexes are 0-based. Single-wire digital carries two channels per
// cable (even index side A, odd index side B of cable index / 2 + 1); analog
// and dual-wire digital carry one (side A of cable index + 1). Loudspeakers
// mark channel index c with bit c; subwoofers mark side A of cable k with bit
// 2 (k - 1) and side B with bit 2 (k - 1) + 1, or side A with bit k - 1 when
// the dual-wire flag is set (as the bass-managed flags read them).

#include <cstdint>
#include <string>

enum class ChannelSide : uint8_t { A, B };

// The setup's cabling as its two header flags say it.
struct SignalFormat {
  bool digital = false;
  bool dualWire = false;
  bool SingleWire() const { return digital && !dualWire; }
};

struct ChannelLocation {
  int32_t cable = 0;  // 1-based; 0 for an index outside 0..31 (no channel)
  ChannelSide side = ChannelSide::A;
  // 0 where the bit would lie past bit 31: no channel table reaches that far.
  uint32_t loudspeakerBit = 0;
  uint32_t subwooferBit = 0;
};

SignalFormat CurrentSignalFormat();
ChannelLocation LocateChannel(int32_t index, SignalFormat format);
// In the loaded setup's format.
ChannelLocation LocateChannel(int32_t index);
// A subwoofer's channel bit for one side of a 1-based cable; 0 outside the bits.
uint32_t SubwooferChannelBit(int32_t cable, ChannelSide side, bool dualWire);

// The channel's name (side B's name for side B), UTF-8; "" for no channel.
std::string ChannelName(int32_t index);
// Its name as lists show it: "%s [BM]" when its side is bass managed,
// "%s [LFE]" when it carries the LFE, else the name; "" for no channel.
std::string ChannelDisplayName(int32_t index);
// Channels per cable: 2 in single-wire digital, else 1; and the channel count.
int32_t ChannelsPerCable();
int32_t ChannelCount();
