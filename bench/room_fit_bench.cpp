// The room fit on one loudspeaker's response (two modes and a low shelf
// excess on a 48-points-an-octave grid, as vimbra's measuring half gives it):
// the whole fit, and its least squares alone from a fixed start, which
// room_fit_compare.sh sets against the same BOBYQA on the same cost in
// numpy. With QEL_ROOM_FIT_DUMP set to a path, the problem, the start and
// our result are written there once for the baseline.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/room_fit.h"

namespace {

double Resonance(double hz, double hz0, double heightDb, double q) {
  const double k2 = std::pow(10.0, heightDb / 10.0);
  const double x = q * (hz / hz0 - hz0 / hz);
  return 10.0 * std::log10(1.0 + (k2 - 1.0) / (1.0 + x * x));
}

struct Input {
  std::vector<double> hz, db;
  NodeResult base, start;
};

const Input& TheInput() {
  static const Input input = [] {
    Input in;
    for (double f = 20.0; f <= 20000.0; f *= std::pow(2.0, 1.0 / 48)) {
      const double r = std::pow(f / 40.0, 4);
      in.hz.push_back(f);
      in.db.push_back(-20.0 + 10.0 * std::log10(r * r / (1.0 + r * r)) + Resonance(f, 63, 9, 4) +
                      Resonance(f, 140, 5, 3) + Resonance(f, 3000, 3, 2) +
                      10.0 * std::log10((1.0 + 2.0 * std::pow(200.0 / f, 2)) / (1.0 + std::pow(200.0 / f, 2))));
    }
    in.base.hfShelves = {ResultShelf{4000, 0}, ResultShelf{6000, 0}};
    in.base.lfShelves = {ResultShelf{300, 0}, ResultShelf{1500, 0}};
    for (auto& n : in.base.notches) n = {100, 0, 1};
    // The start: the fit's own answer, moved off, so both least squares have work to do.
    in.start = FitRoom(HzSpan(in.hz), DbSpan(in.db), ResultFileKind::TwoWay, in.base).filters;
    for (auto& s : in.start.lfShelves)
      if (s.gainDb < 0) s.frequencyHz = std::round(s.frequencyHz * 1.15), s.gainDb *= 0.6;
    for (auto& n : in.start.notches)
      if (n.gainDb < 0) n.frequencyHz = std::round(n.frequencyHz * 1.08), n.gainDb *= 0.6, n.q *= 0.8;
    return in;
  }();
  return input;
}

void Dump(const Input& in, const RoomFit& refined) {
  const char* path = std::getenv("QEL_ROOM_FIT_DUMP");
  if (!path) return;
  FILE* out = std::fopen(path, "w");
  if (!out) return;
  std::fprintf(out, "%s", FormatResultFile(in.start, ResultFileKind::TwoWay).c_str());
  const RoomFitFigures& f = refined.figures;
  std::fprintf(out, "\nrms_after %.9g evaluations %d band_low %.17g band_high %.17g target_shift %.9g\n",
               f.rmsAfterDb, f.evaluations, f.bandLowHz, f.bandHighHz, f.targetShiftDb);
  for (size_t i = 0; i < in.hz.size(); ++i) std::fprintf(out, "%.17g %.17g\n", in.hz[i], in.db[i]);
  std::fclose(out);
}

void BM_RoomFit(benchmark::State& state) {
  const Input& in = TheInput();
  for (auto _ : state) benchmark::DoNotOptimize(FitRoom(HzSpan(in.hz), DbSpan(in.db), ResultFileKind::TwoWay, in.base));
}
BENCHMARK(BM_RoomFit)->Unit(benchmark::kMillisecond);

void BM_RoomFitLeastSquares(benchmark::State& state) {
  const Input& in = TheInput();
  RoomFit fit;
  for (auto _ : state) {
    fit = RefineRoomFit(HzSpan(in.hz), DbSpan(in.db), ResultFileKind::TwoWay, in.start);
    benchmark::DoNotOptimize(fit);
  }
  state.counters["evaluations"] = fit.figures.evaluations;
  state.counters["rms_after_db"] = fit.figures.rmsAfterDb;
  Dump(in, fit);
}
BENCHMARK(BM_RoomFitLeastSquares)->Unit(benchmark::kMillisecond);

}  // namespace
