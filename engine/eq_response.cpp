#include "engine/eq_response.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/records.h"
#include "engine/setup_model.h"
#include "engine/state.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr SampleRate kModelRate{48000};            // the engine's sample rate
constexpr SampleRate kSubwooferNotchRate{48000 / 2 / 12};  // with the frequency taken five times
constexpr double kFftTwoPi = 6.28318530717959;              // the recurrence FFT's own 2 pi
constexpr double kMaxNotchBandwidth = 3.14;                 // keeps tan(bandwidth / 2) finite
constexpr int kTwoWayNotches = 4;
constexpr int kThreeWayNotches = 6;
constexpr int kSubwooferNotches = 4;

bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

size_t Points(std::span<const double> x, int32_t n, int32_t limit) {
  return n <= 0 ? 0 : std::min(x.size(), static_cast<size_t>(std::min(n, limit)));
}

double Linear(float gainDb) { return std::pow(10.0, 0.05 * gainDb); }

// Two lanes of doubles: SSE2 on x86-64, a pair of scalars elsewhere.
typedef double V2 __attribute__((vector_size(16)));

V2 Load(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store(double* p, V2 v) { std::memcpy(p, &v, sizeof v); }

// The three kinds of section, for one signal (T = double) or two side by side
// (T = V2). Step takes the next input point and gives its output. The halved
// gains are stored halved: b x 0.5 x (v + ap) is (b x 0.5) x (v + ap) to the
// last bit, so both forms compute exactly what the model writes.
template <typename T>
struct Shelf {
  T a{}, hb{}, hc{}, s{};  // allpass coefficient, half the gain below and above the corner
  T Step(T v) {
    const T e = a * (v + s);
    const T ap = s + e;
    s = v - e;
    return hb * (v + ap) + hc * (v - ap);
  }
};

template <typename T>
struct Notch {
  T a{}, b{}, hc{}, s1{}, s2{};  // bandwidth and centre coefficients, half the gain at the centre
  T Step(T v) {
    const T g = a * (v + s1);
    const T ap = s1 + g;
    const T y = (v + ap) * 0.5 + hc * (v - ap);
    const T u = v - g;
    const T l = b * (u + s2);
    s1 = s2 + l;
    s2 = u - l;
    return y;
  }
};

template <typename T>
struct SecondOrder {
  T a{}, b{}, c{}, d{}, e{}, s1{}, s2{};
  T Step(T v) {
    const T y = e * v + s1;
    s1 = d * v + b * y + s2;
    s2 = c * v + a * y;
    return y;
  }
};

void SetLane(Shelf<V2>& v, int i, const Shelf<double>& s) {
  v.a[i] = s.a, v.hb[i] = s.hb, v.hc[i] = s.hc;
}
void SetLane(Notch<V2>& v, int i, const Notch<double>& s) {
  v.a[i] = s.a, v.b[i] = s.b, v.hc[i] = s.hc;
}
Shelf<double> ShelfSection(int32_t frequencyHz, float gainDb, bool high) {
  const double omega = RadiansPerSample(Hz(frequencyHz), kModelRate);
  const double t = std::tan(omega / 2.0);
  const double k = Linear(gainDb);
  return {(t - 1.0) / (t + 1.0), (high ? 1.0 : k) * 0.5, (high ? k : 1.0) * 0.5};
}

Notch<double> NotchSection(double omega, float gainDb, float q) {
  // The centre goes through single precision: the curves have always been drawn so.
  const double half = static_cast<double>(static_cast<float>(omega)) * 0.5;
  const double t = std::tan(std::min(omega / q, kMaxNotchBandwidth) / 2.0);
  return {(1.0 - t) / (1.0 + t), -std::cos(half), Linear(gainDb) * 0.5};
}

Notch<double> LoudspeakerNotch(int32_t frequencyHz, float gainDb, float q) {
  // The notch model takes twice the centre's angle per sample.
  return NotchSection(2.0 * RadiansPerSample(Hz(frequencyHz), kModelRate), gainDb, q);
}

Notch<double> SubwooferNotch(int32_t frequencyHz, float gainDb, float q) {
  const int64_t fiveTimes = static_cast<int64_t>(frequencyHz) * 10 / 2;
  return NotchSection(RadiansPerSample(Hz(static_cast<double>(fiveTimes)), kSubwooferNotchRate), gainDb, q);
}

std::string_view Text(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// While alive, values too small for a normal double count as zero. An
// impulse response that has died away would otherwise creep through the
// subnormal range, where every operation is a hundred times slower; what it
// changes lies some 290 decades below anything a curve can show.
class FlushSubnormals {
 public:
#if defined(__SSE2__)
  FlushSubnormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040); }  // flush to zero, denormals are zero
  ~FlushSubnormals() { _mm_setcsr(saved_); }
#else
  FlushSubnormals() = default;
#endif
  FlushSubnormals(const FlushSubnormals&) = delete;
  FlushSubnormals& operator=(const FlushSubnormals&) = delete;

#if defined(__SSE2__)
 private:
  unsigned saved_;
#endif
};

