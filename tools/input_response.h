#pragma once
// The sound input's low-frequency response, found from the interface's sync
// pulse in the calibration recording: the interface sends a sin^2 pulse of
// known shape, and the input's high-pass turns it into what was recorded.
// The high-pass (first or second order, Butterworth) whose output fits the
// recorded pulse best in the least-squares sense gives the response. Plain C++.

#include <cstdint>
#include <optional>
#include <span>

// The interface's pulse: sin^2 over this many frames at 48 kHz, peak in the middle.
inline constexpr int64_t kSentPulseFrames = 96;
inline constexpr int32_t kSentPulseRate = 48000;  // the frames are counted at this rate

struct InputHighPass {
  double cornerHz = 0;
  int order = 1;
  double amplitude = 0;     // the pulse's fitted peak, full scale 1
  double residualRms = 0;   // what the fit leaves, full scale 1
};

// channel: the recording; peakFrame: the recorded pulse's largest sample;
// windowFrames: how much of the recording after the pulse belongs to it
// (up to the node's signal). Nothing when no pulse fits at all.
std::optional<InputHighPass> FitInputHighPass(std::span<const float> channel, int64_t peakFrame, int32_t rate,
                                              int64_t windowFrames);

// A first- or second-order Butterworth high-pass (bilinear, -3 dB at
// cornerHz) run over samples at rate from rest.
void ButterworthHighPass(std::span<double> samples, double cornerHz, int order, int32_t rate);

// Where the sent pulse's peak lies in a recording, to a fraction of a frame:
// the frame at which the sent sin^2, through the input's high-pass, best
// matches the recording near nearFrame. The high-pass leads the pulse's
// recorded shape ahead of the moment it was sent (0.125 ms at a 90 Hz
// corner), so a sin^2 fitted to the recorded shape alone marks it early.
double SentPulsePeak(std::span<const double> channel, int64_t nearFrame, const InputHighPass& input, int32_t rate);

// The high-pass's gain at hz, dB.
double InputHighPassDb(const InputHighPass& input, double hz);
