/*
 * Models the node's filters. It decodes the coefficient bytes the engine sends into sections,
 * builds the whole chain a record or result file gives, and evaluates a chain as a frequency
 * response or sample by sample. The decoders reject byte sets the node could not run. The chain
 * builders encode the record's settings to bytes and decode them straight back, so each section
 * carries the node's quantisation. The *At builders skip the bytes so a search sees a smooth
 * response. SectionRunner keeps two state words per section, and ChainRunner steps the runners in
 * chain order.
 */
#include "engine/node_filters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/byte_order.h"
#include "engine/calibration_import.h"

namespace {

using Complex = std::complex<double>;

// A normalising word and its coefficient differ from s^2 + c^2 = 1 by the
// two truncations; a word further off belongs to some other coefficient.
// (Compared as squares: near c = -1 the root itself is steep.)
constexpr double kWordTolerance = 1e-5;

// The test is strict: a coefficient of exactly +1 or -1 puts the allpass pole on the unit circle.
bool InsideUnitCircle(double c) { return std::abs(c) < 1.0; }

bool Normalises(double word, double coefficient) {
  // A negative word never passes. For example, c = 0.6 needs a word near 0.8, since 0.36 + 0.64 =
  // 1.
  return word >= 0 && std::abs(word * word + coefficient * coefficient - 1.0) < kWordTolerance;
}

// The G word: half the linear gain, never negative.
std::optional<double> GainWord(const uint8_t* p) {
  const double g = DecodeFixed24(Get24(p));
  // A negative gain word makes the whole set invalid; callers see nullopt, not a clamped gain.
  if (g < 0) return std::nullopt;
  return g;
}

// First-order normalised lattice allpass: k + s^2 z^-1 / (1 + k z^-1).
Complex FirstOrderAllpass(double k, double s, Complex v) { return k + s * s * v / (1.0 + k * v); }

Complex Allpass(const NodeSection& s, Complex v) {
  const Complex inner = FirstOrderAllpass(s.k, s.s1, v);
  if (s.kind == NodeSectionKind::Shelf) return inner;
  // For a notch, the outer stage with coefficient w wraps the first-order stage, and v x inner
  // plays the outer stage's delay. This is the transfer function that SectionRunner::Step realises
  // sample by sample.
  return s.w + s.s2 * s.s2 * v * inner / (1.0 + s.w * v * inner);
}

std::optional<NodeSection> LatticeBand(double c, double w, double s1, double s2, double g, SampleRate rate) {
  // Only the stability of C and W is checked here; lowGain stays at its 0.5 default.
  if (!InsideUnitCircle(c) || !InsideUnitCircle(w)) return std::nullopt;
  NodeSection s;
  s.kind = NodeSectionKind::Notch;
  s.rate = rate;
  s.k = c;
  s.w = w;
  s.s1 = s1;
  s.s2 = s2;
  s.highGain = g;
  return s;
}

NodeSection Shelf(double k, double b, double g, SampleRate rate, ShelfSide side) {
  NodeSection s;
  s.kind = NodeSectionKind::Shelf;
  s.rate = rate;
  s.k = k;
  s.s1 = b;
  (side == ShelfSide::Low ? s.lowGain : s.highGain) = g;
  return s;
}

// A record holds rate word 0 until it has read the node's back; the node runs at its own rate.
int32_t RateOrDefault(int32_t rate) { return rate == 0 ? kNodeSampleRate.perSecond() : rate; }

// A missing section is reported as false so the chain builders can fail the whole chain.
bool Append(NodeChain& chain, std::optional<NodeSection> section) {
  if (!section) return false;
  chain.push_back(*section);
  return true;
}

}  // namespace

std::optional<NodeSection> DecodeShelfSection(std::span<const uint8_t, 12> data, ShelfSide side) {
  const double k = DecodeFixed24(Get24(&data[0]));
  const int32_t rate = static_cast<int32_t>(Get24(&data[3]));
  const std::optional<double> g = GainWord(&data[6]);
  const double b = DecodeFixed24(Get24(&data[9]));
  // Every check must pass, including that B belongs to k; one bad word rejects the section.
  if (!IsValidRateWord(rate) || !g || !InsideUnitCircle(k) || !Normalises(b, k)) return std::nullopt;
  return Shelf(k, b, *g, SampleRate(rate), side);
}

std::optional<NodeSection> DecodeNotchSection(std::span<const uint8_t, 18> data) {
  const double c = DecodeFixed24(Get24(&data[0]));
  const int32_t rate = static_cast<int32_t>(Get24(&data[3]));
  const std::optional<double> g = GainWord(&data[6]);
  const double w = DecodeFixed24(Get24(&data[9]));
  const double s1 = DecodeFixed24(Get24(&data[12]));
  const double s2 = DecodeFixed24(Get24(&data[15]));
  if (!IsValidRateWord(rate) || !g || !Normalises(s1, c) || !Normalises(s2, w)) return std::nullopt;
  return LatticeBand(c, w, s1, s2, *g, SampleRate(rate));
}

