#include "tools/room_fit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <nlopt.hpp>
#include <numbers>
#include <numeric>
#include <optional>

#include "engine/filter_coefficients.h"
#include "engine/node_filters.h"
#include "engine/value_limits.h"
#include "tools/node_response.h"

namespace {

constexpr double kLoudspeakerTopHz = 20000;
constexpr double kSubwooferBandLowHz = 20, kSubwooferBandHighHz = 120;  // the crossover it is measured at
constexpr double kLowestFitHz = 10;
// Below the target by more than this the loudspeaker has rolled off: its low corner.
constexpr double kCornerDropDb = 10;
// A level-band row this far below the level is a null's, and its flanks
// down to kNullFlankDb below; a level needs this share of the band left.
// A null is left out in full once its deepest row lies kNullRampDb beyond
// the mark, in part on the way there.
constexpr double kNullBelowDb = 6.0, kNullFlankDb = 0.5, kNullRampDb = 3.0;
constexpr int kNullPasses = 6;
constexpr double kLeastLevelShare = 0.25;
constexpr double kCornerSpanRatio = 2;  // below the corner the response stays under the mark for an octave
constexpr double kFlatWithinDb = 1.0;  // an excess no larger is left alone
constexpr double kGridStepsPerOctave = 24;
constexpr double kSmallestGainDb = -0.05;  // a fitted cut smaller than this is no cut
constexpr int kMaxEvaluations = 3000;
constexpr double kFiguresLayout = 1;
constexpr int kRoundEvaluations = 400;  // each seed's refinement
// The final refinement's other starts: every cutting section's gain and Q scaled.
constexpr std::pair<double, double> kPolishStarts[] = {{1.3, 1.0 / 1.3}, {0.75, 1.3}, {1.3, 1.3}, {0.75, 1.0 / 1.3}};
constexpr int kMaxLeftPeaks = 12;      // peaks no section helps before the seeding stops
constexpr double kLeastGain = 0.10;     // a section must take this share of the cost to be spent
constexpr double kStandingPeakDb = 1.5;  // a peak no higher is the squared error's alone
constexpr double kStandingPeakWeight = 20;
constexpr double kMergeWithinOctaves = 0.5;  // notches nearer than this may share one hump
// What one notch for two may lose: more than a second section must gain, so
// that a pair the seeding only just kept is merged back on either side.
constexpr double kMergeLoss = 0.25;
// Each dB of cut costs this much: a section that hardly pays goes to 0 dB
// in the least squares rather than trading dB with a neighbour, so that a
// second measurement finds the same sections.
constexpr double kCutWeight = 2.0;

enum class SlotKind { HfShelf, LfShelf, Notch };

// One filter the node has, with its limits and whether the fit uses it.
struct Slot {
  SlotKind kind;
  FilterLimits limits;
  bool subwoofer = false;
  bool active = false;
  double hz = 0, gainDb = 0, q = 1;
  double lowHz = 0, highHz = 0;  // where the least squares may move it
};

double Log2(double x) { return std::log(x) / std::log(2.0); }

double Interpolate(std::span<const double> xs, std::span<const double> ys, double x) {
  const auto it = std::lower_bound(xs.begin(), xs.end(), x);
  if (it == xs.begin()) return ys.front();
  if (it == xs.end()) return ys.back();
  const size_t i = static_cast<size_t>(it - xs.begin());
  const double t = (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
  return ys[i - 1] + t * (ys[i] - ys[i - 1]);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

double EffectiveQ(const Slot& s, double hz, double q) {
  if (s.subwoofer) return std::clamp(q, 1.0, 20.0);
  return std::clamp(q, std::max<double>(s.limits.minQ, NotchQFloor(Hz(hz)).value()), static_cast<double>(s.limits.maxQ));
}

// The slot's section from unrounded coefficients: smooth in every parameter
// for the least squares; the result is then computed from the node's words.
std::optional<NodeSection> SlotSection(const Slot& s, double hz, double gainDb, double q) {
  switch (s.kind) {
    case SlotKind::HfShelf: return ShelfSectionAt(Hz(hz), Db(gainDb), ShelfSide::High, kNodeSampleRate);
    case SlotKind::LfShelf: return ShelfSectionAt(Hz(hz), Db(gainDb), ShelfSide::Low, kNodeSampleRate);
    case SlotKind::Notch:
      if (s.subwoofer) return SubwooferNotchSectionAt(Hz(hz), Db(gainDb), Q(EffectiveQ(s, hz, q)));
      return NotchSectionAt(Hz(hz), Db(gainDb), Q(EffectiveQ(s, hz, q)), kNodeSampleRate);
  }
  return std::nullopt;
}

// delays: z^-1 on the grid at the slot's rate.
void AddSlotDb(const Slot& s, double hz, double gainDb, double q, std::span<const std::complex<double>> delays,
               std::vector<double>& db) {
  const auto section = SlotSection(s, hz, gainDb, q);
  if (!section) return;
  for (size_t i = 0; i < delays.size(); ++i)
    db[i] += 10.0 * std::log10(std::norm(SectionResponseAtDelay(*section, delays[i])));
}

std::vector<Slot> NodeSlots(ResultFileKind kind) {
  std::vector<Slot> slots;
  if (kind == ResultFileKind::Subwoofer) {
    for (int i = 0; i < 4; ++i) slots.push_back({SlotKind::Notch, kSubwooferNotchLimits, true});
    return slots;
  }
  const int notches = ResultNotchCount(kind);
  for (int section = 0; section < 4 + notches; ++section) {
    const SlotKind k = section < 2 ? SlotKind::HfShelf : section < 4 ? SlotKind::LfShelf : SlotKind::Notch;
    slots.push_back({k, kLoudspeakerFilterLimits[section]});
  }
  return slots;
}

// The fit's working data: the grid, the measured response against the
// target (a dip, held at it, is not the fit's to fill), the level band.
// Each row's share of the level-band level: the level is the mean power of
// the measurement's bins, evenly spaced in Hz, so a row stands for the bins
// nearer to it than to its neighbours (on log rows, in proportion to its
// frequency).
std::vector<double> LevelWeights(std::span<const double> hz, const LevelBand& band) {
  std::vector<double> w(hz.size(), 0.0);
  for (size_t i = 0; i < hz.size(); ++i) {
    if (hz[i] < band.lowHz || hz[i] > band.highHz) continue;
    const double below = i > 0 ? hz[i - 1] : hz[i], above = i + 1 < hz.size() ? hz[i + 1] : hz[i];
    w[i] = std::max(above - below, 1e-9) / 2;
  }
  return w;
}

// How far filters move the level band's mean power, dB.
double LevelShiftDb(std::span<const double> weights, std::span<const double> db, std::span<const double> filterDb) {
  double before = 0, after = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] == 0) continue;
    before += weights[i] * std::pow(10.0, db[i] / 10);
    after += weights[i] * std::pow(10.0, (db[i] + filterDb[i]) / 10);
  }
  return before > 0 ? 10 * std::log10(after / before) : 0.0;
}

