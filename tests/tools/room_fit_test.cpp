// The room fit on single synthetic defects: each must get the filter that
// cuts it, and nothing else; dips and a flat node get flat filters.

#include "tools/room_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/calibration_import.h"
#include "engine/eq_response.h"
#include "engine/node_filters.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"

namespace {

// The graph files' grid, from the first bin above 0 Hz.
std::vector<double> Grid() {
  std::vector<double> hz;
  for (int i = 1; i < 32768; ++i) hz.push_back(i * 24000.0 / 32768.0);
  return hz;
}

// A resonance of peak height heightDb (negative: a dip) and quality q at hz0.
double Resonance(double hz, double hz0, double heightDb, double q) {
  const double k2 = std::pow(10.0, heightDb / 10.0);
  const double x = q * (hz / hz0 - hz0 / hz);
  return 10.0 * std::log10(1.0 + (k2 - 1.0) / (1.0 + x * x));
}

// A loudspeaker with a fourth-order roll-off at cornerHz, level -20 dB.
double Loudspeaker(double hz, double cornerHz = 45) {
  const double r = std::pow(hz / cornerHz, 4);
  return -20.0 + 10.0 * std::log10(r * r / (1.0 + r * r));
}

// A subwoofer between a fourth-order high-pass at lowHz and a 150 Hz low-pass, level -10 dB.
double Subwoofer(double hz, double lowHz = 18) {
  const double hp = std::pow(hz / lowHz, 4), lp = std::pow(hz / 150.0, 4);
  return -10.0 + 10.0 * std::log10(hp * hp / (1.0 + hp * hp)) - 10.0 * std::log10(1.0 + lp * lp);
}

enum class Expect { Flat, Notch, LfShelf, HfShelf, RollOff };

struct DefectCase {
  std::string name;
  ResultFileKind kind;
  std::function<double(double)> response;
  Expect expect;
  double hz;      // the filter's frequency (a shelf: a range, low to 2x)
  double gainDb;  // its gain
};

const std::vector<DefectCase>& Defects() {
  static const std::vector<DefectCase> cases = {
      {"one_mode", ResultFileKind::TwoWay, [](double f) { return Loudspeaker(f) + Resonance(f, 80, 8, 6); },
       Expect::Notch, 80, -8},
      {"high_mode", ResultFileKind::ThreeWay, [](double f) { return Loudspeaker(f) + Resonance(f, 2500, 5, 3); },
       Expect::Notch, 2500, -5},
      {"shelf_excess", ResultFileKind::TwoWay,
       [](double f) { return Loudspeaker(f, 16) + 10.0 * std::log10((1.0 + std::pow(10.0, 0.6) * std::pow(150.0 / f, 2)) /
                                                               (1.0 + std::pow(150.0 / f, 2))); },
       Expect::LfShelf, 200, -6},
      {"treble_excess", ResultFileKind::TwoWay,
       [](double f) { return Loudspeaker(f) + 10.0 * std::log10((1.0 + std::pow(10.0, 0.4) * std::pow(f / 6000.0, 2)) /
                                                               (1.0 + std::pow(f / 6000.0, 2))); },
       Expect::HfShelf, 4000, -4},
      {"null", ResultFileKind::TwoWay, [](double f) { return Loudspeaker(f) + Resonance(f, 300, -15, 8); },
       Expect::Flat, 0, 0},
      // A null at one seat inside the level band: it is not the node's level,
      // so the rest of the band is not cut down to it.
      {"level_band_null", ResultFileKind::ThreeWay, [](double f) { return Loudspeaker(f) + Resonance(f, 1000, -15, 8); },
       Expect::Flat, 0, 0},
      {"subwoofer_level_band_null", ResultFileKind::Subwoofer,
       [](double f) { return Subwoofer(f) + Resonance(f, 45, -14, 6); }, Expect::Flat, 0, 0},
      {"flat", ResultFileKind::ThreeWay,
       [](double f) { return Loudspeaker(f) + 0.5 * std::sin(std::log(f) * 3.0); }, Expect::Flat, 0, 0},
      // Above the subwoofer's level band (30-60 Hz): a mode inside it raises
      // the level the node is matched at, which the level-band case covers.
      {"subwoofer_mode", ResultFileKind::Subwoofer, [](double f) { return Subwoofer(f) + Resonance(f, 75, 10, 5); },
       Expect::Notch, 75, -10},
      {"subwoofer_flat", ResultFileKind::Subwoofer, [](double f) { return Subwoofer(f); }, Expect::Flat, 0, 0},
      {"subwoofer_infrasonic_excess", ResultFileKind::Subwoofer,
       [](double f) { return Subwoofer(f, 8) + 10.0 * std::log10((1.0 + std::pow(10.0, 1.0) * std::pow(16.0 / f, 4)) /
                                                                (1.0 + std::pow(16.0 / f, 4))); },
       Expect::RollOff, 0, -2},
  };
  return cases;
}

NodeResult Base() {
  NodeResult r;
  r.hfShelves = {ResultShelf{4000, 0}, ResultShelf{6000, 0}};
  r.lfShelves = {ResultShelf{300, 0}, ResultShelf{1500, 0}};
  for (auto& n : r.notches) n = {100, 0, 1};
  return r;
}

class DefectTable : public testing::TestWithParam<DefectCase> {};

TEST_P(DefectTable, GetsTheFilterThatCutsIt) {
  const DefectCase& c = GetParam();
  const std::vector<double> hz = Grid();
  std::vector<double> db;
  for (double f : hz) db.push_back(c.response(f));
  const RoomFit fit = FitRoom(HzSpan(hz), DbSpan(db), c.kind, Base());
  const NodeResult& r = fit.filters;
  SCOPED_TRACE(c.name);

  // Only cuts, within the limits, whole Hz.
  const int notches = c.kind == ResultFileKind::Subwoofer ? 4 : ResultNotchCount(c.kind);
  for (int i = 0; i < notches; ++i) {
    EXPECT_LE(r.notches[i].gainDb, 0.0);
    EXPECT_GE(r.notches[i].gainDb, -15.0);
    EXPECT_EQ(r.notches[i].frequencyHz, std::round(r.notches[i].frequencyHz));
    if (r.notches[i].gainDb < 0) {
      const FilterLimits& l = c.kind == ResultFileKind::Subwoofer ? kSubwooferNotchLimits : kLoudspeakerFilterLimits[i + 4];
      EXPECT_GE(r.notches[i].frequencyHz, l.minHz);
      EXPECT_LE(r.notches[i].frequencyHz, l.maxHz);
      EXPECT_GE(r.notches[i].q, l.minQ);
      EXPECT_LE(r.notches[i].q, l.maxQ);
    }
  }
  for (const auto& s : r.hfShelves) EXPECT_LE(s.gainDb, 0.0);
  for (const auto& s : r.lfShelves) EXPECT_LE(s.gainDb, 0.0);

  // The cuts, and where they are.
  std::vector<ResultNotch> cuts;
  for (int i = 0; i < notches; ++i)
    if (r.notches[i].gainDb < 0) cuts.push_back(r.notches[i]);
  double lfGain = 0, hfGain = 0, lfHz = 0, hfHz = 0;
  for (const auto& s : r.lfShelves)
    if (s.gainDb < lfGain) lfGain = s.gainDb, lfHz = s.frequencyHz;
  for (const auto& s : r.hfShelves)
    if (s.gainDb < hfGain) hfGain = s.gainDb, hfHz = s.frequencyHz;
  switch (c.expect) {
    case Expect::Flat:
      EXPECT_TRUE(cuts.empty());
      EXPECT_EQ(lfGain, 0.0);
      EXPECT_EQ(hfGain, 0.0);
      for (double v : fit.filterDb) ASSERT_NEAR(v, 0.0, 1e-3);
      break;
    case Expect::Notch: {
      ASSERT_FALSE(cuts.empty());
      const ResultNotch* deepest = &cuts[0];
      for (const auto& n : cuts)
        if (n.gainDb < deepest->gainDb) deepest = &n;
      EXPECT_NEAR(deepest->frequencyHz, c.hz, c.hz * 0.06);
      EXPECT_NEAR(deepest->gainDb, c.gainDb, 1.5);
      EXPECT_EQ(lfGain + hfGain, 0.0);
      break;
    }
    case Expect::LfShelf:
      EXPECT_NEAR(lfGain, c.gainDb, 1.5);
      EXPECT_GE(lfHz, c.hz * 0.5);
      EXPECT_LE(lfHz, c.hz * 2.5);
      EXPECT_EQ(hfGain, 0.0);
      break;
    case Expect::RollOff:
      EXPECT_LE(r.rollOffDb, c.gainDb);
      EXPECT_GE(r.rollOffDb, -14.0);
      break;
    case Expect::HfShelf:
      EXPECT_NEAR(hfGain, c.gainDb, 1.5);
      EXPECT_GE(hfHz, c.hz * 0.5);
      EXPECT_LE(hfHz, c.hz * 2.5);
      EXPECT_EQ(lfGain, 0.0);
      break;
  }
  // What cuts can reach is gone, and the error both ways has not grown.
  EXPECT_LE(fit.figures.excessAfterDb, std::max(0.5, fit.figures.excessBeforeDb / 2));
  EXPECT_LE(fit.figures.rmsAfterDb, fit.figures.rmsBeforeDb + 1e-3);

  // The predicted column is the node's chain for the written filters (flat
  // ones 0 dB, not the millionths their words round to).
  const auto chain = ResultChain(r, c.kind);
  ASSERT_TRUE(chain);
  for (size_t i = 0; i < hz.size(); i += 997)
    EXPECT_NEAR(fit.filterDb[i], ChainResponseDb(*chain, HzSpan({&hz[i], 1}))[0], 1e-5);
}

INSTANTIATE_TEST_SUITE_P(RoomFit, DefectTable, testing::ValuesIn(Defects()),
                         [](const auto& info) { return info.param.name; });

// The fitted file through the import into the two-way editor's working copy:
// the editors' curve, from 100 Hz up (below, the drawing model's 1025-point
// shelves end early), against the node's sections.
TEST(RoomFit, ImportedFiltersDrawAsPredicted) {
  const std::vector<double> hz = Grid();
  std::vector<double> db;
  for (double f : hz)
    db.push_back(Loudspeaker(f) + Resonance(f, 63, 9, 4) + Resonance(f, 250, 6, 3) + Resonance(f, 3000, 4, 2) +
                 10.0 * std::log10((1.0 + 2.0 * std::pow(8000.0 / 20000.0, 2) * std::pow(f / 8000.0, 2)) /
                                   (1.0 + std::pow(f / 8000.0, 2))));
  const RoomFit fit = FitRoom(HzSpan(hz), DbSpan(db), ResultFileKind::TwoWay, Base());
  ASSERT_GE(fit.figures.sections, 3);

  ResetEngineState();
  LoudspeakerRecord record{};
  TakeResultFilters(fit.filters, 4, record);
  EditBuffer& e = EngineState().editTwoWay;
  std::copy(std::begin(record.hfShelfFreq), std::end(record.hfShelfFreq), e.hfShelfFreq);
  std::copy(std::begin(record.hfShelfGain), std::end(record.hfShelfGain), e.hfShelfGain);
  std::copy(std::begin(record.lfShelfFreq), std::end(record.lfShelfFreq), e.lfShelfFreq);
  std::copy(std::begin(record.lfShelfGain), std::end(record.lfShelfGain), e.lfShelfGain);
  std::copy(std::begin(record.notchFreq), std::end(record.notchFreq), e.notchFreq);
  std::copy(std::begin(record.notchGain), std::end(record.notchGain), e.notchGain);
  std::copy(std::begin(record.notchQ), std::end(record.notchQ), e.notchQ);
  EngineState().NodeSlot[2] = MakeSlot(kKindTwoWay, AppendLoudspeakerRecord(kKindTwoWay << 16, record));
  SetSelectedNode(2);
  constexpr int kPoints = 32768;
  std::vector<float> drawn(kPoints / 2);
  ASSERT_TRUE(ComputeRealResponse(drawn, kPoints));
  ResetEngineState();

  // The drawing model's notch spans w0 / Q on a scale of half the rate: twice
  // the node's band. So the curve is the node's with each notch at half its Q.
  NodeChain drawnModel;
  for (int i = 0; i < 2; ++i) {
    drawnModel.push_back(*ShelfSectionAt(Hz(record.hfShelfFreq[i]), Db(record.hfShelfGain[i]), ShelfSide::High, kNodeSampleRate));
    drawnModel.push_back(*ShelfSectionAt(Hz(record.lfShelfFreq[i]), Db(record.lfShelfGain[i]), ShelfSide::Low, kNodeSampleRate));
  }
  for (int i = 0; i < 4; ++i)
    drawnModel.push_back(
        *NotchSectionAt(Hz(record.notchFreq[i]), Db(record.notchGain[i]), Q(record.notchQ[i] / 2), kNodeSampleRate));
  const auto chain = ResultChain(fit.filters, ResultFileKind::TwoWay);
  ASSERT_TRUE(chain);
  for (int k = 1; k < kPoints / 2; k += 7) {
    const double f = k * 48000.0 / kPoints;
    if (f < 100 || f > 20000) continue;
    ASSERT_NEAR(20.0 * std::log10(drawn[k]), ChainResponseDb(drawnModel, HzSpan({&f, 1}))[0], 0.1) << f << " Hz";
  }
  // Where the two agree: at each cut's centre, the gain it was given.
  for (int i = 0; i < 4; ++i) {
    if (!(record.notchGain[i] < 0)) continue;
    const double f = record.notchFreq[i];
    const int k = static_cast<int>(std::lround(f * kPoints / 48000.0));
    const double at = k * 48000.0 / kPoints;
    EXPECT_NEAR(20.0 * std::log10(drawn[k]), ChainResponseDb(*chain, HzSpan({&at, 1}))[0], 0.5) << f << " Hz";
  }
}

TEST(RoomFit, SameInputSameFilters) {
  const std::vector<double> hz = Grid();
  std::vector<double> db;
  for (double f : hz) db.push_back(Loudspeaker(f) + Resonance(f, 63, 9, 4) + Resonance(f, 140, 5, 3));
  const RoomFit a = FitRoom(HzSpan(hz), DbSpan(db), ResultFileKind::TwoWay, Base());
  const RoomFit b = FitRoom(HzSpan(hz), DbSpan(db), ResultFileKind::TwoWay, Base());
  EXPECT_EQ(FormatResultFile(a.filters, ResultFileKind::TwoWay), FormatResultFile(b.filters, ResultFileKind::TwoWay));
}

// A resonance inside the level band: the node is matched at its level-band
// level after its own cuts, so the fit aims there. Worked out here from the
// response and the node's chain for the written filters, on the
// measurement's evenly spaced bins: the level band's mean power before and
// after, and the excess over the band against each.
TEST(RoomFit, TargetsTheLevelTheNodeHasAfterItsCuts) {
  const std::vector<double> hz = Grid();
  std::vector<double> db;
  for (double f : hz) db.push_back(Loudspeaker(f) + Resonance(f, 1000, 6, 4) + Resonance(f, 80, 8, 6));
  const RoomFit fit = FitRoom(HzSpan(hz), DbSpan(db), ResultFileKind::TwoWay, Base());
  const auto chain = ResultChain(fit.filters, ResultFileKind::TwoWay);
  ASSERT_TRUE(chain);
  const std::vector<double> filter = ChainResponseDb(*chain, HzSpan(hz));
  const auto levelBandDb = [&](bool filtered) {
    double power = 0;
    int bins = 0;
    for (size_t i = 0; i < hz.size(); ++i)
      if (hz[i] >= 500 && hz[i] <= 2000) power += std::pow(10.0, (db[i] + (filtered ? filter[i] : 0)) / 10), ++bins;
    return 10 * std::log10(power / bins);
  };
  const double before = levelBandDb(false), after = levelBandDb(true);
  EXPECT_LT(after, before - 0.3);  // the cut at 1 kHz lowers the level band
  EXPECT_NEAR(fit.figures.targetDb, after, 0.1);
  EXPECT_NEAR(fit.figures.targetDb - fit.figures.targetShiftDb, before, 0.1);
  EXPECT_NEAR(RoomDeviation(HzSpan(hz), DbSpan(db), ResultFileKind::TwoWay).targetDb, before, 0.1);
  // The excess (RMS above the level, from 100 Hz up) against that level is at least halved.
  const auto excessDb = [&](double levelDb, bool filtered) {
    double sum = 0;
    int rows = 0;
    for (double f = 100; f <= 20000; f *= std::exp2(1.0 / 24), ++rows) {
      const size_t i = static_cast<size_t>(std::lround(f * 32768 / 24000)) - 1;
      sum += std::pow(std::max(db[i] + (filtered ? filter[i] : 0) - levelDb, 0.0), 2);
    }
    return std::sqrt(sum / rows);
  };
  EXPECT_LT(excessDb(after, true), excessDb(before, false) / 2);
  double cutAt1k = 0;
  for (const ResultNotch& n : fit.filters.notches)
    if (n.frequencyHz > 900 && n.frequencyHz < 1100) cutAt1k = std::min(cutAt1k, n.gainDb);
  EXPECT_LT(cutAt1k, -3.0);
}

// A level-band null is left out of the level the fit aims at, and ordinary
// ripple is not: the target stands where the band stands without the null,
// within half the ripple (its flanks run into the ripple's troughs).
TEST(RoomFit, ANullInTheLevelBandDoesNotSetTheTarget) {
  const std::vector<double> hz = Grid();
  std::vector<double> plain, nulled;
  for (double f : hz) {
    plain.push_back(Loudspeaker(f) + 0.8 * std::sin(std::log(f) * 5.0));
    nulled.push_back(plain.back() + Resonance(f, 1000, -15, 8));
  }
  const double without = RoomDeviation(HzSpan(hz), DbSpan(plain), ResultFileKind::ThreeWay).targetDb;
  const double with = RoomDeviation(HzSpan(hz), DbSpan(nulled), ResultFileKind::ThreeWay).targetDb;
  EXPECT_NEAR(with, without, 0.4);
  double power = 0;
  int bins = 0;
  for (size_t i = 0; i < hz.size(); ++i)
    if (hz[i] >= 500 && hz[i] <= 2000) power += std::pow(10.0, plain[i] / 10), ++bins;
  EXPECT_NEAR(without, 10 * std::log10(power / bins), 0.05);
}

// A broad dip whose bottom lies just at the null's mark, as a desk
// reflection's lobe falls toward its first null in the level band: a
// hundredth of a dB either side of the mark moves the target by no more,
// so that a measurement under other noise aims at the same level.
TEST(RoomFit, ADipAtTheNullsMarkMovesTheTargetSmoothly) {
  const std::vector<double> hz = Grid();
  const auto target = [&](double depthDb) {
    std::vector<double> db;
    for (double f : hz) db.push_back(Loudspeaker(f) + Resonance(f, 680, -depthDb, 1.5));
    return RoomDeviation(HzSpan(hz), DbSpan(db), ResultFileKind::TwoWay).targetDb;
  };
  for (double depth = 6.0; depth <= 8.0; depth += 0.05)
    EXPECT_NEAR(target(depth + 0.01), target(depth - 0.01), 0.02) << depth;
}

// A desk reflection's bass lobe, as the fit gets it (the comb's ripple taken
// off above the first null, the lobe and the null below it left): the band
// runs down to where the loudspeaker rolls off, not to the null, and the
// lobe standing above the level band is cut by about its height. The comb
// here is the formula's (direct sound plus 0.6 of it 0.40 m later), about
// its mean power.
TEST(RoomFit, CutsAReflectionsBassLobeDownToTheCorner) {
  const double late = 0.40 / 344, gain = 0.6, nullHz = 0.5 / late;
  const auto lobeDb = [&](double f) {
    if (f > nullHz) return 0.0;
    const double turn = 2 * 3.141592653589793 * f * late;
    return 10 * std::log10((1 + gain * gain + 2 * gain * std::cos(turn)) / (1 + gain * gain));
  };
  const std::vector<double> hz = Grid();
  std::vector<double> db;
  for (double f : hz) db.push_back(Loudspeaker(f) + lobeDb(f) + Resonance(f, 900, 5, 4));
  const RoomFit fit = FitRoom(HzSpan(hz), DbSpan(db), ResultFileKind::ThreeWay, Base());
  EXPECT_LT(fit.figures.bandLowHz, 60);
  // The level the node plays at after its cuts, and the bass against it.
  const auto chain = ResultChain(fit.filters, ResultFileKind::ThreeWay);
  ASSERT_TRUE(chain);
  const std::vector<double> filter = ChainResponseDb(*chain, HzSpan(hz));
  const auto meanPowerDb = [&](double lowHz, double highHz) {
    double power = 0;
    int bins = 0;
    for (size_t i = 0; i < hz.size(); ++i)
      if (hz[i] >= lowHz && hz[i] <= highHz) power += std::pow(10.0, (db[i] + filter[i]) / 10), ++bins;
    return 10 * std::log10(power / bins);
  };
  const double bassOverMidsDb = meanPowerDb(80, 200) - meanPowerDb(500, 2000);
  EXPECT_GT(lobeDb(100), 2.0);  // what the bass stood above the mids before
  EXPECT_NEAR(bassOverMidsDb, 0.0, 1.0);
}

// A response on its own rows: "Hz dB" lines after a comment line.
void ReadResponse(const std::string& path, std::vector<double>& hz, std::vector<double>& db) {
  std::ifstream in(path);
  std::string comment;
  std::getline(in, comment);
  for (double f = 0, d = 0; in >> f >> d;) hz.push_back(f), db.push_back(d);
}

// Peaks inside the level band: cutting one lowers the level the node is
// matched at, yet none may stay more than 2 dB above the level after the
// cuts where a notch is free; and a second measurement, a little different,
// finds the same sections (no gain moves by more than 0.5 dB). The measured
// room is one the fit once left a 2.2 dB peak at 1125 Hz in.
TEST(RoomFit, CutsPeaksInsideTheLevelBandAndRepeatsOnASecondMeasurement) {
  struct Room {
    std::string name;
    ResultFileKind kind;
    std::vector<double> hz, db;
  };
  std::vector<Room> rooms(2);
  rooms[0].name = "two resonances in the band";
  rooms[0].kind = ResultFileKind::TwoWay;
  rooms[0].hz = Grid();
  for (double f : rooms[0].hz)
    rooms[0].db.push_back(Loudspeaker(f) + Resonance(f, 1125, 4, 5) + Resonance(f, 1370, 3.5, 6) + Resonance(f, 50, 8, 3));
  rooms[1].name = "small room, left front three-way";
  rooms[1].kind = ResultFileKind::ThreeWay;
  ReadResponse(QEL_ROOM_FIT_FIXTURES "/small_room_100201.txt", rooms[1].hz, rooms[1].db);
  ASSERT_GT(rooms[1].hz.size(), 400u);
  for (const Room& room : rooms) {
    SCOPED_TRACE(room.name);
    std::vector<double> second;
    for (size_t i = 0; i < room.hz.size(); ++i)
      second.push_back(room.db[i] + 0.1 * std::sin(room.hz[i] / 37.0));  // another measurement's noise
    const RoomFit fit = FitRoom(HzSpan(room.hz), DbSpan(room.db), room.kind, Base());
    const auto chain = ResultChain(fit.filters, room.kind);
    ASSERT_TRUE(chain);
    const std::vector<double> after = OptimisedDb(room.db, ChainResponseDb(*chain, HzSpan(room.hz)));
    const int notches = ResultNotchCount(room.kind);
    for (const ExcessPeak& peak : ExcessPeaks(HzSpan(room.hz), DbSpan(after), room.kind, Db(2.0)))
      for (int i = 0; i < notches; ++i) {
        const FilterLimits& l = kLoudspeakerFilterLimits[i + 4];
        EXPECT_FALSE(fit.filters.notches[i].gainDb == 0 && peak.hz >= l.minHz && peak.hz <= l.maxHz)
            << peak.excessDb << " dB at " << peak.hz << " Hz, notch " << i << " free";
      }
    const RoomFit again = FitRoom(HzSpan(room.hz), DbSpan(second), room.kind, Base());
    for (int i = 0; i < notches; ++i)
      EXPECT_NEAR(again.filters.notches[i].gainDb, fit.filters.notches[i].gainDb, 0.5) << "notch " << i;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(again.filters.hfShelves[i].gainDb, fit.filters.hfShelves[i].gainDb, 0.5);
      EXPECT_NEAR(again.filters.lfShelves[i].gainDb, fit.filters.lfShelves[i].gainDb, 0.5);
    }
  }
}

