#include "tools/reflection.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double kLowestHz = 200, kHighestHz = 16000;  // below, modes rule; above, the tweeter's directivity
constexpr double kStepSeconds = 1.0 / 96000;  // half a frame; the top is then interpolated
constexpr double kLeastGain = 0.1;

// The comb's cosine in the log power at delay tau: g, with its sign.
double Projection(const std::vector<double>& hz, const std::vector<double>& logPower, double tau) {
  double sum = 0;
  for (size_t i = 0; i < hz.size(); ++i) sum += logPower[i] * std::cos(2 * std::numbers::pi * hz[i] * tau);
  return sum / static_cast<double>(std::max<size_t>(hz.size(), 1));
}

}  // namespace

Reflection FindReflection(const PowerSpectrum& spectrum) {
  std::vector<double> hz, logPower;
  for (size_t i = 0; i < spectrum.power.size(); ++i) {
    const double f = spectrum.HzOf(i);
    if (f < kLowestHz || f > kHighestHz || !(spectrum.power[i] > 0)) continue;
    hz.push_back(f);
    logPower.push_back(std::log(spectrum.power[i]));
  }
  if (hz.size() < 16) return {};
  double mean = 0;
  for (double l : logPower) mean += l;
  mean /= static_cast<double>(logPower.size());
  for (double& l : logPower) l -= mean;
  double bestTau = 0, best = 0;
  for (double tau = kReflectionEarliestSeconds; tau <= kReflectionLatestSeconds; tau += kStepSeconds) {
    const double g = Projection(hz, logPower, tau);
    if (std::fabs(g) > std::fabs(best)) best = g, bestTau = tau;
  }
  if (std::fabs(best) < kLeastGain) return {};
  // The parabola through the top and its neighbours.
  const double before = std::fabs(Projection(hz, logPower, bestTau - kStepSeconds));
  const double after = std::fabs(Projection(hz, logPower, bestTau + kStepSeconds));
  const double curve = before - 2 * std::fabs(best) + after;
  if (curve < 0) bestTau += std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) * kStepSeconds;
  return {bestTau, Projection(hz, logPower, bestTau)};
}

std::vector<double> ReflectionSmoothedDb(const Reflection& reflection, const PowerSpectrum& bins,
                                         std::span<const double> hz, double fraction) {
  PowerSpectrum comb = bins;
  for (size_t i = 0; i < comb.power.size(); ++i)
    comb.power[i] = std::norm(1.0 + reflection.gain * std::polar(1.0, -2 * std::numbers::pi * comb.HzOf(i) *
                                                                          reflection.delaySeconds));
  return SmoothedDb(comb, hz, fraction);
}