// The target is the level the node will have in its level band after its
// own cuts: a cut there lowers the target with it, so that the rest of the
// band is not left standing above the level the node is matched at.
struct Problem {
  std::vector<double> grid;
  std::vector<std::complex<double>> delays;  // z^-1 on the grid at the slots' rate
  std::vector<double> error;  // measured - the target before the cuts
  std::vector<double> levelWeight;  // a level-band row's share of the node's level, 0 elsewhere
  std::vector<Slot> slots;
  int evaluations = 0;
};

// How far the filters lower the node's level band (dB, at most 0 for cuts).
double TargetShift(const Problem& p, const std::vector<double>& filterDb) {
  return LevelShiftDb(p.levelWeight, p.error, filterDb);
}

// The error after the filters against the target after them, a dip held at
// the target: no cut can fill it, and a cut in it deepens it.
std::vector<double> Residual(const Problem& p, const std::vector<double>& filterDb) {
  const double shift = TargetShift(p, filterDb);
  std::vector<double> r(p.grid.size());
  for (size_t i = 0; i < r.size(); ++i) r[i] = std::max(p.error[i] - shift, 0.0) + filterDb[i];
  return r;
}

// The squared error; a peak left standing above the level the node is
// matched at weighs kStandingPeakWeight times more beyond kStandingPeakDb:
// cutting a peak inside the level band lowers that level and lifts the rest
// of the band a little, which the squared error alone holds against the
// cut; and every dB of cut (kCutWeight).
double Cost(const Problem& p, const std::vector<double>& filterDb) {
  double sum = 0;
  for (double r : Residual(p, filterDb))
    sum += r * r + kStandingPeakWeight * std::pow(std::max(r - kStandingPeakDb, 0.0), 2);
  for (const Slot& s : p.slots)
    if (s.active) sum += kCutWeight * std::fabs(s.gainDb);
  return sum;
}

