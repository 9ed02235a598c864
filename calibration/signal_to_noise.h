#pragma once
// How far a node's measurement signal stands above the room's noise in its
// recording. The node's arrival is where its signal rises out of the noise;
// a signal that stands less than kLeastArrivalSnrDb above it starts (at half
// its level, in the soft start) under the noise, and its onset is found
// milliseconds to a whole soft start late. The measurement tool refuses such
// an arrival, and the calibration window asks about the node before the
// tool runs, by the same figure. Plain C++.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "calibration/syncpulse.h"

// The signal's power over the noise's below which no arrival is measured, dB.
inline constexpr double kLeastArrivalSnrDb = 13.0;
// The interface's time from its pulse to a node's signal, unless the tool's setting says otherwise.
inline constexpr double kDefaultPulseToSignalS = 0.05;

// Where only the room's noise plays: from half to 0.9 of the fixed time
// past the pulse's first frame (by then the tail a sound card's high-pass
// draws out of the pulse has died down), and at least past the pulse's end;
// within the recording's frames.
struct NoiseSpan {
  int64_t first = 0, end = 0;
};
NoiseSpan NoiseBeforeSignal(const SyncPulseSpan& pulse, int64_t frames, int32_t rate, double pulseToSignalS);

// The signal's power over the recording's last second (where it plays
// steadily, past its soft start), less the noise's, over the noise's, dB.
// Nothing when either stretch is empty or the noise is digital silence.
std::optional<double> SignalToNoiseDb(std::span<const float> channel, const SyncPulseSpan& pulse, int32_t rate,
                                      double pulseToSignalS);

// The same for a recording on disk, its pulse looked for as the calibration
// looks for it (pulseAskedFrame as in WavAnalyzer); nothing when the file
// is not read or holds no pulse.
std::optional<double> RecordingSignalToNoiseDb(const std::string& path, int64_t pulseAskedFrame,
                                               double pulseToSignalS = kDefaultPulseToSignalS);
