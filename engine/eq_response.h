#pragma once
// The magnitude response of a working copy's equaliser, as the acoustic
// editors and the response view draw it: a unit impulse runs through a
// digital model of each filter, and the FFT of that impulse response gives
// the magnitude per bin (linear, not dB).
//
// The model is the editors' own, not the node's: shelves stop after 1025
// points, notches after 8193, a roll-off section leaves the last point, a
// notch's centre is taken in single precision and its bandwidth is held to
// 3.14. The curves must keep that shape, so none of it is "corrected" here.
//
// Every array is 0-based: entry k is bin k, or point k of a signal. Outputs
// are written only up to the count stated, never past the span.

#include <cstdint>
#include <span>

#include "engine/units.h"

constexpr int32_t kShelfModelSpan = 1025;  // points a shelf section processes
constexpr int32_t kNotchModelSpan = 8193;  // points a notch section processes
constexpr int32_t kSubwooferResponsePoints = 8192;
constexpr int32_t kSubwooferResponseBins = 4095;  // bins 0..4094, 800 / 8192 Hz apart
constexpr int32_t kMaxRollOffSections = 7;         // -14 dB; a larger roll-off runs no more
constexpr SampleRate kSubwooferModelRate{800};     // the rate the subwoofer's roll-off section is drawn at

// Roll-off section a0 (1 - 2 z^-1 + z^-2) / (1 - b1 z^-1 + b2 z^-2) at the
// subwoofer model's rate.
struct RollOffCoefficients {
  double a0, b1, b2;
};
constexpr RollOffCoefficients kRollOff{0.90737595, 1.806154, 0.82334959};
constexpr RollOffCoefficients kRollOffTovra0100{0.86550472, 1.7128379, 0.749181};
// The Tovra whose version text [1] is "0100" has its own roll-off.
bool HasTovra0100RollOff(const char (&model)[20], const char (&versions)[4][5]);

// In-place radix-2 decimation-in-time FFT of n complex points interleaved in
// data (real 2k, imaginary 2k + 1), kernel e^(sign i 2 pi jk / n), no
// scaling. The twiddle factors advance by recurrence. False, with data left
// alone, when n is not a power of two or data holds fewer than 2n doubles.
bool ComplexFft(std::span<double> data, int32_t n, int32_t sign);

// The model's sections, in place over the first n points (at most the span's
// size). SmoothFirstOrder: first-order allpass shelf over at most 1025 points;
// a allpass coefficient, b gain below the corner, c gain above it.
void SmoothFirstOrder(std::span<double> x, int32_t n, double a, double b, double c);
// Second-order lattice allpass peaking/notch section over at most 8193
// points; a bandwidth coefficient, b centre coefficient, c gain at the centre.
void SmoothFirstOrderLong(std::span<double> x, int32_t n, double a, double b, double c);
// (e + d z^-1 + c z^-2) / (1 - b z^-1 - a z^-2) over points 0..n - 2: the
// last point is left as it is.
void FilterSecondOrder(std::span<double> x, int32_t n, double a, double b, double c, double d, double e);

// The selected two-way or three-way loudspeaker's working copy at
// ResponseLength points: bins 0..ResponseLength / 2 - 1 into out. False,
// with out left alone, for any other kind, a ResponseLength that is not a
// power of two or an out shorter than ResponseLength / 2; false after
// writing when a magnitude is not finite.
bool ComputeLoudspeakerResponse(std::span<double> out);
// The subwoofer working copy at 8192 points: bins 0..4094 into out. False,
// with out left alone, when out is shorter than 4095; false after writing
// when a magnitude is not finite.
bool ComputeSubwooferResponse(std::span<double> out);
// The selected node's working copy (subwoofer, two-way or three-way by its
// kind; any other kind has no filter) at n points: bins 0..n/2 - 1 into out.
// False, with out left alone, when n is not a power of two or out is shorter
// than n / 2; false after writing when a magnitude is not finite.
bool ComputeRealResponse(std::span<float> out, int32_t n);