std::vector<double> FilterOnGrid(const Problem& p) {
  std::vector<double> db(p.grid.size(), 0.0);
  for (const Slot& s : p.slots)
    if (s.active) AddSlotDb(s, s.hz, s.gainDb, s.q, p.delays, db);
  return db;
}

// Where, walking from i in direction step while the residual stays above half of its value there, it ends.
double HalfWidthEdge(const Problem& p, const std::vector<double>& residual, size_t i, int step) {
  const double half = residual[i] / 2;
  size_t j = i;
  while (true) {
    const long next = static_cast<long>(j) + step;
    if (next < 0 || next >= static_cast<long>(p.grid.size())) return p.grid[j];
    if (residual[static_cast<size_t>(next)] <= half) return p.grid[static_cast<size_t>(next)];
    j = static_cast<size_t>(next);
  }
}

Slot* FreeSlot(Problem& p, SlotKind kind, double hz) {
  Slot* best = nullptr;
  for (Slot& s : p.slots) {
    if (s.active || s.kind != kind || hz < s.limits.minHz || hz > s.limits.maxHz) continue;
    // The narrow-range notches first, so that the wide ones stay free for what only they reach.
    if (!best || s.limits.maxHz < best->limits.maxHz) best = &s;
  }
  return best;
}

// Every active section together: log frequency, gain and log Q, bounded.
void Refine(Problem& p, int maxEvaluations) {
  std::vector<Slot*> active;
  for (Slot& s : p.slots)
    if (s.active) active.push_back(&s);
  if (active.empty()) return;
  // Steps and tolerances per parameter: a thousandth of an octave, a hundredth of a dB.
  std::vector<double> x, lb, ub, step, tolerance;
  for (const Slot* s : active) {
    x.push_back(std::log(s->hz)), lb.push_back(std::log(s->lowHz)), ub.push_back(std::log(s->highHz));
    step.push_back(0.1), tolerance.push_back(1e-3);
    x.push_back(s->gainDb), lb.push_back(s->limits.minGainDb), ub.push_back(0.0);
    step.push_back(1.0), tolerance.push_back(1e-2);
    if (s->kind == SlotKind::Notch) {
      x.push_back(std::log(s->q)), lb.push_back(std::log(s->limits.minQ)), ub.push_back(std::log(s->limits.maxQ));
      step.push_back(0.2), tolerance.push_back(1e-3);
    }
  }
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::clamp(x[i], lb[i], ub[i]);
  const auto apply = [&](const std::vector<double>& v) {
    size_t j = 0;
    for (Slot* s : active) {
      s->hz = std::exp(v[j++]);
      s->gainDb = v[j++];
      if (s->kind == SlotKind::Notch) s->q = std::exp(v[j++]);
    }
  };
  std::function<double(const std::vector<double>&)> cost = [&](const std::vector<double>& v) {
    apply(v);
    ++p.evaluations;
    return Cost(p, FilterOnGrid(p));
  };
  nlopt::opt opt(nlopt::LN_BOBYQA, static_cast<unsigned>(x.size()));
  opt.set_lower_bounds(lb);
  opt.set_upper_bounds(ub);
  opt.set_min_objective(
      [](const std::vector<double>& v, std::vector<double>&, void* data) {
        return (*static_cast<std::function<double(const std::vector<double>&)>*>(data))(v);
      },
      &cost);
  opt.set_initial_step(step);
  opt.set_xtol_abs(tolerance);
  opt.set_ftol_rel(1e-6);
  opt.set_maxeval(maxEvaluations);
  double best = 0;
  try {
    opt.optimize(x, best);
  } catch (const std::exception&) {
    // The best point so far is still in x: a stalled fit keeps what it found.
  }
  apply(x);
}

// Places a free slot of this kind on the peak with its height and width; false when none is free.
bool Place(Problem& p, SlotKind kind, double hz, double lowEdge, double highEdge, double height) {
  const double at = kind == SlotKind::LfShelf ? highEdge : kind == SlotKind::HfShelf ? lowEdge : hz;
  Slot* slot = FreeSlot(p, kind, at);
  if (!slot) return false;
  slot->active = true;
  slot->gainDb = -height;
  slot->hz = std::clamp(std::round(at), static_cast<double>(slot->limits.minHz), static_cast<double>(slot->limits.maxHz));
  slot->q = 0;
  if (kind == SlotKind::Notch) {
    const double r = std::pow(2.0, std::max(Log2(highEdge / lowEdge), 1.0 / 12));
    slot->q = EffectiveQ(*slot, slot->hz, std::sqrt(r) / (r - 1.0));
  }
  slot->lowHz = std::max<double>(slot->limits.minHz, slot->hz / 2);
  slot->highHz = std::min<double>(slot->limits.maxHz, slot->hz * 2);
  return true;
}