std::optional<NodeSection> DecodeSubwooferNotchSection(std::span<const uint8_t, 12> data) {
  const double c = DecodeFixed24(Get24(&data[0]));
  const int32_t rate = static_cast<int32_t>(Get24(&data[3]));
  const std::optional<double> g = GainWord(&data[6]);
  const double w = DecodeFixed24(Get24(&data[9]));
  // The rate word must be exactly the subwoofer filter rate; no normalising words are sent, so
  // none are checked.
  if (rate != kSubwooferFilterRate.perSecond() || !g || !InsideUnitCircle(c) || !InsideUnitCircle(w)) return std::nullopt;
  // Without normalising words the lattice is the plain one-multiplier form: the same allpass.
  return LatticeBand(c, w, std::sqrt(1.0 - c * c), std::sqrt(1.0 - w * w), *g, SampleRate(rate));
}

std::optional<NodeSection> ShelfSectionAt(Hz frequency, Db gain, ShelfSide side, SampleRate rate) {
  const auto v = ShelfCoefficientValues(frequency, gain.value(), rate.perSecond());
  // Only the shelf checks k here; the notch builders leave their unit-circle check to LatticeBand.
  if (!v || !IsValidRateWord(rate.perSecond()) || !InsideUnitCircle(v->k)) return std::nullopt;
  return Shelf(v->k, v->b, v->g, rate, side);
}

std::optional<NodeSection> NotchSectionAt(Hz frequency, Db gain, Q q, SampleRate rate) {
  const auto v = NotchCoefficientValues(frequency, gain.value(), q.value(), rate.perSecond());
  if (!v || !IsValidRateWord(rate.perSecond())) return std::nullopt;
  return LatticeBand(v->c, v->w, v->s1, v->s2, v->g, rate);
}

std::optional<NodeSection> SubwooferNotchSectionAt(Hz frequency, Db gain, Q q) {
  const auto v = SubwooferNotchCoefficientValues(frequency, gain.value(), q.value());
  if (!v) return std::nullopt;
  return LatticeBand(v->c, v->w, v->s1, v->s2, v->g, kSubwooferFilterRate);
}

NodeSection RollOffSection(const RollOffCoefficients& shape) {
  // Both rates share the analogue prototype s = 2 fs (1 - z^-1) / (1 + z^-1),
  // so the editors' z^-1 at 800 Hz is (q / p) in the node's z^-1 = v, with
  // p = (1 + c) + (1 - c) v and q = (1 - c) + (1 + c) v, c = 6000 / 800.
  const double c = kSubwooferFilterRate / kSubwooferModelRate;
  const double al = 1.0 + c, be = 1.0 - c;
  const double b1 = shape.b1, b2 = shape.b2;
  // Multiplying the mapped section through by p^2 gives these denominator terms, reading the
  // editors' denominator as 1 - b1 z^-1 + b2 z^-2.
  const double d0 = al * al - b1 * al * be + b2 * be * be;
  const double d1 = 2.0 * al * be - b1 * (al * al + be * be) + 2.0 * b2 * al * be;
  const double d2 = be * be - b1 * al * be + b2 * al * al;
  // The editors' numerator a0 (1 - z^-1)^2 maps to a0 (2c (1 - v) / p)^2, hence the 4 c^2.
  // Dividing by d0 makes the leading denominator term 1.
  const double n0 = shape.a0 * 4.0 * c * c / d0;
  NodeSection s;
  s.kind = NodeSectionKind::RollOff;
  s.rate = kSubwooferFilterRate;
  // The numerator n0 (1 - v)^2 has a double zero at DC, which makes each step a high-pass.
  s.b = {n0, -2.0 * n0, n0};
  s.a = {d1 / d0, d2 / d0};
  return s;
}

Complex UnitDelay(Hz frequency, SampleRate rate) {
  // This is e^(-i w), with w the frequency's angle per sample at this rate.
  return std::polar(1.0, -RadiansPerSample(frequency, rate));
}

Complex SectionResponse(const NodeSection& s, Hz frequency) {
  return SectionResponseAtDelay(s, UnitDelay(frequency, s.rate));
}

Complex SectionResponseAtDelay(const NodeSection& s, Complex v) {
  if (s.kind == NodeSectionKind::RollOff)
    return (s.b[0] + v * (s.b[1] + v * s.b[2])) / (1.0 + v * (s.a[0] + v * s.a[1]));
  const Complex ap = Allpass(s, v);
  // Where ap = 1, only lowGain counts, giving 2 lowGain; where ap = -1, only highGain counts. A
  // side left at 0.5 is unity there.
  return s.lowGain * (1.0 + ap) + s.highGain * (1.0 - ap);
}