// The filters of one working copy, in the order the model applies them.
struct EqualiserModel {
  std::vector<Shelf<double>> shelves;     // none or four
  std::vector<Notch<double>> notches;     // none, four or six
  RollOffCoefficients rollOff = kRollOff;
  int rollOffSections = 0;  // up to seven
};

EqualiserModel LoudspeakerModel(const EditBuffer& e, int notchCount) {
  EqualiserModel m;
  m.shelves = {ShelfSection(e.hfShelfFreq[0], e.hfShelfGain[0], true),
               ShelfSection(e.hfShelfFreq[1], e.hfShelfGain[1], true),
               ShelfSection(e.lfShelfFreq[0], e.lfShelfGain[0], false),
               ShelfSection(e.lfShelfFreq[1], e.lfShelfGain[1], false)};
  for (int i = 0; i < notchCount; ++i)
    m.notches.push_back(LoudspeakerNotch(e.notchFreq[i], e.notchGain[i], e.notchQ[i]));
  return m;
}

EqualiserModel SubwooferModel(const SubwooferEditBuffer& s) {
  EqualiserModel m;
  for (int i = 0; i < kSubwooferNotches; ++i)
    m.notches.push_back(SubwooferNotch(s.notchFreq[i], s.notchGain[i], s.notchQ[i]));
  m.rollOff = HasTovra0100RollOff(s.model, s.versions) ? kRollOffTovra0100 : kRollOff;
  m.rollOffSections = std::clamp(s.rollOff / -2, 0, kMaxRollOffSections);
  return m;
}

// n real points kept as the half-length complex signal the FFT takes: even
// points are the real parts (first half), odd points the imaginary parts.
class Signal {
 public:
  explicit Signal(size_t n) : data_(n, 0.0), half_(n / 2) {}
  double& operator[](size_t i) { return data_[(i >> 1) + (i & 1) * half_]; }
  size_t size() const { return data_.size(); }
  double* re() { return data_.data(); }
  double* im() { return data_.data() + half_; }

 private:
  std::vector<double> data_;
  size_t half_;
};

bool IsZero(V2 v) { return v[0] == 0.0 && v[1] == 0.0; }

// 2P different sections of one kind, two to a vector.
template <template <typename> class S, int P>
struct SectionBank {
  S<V2> lanes[P];
  // p % P is p (the cascade's lane indices are constants below P) and folds
  // away; it keeps GCC from taking one bank's Step for another's of the same
  // body and then warning about bounds the other does not have.
  V2 Step(size_t p, V2 v) { return lanes[p % P].Step(v); }
  bool AtRest() const { return false; }
};

