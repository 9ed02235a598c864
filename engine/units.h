#pragma once
// Physical constants, and the units the filter and level calls take as
// types: a frequency, a gain in dB, a filter's Q, a sample rate, a step of
// the master level and a tenth-dB step of a node's acoustic level are each
// their own type with no construction from a bare number, so that a call
// given its arguments in the wrong order, or a dB where a step belongs, does
// not build.

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <numbers>
#include <span>

constexpr float kSpeedOfSound = 344.0f;  // metres per second
constexpr double kMetresPerInch = 0.0254;
constexpr double kInchesPerMetre = 1.0 / kMetresPerInch;
// A subwoofer crossover that was never set counts as this.
constexpr int32_t kDefaultCrossoverHz = 85;

// The value and arithmetic every unit of measure has: sums and differences
// within the unit, scaling by a bare factor, comparison. Unit is the class
// that derives from it, so that two units never mix.
template <class Unit>
class Measure {
 public:
  constexpr Measure() = default;
  constexpr explicit Measure(double value) : value_(value) {}
  constexpr double value() const { return value_; }

  constexpr auto operator<=>(const Measure&) const = default;
  constexpr Unit operator-() const { return Unit(-value_); }
  friend constexpr Unit operator+(Unit a, Unit b) { return Unit(a.value() + b.value()); }
  friend constexpr Unit operator-(Unit a, Unit b) { return Unit(a.value() - b.value()); }
  friend constexpr Unit operator*(Unit a, double factor) { return Unit(a.value() * factor); }
  friend constexpr Unit operator*(double factor, Unit a) { return Unit(a.value() * factor); }
  friend constexpr Unit operator/(Unit a, double divisor) { return Unit(a.value() / divisor); }
  constexpr Unit& operator+=(Unit other) {
    value_ += other.value();
    return static_cast<Unit&>(*this);
  }
  constexpr Unit& operator-=(Unit other) {
    value_ -= other.value();
    return static_cast<Unit&>(*this);
  }

 private:
  double value_ = 0;
};

// A frequency in hertz.
class Hz : public Measure<Hz> {
 public:
  using Measure::Measure;
  // The ratio of two frequencies (octaves, a frequency against a rate) has no unit.
  friend constexpr double operator/(Hz a, Hz b) { return a.value() / b.value(); }
};

// A gain or a level in decibels.
class Db : public Measure<Db> {
 public:
  using Measure::Measure;
};

// A filter's quality: its centre frequency over its bandwidth.
class Q : public Measure<Q> {
 public:
  using Measure::Measure;
};

// Samples per second, whole as a node's rate word holds it.
class SampleRate {
 public:
  constexpr SampleRate() = default;
  constexpr explicit SampleRate(int32_t perSecond) : perSecond_(perSecond) {}
  constexpr int32_t perSecond() const { return perSecond_; }

  constexpr auto operator<=>(const SampleRate&) const = default;
  // The ratio of two rates has no unit.
  friend constexpr double operator/(SampleRate a, SampleRate b) {
    return static_cast<double>(a.perSecond_) / b.perSecond_;
  }

 private:
  int32_t perSecond_ = 0;
};

// A frequency as a node's filter words and records hold it: whole hertz,
// rounded half away from zero; NaN as the lowest, so that limiting holds it
// to a filter's lowest frequency as it does any loaded value.
inline int32_t WholeHz(Hz frequency) {
  const double hz = frequency.value();
  if (std::isnan(hz)) return INT32_MIN;
  return static_cast<int32_t>(std::lround(std::clamp(hz, double{INT32_MIN}, double{INT32_MAX})));
}

// The angle in radians a frequency turns through in one sample at a rate.
constexpr double RadiansPerSample(Hz frequency, SampleRate rate) {
  return 2.0 * std::numbers::pi * frequency.value() / rate.perSecond();
}

// One step of the master level, as its slider counts: 0..-120 are 0.5 dB
// each (down to -60 dB), -121..-139 are 2 dB each (-62..-98 dB), -140 and
// below is off.
class LevelStep {
 public:
  constexpr LevelStep() = default;
  constexpr explicit LevelStep(int32_t count) : count_(count) {}
  constexpr int32_t count() const { return count_; }

