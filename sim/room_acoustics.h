#pragma once
// What colours a node's sound on its way to the simulated room's recording:
// the loudspeaker's own response by kind, the room's modes and a boundary
// reflection, the microphone's response, and the sound card input's
// high-pass. Responses are analogue (exact at any frequency), so a periodic
// signal can be coloured bin by bin; the input's high-pass runs sample by
// sample, as it shapes the sync pulse too. Plain C++.

#include <complex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/sim_node.h"

// The loudspeakers' corners: a fourth-order Butterworth high-pass and a
// second-order Butterworth low-pass well above the audio band.
inline constexpr double kTwoWayLowCornerHz = 45.0;
inline constexpr double kThreeWayLowCornerHz = 32.0;
inline constexpr double kLoudspeakerHighCornerHz = 30000.0;
// A subwoofer: a second-order Butterworth high-pass at its low corner and a
// fourth-order Linkwitz-Riley low-pass (-6 dB) at its crossover.
inline constexpr double kSubwooferLowCornerHz = 18.0;
inline constexpr double kSubwooferDefaultCrossoverHz = 85.0;

// The node's own response at frequencyHz; crossoverHz counts for a subwoofer.
std::complex<double> NodeOwnResponse(SimNodeKind kind, double crossoverHz, double frequencyHz);

// A room mode at one position: a peaking (gain > 0) or dipping (gain < 0)
// resonance whose response at its frequency is exactly its gain.
struct RoomModeAt {
  double frequencyHz = 0;
  double gainDb = 0;
  double q = 1;
};
std::complex<double> ModeResponse(const RoomModeAt& mode, double frequencyHz);

// The direct sound plus one reflection that travels extraPathM further, at
// `gain` (negative: inverted): nulls where the reflection arrives half a
// period late (for a positive gain, at c / 2d, 3c / 2d, ...).
std::complex<double> ReflectionResponse(double extraPathM, double gain, double frequencyHz);

// A microphone's response: points of (Hz, dB) at rising frequencies,
// interpolated over log frequency and held beyond the ends. Empty: flat.
double MicrophoneGainDb(std::span<const std::pair<double, double>> points, double frequencyHz);
// The points of a correction file ("<Hz> <dB>" per line, '#' comments),
// the microphone's own response that the measurement takes off again.
// Frequencies 1 to 100000 Hz, rising; dB -40 to 40; at most 4096 points.
// "" when read, else "file:line: reason".
std::string ParseMicrophoneText(const std::string& text, const std::string& fileName,
                                std::vector<std::pair<double, double>>& points);

// The sound card input's first-order high-pass, -3 dB at its corner
// (bilinear, pre-warped), run over samples at `rate` from rest. A corner of
// 0 leaves the samples as they are.
void InputHighPass(std::span<double> samples, size_t stride, double cornerHz, double rate);