// 2P copies of the roll-off section. With c = e and d = -2e, c v and d v are
// e v and -2 (e v) to the last bit, so each step needs three products.
template <int P>
struct RollOffBank {
  V2 a, b, e, s1[P], s2[P];
  V2 Step(size_t p, V2 v) {
    const V2 ev = e * v;
    const V2 y = ev + s1[p];
    s1[p] = (b * y - (ev + ev)) + s2[p];
    s2[p] = ev + a * y;
    return y;
  }
  bool AtRest() const {
    for (int p = 0; p < P; ++p)
      if (!IsZero(s1[p]) || !IsZero(s2[p])) return false;
    return true;
  }
};

// Runs the bank's 2P lanes in cascade over samples 0..span - 1 of x, in
// place; the cascade's output is that of lane kOut. At step t lane l works
// on sample t - l, so every lane has its input from the step before and the
// recursions of the sections run side by side, each lane doing exactly the
// arithmetic of its section run alone over the span.
//
// quietFrom: from there on the input is zero. Once every lane has come to
// rest at exactly zero the rest of the output is zero as well, and left so.
template <int kOut, int P, typename Bank>
void RunCascade(const Bank& initial, Signal& x, size_t span, size_t quietFrom) {
  if (span == 0) return;
  Bank bank = initial;  // a local, indexed only by constants: it stays in registers
  V2 in[P], y[P];
  const auto each = [](auto&& f) { [&]<size_t... I>(std::index_sequence<I...>) { (f(I), ...); }(std::make_index_sequence<P>{}); };
  each([&](size_t p) { y[p] = V2{}; });
  double* const half[2] = {x.re(), x.im()};  // sample i is half[i & 1][i >> 1]
  for (size_t t = 0; t < span + kOut; ++t) {
    const double input = t < span ? half[t & 1][t >> 1] : 0.0;
    each([&](size_t p) {
      in[p] = p == 0 ? V2{input, y[0][0]} : __builtin_shufflevector(y[p - 1], y[p], 1, 2);  // lanes move up one
    });
    each([&](size_t p) { y[p] = bank.Step(p, in[p]); });
    if (t >= kOut) half[(t - kOut) & 1][(t - kOut) >> 1] = y[kOut / 2][kOut % 2];
    if ((t & 63) == 0 && t >= quietFrom + 2 * P && bank.AtRest()) {
      bool quiet = true;
      each([&](size_t p) { quiet = quiet && IsZero(y[p]); });
      if (quiet) return;
    }
  }
}

template <template <typename> class S, int P>
void Cascade(const std::vector<S<double>>& sections, Signal& x, size_t span) {
  SectionBank<S, P> bank;
  for (size_t l = 0; l < 2 * P; ++l) SetLane(bank.lanes[l / 2], static_cast<int>(l % 2), sections.at(l));
  RunCascade<2 * P - 1, P>(bank, x, span, span);
}

// `count` roll-off sections; an odd count leaves the last lane's work unused.
template <int P>
void RollOffCascade(const RollOffCoefficients& r, int count, Signal& x, size_t span, size_t quietFrom) {
  RollOffBank<P> bank;
  bank.a = V2{-r.b2, -r.b2}, bank.b = V2{r.b1, r.b1}, bank.e = V2{r.a0, r.a0};
  for (int p = 0; p < P; ++p) bank.s1[p] = bank.s2[p] = V2{};
  if (count == 2 * P) {
    RunCascade<2 * P - 1, P>(bank, x, span, quietFrom);
  } else {
    RunCascade<2 * P - 2, P>(bank, x, span, quietFrom);
  }
}

