/*
 * Finds the high-pass an input put on the sent pulse, and where that pulse lies in a recording.
 * ShapedPulse filters a sin² pulse through a Butterworth high-pass. FitShape finds the
 * least-squares amplitude and the shift within ±12 frames for that model. FitInputHighPass tries
 * corners on a grid for orders 1 and 2, then refines the best one with a golden-section search.
 * SentPulsePeak matches the fitted shape against a channel to place the pulse between frames, and
 * InputHighPassDb gives the fitted high-pass's level at a frequency.
 */
#include "tools/input_response.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Samples at or above this are clipped: they say nothing of the shape.
constexpr double kClipped = 0.995;
// The corner grid spans log2(1000) ≈ 10 octaves at 16 a step, about 160 corners for each order.
constexpr double kLowestCornerHz = 0.5;
constexpr double kHighestCornerHz = 500.0;
constexpr int kCornersPerOctave = 16;
// Shifts run from -12 to +12 frames, 25 fits per corner.
constexpr int64_t kShiftFrames = 12;
constexpr int64_t kLeadFrames = 64;  // compared before the pulse's start

// The sent pulse through the high-pass, `frames` long from the pulse's first frame.
std::vector<double> ShapedPulse(double cornerHz, int order, int32_t rate, int64_t frames) {
  // The pulse width scales to the rate and is never under 2 frames.
  const int64_t width = std::max<int64_t>(2, kSentPulseFrames * rate / kSentPulseRate);
  std::vector<double> y(static_cast<size_t>(frames), 0.0);
  for (int64_t i = 0; i <= width && i < frames; ++i)
    y[i] = std::pow(std::sin(std::numbers::pi * static_cast<double>(i) / width), 2);
  // A corner of 0 leaves the bare pulse.
  if (cornerHz > 0) ButterworthHighPass(y, cornerHz, order, rate);
  return y;
}

struct Fit {
  // An infinite residual means no shift gave a positive amplitude.
  double residual = INFINITY;
  double amplitude = 0;
  int64_t shift = 0;
};

// The best amplitude and shift for one high-pass over the recording's window.
Fit FitShape(const std::vector<double>& recorded, const std::vector<double>& model) {
  Fit best;
  const auto n = static_cast<int64_t>(recorded.size());
  for (int64_t shift = 0; shift <= 2 * kShiftFrames; ++shift) {
    // With 64 lead frames the model's start runs from frame 52 to 76.
    const int64_t start = kLeadFrames - kShiftFrames + shift;  // where the model's pulse begins
    double xm = 0, mm = 0, xx = 0;
    for (int64_t i = 0; i < n; ++i) {
      const double x = recorded[i];
      if (std::isnan(x)) continue;
      const int64_t j = i - start;
      const double m = j >= 0 && j < static_cast<int64_t>(model.size()) ? model[j] : 0.0;
      xm += x * m, mm += m * m, xx += x * x;
    }
    if (mm <= 0) continue;
    // The least-squares amplitude Σxm/Σmm; at that amplitude the squared error is Σx² - a·Σxm.
    const double a = xm / mm;
    const double residual = xx - a * xm;
    // A negative amplitude would fit an inverted pulse, so it is refused.
    if (a > 0 && residual < best.residual) best = {residual, a, shift};
  }
  return best;
}

}  // namespace

void ButterworthHighPass(std::span<double> samples, double cornerHz, int order, int32_t rate) {
  // Order 1 is a bilinear first-order section. Any other order gets one second-order section with
  // Q = 1/√2.
  const double w = 2 * std::numbers::pi * cornerHz / rate;
  double b0, b1, b2, a1, a2;
  if (order == 1) {
    const double k = std::tan(w / 2);
    b0 = 1 / (1 + k), b1 = -b0, b2 = 0, a1 = (k - 1) / (k + 1), a2 = 0;
  } else {
    const double alpha = std::sin(w) / std::sqrt(2.0), a0 = 1 + alpha, c = std::cos(w);
    b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  }
  // State starts at zero on each call and the samples are filtered in place.
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& sample : samples) {
    const double x = sample;
    const double out = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = out;
    sample = out;
  }
}