// Largest excess first: the peak gets the section (a notch, or a shelf
// where one reaches it) that, refined together with those placed before,
// leaves the least error; a peak no section improves is left.
void Seed(Problem& p) {
  const size_t n = p.grid.size();
  std::vector<bool> unreachable(n, false);
  int failed = 0;
  for (size_t round = 0; round < p.slots.size() + n; ++round) {
    const std::vector<double> filter = FilterOnGrid(p);
    const std::vector<double> residual = Residual(p, filter);
    size_t peak = n;
    for (size_t i = 0; i < n; ++i)
      if (!unreachable[i] && (peak == n || residual[i] > residual[peak])) peak = i;
    if (peak == n || residual[peak] <= kFlatWithinDb) return;
    const double height = std::min(residual[peak], 15.0);
    const double lowEdge = HalfWidthEdge(p, residual, peak, -1);
    const double highEdge = HalfWidthEdge(p, residual, peak, +1);
    const double before = Cost(p, filter);
    std::vector<Slot> best;
    double bestCost = before;
    for (SlotKind kind : {SlotKind::Notch, SlotKind::LfShelf, SlotKind::HfShelf}) {
      const std::vector<Slot> saved = p.slots;
      if (Place(p, kind, p.grid[peak], lowEdge, highEdge, height)) {
        Refine(p, kRoundEvaluations);
        const double cost = Cost(p, FilterOnGrid(p));
        if (cost < bestCost) bestCost = cost, best = p.slots;
      }
      p.slots = saved;
    }
    if (best.empty() || bestCost > before * (1.0 - kLeastGain)) {
      // The whole peak is left, and after a few such peaks the rest too: each costs three searches.
      // Only its own hill: a lower peak on its flank may still be one a notch reaches.
      unreachable[peak] = true;
      for (size_t i = peak; i > 0 && residual[i - 1] <= residual[i]; --i) unreachable[i - 1] = true;
      for (size_t i = peak; i + 1 < n && residual[i + 1] <= residual[i]; ++i) unreachable[i + 1] = true;
      if (++failed >= kMaxLeftPeaks) return;
      continue;
    }
    p.slots = best;
  }
}

// The least squares from the end of the first run and from starts about it,
// every section deeper and narrower, shallower and broader, and so on: the
// dips held at the target and the weight of a standing peak put kinks in the
// cost, so that one hump can have several minima of nearly the same cost,
// and which one a single run ends in turns on the measurement's noise. The
// least of them is found from any of their starts, so a second calibration
// finds it too.
void Polish(Problem& p) {
  Refine(p, kMaxEvaluations);
  std::vector<Slot> best = p.slots;
  double bestCost = Cost(p, FilterOnGrid(p));
  const std::vector<Slot> end = p.slots;
  for (const auto& [gainScale, qScale] : kPolishStarts) {
    p.slots = end;
    for (Slot& s : p.slots) {
      if (!s.active) continue;
      s.gainDb = std::max(s.gainDb * gainScale, static_cast<double>(s.limits.minGainDb));
      if (s.kind == SlotKind::Notch)
        s.q = std::clamp(s.q * qScale, static_cast<double>(s.limits.minQ), static_cast<double>(s.limits.maxQ));
    }
    Refine(p, kMaxEvaluations);
    const double cost = Cost(p, FilterOnGrid(p));
    if (cost < bestCost) bestCost = cost, best = p.slots;
  }
  p.slots = best;
}

// Two notches on one hump become one where one does nearly as well: which
// of the two shapes the seeding finds turns on the room's noise, and the
// node's sections should not.
void MergeNotches(Problem& p) {
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < p.slots.size() && !merged; ++i)
      for (size_t j = i + 1; j < p.slots.size() && !merged; ++j) {
        const Slot& a = p.slots[i];
        const Slot& b = p.slots[j];
        if (!a.active || !b.active || a.kind != SlotKind::Notch || b.kind != SlotKind::Notch ||
            std::fabs(Log2(a.hz / b.hz)) > kMergeWithinOctaves)
          continue;
        const double before = Cost(p, FilterOnGrid(p));
        const std::vector<Slot> saved = p.slots;
        Slot& kept = p.slots[i];
        const double gains = a.gainDb + b.gainDb;
        kept.hz = std::exp((a.gainDb * std::log(a.hz) + b.gainDb * std::log(b.hz)) / gains);
        kept.hz = std::clamp(kept.hz, kept.lowHz, kept.highHz);
        kept.gainDb = std::max(gains, static_cast<double>(kept.limits.minGainDb));
        kept.q = std::clamp(std::min(a.q, b.q) / 1.5, static_cast<double>(kept.limits.minQ),
                            static_cast<double>(kept.limits.maxQ));
        p.slots[j].active = false;
        p.slots[j].gainDb = 0;
        Refine(p, kRoundEvaluations);
        if (Cost(p, FilterOnGrid(p)) <= before * (1.0 + kMergeLoss)) {
          merged = true;
        } else {
          p.slots = saved;
        }
      }
  }
}