// The model's impulse response over n points: shelves over the first 1025,
// notches over the first 8193, each roll-off section over all but the last.
Signal ImpulseResponse(const EqualiserModel& m, size_t n) {
  Signal x(n);
  if (n == 0) return x;
  x[0] = 1.0;
  const size_t shelfSpan = std::min(n, static_cast<size_t>(kShelfModelSpan));
  const size_t notchSpan = std::min(n, static_cast<size_t>(kNotchModelSpan));
  if (m.shelves.size() == 4) Cascade<Shelf, 2>(m.shelves, x, shelfSpan);
  if (m.notches.size() == 4) Cascade<Notch, 2>(m.notches, x, notchSpan);
  if (m.notches.size() == 6) Cascade<Notch, 3>(m.notches, x, notchSpan);
  const size_t quietFrom = std::max({size_t{1}, m.shelves.empty() ? 0 : shelfSpan, m.notches.empty() ? 0 : notchSpan});
  switch ((m.rollOffSections + 1) / 2) {
    case 1: RollOffCascade<1>(m.rollOff, m.rollOffSections, x, n - 1, quietFrom); break;
    case 2: RollOffCascade<2>(m.rollOff, m.rollOffSections, x, n - 1, quietFrom); break;
    case 3: RollOffCascade<3>(m.rollOff, m.rollOffSections, x, n - 1, quietFrom); break;
    case 4: RollOffCascade<4>(m.rollOff, m.rollOffSections, x, n - 1, quietFrom); break;
    default: break;
  }
  return x;
}

// W^k = e^(i 2 pi k / n) for k < n/2 as the product of an entry of a short
// fine table and one of a short coarse table: good to a few units in the
// last place for about 2 sqrt(n) sines and cosines.
class Twiddles {
 public:
  explicit Twiddles(size_t n) {
    const size_t count = std::max<size_t>(n / 2, 1);
    while ((size_t{1} << shift_) * (size_t{1} << shift_) < count) ++shift_;
    const double step = 2.0 * kPi / static_cast<double>(n);
    for (size_t l = 0; l < (size_t{1} << shift_); ++l) {
      fineRe_.push_back(std::cos(step * static_cast<double>(l)));
      fineIm_.push_back(std::sin(step * static_cast<double>(l)));
    }
    for (size_t h = 0; (h << shift_) < count; ++h) {
      coarseRe_.push_back(std::cos(step * static_cast<double>(h << shift_)));
      coarseIm_.push_back(std::sin(step * static_cast<double>(h << shift_)));
    }
  }
  void At(size_t k, double& re, double& im) const {
    const size_t c = k >> shift_, f = k & ((size_t{1} << shift_) - 1);
    re = coarseRe_[c] * fineRe_[f] - coarseIm_[c] * fineIm_[f];
    im = coarseRe_[c] * fineIm_[f] + coarseIm_[c] * fineRe_[f];
  }
  // W^k and W^(k+1) for an even k (n at least 4, so that both share a coarse entry).
  void Pair(size_t k, V2& re, V2& im) const {
    const size_t c = k >> shift_, f = k & ((size_t{1} << shift_) - 1);
    const V2 fr = Load(&fineRe_[f]), fi = Load(&fineIm_[f]);
    re = coarseRe_[c] * fr - coarseIm_[c] * fi;
    im = coarseRe_[c] * fi + coarseIm_[c] * fr;
  }

 private:
  size_t shift_ = 0;
  std::vector<double> fineRe_, fineIm_, coarseRe_, coarseIm_;
};

