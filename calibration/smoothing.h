#pragma once
// Smoothing: fractional-octave smoothing of a measured response, plain C++.
// The response view smooths its measured and optimised curves with it.

#include <cstdint>
#include <span>

// Smooths count points (frequency in Hz ascending, level in dB) into bands
// of `fraction` octave. On entry `points` is the bands-per-octave factor
// (bands per octave = points / fraction); on return it is the band count n.
// The band centres and levels replace the first n entries (at most the
// spans' size). Points from the first one above 9 Hz on are used, up to the
// second-to-last as the top band. Every band is computed before any is
// written. With no point above 9 Hz, fewer than two from there on, or a top
// not above the bottom, nothing changes (points, count and the data).
void SmoothFractionalOctave(std::span<float> freq, std::span<float> level, float fraction, int32_t& points,
                            int32_t count);

// The index of the point nearest `edge` among freq[start..count-1]: the
// first of equally near ones; start when none lies nearer than 50000 Hz.
// The plain scan, and the search for ascending data that gives the same.
int32_t NearestPointLinear(std::span<const float> freq, int32_t start, int32_t count, double edge);
int32_t NearestPointSorted(std::span<const float> freq, int32_t start, int32_t count, double edge);