struct Band {
  double lowHz, highHz, targetDb;  // the target before the cuts
  LevelBand level;
};

const LevelBand& LevelBandOf(ResultFileKind kind) {
  return kind == ResultFileKind::Subwoofer ? kSubwooferLevelBand : kLoudspeakerLevelBand;
}

// The mean power of the level band's rows, each less its share left out, dB;
// nothing without one.
std::optional<double> LevelBandPowerDb(std::span<const double> db, std::span<const double> weights,
                                       const std::vector<double>& left) {
  double power = 0, sum = 0;
  for (size_t i = 0; i < db.size(); ++i) {
    const double w = weights[i] * (1 - left[i]);
    power += w * std::pow(10.0, db[i] / 10), sum += w;
  }
  return sum > 1e-12 ? std::optional(10 * std::log10(power / sum)) : std::nullopt;
}

// The fit's target before the cuts: the mean power of the level band, the
// level the node is matched at, with a null left out. A null is where one
// position stands, not the node's level: counted, it would lower the target
// and the fit would cut the rest of the band down to it. Its rows are those more than
// kNullBelowDb under the level and the flanks joined to them down to
// kNullFlankDb under it; leaving them out raises the level and shows more
// of the flanks, so again until it holds. A dip whose bottom just reaches the
// mark is left out only in part, rising with its depth: left out whole at
// once, its flanks would move the target by tenths of a dB on a hundredth's
// difference between two measurements. A band that is mostly null keeps
// its plain mean: nothing there is the node's own level.
double LevelBandTargetDb(std::span<const double> db, std::span<const double> weights) {
  const size_t n = db.size();
  std::vector<double> left(n, 0.0);
  const std::optional<double> plain = LevelBandPowerDb(db, weights, left);
  if (!plain) return 0;
  double level = *plain, total = 0;
  for (double w : weights) total += w;
  for (int pass = 0; pass < kNullPasses; ++pass) {
    std::vector<double> next(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
      if (weights[i] == 0 || db[i] >= level - kNullBelowDb) continue;
      size_t first = i, last = i;
      while (first > 0 && db[first - 1] < level - kNullFlankDb) --first;
      while (last + 1 < n && db[last + 1] < level - kNullFlankDb) ++last;
      const auto bottom = std::min_element(db.begin() + static_cast<long>(first), db.begin() + static_cast<long>(last) + 1);
      const double share = std::clamp((level - *bottom - kNullBelowDb) / kNullRampDb, 0.0, 1.0);
      for (size_t j = first; j <= last; ++j) next[j] = std::max(next[j], share);
    }
    double kept = 0, moved = 0;
    for (size_t i = 0; i < n; ++i) kept += weights[i] * (1 - next[i]), moved = std::max(moved, std::fabs(next[i] - left[i]));
    if (moved < 1e-9 || kept < total * kLeastLevelShare) break;
    left = next;
    level = LevelBandPowerDb(db, weights, left).value_or(level);
  }
  return level;
}

// The node's band and its target before the cuts.
Band NodeBand(std::span<const double> hz, std::span<const double> db, ResultFileKind kind) {
  const LevelBand& levelBand = LevelBandOf(kind);
  const std::vector<double> w = LevelWeights(hz, levelBand);
  double weights = 0;
  for (double v : w) weights += v;
  const double target = weights > 0 ? LevelBandTargetDb(db, w) : Median({db.begin(), db.end()});
  if (kind == ResultFileKind::Subwoofer) return {kSubwooferBandLowHz, kSubwooferBandHighHz, target, levelBand};
  // From the level band down to where the node has rolled off: below the
  // mark for an octave, so that a reflection's null or a mode's dip on the
  // way is not taken for the corner.
  const auto rolledOff = [&](size_t i) {
    for (size_t j = i + 1; j-- > 0 && hz[j] >= hz[i] / kCornerSpanRatio;)
      if (db[j] >= target - kCornerDropDb) return false;
    return true;
  };
  double low = std::max(kLowestFitHz * 2, hz.front());
  for (size_t i = hz.size(); i-- > 0;) {
    if (hz[i] > levelBand.lowHz || hz[i] < kLowestFitHz) continue;
    if (rolledOff(i)) {
      low = i + 1 < hz.size() ? hz[i + 1] : hz[i];
      break;
    }
    low = hz[i];
  }
  return {std::max(low, kLowestFitHz * 2), kLoudspeakerTopHz, target, levelBand};
}