std::optional<NodeChain> LoudspeakerChain(const LoudspeakerRecord& r, int notches) {
  NodeChain chain;
  bool ok = true;
  const auto shelf = [&](int32_t hz, float gain, int32_t rate, ShelfSide side) {
    const auto data = ShelfCoefficients(Hz(hz), gain, RateOrDefault(rate));
    // Because of the &&, once one setting fails the later settings are neither encoded nor
    // appended.
    ok = ok && data && Append(chain, DecodeShelfSection(*data, side));
  };
  for (int i = 0; i < 2; ++i) shelf(r.hfShelfFreq[i], r.hfShelfGain[i], r.hfShelfRate[i], ShelfSide::High);
  for (int i = 0; i < 2; ++i) shelf(r.lfShelfFreq[i], r.lfShelfGain[i], r.lfShelfRate[i], ShelfSide::Low);
  // The notch count is held to 0..8.
  for (int i = 0; i < std::clamp(notches, 0, 8); ++i) {
    // The final true asks for the set with its gain, the same set NotchFilterFrames sends last.
    const auto data = NotchCoefficients(Hz(r.notchFreq[i]), r.notchGain[i], r.notchQ[i], RateOrDefault(r.notchRate[i]), true);
    ok = ok && data && Append(chain, DecodeNotchSection(*data));
  }
  if (!ok) return std::nullopt;
  return chain;
}

std::optional<NodeChain> SubwooferChain(const SubwooferRecord& r) {
  NodeChain chain;
  for (int i = 0; i < 4; ++i) {
    const auto data = SubwooferNotchCoefficients(Hz(r.notchFreq[i]), r.notchGain[i], r.notchQ[i]);
    if (!data || !Append(chain, DecodeSubwooferNotchSection(*data))) return std::nullopt;
  }
  const NodeSection step = RollOffSection(HasTovra0100RollOff(r.model, r.versions) ? kRollOffTovra0100 : kRollOff);
  // Each step is 2 dB of roll-off: -6 gives 3 steps, and a positive value gives none.
  const int steps = std::clamp(r.rollOff / -2, 0, kMaxRollOffSections);
  // The same step section is repeated, so each copy runs with its own state.
  chain.insert(chain.end(), static_cast<size_t>(steps), step);
  return chain;
}

std::optional<NodeChain> ResultChain(const NodeResult& result, ResultFileKind kind) {
  if (kind == ResultFileKind::Subwoofer) {
    SubwooferRecord record{};
    // The filters are taken into a value-initialised record, so fields outside the filters stay
    // zero.
    TakeResultFilters(result, record);
    return SubwooferChain(record);
  }
  LoudspeakerRecord record{};
  const int notches = ResultNotchCount(kind);
  TakeResultFilters(result, notches, record);
  return LoudspeakerChain(record, notches);
}

Complex ChainResponse(std::span<const NodeSection> chain, Hz frequency) {
  Complex h = 1.0;
  for (const NodeSection& s : chain) h *= SectionResponse(s, frequency);
  return h;
}

std::vector<double> ChainResponseDb(std::span<const NodeSection> chain, HzSpan frequencies) {
  std::vector<double> db;
  db.reserve(frequencies.size());
  // A response of exactly 0 gives log10(0), which is minus infinity dB.
  for (double f : frequencies.values()) db.push_back(20.0 * std::log10(std::abs(ChainResponse(chain, Hz(f)))));
  return db;
}

double SectionRunner::Step(double x) {
  if (s_.kind == NodeSectionKind::RollOff) {  // transposed direct form II
    // In transposed direct form II, z1_ and z2_ hold the partial sums of the next two outputs.
    const double y = s_.b[0] * x + z1_;
    z1_ = s_.b[1] * x - s_.a[0] * y + z2_;
    z2_ = s_.b[2] * x - s_.a[1] * y;
    return y;
  }
  double ap;
  if (s_.kind == NodeSectionKind::Shelf) {
    // This is the first-order lattice: the output mixes input and state through k and B, and the
    // new state takes B x - k z1.
    ap = s_.k * x + s_.s1 * z1_;
    z1_ = s_.s1 * x - s_.k * z1_;
  } else {
    // z1_ holds the inner allpass's last output, z2_ its own state.
    ap = s_.w * x + s_.s2 * z1_;
    // u is the signal entering the inner first-order stage. The inner stage updates z1_ (its
    // output) and z2_ (its state), matching Allpass in the frequency domain.
    const double u = s_.s2 * x - s_.w * z1_;
    z1_ = s_.k * u + s_.s1 * z2_;
    z2_ = s_.s1 * u - s_.k * z2_;
  }
  // This is the same gain combination as SectionResponseAtDelay, so the time and frequency models
  // agree.
  return s_.lowGain * (x + ap) + s_.highGain * (x - ap);
}

// Each section is copied into its own runner, starting with zeroed state.
ChainRunner::ChainRunner(std::span<const NodeSection> chain) : runners_(chain.begin(), chain.end()) {}

double ChainRunner::Step(double x) {
  for (SectionRunner& r : runners_) x = r.Step(x);
  return x;
}

void ChainRunner::Process(std::span<double> samples) {
  for (double& x : samples) x = Step(x);
}

void ChainRunner::Reset() {
  // Clears every section's state so the next Process starts from rest.
  for (SectionRunner& r : runners_) r.Reset();
}
