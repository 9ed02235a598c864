#pragma once
// The measurement signal a node plays when it is told to start it: a
// periodic pink noise whose every frequency bin has a known magnitude and a
// seeded random phase, with a sharp onset for the delay measurement and a
// quieter first stretch, so that the interface's sync pulse stays the
// loudest thing before it. A small text file describes it
// ("measurement_signal.txt", shipped beside the measurement tools): the tools
// know the signal only from that file, so another interface's signal can be
// described the same way. Plain C++.
//
// The file, C-locale numbers, '#' starts a comment; the signal line is
// required, every other line optional:
//   signal periodic-pink     the only kind
//   rate 48000               samples per second, 8000..192000
//   period 32768             samples per period, a power of two, 1024..1048576
//   band 15 22000            Hz: bins from..to carry the noise, the rest are 0
//   slope -3                 dB per octave of the bins' magnitudes, -12..12
//   seed 1                   the phases' seed
//   soft-start 0.25 0.5      seconds, and the gain they play at, 0..1
//
// One period has an RMS of 1: its DFT magnitude at bin k is
// MeasurementSignalBinMagnitude(k), so a steady recording of the signal
// through a response H has |DFT| = |H| x that, bin by bin, over any `period`
// consecutive samples.

#include <cstdint>
#include <string>
#include <vector>

struct MeasurementSignal {
  int32_t rate = 48000;
  int32_t period = 32768;
  double lowHz = 15.0;
  double highHz = 22000.0;
  double slopeDbPerOctave = -3.0;
  uint64_t seed = 1;
  double softStartSeconds = 0.25;
  double softStartGain = 0.5;
  bool operator==(const MeasurementSignal&) const = default;
};

inline constexpr char kMeasurementSignalFileName[] = "measurement_signal.txt";

struct MeasurementSignalFileResult {
  bool ok = false;
  MeasurementSignal signal;
  std::string error;  // "file:line: reason" when not ok
};

MeasurementSignalFileResult ParseMeasurementSignal(const std::string& text, const std::string& fileName);
// Reads a regular file of at most 64 KiB; one it cannot take gives "file:0: reason".
MeasurementSignalFileResult LoadMeasurementSignal(const std::string& path);

// The frequency of bin k of one period.
double MeasurementSignalBinHz(const MeasurementSignal& signal, int64_t bin);
// |DFT| of one period (RMS 1) at bin k, 0 <= k < period; 0 outside the band.
double MeasurementSignalBinMagnitude(const MeasurementSignal& signal, int64_t bin);
// One period of samples, RMS 1. Equal descriptions give equal samples.
std::vector<double> MeasurementSignalPeriod(const MeasurementSignal& signal);
