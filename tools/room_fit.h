#pragma once
// The room fit: the cuts that bring a node's measured response to a flat
// target over its band, within the node's filter limits, predicted through
// the node's own filter model (engine/node_filters.h).
//
// Target: flat at the level the node will play in its level band (500 Hz -
// 2 kHz for a loudspeaker, 30-60 Hz for a subwoofer; a null, 6 dB below
// the band's mean power, and its flanks left out, in part up to 9 dB) after its own cuts, the
// level the import matches it at, over the band from the loudspeaker's low
// corner to 20 kHz, or 20 Hz to 120 Hz for a subwoofer: the cuts and the
// target are chosen together. Only cuts: a measured dip is held at the
// target, so no section is spent on it and no cut may deepen it. Largest
// excess first, each seed then refined by one bounded least-squares fit of
// every section together (NLopt BOBYQA) on the dB error over the band, a
// peak left above 1.5 dB weighing much more and each dB of cut a little;
// two notches on one hump become one where one does nearly as well;
// frequencies whole Hz, the notches of one range in rising frequency.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/result_files.h"
#include "engine/units.h"

struct RoomFitFigures {
  double targetDb = 0;       // the level-band level after the cuts (before them in RoomDeviation)
  double targetShiftDb = 0;  // how far the cuts lower the level band
  double bandLowHz = 0, bandHighHz = 0;
  double excessBeforeDb = 0, excessAfterDb = 0;  // RMS of the positive error over the band
  double rmsBeforeDb = 0, rmsAfterDb = 0;        // RMS of the error both ways
  double peakAfterDb = 0;                        // largest remaining excess
  int sections = 0;                              // sections that cut
  int evaluations = 0;                           // the least squares' evaluations
};

struct RoomFit {
  NodeResult filters;            // frequencies, gains, Q (and a subwoofer's roll-off); the rest as given
  std::vector<double> filterDb;  // the node's chain for these filters, on the measured frequencies (0 when flat)
  RoomFitFigures figures;
};

// frequencies rising, measured the smoothed response at them (equal sizes).
// base: the result the filters are written into (a new record's frequencies and Q).
RoomFit FitRoom(HzSpan frequencies, DbSpan measured, ResultFileKind kind, const NodeResult& base);

// How far a response lies from the node's flat target over its band, with
// no filters: target and band as the fit takes them, the before and after
// figures alike (RMS both ways, RMS excess), peakAfterDb its largest excess.
RoomFitFigures RoomDeviation(HzSpan frequencies, DbSpan measured, ResultFileKind kind);

// The peaks of a response's excess over the node's flat target within its
// band (target and band as the fit takes them) higher than `above`: each a
// local largest excess on the fit's grid, lowest frequency first.
struct ExcessPeak {
  double hz = 0, excessDb = 0;
};
std::vector<ExcessPeak> ExcessPeaks(HzSpan frequencies, DbSpan measured, ResultFileKind kind, Db above);

// The least squares alone, from the cutting filters of `start` (no seeding);
// what the benchmark sets against scipy on the same problem.
RoomFit RefineRoomFit(HzSpan frequencies, DbSpan measured, ResultFileKind kind, const NodeResult& start);

// The filters (shelves, the first `notches` notches, roll-off) of `from`
// into `into`; delay, levels and the other values stay `into`'s own.
void CopyFilters(const NodeResult& from, int notches, NodeResult& into);

// The fit's figures in the 11 values the import ignores, in order: target
// dB, band low Hz, band high Hz, excess before and after dB, RMS error before
// and after dB, largest remaining excess dB, sections that cut, least-squares
// evaluations, and 1 (this layout).
void StoreFitFigures(const RoomFitFigures& figures, NodeResult& result);

// The optimised column: measured plus filter, dB.
std::vector<double> OptimisedDb(std::span<const double> measuredDb, std::span<const double> filterDb);

// Power average of responses on the same frequencies, in dB.
std::vector<double> PowerAverageDb(std::span<const std::vector<double>> responsesDb);
