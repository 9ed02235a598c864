/*
 * Models how each stage shapes a node's sound in the frequency domain. Analogue second-order
 * sections, evaluated at s = j f / fc, give the loudspeaker responses and the room modes, and a
 * delayed copy gives a reflection. A microphone curve read from a correction file is interpolated
 * in dB. The caller multiplies these complex responses together; only InputHighPass works on
 * samples, as a recursive filter over one channel.
 */
#include "sim/room_acoustics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/number_text.h"
#include "sim/network_file.h"
#include "sim/room_timing.h"

namespace {

using Complex = std::complex<double>;

constexpr size_t kMaxMicrophonePoints = 4096;
// The Butterworth sections' Q: second order, and the two of fourth order.
constexpr double kQ2 = M_SQRT1_2;
constexpr double kQ4a = 0.54119610014619698;
constexpr double kQ4b = 1.3065629648763766;

// s on the unit of the corner: j f / fc.
Complex S(double frequencyHz, double cornerHz) { return {0.0, frequencyHz / cornerHz}; }

Complex HighPass2(double frequencyHz, double cornerHz, double q) {
  const Complex s = S(frequencyHz, cornerHz);
  return s * s / (s * s + s / q + 1.0);
}

Complex LowPass2(double frequencyHz, double cornerHz, double q) {
  const Complex s = S(frequencyHz, cornerHz);
  return 1.0 / (s * s + s / q + 1.0);
}

}  // namespace

std::complex<double> NodeOwnResponse(SimNodeKind kind, double crossoverHz, double frequencyHz) {
  switch (kind) {
    case SimNodeKind::Subwoofer: {
      // A crossover of zero or less falls back to the default. Two identical Butterworth
      // low-passes in series make the fourth-order Linkwitz-Riley, since each is -3 dB at the
      // crossover.
      const double crossover = crossoverHz > 0 ? crossoverHz : kSubwooferDefaultCrossoverHz;
      const Complex low = LowPass2(frequencyHz, crossover, kQ2);
      return HighPass2(frequencyHz, kSubwooferLowCornerHz, kQ2) * low * low;
    }
    case SimNodeKind::TwoWay:
    case SimNodeKind::ThreeWay: {
      const double corner = kind == SimNodeKind::TwoWay ? kTwoWayLowCornerHz : kThreeWayLowCornerHz;
      // The sections with Q kQ4a and kQ4b multiply into one fourth-order Butterworth high-pass at
      // the kind's corner.
      return HighPass2(frequencyHz, corner, kQ4a) * HighPass2(frequencyHz, corner, kQ4b) *
             LowPass2(frequencyHz, kLoudspeakerHighCornerHz, kQ2);
    }
  }
  // Reached only for a kind value outside the enumerators; the sound passes unchanged.
  return 1.0;
}

std::complex<double> ModeResponse(const RoomModeAt& mode, double frequencyHz) {
  // At the mode frequency (s = j) the ratio is (j a/q) / (j/(a q)) = a², so a gain of 6 dB gives
  // a² ≈ 2, exactly 6 dB; far from it both ends tend to 1.
  const double a = std::pow(10.0, mode.gainDb / 40.0);
  const Complex s = S(frequencyHz, mode.frequencyHz);
  return (s * s + s * (a / mode.q) + 1.0) / (s * s + s / (a * mode.q) + 1.0);
}

std::complex<double> ReflectionResponse(double extraPathM, double gain, double frequencyHz) {
  // Example: 1.72 m further at 344 m/s is 5 ms late, so a positive gain has its first null at 100
  // Hz, and a gain of 1 cancels fully there.
  const double late = extraPathM / kRoomSpeedOfSound;
  return 1.0 + gain * std::polar(1.0, -2.0 * M_PI * frequencyHz * late);
}

double MicrophoneGainDb(std::span<const std::pair<double, double>> points, double frequencyHz) {
  if (points.empty()) return 0.0;
  if (frequencyHz <= points.front().first) return points.front().second;
  if (frequencyHz >= points.back().first) return points.back().second;
  // The end checks keep `above` past the first point and short of the end, so `below` is valid.
  // Example: (100, 0) and (1000, 6) give 3 dB at 316 Hz.
  const auto above = std::upper_bound(points.begin(), points.end(), frequencyHz,
                                      [](double f, const std::pair<double, double>& p) { return f < p.first; });
  const auto below = above - 1;
  const double t = std::log(frequencyHz / below->first) / std::log(above->first / below->first);
  return below->second + t * (above->second - below->second);
}

std::string ParseMicrophoneText(const std::string& text, const std::string& fileName,
                                std::vector<std::pair<double, double>>& points) {
  // A failing line leaves the points read before it in place.
  points.clear();
  return ReadSimulatorLines(text, fileName, [&](const std::vector<std::string>& words) -> std::string {
    const std::optional<double> hz = words.size() == 2 ? ParseFiniteNumber<double>(words[0]) : std::nullopt;
    const std::optional<double> db = words.size() == 2 ? ParseFiniteNumber<double>(words[1]) : std::nullopt;
    if (!hz || !db) return "expected: <frequency Hz> <dB>";
    if (*hz < 1.0 || *hz > 100000.0) return "frequency must be 1 to 100000 Hz";
    if (*db < -40.0 || *db > 40.0) return "gain must be -40 to 40 dB";
    if (!points.empty() && *hz <= points.back().first) return "frequencies must rise";
    if (points.size() == kMaxMicrophonePoints) return "more than 4096 points";
    points.emplace_back(*hz, *db);
    return {};
  });
}

void InputHighPass(std::span<double> samples, size_t stride, double cornerHz, double rate) {
  if (!(cornerHz > 0) || stride == 0) return;
  // tan pre-warps the corner so the digital filter is -3 dB exactly at cornerHz.
  const double k = std::tan(M_PI * cornerHz / rate);
  // H(z) = (1 - z^-1) / ((1 + k) + (k - 1) z^-1): 0 at DC, 1 at half the rate.
  double lastIn = 0;
  double lastOut = 0;
  // Only every stride-th sample from index 0 is filtered, one interleaved channel. The state
  // starts at zero, so the first sample acts as a step from silence.
  for (size_t i = 0; i < samples.size(); i += stride) {
    const double in = samples[i];
    lastOut = (in - lastIn - (k - 1.0) * lastOut) / (1.0 + k);
    lastIn = in;
    samples[i] = lastOut;
  }
}