// Before against the target before the cuts, after against the target after them.
void Figures(const Problem& p, const std::vector<double>& filterDb, RoomFitFigures& f) {
  double excessBefore = 0, excessAfter = 0, rmsBefore = 0, rmsAfter = 0, peak = 0;
  const double shift = TargetShift(p, filterDb);
  for (size_t i = 0; i < p.grid.size(); ++i) {
    const double before = p.error[i], after = p.error[i] + filterDb[i] - shift;
    excessBefore += std::pow(std::max(before, 0.0), 2), excessAfter += std::pow(std::max(after, 0.0), 2);
    rmsBefore += before * before, rmsAfter += after * after;
    peak = std::max(peak, after);
  }
  const double n = static_cast<double>(std::max<size_t>(p.grid.size(), 1));
  f.excessBeforeDb = std::sqrt(excessBefore / n), f.excessAfterDb = std::sqrt(excessAfter / n);
  f.rmsBeforeDb = std::sqrt(rmsBefore / n), f.rmsAfterDb = std::sqrt(rmsAfter / n);
  f.peakAfterDb = peak;
  f.targetShiftDb = shift;
}

// The roll-off steps (2 dB each) that leave the least excess below the band and error in it.
int RollOffSteps(std::span<const double> hz, std::span<const double> db, const Band& band,
                 const std::vector<double>& notchDbOnInput) {
  const NodeSection step = RollOffSection(kRollOff);
  int best = 0;
  double bestCost = 0;
  // The target after the notches: the steps are for what lies below the
  // band, and the level they take off is measured through them afterwards.
  const double shift = LevelShiftDb(LevelWeights(hz, band.level), db, notchDbOnInput);
  for (int steps = 0; steps <= kMaxRollOffSections; ++steps) {
    double cost = 0;
    for (size_t i = 0; i < hz.size(); ++i) {
      if (hz[i] < kLowestFitHz || hz[i] > band.highHz) continue;
      const double e = db[i] - band.targetDb - shift;
      const double f = notchDbOnInput[i] + steps * 20.0 * std::log10(std::abs(SectionResponse(step, Hz(hz[i]))));
      // Below the band only an excess counts; in it a dip is held at the target, as in the fit.
      cost += hz[i] < band.lowHz ? std::pow(std::max(e + f, 0.0), 2) : std::pow(std::max(e, 0.0) + f, 2);
    }
    if (steps == 0 || cost < bestCost - 1e-9) best = steps, bestCost = cost;
  }
  return best;
}

}  // namespace