// In-place FFT (kernel e^(+i ...)) of m complex points held as real and
// imaginary arrays, radix 4 by decimation in frequency, each radix-4 pass
// standing for two radix-2 passes so that the result is in bit-reversed
// order. Two butterflies at a time in vectors.
void HalfLengthFft(double* re, double* im, size_t m, const Twiddles& w) {
  // e^(i 2 pi p / L) for p < L/4 of the current block length L: W^(2p).
  std::vector<double> tr(std::max<size_t>(m / 4, 1)), ti(tr.size());
  for (size_t p = 0; p < m / 4; ++p) w.At(2 * p, tr[p], ti[p]);
  // A pass's W^p, W^2p, W^3p, worked out once where several blocks share them.
  constexpr size_t kSharedTwiddles = 1024;
  std::vector<double> shared(6 * std::min(m / 4, kSharedTwiddles));
  size_t block = m;
  for (; block >= 8; block /= 4) {
    const size_t q = block / 4;
    const bool share = block < m && q <= kSharedTwiddles;
    double* w1r = shared.data();
    double* w1i = w1r + q;
    double* w2r = w1i + q;
    double* w2i = w2r + q;
    double* w3r = w2i + q;
    double* w3i = w3r + q;
    if (share) {
      for (size_t p = 0; p < q; ++p) {
        w1r[p] = tr[p], w1i[p] = ti[p];
        w2r[p] = tr[p] * tr[p] - ti[p] * ti[p], w2i[p] = tr[p] * ti[p] + ti[p] * tr[p];
        w3r[p] = w2r[p] * tr[p] - w2i[p] * ti[p], w3i[p] = w2r[p] * ti[p] + w2i[p] * tr[p];
      }
    }
    for (size_t s = 0; s < m; s += block) {
      double* r0 = re + s;
      double* i0 = im + s;
      for (size_t p = 0; p < q; p += 2) {
        V2 t1r, t1i, t2r, t2i, t3r, t3i;  // W^p, W^2p, W^3p for p and p + 1
        if (share) {
          t1r = Load(w1r + p), t1i = Load(w1i + p), t2r = Load(w2r + p), t2i = Load(w2i + p);
          t3r = Load(w3r + p), t3i = Load(w3i + p);
        } else {
          t1r = Load(&tr[p]), t1i = Load(&ti[p]);
          t2r = t1r * t1r - t1i * t1i, t2i = t1r * t1i + t1i * t1r;
          t3r = t2r * t1r - t2i * t1i, t3i = t2r * t1i + t2i * t1r;
        }
        const V2 a0r = Load(r0 + p), a0i = Load(i0 + p);
        const V2 a1r = Load(r0 + p + q), a1i = Load(i0 + p + q);
        const V2 a2r = Load(r0 + p + 2 * q), a2i = Load(i0 + p + 2 * q);
        const V2 a3r = Load(r0 + p + 3 * q), a3i = Load(i0 + p + 3 * q);
        const V2 s0r = a0r + a2r, s0i = a0i + a2i, d0r = a0r - a2r, d0i = a0i - a2i;
        const V2 s1r = a1r + a3r, s1i = a1i + a3i, dr = a1r - a3r, di = a1i - a3i;
        // y0 = s0 + s1, y2 = s0 - s1, y1 = d0 + i d, y3 = d0 - i d.
        const V2 y2r = s0r - s1r, y2i = s0i - s1i;
        const V2 y1r = d0r - di, y1i = d0i + dr, y3r = d0r + di, y3i = d0i - dr;
        Store(r0 + p, s0r + s1r);
        Store(i0 + p, s0i + s1i);
        Store(r0 + p + q, y2r * t2r - y2i * t2i);
        Store(i0 + p + q, y2r * t2i + y2i * t2r);
        Store(r0 + p + 2 * q, y1r * t1r - y1i * t1i);
        Store(i0 + p + 2 * q, y1r * t1i + y1i * t1r);
        Store(r0 + p + 3 * q, y3r * t3r - y3i * t3i);
        Store(i0 + p + 3 * q, y3r * t3i + y3i * t3r);
      }
    }
    for (size_t p = 0; p < q / 4; ++p) tr[p] = tr[4 * p], ti[p] = ti[4 * p];
  }
  if (block == 4) {
    for (size_t s = 0; s < m; s += 4) {
      const double t0r = re[s] + re[s + 2], t0i = im[s] + im[s + 2], t1r = re[s] - re[s + 2], t1i = im[s] - im[s + 2];
      const double t2r = re[s + 1] + re[s + 3], t2i = im[s + 1] + im[s + 3];
      const double dr = re[s + 1] - re[s + 3], di = im[s + 1] - im[s + 3];
      re[s] = t0r + t2r, im[s] = t0i + t2i;
      re[s + 1] = t0r - t2r, im[s + 1] = t0i - t2i;
      re[s + 2] = t1r - di, im[s + 2] = t1i + dr;
      re[s + 3] = t1r + di, im[s + 3] = t1i - dr;
    }
  } else if (block == 2) {
    for (size_t s = 0; s < m; s += 2) {
      const double ar = re[s], ai = im[s];
      re[s] = ar + re[s + 1], im[s] = ai + im[s + 1];
      re[s + 1] = ar - re[s + 1], im[s + 1] = ai - im[s + 1];
    }
  }
}