std::optional<InputHighPass> FitInputHighPass(std::span<const float> channel, int64_t peakFrame, int32_t rate,
                                              int64_t windowFrames) {
  const int64_t width = std::max<int64_t>(2, kSentPulseFrames * rate / kSentPulseRate);
  // The window starts so the pulse's first frame lands at frame kLeadFrames. A window outside the
  // channel gives no fit.
  const int64_t first = peakFrame - width / 2 - kLeadFrames;
  const int64_t frames = kLeadFrames + std::max<int64_t>(windowFrames, width);
  if (first < 0 || first + frames > static_cast<int64_t>(channel.size())) return std::nullopt;
  // Clipped samples are left out of the fit (NaN).
  std::vector<double> recorded(static_cast<size_t>(frames));
  int64_t used = 0;
  for (int64_t i = 0; i < frames; ++i) {
    const double x = channel[first + i];
    recorded[i] = std::fabs(x) >= kClipped ? NAN : x;
    used += std::isnan(recorded[i]) ? 0 : 1;
  }
  // The model is longer by the shift range, so even the latest shift covers the whole window.
  const int64_t modelFrames = frames + kShiftFrames;
  InputHighPass best;
  double bestResidual = INFINITY;
  double bestLog = 0;
  const auto evaluate = [&](int order, double logHz) {
    const double hz = std::exp2(logHz);
    const Fit fit = FitShape(recorded, ShapedPulse(hz, order, rate, modelFrames));
    // The best over every order and corner tried, including the refining steps.
    if (fit.residual < bestResidual) {
      bestResidual = fit.residual;
      best = {hz, order, fit.amplitude, 0};
      bestLog = logHz;
    }
    return fit.residual;
  };
  const double lowLog = std::log2(kLowestCornerHz), highLog = std::log2(kHighestCornerHz);
  for (int order = 1; order <= 2; ++order)
    for (double l = lowLog; l <= highLog; l += 1.0 / kCornersPerOctave) evaluate(order, l);
  // Every fit failed, for example when all samples were clipped or every amplitude came out
  // negative.
  if (!std::isfinite(bestResidual)) return std::nullopt;

  // Golden-section search between the best grid corner's neighbours.
  const int order = best.order;
  // Each step shrinks the bracket by 0.618. From 2/16 octave it falls under 1e-5 after about 20
  // steps, well within the 40 allowed.
  double a = bestLog - 1.0 / kCornersPerOctave, b = bestLog + 1.0 / kCornersPerOctave;
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = evaluate(order, c), fd = evaluate(order, d);
  for (int i = 0; i < 40 && b - a > 1e-5; ++i) {
    if (fc < fd) {
      b = d, d = c, fd = fc, c = b - g * (b - a), fc = evaluate(order, c);
    } else {
      a = c, c = d, fc = fd, d = a + g * (b - a), fd = evaluate(order, d);
    }
  }
  // The RMS residual over the unclipped samples only.
  best.residualRms = used > 0 ? std::sqrt(std::max(bestResidual, 0.0) / static_cast<double>(used)) : 0;
  return best;
}

double SentPulsePeak(std::span<const double> channel, int64_t nearFrame, const InputHighPass& input, int32_t rate) {
  const int64_t width = std::max<int64_t>(2, kSentPulseFrames * rate / kSentPulseRate);
  // The pulse and as much of the tail the high-pass draws out of it again.
  const std::vector<double> model = ShapedPulse(input.cornerHz, input.order, rate, 2 * width);
  const auto n = static_cast<int64_t>(channel.size());
  // The sign at nearFrame flips the match, so a recorded pulse of either polarity scores positive.
  const int sign = nearFrame >= 0 && nearFrame < n && channel[nearFrame] < 0 ? -1 : 1;
  const auto match = [&](int64_t start) {
    double sum = 0;
    for (int64_t j = 0; j < static_cast<int64_t>(model.size()); ++j)
      if (start + j >= 0 && start + j < n) sum += channel[start + j] * model[j];
    return sign * sum;
  };
  // Starts are tried within a quarter width of the start that would put the peak at nearFrame.
  const int64_t guess = nearFrame - width / 2;
  int64_t best = guess;
  double bestMatch = -INFINITY;
  for (int64_t start = guess - width / 4; start <= guess + width / 4; ++start)
    if (const double m = match(start); m > bestMatch) bestMatch = m, best = start;
  // The parabola through the best frame and its neighbours puts the peak between frames.
  const double before = match(best - 1), after = match(best + 1);
  const double curve = before - 2 * bestMatch + after;
  // The vertex of the parabola. For example, before 1, best 3 and after 2 give a curve of -3 and
  // an offset of +0.17 toward after.
  const double offset = curve < 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
  // Adding half a width turns the pulse's start into the frame of its sin² peak.
  return static_cast<double>(best) + offset + static_cast<double>(width) / 2;
}

double InputHighPassDb(const InputHighPass& input, double hz) {
  // The Butterworth magnitude is -10·log10(1 + (fc/f)^(2n)): -3.01 dB at the corner, and -12.3 dB
  // for order 2 at half the corner.
  const double ratio = std::pow(input.cornerHz / hz, 2 * input.order);
  return -10 * std::log10(1 + ratio);
}