// The peaks above the target that an acceptance counts: each mode higher
// than the mark once, at its frequency; a lower mode and a dip not at all.
TEST(RoomFit, ExcessPeaksAreTheModesAboveTheMark) {
  const std::vector<double> hz = Grid();
  std::vector<double> db;
  for (double f : hz)
    db.push_back(Loudspeaker(f) + Resonance(f, 70, 6, 5) + Resonance(f, 180, 1.5, 5) + Resonance(f, 400, -8, 4) +
                 Resonance(f, 3000, 4, 6));
  const std::vector<ExcessPeak> peaks = ExcessPeaks(HzSpan(hz), DbSpan(db), ResultFileKind::TwoWay, Db(2.0));
  ASSERT_EQ(peaks.size(), 2u);
  EXPECT_NEAR(std::log2(peaks[0].hz / 70), 0, 1.0 / 24);
  EXPECT_NEAR(peaks[0].excessDb, 6, 0.3);
  EXPECT_NEAR(std::log2(peaks[1].hz / 3000), 0, 1.0 / 24);
  EXPECT_NEAR(peaks[1].excessDb, 4, 0.3);
}

TEST(RoomFit, PowerAverageOfTwoResponses) {
  const std::vector<std::vector<double>> r = {{0.0, -10.0, 3.0}, {0.0, 0.0, -3.0}};
  const std::vector<double> avg = PowerAverageDb(r);
  ASSERT_EQ(avg.size(), 3u);
  EXPECT_NEAR(avg[0], 0.0, 1e-12);
  EXPECT_NEAR(avg[1], 10.0 * std::log10(0.55), 1e-12);
  EXPECT_NEAR(avg[2], 10.0 * std::log10((std::pow(10.0, 0.3) + std::pow(10.0, -0.3)) / 2), 1e-12);
}

}  // namespace