namespace {

// The start's cutting filters as active slots, where the least squares may move them.
void StartFrom(const NodeResult& start, Problem& p) {
  int hf = 0, lf = 0, notch = 0;
  for (Slot& s : p.slots) {
    const ResultShelf shelf = s.kind == SlotKind::HfShelf   ? start.hfShelves[hf++]
                              : s.kind == SlotKind::LfShelf ? start.lfShelves[lf++]
                                                            : ResultShelf{start.notches[notch].frequencyHz,
                                                                          start.notches[notch].gainDb};
    s.q = s.kind == SlotKind::Notch ? start.notches[notch++].q : 0;
    if (!(shelf.gainDb < 0)) continue;
    s.active = true;
    s.hz = std::clamp(shelf.frequencyHz, static_cast<double>(s.limits.minHz), static_cast<double>(s.limits.maxHz));
    s.gainDb = std::max(shelf.gainDb, static_cast<double>(s.limits.minGainDb));
    s.lowHz = std::max<double>(s.limits.minHz, s.hz / 2);
    s.highHz = std::min<double>(s.limits.maxHz, s.hz * 2);
  }
}

// The rows the fit takes: from half the lowest fit frequency up, finite levels only.
void UsableRows(std::span<const double> frequenciesHz, std::span<const double> measuredDb, std::vector<double>& hz,
                std::vector<double>& db) {
  for (size_t i = 0; i < std::min(frequenciesHz.size(), measuredDb.size()); ++i) {
    if (frequenciesHz[i] < kLowestFitHz / 2 || !std::isfinite(measuredDb[i])) continue;
    hz.push_back(frequenciesHz[i]);
    db.push_back(measuredDb[i]);
  }
}

// The node's band and target into the figures, and the error against the target on the fit's grid.
void SetUpGrid(const std::vector<double>& hz, const std::vector<double>& db, ResultFileKind kind, Problem& p,
               RoomFitFigures& figures) {
  const Band band = NodeBand(hz, db, kind);
  figures.targetDb = band.targetDb;
  figures.bandLowHz = band.lowHz;
  figures.bandHighHz = band.highHz;
  const double octaves = Log2(band.highHz / band.lowHz);
  const int points = std::max(2, static_cast<int>(std::ceil(octaves * kGridStepsPerOctave)) + 1);
  for (int i = 0; i < points; ++i) {
    const double f = band.lowHz * std::pow(2.0, octaves * i / (points - 1));
    if (f > hz.back() || f < hz.front()) continue;
    p.grid.push_back(f);
    p.error.push_back(Interpolate(hz, db, f) - band.targetDb);
    p.delays.push_back(UnitDelay(Hz(f), kind == ResultFileKind::Subwoofer ? kSubwooferFilterRate : kNodeSampleRate));
  }
  p.levelWeight = LevelWeights(p.grid, band.level);
}

RoomFit Fit(std::span<const double> frequenciesHz, std::span<const double> measuredDb, ResultFileKind kind,
            const NodeResult& base, const NodeResult* start) {
  RoomFit fit;
  fit.filters = base;
  std::vector<double> hz, db;
  UsableRows(frequenciesHz, measuredDb, hz, db);
  Problem p;
  p.slots = NodeSlots(kind);
  if (hz.size() >= 2) {
    SetUpGrid(hz, db, kind, p, fit.figures);
    if (start) {
      StartFrom(*start, p);
    } else {
      Seed(p);
      MergeNotches(p);
    }
    Polish(p);
  }

  // Notches of one range in rising frequency, the unused last: the order the
  // peaks were found in follows their heights, which a second measurement
  // may swap, and the node's sections should not swap with them. A section
  // whose cut is too small to be one counts as unused, or which slot a cut
  // lands in would turn on it.
  const auto cutting = [](const Slot& s) { return s.active && s.gainDb <= kSmallestGainDb; };
  for (size_t i = 0; i < p.slots.size(); ++i)
    for (size_t j = i + 1; j < p.slots.size(); ++j) {
      Slot& a = p.slots[i];
      Slot& b = p.slots[j];
      if (a.kind != SlotKind::Notch || b.kind != SlotKind::Notch || a.limits.minHz != b.limits.minHz ||
          a.limits.maxHz != b.limits.maxHz)
        continue;
      if ((!cutting(a) && cutting(b)) || (cutting(a) && cutting(b) && b.hz < a.hz)) std::swap(a, b);
    }
  // Into the result as the node will hold it: whole Hz, no cut too small to be one.
  int hf = 0, lf = 0, notch = 0;
  for (Slot& s : p.slots) {
    ResultShelf* shelf = s.kind == SlotKind::HfShelf ? &fit.filters.hfShelves[hf++]
                         : s.kind == SlotKind::LfShelf ? &fit.filters.lfShelves[lf++]
                                                       : nullptr;
    ResultNotch* n = s.kind == SlotKind::Notch ? &fit.filters.notches[notch++] : nullptr;
    const bool cuts = s.active && s.gainDb <= kSmallestGainDb;
    const double gain = cuts ? std::round(s.gainDb * 100.0) / 100.0 : 0.0;
    const double wholeHz = std::round(s.hz);
    if (shelf) {
      if (cuts) shelf->frequencyHz = wholeHz;
      shelf->gainDb = gain;
    } else {
      if (cuts) {
        n->frequencyHz = wholeHz;
        n->q = std::ceil(EffectiveQ(s, wholeHz, s.q) * 1000.0) / 1000.0;  // never below the floor
      }
      n->gainDb = gain;
    }
    fit.figures.sections += cuts ? 1 : 0;
  }
  fit.filters.rollOffDb = 0;
  const std::vector<double> input(frequenciesHz.begin(), frequenciesHz.end());
  auto chain = ResultChain(fit.filters, kind);
  if (kind == ResultFileKind::Subwoofer && chain && !hz.empty()) {
    const std::vector<double> notchDb = ChainResponseDb(*chain, HzSpan(hz));
    const Band band{fit.figures.bandLowHz, fit.figures.bandHighHz, fit.figures.targetDb, LevelBandOf(kind)};
    fit.filters.rollOffDb = -2.0 * RollOffSteps(hz, db, band, notchDb);
    chain = ResultChain(fit.filters, kind);
  }
  // Flat filters are 0 dB, not the few millionths of a dB their words round to.
  const bool flat = fit.figures.sections == 0 && fit.filters.rollOffDb == 0;
  fit.filterDb = chain && !flat ? ChainResponseDb(*chain, HzSpan(input)) : std::vector<double>(input.size(), 0.0);
  if (chain) Figures(p, ChainResponseDb(*chain, HzSpan(p.grid)), fit.figures);
  fit.figures.targetDb += fit.figures.targetShiftDb;
  fit.figures.evaluations = p.evaluations;
  return fit;
}

}  // namespace

