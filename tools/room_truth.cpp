/*
 * Computes reference room quantities straight from the simulated room rather than from a
 * measurement. TrueRoomPower builds a per-bin power spectrum on the measurement signal's bins,
 * averaged over listening positions. TrueBandLevelDb and TrueThirdOctaveDb reduce that spectrum to
 * a band level and to third-octave levels relative to it. The reflection helpers build a
 * comparable ripple curve for one reflection, and TrueArrivalSeconds gives a node's arrival time.
 */
#include "tools/room_truth.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "engine/measurement_signal.h"
#include "sim/room_timing.h"
#include "tools/reflection.h"

RoomPowerSpectrum TrueRoomPower(const SimRoom& room, const SimSignalStart& node, int positions) {
  const MeasurementSignal signal;
  RoomPowerSpectrum spectrum;
  spectrum.binHz = MeasurementSignalBinHz(signal, 1);
  spectrum.power.assign(static_cast<size_t>(signal.period / 2), 0.0);
  const double gain = RoomSignalGain(room, node);
  // Held at one or more so the division by positions below never divides by zero.
  positions = std::max(positions, 1);
  // Bin 0 and every bin where the signal carries no energy stay at zero power.
  for (int64_t k = 1; k < signal.period / 2; ++k) {
    if (MeasurementSignalBinMagnitude(signal, k) == 0) continue;
    const double hz = MeasurementSignalBinHz(signal, k);
    double power = 0;
    for (int p = 0; p < positions; ++p) power += std::norm(RoomNodeResponse(room, node, p, hz));
    spectrum.power[static_cast<size_t>(k)] = gain * gain * power / positions;
  }
  return spectrum;
}

std::pair<double, double> TrueLevelBand(SimNodeKind kind) {
  const double* band = kind == SimNodeKind::Subwoofer ? kRoomSubwooferLevelBandHz : kRoomLoudspeakerLevelBandHz;
  return {band[0], band[1]};
}

namespace {

// The floor turns zero power into -300 dB instead of minus infinity.
double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// The mean power of bins lo..hi, held within the spectrum.
double MeanPower(const RoomPowerSpectrum& s, int64_t lo, int64_t hi) {
  const auto last = static_cast<int64_t>(s.power.size()) - 1;
  // Clamping keeps bin 0 out and both ends inside the spectrum; if lo still exceeds hi, the mean
  // is 0.
  lo = std::clamp<int64_t>(lo, 1, last);
  hi = std::clamp<int64_t>(hi, 1, last);
  double sum = 0;
  for (int64_t k = lo; k <= hi; ++k) sum += s.power[static_cast<size_t>(k)];
  return hi >= lo ? sum / static_cast<double>(hi - lo + 1) : 0.0;
}

}  // namespace

double TrueBandLevelDb(const RoomPowerSpectrum& spectrum, std::pair<double, double> band) {
  // Band edges round inward to whole bins: the low edge up, the high edge down.
  return Db(MeanPower(spectrum, static_cast<int64_t>(std::ceil(band.first / spectrum.binHz)),
                      static_cast<int64_t>(std::floor(band.second / spectrum.binHz))));
}

std::vector<double> TrueThirdOctaveDb(const RoomPowerSpectrum& spectrum, std::span<const double> hz, double levelDb) {
  const double half = std::exp2(1.0 / 6.0);
  std::vector<double> out;
  out.reserve(hz.size());
  for (const double f : hz) {
    // The band spans f/2^(1/6) to f·2^(1/6); with 1 Hz bins, 100 Hz covers bins 90 to 112, and a
    // band narrower than one bin falls back to the nearest bin.
    int64_t lo = static_cast<int64_t>(std::ceil(f / half / spectrum.binHz));
    int64_t hi = static_cast<int64_t>(std::floor(f * half / spectrum.binHz));
    if (hi < lo) lo = hi = std::llround(f / spectrum.binHz);
    out.push_back(Db(MeanPower(spectrum, lo, hi)) - levelDb);
  }
  return out;
}

double TrueLobeTopHz(const SimRoom& room, uint32_t key) {
  const SimRoomReflection reflection = room.ReflectionFor(key);
  const double late = reflection.extraPathM / kRoomSpeedOfSound;
  // 0 means no lobe: no reflection gain, or a delay outside the reflection window.
  if (reflection.gain == 0 || late < kReflectionEarliestSeconds || late > kReflectionLatestSeconds) return 0;
  return LobeTopHz({late, reflection.gain});
}

std::vector<double> TrueRippleThirdOctaveDb(const SimRoom& room, uint32_t key, std::span<const double> hz) {
  const double topHz = TrueLobeTopHz(room, key);
  if (topHz == 0) return std::vector<double>(hz.size(), 0.0);
  const SimRoomReflection reflection = room.ReflectionFor(key);
  const MeasurementSignal signal;
  RoomPowerSpectrum spectrum;
  spectrum.binHz = MeasurementSignalBinHz(signal, 1);
  spectrum.power.assign(static_cast<size_t>(signal.period / 2), 0.0);
  for (size_t k = 1; k < spectrum.power.size(); ++k)
    spectrum.power[k] = std::norm(ReflectionResponse(reflection.extraPathM, reflection.gain, k * spectrum.binHz));
  std::vector<double> ripple =
      TrueThirdOctaveDb(spectrum, hz, TrueBandLevelDb(spectrum, TrueLevelBand(SimNodeKind::TwoWay)));
  for (size_t i = 0; i < ripple.size(); ++i)
    if (hz[i] <= topHz) ripple[i] = 0;
  return ripple;
}

double TrueArrivalSeconds(const SimRoom& room, const SimNode& node) {
  // Arrival is the node's playback lag plus its distance over the speed of sound.
  return RoomPlaybackLagSeconds(node) + room.NodeFor(node.spec.identifier).distanceM / kRoomSpeedOfSound;
}
