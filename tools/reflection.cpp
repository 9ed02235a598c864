#include "tools/reflection.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double kLowestHz = 200, kHighestHz = 16000;  // below, modes rule; above, the tweeter's directivity
constexpr double kStepSeconds = 1.0 / 96000;  // half a frame; the top is then interpolated
constexpr double kLeastGain = 0.1;

// The comb's cosine in the log power at delay tau: g, with its sign. The
// bins are evenly spaced from hz0 on, so the cosine turns by one step a bin.
double Projection(double hz0, double binHz, const std::vector<double>& logPower, double tau) {
  std::complex<double> turn = std::polar(1.0, 2 * std::numbers::pi * hz0 * tau);
  const std::complex<double> step = std::polar(1.0, 2 * std::numbers::pi * binHz * tau);
  double sum = 0;
  for (const double l : logPower) {
    sum += l * turn.real();
    turn *= step;
  }
  return sum / static_cast<double>(std::max<size_t>(logPower.size(), 1));
}

}  // namespace

Reflection FindReflection(const PowerSpectrum& spectrum) {
  // A bin without power (none should be, within the signal's band) ends the run.
  std::vector<double> logPower;
  double hz0 = 0;
  for (size_t i = 0; i < spectrum.power.size(); ++i) {
    const double f = spectrum.HzOf(i);
    if (f < kLowestHz) continue;
    if (f > kHighestHz || !(spectrum.power[i] > 0)) break;
    if (logPower.empty()) hz0 = f;
    logPower.push_back(std::log(spectrum.power[i]));
  }
  if (logPower.size() < 16) return {};
  double mean = 0;
  for (double l : logPower) mean += l;
  mean /= static_cast<double>(logPower.size());
  for (double& l : logPower) l -= mean;
  double bestTau = 0, best = 0;
  for (double tau = kReflectionEarliestSeconds; tau <= kReflectionLatestSeconds; tau += kStepSeconds) {
    const double g = Projection(hz0, spectrum.binHz, logPower, tau);
    if (std::fabs(g) > std::fabs(best)) best = g, bestTau = tau;
  }
  if (std::fabs(best) < kLeastGain) return {};
  // The parabola through the top and its neighbours.
  const double before = std::fabs(Projection(hz0, spectrum.binHz, logPower, bestTau - kStepSeconds));
  const double after = std::fabs(Projection(hz0, spectrum.binHz, logPower, bestTau + kStepSeconds));
  const double curve = before - 2 * std::fabs(best) + after;
  if (curve < 0) bestTau += std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) * kStepSeconds;
  return {bestTau, Projection(hz0, spectrum.binHz, logPower, bestTau)};
}

double LobeTopHz(const Reflection& reflection) {
  if (reflection.gain == 0 || !(reflection.delaySeconds > 0)) return 0;
  const double halfTurnHz = 0.5 / reflection.delaySeconds;
  if (halfTurnHz < kModalRegionTopHz) return 0;
  return reflection.gain > 0 ? halfTurnHz : halfTurnHz / 2;
}

std::vector<double> RippleSmoothedDb(const Reflection& reflection, const PowerSpectrum& bins,
                                     std::span<const double> hz, double fraction, const LevelBand& levelBand) {
  const double topHz = LobeTopHz(reflection);
  if (topHz == 0) return std::vector<double>(hz.size(), 0.0);
  PowerSpectrum comb = bins;
  for (size_t i = 0; i < comb.power.size(); ++i)
    comb.power[i] = std::norm(1.0 + reflection.gain * std::polar(1.0, -2 * std::numbers::pi * comb.HzOf(i) *
                                                                          reflection.delaySeconds));
  const double meanDb = BandLevelDb(comb, levelBand.lowHz, levelBand.highHz);
  std::vector<double> ripple = SmoothedDb(comb, hz, fraction);
  for (size_t i = 0; i < ripple.size(); ++i) ripple[i] = hz[i] > topHz ? ripple[i] - meanDb : 0.0;
  return ripple;
}