V2 Sqrt(V2 v) {
#if defined(__SSE2__)
  return (V2)_mm_sqrt_pd((__m128d)v);
#else
  return V2{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// |X(k)| for k < count (count <= n/2) of the n-point transform of the real
// signal x, from the half-length transform of its even and odd points.
template <typename T>
bool WriteMagnitudes(Signal& x, std::span<T> out, size_t count) {
  const size_t n = x.size(), m = n / 2;
  double* re = x.re();
  double* im = x.im();
  if (m == 1) {  // X(0) = x0 + x1: nothing to transform
    if (count > 0) out[0] = static_cast<T>(std::abs(re[0] + im[0]));
    return count == 0 || std::isfinite(re[0] + im[0]);
  }
  if (m == 0) return true;
  const Twiddles w(n);
  HalfLengthFft(re, im, m, w);
  // Z(k) sits at r1, k bit-reversed, and Z(m - k) at r2. Counting k up flips
  // its trailing ones and the zero above them, that is the leading bits of
  // r1; and m - k is the complement of k - 1.
  size_t r1 = 0, r2 = 0;
  const auto advance = [&](size_t k) {
    r2 = (m - 1) ^ r1;
    r1 ^= m - (m >> (std::countr_zero(k) + 1));
  };
  V2 check{};  // sums |X| - |X|: stays 0 while every magnitude is finite
  for (size_t k = 0; k < count; k += 2) {  // bins k and k + 1 side by side
    if (k > 0) advance(k);
    const size_t a0 = r1, b0 = r2;
    advance(k + 1);
    const V2 zr{re[a0], re[r1]}, zi{im[a0], im[r1]}, cr{re[b0], re[r2]}, ci{im[b0], im[r2]};
    // Twice the transforms of the even and odd points, E = (Z(k) + conj
    // Z(m-k)) / 2 and O = (Z(k) - conj Z(m-k)) / 2i; X(k) = E + W^k O.
    const V2 er = zr + cr, ei = zi - ci, orr = zi + ci, oi = cr - zr;
    V2 wr, wi;
    w.Pair(k, wr, wi);
    const V2 xr = er + wr * orr - wi * oi;
    const V2 xi = ei + wr * oi + wi * orr;
    const V2 magnitude = Sqrt(xr * xr + xi * xi) * 0.5;
    V2 finite = magnitude - magnitude;
    out[k] = static_cast<T>(magnitude[0]);
    if (k + 1 < count) {
      out[k + 1] = static_cast<T>(magnitude[1]);
    } else {
      finite[1] = 0.0;  // a bin past the count is neither written nor judged
    }
    check += finite;
  }
  return check[0] == 0.0 && check[1] == 0.0;
}

template <typename T>
bool Respond(const EqualiserModel& model, size_t n, std::span<T> out, size_t count) {
  const FlushSubnormals flush;
  Signal x = ImpulseResponse(model, n);
  return WriteMagnitudes(x, out, count);
}

// The working copy of the selected node's kind, as a model; no filter for
// a node of no known kind.
EqualiserModel SelectedModel() {
  SystemSetupState& s = EngineState();
  if (IsSelectedSubwoofer()) return SubwooferModel(s.editSubwoofer);
  if (IsSelectedTwoWay()) return LoudspeakerModel(s.editTwoWay, kTwoWayNotches);
  if (IsSelectedThreeWay()) return LoudspeakerModel(s.editThreeWay, kThreeWayNotches);
  return {};
}

}  // namespace

bool HasTovra0100RollOff(const char (&model)[20], const char (&versions)[4][5]) {
  return Text(model, sizeof model) == "Tovra" && Text(versions[1], sizeof versions[1]) == "0100";
}

bool ComplexFft(std::span<double> data, int32_t n, int32_t sign) {
  if (!IsPowerOfTwo(n) || data.size() / 2 < static_cast<size_t>(n)) return false;
  const size_t doubles = 2 * static_cast<size_t>(n);
  for (size_t i = 0, j = 0; i < doubles; i += 2) {
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    size_t m = static_cast<size_t>(n);
    while (m >= 2 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  for (size_t span = 2; span < doubles; span <<= 1) {
    const double theta = sign * (kFftTwoPi / static_cast<double>(span));
    const double halfSine = std::sin(0.5 * theta);
    const double pr = -2.0 * halfSine * halfSine, pi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (size_t m = 0; m < span; m += 2) {
      for (size_t i = m; i < doubles; i += 2 * span) {
        const size_t j = i + span;
        const double tr = wr * data[j] - wi * data[j + 1];
        const double ti = wr * data[j + 1] + wi * data[j];
        data[j] = data[i] - tr;
        data[j + 1] = data[i + 1] - ti;
        data[i] += tr;
        data[i + 1] += ti;
      }
      const double r = wr;
      wr = wr + (r * pr - wi * pi);
      wi = wi + (wi * pr + r * pi);
    }
  }
  return true;
}

void SmoothFirstOrder(std::span<double> x, int32_t n, double a, double b, double c) {
  Shelf<double> s{a, b * 0.5, c * 0.5};
  const size_t end = Points(x, n, kShelfModelSpan);
  for (size_t i = 0; i < end; ++i) x[i] = s.Step(x[i]);
}

void SmoothFirstOrderLong(std::span<double> x, int32_t n, double a, double b, double c) {
  Notch<double> s{a, b, c * 0.5};
  const size_t end = Points(x, n, kNotchModelSpan);
  for (size_t i = 0; i < end; ++i) x[i] = s.Step(x[i]);
}

void FilterSecondOrder(std::span<double> x, int32_t n, double a, double b, double c, double d, double e) {
  SecondOrder<double> s{a, b, c, d, e};
  const size_t points = n <= 0 ? 0 : std::min(x.size(), static_cast<size_t>(n));
  for (size_t i = 0; i + 1 < points; ++i) x[i] = s.Step(x[i]);
}

bool ComputeLoudspeakerResponse(std::span<double> out) {
  const int32_t n = EngineState().ResponseLength;
  if (!IsPowerOfTwo(n) || out.size() < static_cast<size_t>(n / 2)) return false;
  if (!IsSelectedTwoWay() && !IsSelectedThreeWay()) return false;
  return Respond(SelectedModel(), static_cast<size_t>(n), out, static_cast<size_t>(n / 2));
}

bool ComputeSubwooferResponse(std::span<double> out) {
  if (out.size() < static_cast<size_t>(kSubwooferResponseBins)) return false;
  return Respond(SubwooferModel(EngineState().editSubwoofer), kSubwooferResponsePoints, out,
                 kSubwooferResponseBins);
}

bool ComputeRealResponse(std::span<float> out, int32_t n) {
  if (!IsPowerOfTwo(n) || out.size() < static_cast<size_t>(n / 2)) return false;
  return Respond(SelectedModel(), static_cast<size_t>(n), out, static_cast<size_t>(n / 2));
}
