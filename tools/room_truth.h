#pragma once
// What the simulated room truly does to a node, from the simulator's own
// model and not from a measurement: its MultiPoint response as a
// third-octave curve about its level-band level, its level as a listener
// hears it with what it holds, and when its sound reaches the primary
// position. room_check holds the calibration's results against it.

#include <span>
#include <utility>
#include <vector>

#include "sim/sim_node.h"
#include "sim/sim_room.h"

// A node's power response on the measurement signal's bins (bin k at
// k x binHz; 0 where the signal has no power), power-averaged over positions
// 0 to positions - 1 (MultiPoint) and scaled by its signal gain: what a
// microphone without a response of its own hears, the input's high-pass
// left out, as the measurement takes both off.
struct RoomPowerSpectrum {
  double binHz = 0;
  std::vector<double> power;
};
RoomPowerSpectrum TrueRoomPower(const SimRoom& room, const SimSignalStart& node, int positions);

// The node's level band, Hz: 500 Hz-2 kHz for a loudspeaker, 30-60 Hz for a subwoofer.
std::pair<double, double> TrueLevelBand(SimNodeKind kind);
// The mean power of the bins within lowHz..highHz, dB.
double TrueBandLevelDb(const RoomPowerSpectrum& spectrum, std::pair<double, double> band);
// At each frequency f the mean power of the bins within f x 2^(+-1/6) (the
// nearest bin when none falls inside), dB, less levelDb.
std::vector<double> TrueThirdOctaveDb(const RoomPowerSpectrum& spectrum, std::span<const double> hz, double levelDb);

// Where the node's reflection's lobe ends and its ripple begins (Hz, the rule
// of tools/reflection.h on the reflection the room file gives it); 0 for a
// node without one, with one later than the measurement looks for, or with
// one whose first null lies in the modal region: its response is ordinary.
double TrueLobeTopHz(const SimRoom& room, uint32_t key);
// The ripple above that top as a third-octave curve at hz, dB: the room's
// comb (direct sound plus the reflection) about its mean power in the
// loudspeaker's level band; 0 at and below the top, and everywhere when the
// top is 0. A loudspeaker's curve less this is its comb-free curve above the
// lobe and its full response below.
std::vector<double> TrueRippleThirdOctaveDb(const SimRoom& room, uint32_t key, std::span<const double> hz);

// When the node's sound reaches the primary position after the audio reaches
// its input: its delay, its processing delay and its travel, seconds.
double TrueArrivalSeconds(const SimRoom& room, const SimNode& node);