RoomFit FitRoom(HzSpan frequencies, DbSpan measured, ResultFileKind kind, const NodeResult& base) {
  return Fit(frequencies.values(), measured.values(), kind, base, nullptr);
}

RoomFit RefineRoomFit(HzSpan frequencies, DbSpan measured, ResultFileKind kind, const NodeResult& start) {
  return Fit(frequencies.values(), measured.values(), kind, start, &start);
}

namespace {

// A response's error against the node's target on the fit's grid, with no
// filters; nothing when too few rows are usable.
std::optional<Problem> UnfilteredProblem(std::span<const double> frequenciesHz, std::span<const double> measuredDb,
                                         ResultFileKind kind, RoomFitFigures& figures) {
  std::vector<double> hz, db;
  UsableRows(frequenciesHz, measuredDb, hz, db);
  if (hz.size() < 2) return std::nullopt;
  Problem p;
  SetUpGrid(hz, db, kind, p, figures);
  return p;
}

}  // namespace

RoomFitFigures RoomDeviation(HzSpan frequencies, DbSpan measured, ResultFileKind kind) {
  RoomFitFigures figures;
  if (const auto p = UnfilteredProblem(frequencies.values(), measured.values(), kind, figures))
    Figures(*p, std::vector<double>(p->grid.size(), 0.0), figures);
  return figures;
}

std::vector<ExcessPeak> ExcessPeaks(HzSpan frequencies, DbSpan measured, ResultFileKind kind, Db above) {
  std::vector<ExcessPeak> peaks;
  RoomFitFigures figures;
  const auto p = UnfilteredProblem(frequencies.values(), measured.values(), kind, figures);
  if (!p) return peaks;
  const std::vector<double>& e = p->error;
  for (size_t i = 0; i < e.size(); ++i) {
    const bool rises = i == 0 || e[i] > e[i - 1];
    const bool falls = i + 1 == e.size() || e[i] >= e[i + 1];
    if (rises && falls && e[i] > above.value()) peaks.push_back({p->grid[i], e[i]});
  }
  return peaks;
}

std::vector<double> PowerAverageDb(std::span<const std::vector<double>> responsesDb) {
  if (responsesDb.empty()) return {};
  std::vector<double> power(responsesDb.front().size(), 0.0);
  for (const auto& r : responsesDb)
    for (size_t i = 0; i < power.size() && i < r.size(); ++i) power[i] += std::pow(10.0, r[i] / 10.0);
  for (double& v : power) v = 10.0 * std::log10(v / static_cast<double>(responsesDb.size()));
  return power;
}

void CopyFilters(const NodeResult& from, int notches, NodeResult& into) {
  into.hfShelves = from.hfShelves;
  into.lfShelves = from.lfShelves;
  std::copy_n(from.notches.begin(), std::clamp(notches, 0, kMaxResultNotches), into.notches.begin());
  into.rollOffDb = from.rollOffDb;
}

void StoreFitFigures(const RoomFitFigures& f, NodeResult& r) {
  r.unused = {f.targetDb,    f.bandLowHz,   f.bandHighHz,  f.excessBeforeDb, f.excessAfterDb,
              f.rmsBeforeDb, f.rmsAfterDb,  f.peakAfterDb, static_cast<double>(f.sections),
              static_cast<double>(f.evaluations), kFiguresLayout};
}

std::vector<double> OptimisedDb(std::span<const double> measuredDb, std::span<const double> filterDb) {
  std::vector<double> optimised(std::min(measuredDb.size(), filterDb.size()));
  for (size_t i = 0; i < optimised.size(); ++i) optimised[i] = measuredDb[i] + filterDb[i];
  return optimised;
}