  constexpr auto operator<=>(const LevelStep&) const = default;
  // Steps moved by a number of steps (a wheel notch, the slider's step down).
  constexpr LevelStep operator+(int32_t steps) const { return LevelStep(count_ + steps); }
  constexpr LevelStep operator-(int32_t steps) const { return LevelStep(count_ - steps); }

 private:
  int32_t count_ = 0;
};

constexpr LevelStep kLevelOffStep{-140};
constexpr LevelStep kLastHalfDbStep{-120};  // -60 dB; below it each step is 2 dB

// The dB of a step above off.
constexpr Db LevelStepDb(LevelStep step) {
  if (step < kLastHalfDbStep) return Db((step.count() - kLastHalfDbStep.count()) * 2.0 - 60.0);
  return Db(step.count() * 0.5);
}

// The step a level in dB (0 or below) falls on, as a typed level takes it:
// off the half-dB grid a value leans a quarter dB down before truncating;
// below -60 dB it goes to the 2 dB step at or below it, and below -98 dB off.
inline LevelStep LevelStepAt(Db level) {
  double db = level.value();
  if (db >= -60.0) {
    if (static_cast<int64_t>(db * 100.0) % 24 != 0) db -= 0.25;
    return LevelStep(static_cast<int32_t>(db / 0.5));
  }
  double whole = std::trunc(db);
  if (std::fmod(whole, 2.0) != 0) whole -= 1.0;  // the scale is 2 dB apart down there
  if (whole < -98.0) return kLevelOffStep;       // past the last step the remainder would fold back up
  return LevelStep(kLastHalfDbStep.count() + (static_cast<int32_t>(whole) % 60) / 2);
}

// A node's acoustic level as the editors' and the level pages' controls
// count it: tenths of a dB, 0 and below.
class AcousticLevelStep {
 public:
  constexpr AcousticLevelStep() = default;
  constexpr explicit AcousticLevelStep(int32_t tenths) : tenths_(tenths) {}
  constexpr int32_t tenths() const { return tenths_; }

  constexpr auto operator<=>(const AcousticLevelStep&) const = default;

 private:
  int32_t tenths_ = 0;
};

constexpr AcousticLevelStep kAcousticLevelStepMin{-300};  // -30.0 dB: the level pages' and the loudspeaker editor's floor

// The dB of a step (step x 0.1: as a float it is the same as step / 10).
constexpr Db AcousticLevelStepDb(AcousticLevelStep step) { return Db(step.tenths() * 0.1); }

// The step of a tenths count formed in single precision, truncated toward 0:
// in double, levels stored as step x 0.1 would come back one off.
inline AcousticLevelStep AcousticLevelStepOfTenths(float tenths) {
  if (std::isnan(tenths)) return AcousticLevelStep(0);
  return AcousticLevelStep(static_cast<int32_t>(std::clamp(tenths, -1.0e6f, 1.0e6f)));
}

// The step a stored level (in dB, single precision) falls on.
inline AcousticLevelStep AcousticLevelStepAt(float levelDb) { return AcousticLevelStepOfTenths(levelDb * 10.0f); }

namespace unit_literals {
constexpr Hz operator""_Hz(long double value) { return Hz(static_cast<double>(value)); }
constexpr Hz operator""_Hz(unsigned long long value) { return Hz(static_cast<double>(value)); }
constexpr Db operator""_dB(long double value) { return Db(static_cast<double>(value)); }
constexpr Db operator""_dB(unsigned long long value) { return Db(static_cast<double>(value)); }
}  // namespace unit_literals

// A run of values in one unit over plain doubles (a measurement's columns as
// read), so that a frequency column and a dB column cannot change places.
// The values stay plain for the numeric loops that take them.
template <class Unit>
class UnitSpan {
 public:
  constexpr UnitSpan() = default;
  constexpr explicit UnitSpan(std::span<const double> values) : values_(values) {}
  constexpr std::span<const double> values() const { return values_; }
  constexpr size_t size() const { return values_.size(); }
  constexpr bool empty() const { return values_.empty(); }
  constexpr Unit operator[](size_t i) const { return Unit(values_[i]); }

 private:
  std::span<const double> values_;
};
using HzSpan = UnitSpan<Hz>;
using DbSpan = UnitSpan<Db>;
