/*
 * Turns a frequency, a gain in dB and a Q into filter coefficients, first as doubles and then as
 * packed 24-bit data words. The values functions do the maths and return nullopt when a
 * coefficient is not finite or half the linear gain is above 256. The byte functions round the
 * frequency to whole hertz, call the matching values function and then write each word with Put24
 * at 3-byte offsets.
 */
#include "engine/filter_coefficients.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "engine/byte_order.h"

namespace {

constexpr double kPi = std::numbers::pi;

// trunc(10^(dB/20) x 0.5 x full scale): 0 dB sits at half scale.
uint32_t GainWord(double gainDb) { return EncodeFixed24(std::pow(10.0, gainDb / 20.0) * 0.5); }

// The band coefficient of a second-order section centred at omega.
double BandCoefficient(double omega, double q) {
  // t = tan(omega / (2q)); for example, omega / q = pi / 2 gives t = 1 and a coefficient of 0.
  const double t = std::tan(omega / q / 2.0);
  return (1.0 - t) / (1.0 + t);
}

Hz Whole(Hz frequency) { return Hz(WholeHz(frequency)); }

}  // namespace

std::optional<ShelfValues> ShelfCoefficientValues(Hz frequency, double gainDb, int32_t rate) {
  const double omega = RadiansPerSample(frequency, SampleRate(rate));
  const double t = std::tan(omega / 2.0);
  // At omega = pi / 2, t is 1 and k is 0.
  double k = (t - 1.0) / (t + 1.0);
  // Near the ends the section would sit on the unit circle.
  if (omega > 2.03444) k = -0.9999999;
  if (omega < 0.0001) k = 0.9999999;
  // This keeps k^2 + b^2 = 1, the pair a lossless allpass needs.
  const double b = std::sqrt(1.0 - k * k);
  // 0 dB gives 0.5 and +6.02 dB gives about 1.0.
  const double g = std::pow(10.0, gainDb / 20.0) * 0.5;
  // g > 256 turns away gains above about 54.2 dB, since 20 log10(512) is about 54.2.
  if (!AllFinite({k, b, g}) || g > 256) return std::nullopt;
  return ShelfValues{k, b, g};
}

std::optional<NotchValues> NotchCoefficientValues(Hz frequency, double gainDb, double q, int32_t rate) {
  const double frequencyHz = frequency.value();
  // Integer division, so a rate of 0 or 1 gives a half of 0 and is refused before any division.
  // !(q > 0) also refuses a NaN Q.
  const int32_t half = rate / 2;
  if (half == 0 || !(q > 0)) return std::nullopt;
  const double omega = kPi * frequencyHz / half;
  // At a frequency of half / 2, omega is pi / 2 and c is 0.
  const double c = std::cos(kPi * (1.0 - frequencyHz / half));  // that is -cos(omega)
  const double w = BandCoefficient(omega, q);
  // s1 = |sin omega|, because c is -cos omega.
  const double s1 = std::sqrt(1.0 - c * c);
  const double s2 = std::sqrt(1.0 - w * w);
  const double g = std::pow(10.0, gainDb / 20.0) * 0.5;
  if (!AllFinite({c, w, s1, s2, g}) || g > 256) return std::nullopt;
  return NotchValues{c, w, s1, s2, g};
}

std::optional<NotchValues> SubwooferNotchCoefficientValues(Hz frequency, double gainDb, double q) {
  const double frequencyHz = frequency.value();
  if (!(q > 0)) return std::nullopt;
  // The half is fixed at 3000 Hz, whatever rate the node runs its other sections at.
  constexpr double half = kSubwooferFilterRate.perSecond() / 2;
  const double c = std::cos(kPi * (1.0 - frequencyHz / half));
  const double w = BandCoefficient(kPi * frequencyHz / half, q);
  const double g = std::pow(10.0, gainDb / 20.0) * 0.5;
  if (!AllFinite({c, w, g}) || g > 256) return std::nullopt;
  return NotchValues{c, w, std::sqrt(1.0 - c * c), std::sqrt(1.0 - w * w), g};
}

std::optional<std::array<uint8_t, 12>> ShelfCoefficients(Hz frequency, double gainDb, int32_t rate) {
  // The gain word below is recomputed from gainDb with the same formula as v->g.
  const auto v = ShelfCoefficientValues(Whole(frequency), gainDb, rate);
  if (!v) return std::nullopt;
  std::array<uint8_t, 12> data;
  Put24(&data[0], EncodeFixed24(v->k));
  Put24(&data[3], static_cast<uint32_t>(rate));
  Put24(&data[6], GainWord(gainDb));
  Put24(&data[9], EncodeFixed24(v->b));
  return data;
}

std::optional<std::array<uint8_t, 18>> NotchCoefficients(Hz frequency, double gainDb, double q, int32_t rate,
                                                        bool withGain) {
  const auto v = NotchCoefficientValues(Whole(frequency), gainDb, q, rate);
  if (!v) return std::nullopt;
  std::array<uint8_t, 18> data;
  Put24(&data[0], EncodeFixed24(v->c));
  Put24(&data[3], static_cast<uint32_t>(rate));
  // A notch sent without its gain carries a gain word of 0.
  Put24(&data[6], withGain ? GainWord(gainDb) : 0);
  Put24(&data[9], EncodeFixed24(v->w));
  Put24(&data[12], EncodeFixed24(v->s1));
  Put24(&data[15], EncodeFixed24(v->s2));
  return data;
}

std::optional<std::array<uint8_t, 12>> SubwooferNotchCoefficients(Hz frequency, double gainDb, double q) {
  const auto v = SubwooferNotchCoefficientValues(Whole(frequency), gainDb, q);
  if (!v) return std::nullopt;
  std::array<uint8_t, 12> data;
  Put24(&data[0], EncodeFixed24(v->c));
  Put24(&data[3], static_cast<uint32_t>(kSubwooferFilterRate.perSecond()));
  Put24(&data[6], GainWord(gainDb));
  Put24(&data[9], EncodeFixed24(v->w));
  return data;
}
