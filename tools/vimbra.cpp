// vimbra, the optimiser: run in the measurement folder with the measured node
// count and the positions (secondary positions + 1), it reads the
// measurement list "vimbra.txt" and the recordings it names, measures each
// node's arrival, magnitude response and level, fits each node's filters to
// its room (tools/room_fit.h) and writes its results.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "calibration/signal_to_noise.h"
#include "calibration/syncpulse.h"
#include "engine/measurement_files.h"
#include "engine/measurement_signal.h"
#include "engine/node_filters.h"
#include "engine/node_params.h"
#include "engine/number_text.h"
#include "engine/printable_text.h"
#include "tools/input_response.h"
#include "tools/node_response.h"
#include "tools/node_results.h"
#include "tools/reflection.h"
#include "tools/room_fit.h"
#include "tools/tool_support.h"

namespace {

constexpr char kHelp[] =
    "Usage: vimbra NODES POSITIONS\n"
    "       vimbra --help\n"
    "\n"
    "Run in the measurement folder. NODES is the count of primary recordings (the\n"
    "first NODES lines of \"vimbra.txt\"), POSITIONS the secondary positions + 1.\n"
    "A recording that is not <key>.wav (a key of 1 to 8 digits) is skipped.\n"
    "A node's kind is its line in \"node_kinds.txt\" (\"<key> two-way\", \"three-way\"\n"
    "or \"subwoofer\" and the crossover it will play at, written by the calibration\n"
    "window); without one, field 2:\n"
    "Tovra, Tovik, Tovel a subwoofer; Mirel, Marel a two-way; Mulen a three-way. Each\n"
    "recording is a 16-bit PCM stereo WAV with the sync pulse, then the node's\n"
    "measurement signal as \"measurement_signal.txt\" describes it (a periodic\n"
    "noise with a known magnitude per frequency bin). Also read: the microphone's\n"
    "correction file \"Microphones/KorvenaVesmi<serial>.txt\" (rows \"frequency dB\",\n"
    "the microphone's own response; must be present) and the sound card's table\n"
    "\"soundcardLF.txt\" from merovantus (same rows; flat when missing).\n"
    "\n"
    "For each node, in list order:\n"
    "  delay  (onset - pulse) / rate - the pulse-to-signal time: the pulse's\n"
    "         peak as sent (where the interface's sin^2, through the input's\n"
    "         high-pass fitted to the recorded pulse as merovantus fits it,\n"
    "         matches the recording best, to a fraction of a frame: the\n"
    "         high-pass leads the recorded shape, 0.125 ms at a 90 Hz corner)\n"
    "         to the first frame from half the pulse-to-signal time past the\n"
    "         pulse where the magnitude (averaged over 16 frames) exceeds\n"
    "         max(noise + 10 dB, 3 % of the signal's peak), the noise measured from\n"
    "         half to 0.9 of that time (past the tail a sound card's high-pass\n"
    "         draws out of the pulse), less the interface's fixed time from its pulse to\n"
    "         the node's signal (MEASUREMENT_PULSE_TO_SIGNAL, seconds, default 0.05).\n"
    "         In loud noise that frame comes late: the onset is then the frame,\n"
    "         up to 10 ms before it, where the recording's power changes from\n"
    "         the noise's to the signal's (the likeliest split of the frames\n"
    "         from the noise's start to 20 ms past it into two steady stretches).\n"
    "         A loudspeaker's onset is the earlier of that frame in the recording\n"
    "         and in a copy high-passed at 200 Hz (second-order Butterworth), so\n"
    "         that its low-frequency roll-off and modes do not make it late.\n"
    "         A loudspeaker's arrival is measured to within 0.05 ms while its\n"
    "         signal stands at least 13 dB above the noise (the power of the\n"
    "         primary recording's last second, less the noise's, over the\n"
    "         noise's); below that its soft start begins under the noise and\n"
    "         the onset comes milliseconds to the whole soft start late, so\n"
    "         vimbra stops with no_arrival and says by how much it fell short.\n"
    "  response  per recording: from the onset past the signal's soft start and\n"
    "         0.1 s for the room to settle, the whole periods of the signal to\n"
    "         the recording's end; the power spectrum of each period (FFTW,\n"
    "         rectangular window, no overlap: the signal is periodic) divided by\n"
    "         the signal's known power per bin, averaged over the periods (a\n"
    "         power average), then the microphone's and the sound card's tables\n"
    "         taken off. MultiPoint: the power average over the node's\n"
    "         positions; SinglePoint: the primary position.\n"
    "  level  the node's own as it will play: the MultiPoint response's mean\n"
    "         power over 500 Hz to 2 kHz (a subwoofer: 30 to 60 Hz) through its\n"
    "         fitted filters (a subwoofer's also at the crossover its line of\n"
    "         \"node_kinds.txt\" gives, \"<key> subwoofer <Hz>\", in place of the\n"
    "         measurement's 120 Hz: the node keeps its level band's level at any\n"
    "         crossover, so the crossovers' ratio counts against its mean over\n"
    "         the band), dB (full scale 1 for the signal's RMS), less field\n"
    "         7 of its primary line (the level offset it was measured at). In <key>.txt, level b: the quietest node's\n"
    "         own level (one reference for all); measured level m: b less\n"
    "         the node's own level (at most 0), the level the import gives it\n"
    "  filters  the room fit on the third-octave MultiPoint response (a\n"
    "         loudspeaker's with its short reflection's ripple taken off above\n"
    "         its lobe: the strongest comb 0.15 to 6 ms late in the power\n"
    "         cepstrum from 200 Hz to 16 kHz, gain at least 0.1, which no cut\n"
    "         undoes, divided out about its mean power in the level band above\n"
    "         its first null (an inverted one's above the quarter turn, where its\n"
    "         cancellation ends); below, its lobe is fitted as it stands, and a\n"
    "         comb whose first null lies below 200 Hz is left whole): cuts only,\n"
    "         toward a flat target at the level the node will have after its\n"
    "         own cuts (its level band's mean power; filters and target chosen\n"
    "         together) over the node's band\n"
    "         (a loudspeaker from its low corner, where it stays 10 dB below the\n"
    "         target for an octave, so that a null is no corner, to 20 kHz; a\n"
    "         subwoofer 20 to 120 Hz, and roll-off steps for\n"
    "         an excess below it). Largest excess first, each peak given the notch\n"
    "         or shelf that leaves the least error, then every section refined\n"
    "         together by bounded least squares (NLopt BOBYQA) on the dB error,\n"
    "         a dip held at the target so that no cut is spent on it or deepens\n"
    "         it, a peak left above 1.5 dB weighing much more and each dB of cut\n"
    "         a little; two notches on one hump become one where one does nearly\n"
    "         as well; within the node's limits, frequencies whole Hz, the response\n"
    "         computed from the coefficients the node will hold. A node within\n"
    "         1 dB of the target keeps flat filters (a new record's frequencies\n"
    "         and Q, gain 0). The 11 values the import ignores (Unused1..11)\n"
    "         carry the fit's figures: target dB, band low and high Hz, excess\n"
    "         (RMS of the error above the target) before and after dB, RMS\n"
    "         error before and after dB, largest excess left dB, sections that\n"
    "         cut, least-squares evaluations, and 1 (this layout).\n"
    "\n"
    "Each graph level is the mean power of the bins within the smoothing's\n"
    "width around the row's frequency (the nearest bin of the signal's band\n"
    "beyond it), in dB about the node's level as it will play, through its\n"
    "filters (0 dB there), so that an excess shows against that level. <key>.gra's rows lie on the response view's linear grid, row i at\n"
    "i x 24000/32768 Hz (i = 0..32767), so that each row meets the filter\n"
    "response the view computes at its frequency; the other graphs' rows lie on\n"
    "48 points an octave from 20 Hz to 20 kHz (within the signal's band), the\n"
    "rows the fit works on:\n"
    "  <key>.gra  frequency, MultiPoint, SinglePoint: third-octave smoothing\n"
    "  <key>.grr  the same with twelfth-octave smoothing\n"
    "  <key>.tt   frequency, measured (MultiPoint, twelfth-octave), the\n"
    "             fitted filters' response, optimised level\n"
    "             (measured + filter)\n"
    "  \"balivor.txt\"  the key in progress, then its <key>.tt rows, held for\n"
    "             BALIVOR_HOLD_MS (default 1100 ms)\n"
    "Also <key>.txt (the results) and <key>.gtd (the analysis: position, onset\n"
    "and pulse frame, rate, band level; delay, band level of the MultiPoint\n"
    "response), then \"done.txt\" last.\n"
    "\"done.txt\" and \"error.txt\" are deleted at the start; every file is\n"
    "written whole or not at all.\n"
    "\n"
    "Exit status: 0 done; 1 bad input, 2 bad arguments or an output not written\n"
    "(\"error.txt\" holds one word: bad_arguments, bad_list, unknown_model,\n"
    "missing_signal, bad_signal, missing_correction, bad_correction,\n"
    "bad_soundcard, missing_recording, no_pulse, no_signal, no_arrival, short_signal,\n"
    "write_failed; a second line says which file, line and why); 143 terminated\n"
    "(no \"done.txt\").\n"
    "\n"
    "Bounds: a list line's level offset within -100..100 dB; a table no steeper\n"
    "than 48 dB an octave between rows (1 dB more for rounding); a recording\n"
    "whose successive periods agree less than 0.5 (correlation), or a\n"
    "loudspeaker whose response tilts more than 2 dB an octave from 250 Hz to\n"
    "8 kHz, was played another signal than \"measurement_signal.txt\" describes\n"
    "(bad_signal). A malformed line of \"vimbra.txt\" is refused (bad_list).\n";

// A list line's level offset: the master level's whole range, no more.
constexpr double kLargestLevelOffsetDb = 100;
// At most 123 nodes and the interface's own line; the primary and three secondary positions.
constexpr int32_t kMaxListedNodes = 124, kMaxPositions = 4;

// Frames the magnitude is averaged over, and the noise margin.
constexpr int64_t kSmoothingFrames = 16;
// The signal starts at half its level and its peaks stand some 13 dB over
// its RMS: both marks sit low enough for the soft start's first frames.
constexpr double kNoiseMarginFactor = 3.16;  // 10 dB
constexpr double kPeakFraction = 0.03;
// The split of noise and signal is looked for at most 10 ms before the marks,
// with 20 ms of the signal after them.
constexpr int64_t kLongestRiseFrames = 480;
constexpr int64_t kRiseAfterFrames = 960;
// Below one step of the 16-bit recording nothing was heard: a filter's tail is no signal.
constexpr double kLeastSignal = 1.0 / 32768;

// The room settles this long after the signal's soft start before its
// periods are analysed.
constexpr double kSettleSeconds = 0.1;

// The share of a sin^2 pulse's width that stands above 30 % of its peak,
// the span the pulse search gives.
constexpr double kPulseSpanShare = 0.631;

// The share of the fixed time to the signal over which the pulse is fitted
// through the input's high-pass: the node's signal comes after it.
constexpr double kPulseFitShare = 0.8;

// A loudspeaker's onset is found on a copy high-passed here (second order).
constexpr double kOnsetHighPassHz = 200;

struct Recording {
  int32_t position = 0;
  double pulse = 0;  // the sync pulse's centre, frames
  int64_t onset = 0;
  int32_t rate = 0;
  double levelDb = 0;  // in the level band, corrected
  PowerSpectrum spectrum;
};

struct Node {
  std::string key;
  ResultFileKind kind = ResultFileKind::TwoWay;
  double levelOffsetDb = 0;  // field 7 of its list line
  int32_t crossoverHz = 0;   // a subwoofer's as it will play (0: as measured)
  std::string microphone;
  std::vector<std::string> files;  // primary first
  std::vector<Recording> recordings;
};

// What every recording is measured against and corrected by.
struct Measuring {
  ResponseAnalyser analyser;
  double pulseToSignalS = 0.05;
  FrequencyTable soundCard;
  std::map<std::string, FrequencyTable> microphones;  // by serial
};

const LevelBand& LevelBandOf(const Node& node) {
  return node.kind == ResultFileKind::Subwoofer ? kSubwooferLevelBand : kLoudspeakerLevelBand;
}

double Rms(const std::vector<double>& s, int64_t first, int64_t end) {
  if (end <= first) return 0.0;
  double sum = 0;
  for (int64_t i = first; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(end - first));
}

// Where the recording's power changes from the noise's to the signal's,
// searched before `marked` (where the marks found the signal): the split that
// best explains the frames from noiseFirst to a little past `marked` as two
// stretches of steady power (the maximum likelihood split of two Gaussian
// stretches). In loud noise the marks sit well above the signal's first
// frames and find it late; the power's change does not depend on them.
int64_t RiseOutOfNoise(const std::vector<double>& s, int64_t noiseFirst, int64_t noiseEnd, int64_t marked) {
  const auto n = static_cast<int64_t>(s.size());
  const int64_t end = std::min(n, marked + kRiseAfterFrames);
  const int64_t from = std::max(noiseEnd, marked - kLongestRiseFrames);
  if (from >= marked || end - marked < kSmoothingFrames || from - noiseFirst < kSmoothingFrames) return marked;
  std::vector<double> sum(static_cast<size_t>(end - noiseFirst + 1), 0.0);
  for (int64_t i = noiseFirst; i < end; ++i) sum[i - noiseFirst + 1] = sum[i - noiseFirst] + s[i] * s[i];
  const double total = sum.back();
  const auto logPower = [](double power, double frames) { return std::log(std::max(power / frames, 1e-30)); };
  int64_t best = marked;
  double bestCost = INFINITY;
  for (int64_t t = from; t <= marked; ++t) {
    const double before = static_cast<double>(t - noiseFirst), after = static_cast<double>(end - t);
    const double cut = sum[t - noiseFirst];
    const double cost = before * logPower(cut, before) + after * logPower(total - cut, after);
    if (cost < bestCost) bestCost = cost, best = t;
  }
  return best;
}

// The pulse marks the moment the node was told to start at its peak, not
// where it rises. Its largest sample is no such mark in loud noise: the top
// of a sin^2 pulse is so flat that the noise moves it by several frames. The
// pulse's centre is where it best matches a sin^2 of its own width (the span
// above 30 % of its peak is 0.63 of the whole), to a fraction of a frame:
// the correlation sums the whole pulse, so the noise's share averages out.
double PulseCentre(const std::vector<double>& s, const SyncPulseSpan& span) {
  const auto n = static_cast<int64_t>(s.size());
  const double width = std::max(2.0, static_cast<double>(span.end - span.first) / kPulseSpanShare);
  const auto half = static_cast<int64_t>(std::ceil(width / 2));
  const auto match = [&](int64_t centre) {
    double sum = 0;
    for (int64_t j = -half; j <= half; ++j) {
      const int64_t at = centre + j;
      const double shape = std::cos(std::numbers::pi * static_cast<double>(j) / width);
      if (at >= 0 && at < n && std::fabs(static_cast<double>(j)) < width / 2) sum += s[at] * shape * shape;
    }
    return sum;
  };
  const int sign = s[(span.first + span.end) / 2] < 0 ? -1 : 1;
  int64_t best = span.first;
  double bestMatch = -INFINITY;
  for (int64_t c = span.first; c < span.end; ++c)
    if (const double m = sign * match(c); m > bestMatch) bestMatch = m, best = c;
  // The parabola through the best frame and its neighbours puts the top between frames.
  const double before = sign * match(best - 1), after = sign * match(best + 1);
  const double curve = before - 2 * bestMatch + after;
  const double offset = curve < 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
  return static_cast<double>(best) + offset;
}

// Where the signal starts and ends after noiseFirst: above the noise (its
// RMS over noiseFirst..noiseEnd) and a share of the signal's peak.
struct SignalSpan {
  int64_t onset = 0, end = 0;
};
std::optional<SignalSpan> FindSignal(const std::vector<double>& s, int64_t noiseFirst, int64_t noiseEnd) {
  const auto n = static_cast<int64_t>(s.size());
  const double noise = Rms(s, noiseFirst, noiseEnd);
  double peak = 0;
  // The pulse's tail past its detected end is far louder than a quiet node:
  // the signal is looked for where the noise is measured from on.
  for (int64_t i = noiseFirst; i < n; ++i) peak = std::max(peak, std::fabs(s[i]));
  const double threshold = std::max({noise * kNoiseMarginFactor, kPeakFraction * peak, kLeastSignal});
  if (peak <= 0 || peak <= threshold) return std::nullopt;

  // The first frame whose average magnitude over the frames up to it crosses
  // the threshold; then back to the window's first frame above it, which the
  // average lags behind.
  int64_t onset = -1;
  double sum = 0;
  for (int64_t i = noiseFirst; i < n && onset < 0; ++i) {
    sum += std::fabs(s[i]);
    if (i - noiseFirst >= kSmoothingFrames) sum -= std::fabs(s[i - kSmoothingFrames]);
    const int64_t counted = std::min<int64_t>(i - noiseFirst + 1, kSmoothingFrames);
    if (sum / counted > threshold) onset = i;
  }
  if (onset < 0) return std::nullopt;
  for (int64_t j = std::max(noiseFirst, onset - kSmoothingFrames + 1); j <= onset; ++j) {
    if (std::fabs(s[j]) > threshold) {
      onset = j;
      break;
    }
  }
  onset = std::min(onset, RiseOutOfNoise(s, noiseFirst, noiseEnd, onset));
  int64_t last = n - 1;
  while (last > onset && std::fabs(s[last]) <= threshold) --last;
  return SignalSpan{onset, last + 1};
}

// How alike two successive periods of a recording must be (their
// correlation): 0.5 where the noise is as loud as the signal, 0 for periods
// that are not the signal's.
constexpr double kLeastPeriodAgreement = 0.5;

// Why no whole period of the signal follows its soft start.
std::string ShortSignalReason(const MeasurementSignal& signal, const std::string& file, int64_t onset, int64_t end) {
  std::string heard, needed;
  AppendNumber(heard, std::round(static_cast<double>(end - onset) / signal.rate * 1000) / 1000);
  AppendNumber(needed, std::round((signal.softStartSeconds + kSettleSeconds +
                                   static_cast<double>(signal.period) / signal.rate) * 1000) / 1000);
  return file + ": the signal lasts " + heard + " s from its onset; its soft start, the room's settling and one " +
         "whole period need " + needed + " s";
}

// The signal repeats at the period measurement_signal.txt describes, and so
// does the room's answer to it: two periods of the recording that do not
// agree say that the description is not the signal the nodes play.
void CheckRepeatsEachPeriod(const std::vector<float>& recorded, const SteadyPart& steady,
                            const MeasurementSignal& signal, const std::string& file) {
  if (steady.periods < 2) return;
  double together = 0, apart = 0;
  for (int32_t p = 0; p + 1 < steady.periods; ++p) {
    double cross = 0, first = 0, second = 0;
    const int64_t at = steady.first + static_cast<int64_t>(p) * signal.period;
    for (int64_t i = 0; i < signal.period; ++i) {
      const double a = recorded[at + i], b = recorded[at + signal.period + i];
      cross += a * b, first += a * a, second += b * b;
    }
    together += cross;
    apart += std::sqrt(first * second);
  }
  const double agreement = apart > 0 ? together / apart : 0;
  if (agreement >= kLeastPeriodAgreement) return;
  std::string figure;
  AppendNumber(figure, std::round(agreement * 100) / 100);
  throw ToolFailure{1, "bad_signal",
                    file + ": the recording does not repeat every " + std::to_string(signal.period) +
                        " samples as " + kMeasurementSignalFileName + " says (successive periods agree " + figure +
                        "): it describes another signal than the nodes play, or the noise drowns the signal"};
}

// No loudspeaker in a room tilts its whole band by more than this: a response
// that does is measured against another signal than the one the nodes play.
constexpr double kSteepestTiltDbPerOctave = 2.0;
constexpr double kTiltLowHz = 250, kTiltHighHz = 8000;

// The least-squares slope of a loudspeaker's third-octave MultiPoint
// response over the middle of its band, dB an octave.
void CheckTilt(const Node& node, const NodeResponse& response) {
  if (node.kind == ResultFileKind::Subwoofer) return;
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < response.hz.size() && i < response.multiThirdDb.size(); ++i) {
    if (response.hz[i] < kTiltLowHz || response.hz[i] > kTiltHighHz) continue;
    const double x = std::log2(response.hz[i] / 1000), y = response.multiThirdDb[i];
    n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  if (n < 2) return;
  const double tilt = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  if (std::fabs(tilt) <= kSteepestTiltDbPerOctave) return;
  std::string figure;
  AppendNumber(figure, std::round(tilt * 10) / 10);
  throw ToolFailure{1, "bad_signal",
                    node.files.front() + ": the response tilts " + figure + " dB an octave from 250 Hz to 8 kHz, " +
                        "more than a loudspeaker in a room does: " + kMeasurementSignalFileName +
                        " does not describe the signal the nodes play (its slope?)"};
}

// The pulse, the signal's onset and the node's corrected response in one recording.
// checkArrival: the recording the node's arrival is taken from (its primary one).
Recording Analyse(WavAnalyzer& analyzer, Measuring& measuring, const FrequencyTable& microphone,
                  const LevelBand& levelBand, double onsetHighPassHz, bool checkArrival, const std::string& file) {
  bool read = false;
  std::string why = file + " does not fit in memory";
  try {
    read = ReadWavFile(analyzer, file, &why);
  } catch (const std::bad_alloc&) {
  }
  if (!read) throw ToolFailure{1, "missing_recording", why};
  PrepareWavChannel(analyzer);
  double signal = 0, pulse = 0;
  int32_t width = 0, status = kWavNotRead;
  SyncPulseSpan span;
  DetectSyncPulse(analyzer, signal, pulse, width, status, &span);
  if (status != kPulseAccepted) throw ToolFailure{1, "no_pulse", file + ": no usable sync pulse"};

  const std::vector<float>& recorded = analyzer.channel;
  const auto n = static_cast<int64_t>(recorded.size());
  const int32_t rate = analyzer.sampleRate;
  if (rate != measuring.analyser.Signal().rate)
    throw ToolFailure{1, "bad_signal",
                      file + " is recorded at " + std::to_string(rate) + " Hz; " + kMeasurementSignalFileName +
                          " describes a signal at " + std::to_string(measuring.analyser.Signal().rate) + " Hz"};
  const NoiseSpan noise = NoiseBeforeSignal(span, n, rate, measuring.pulseToSignalS);
  const int64_t noiseFirst = noise.first, noiseEnd = noise.end;
  // Under the noise the onset is found late, up to the soft start's end: no arrival is taken from it.
  if (checkArrival) {
    const std::optional<double> snr = SignalToNoiseDb(recorded, span, rate, measuring.pulseToSignalS);
    if (snr && *snr < kLeastArrivalSnrDb)
      throw ToolFailure{1, "no_arrival",
                        file + ": the signal stands " + FormatFixed(*snr, 1) + " dB above the noise and its arrival needs " +
                            FormatFixed(kLeastArrivalSnrDb, 1) +
                            " dB: measure the node again louder (its amplifier, the microphone nearer) or leave it out"};
  }
  const std::vector<double> s(recorded.begin(), recorded.end());
  const std::optional<SignalSpan> heard = FindSignal(s, noiseFirst, noiseEnd);
  if (!heard) throw ToolFailure{1, "no_signal", file + ": no signal rises out of the noise after the sync pulse"};
  int64_t onset = heard->onset;
  if (onsetHighPassHz > 0) {
    // A loudspeaker's roll-off and the room's modes build up over periods of
    // their own and can put the onset late; its high frequencies arrive at
    // once, unless a quiet node's are lost in the noise: the earlier onset.
    std::vector<double> high = s;
    ButterworthHighPass(high, onsetHighPassHz, 2, rate);
    if (const std::optional<SignalSpan> early = FindSignal(high, noiseFirst, noiseEnd))
      onset = std::min(onset, early->onset);
  }
  const std::optional<SteadyPart> steady =
      FindSteadyPart(measuring.analyser.Signal(), onset, heard->end, kSettleSeconds);
  if (!steady) throw ToolFailure{1, "short_signal", ShortSignalReason(measuring.analyser.Signal(), file, onset, heard->end)};
  CheckRepeatsEachPeriod(recorded, *steady, measuring.analyser.Signal(), file);
  PowerSpectrum spectrum = measuring.analyser.Measure(recorded, *steady);
  const FrequencyTable* tables[] = {&microphone, &measuring.soundCard};
  TakeOffTables(spectrum, tables);
  // The input's high-pass, fitted to this recording's own pulse, shapes the pulse as recorded.
  const auto pulseTop = std::max_element(s.begin() + span.first, s.begin() + std::min(span.end, n),
                                         [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  const int64_t topFrame = pulseTop - s.begin();
  const std::optional<InputHighPass> input = FitInputHighPass(
      recorded, topFrame, rate, static_cast<int64_t>(kPulseFitShare * measuring.pulseToSignalS * rate));
  const double pulseAt = input ? SentPulsePeak(s, topFrame, *input, rate) : PulseCentre(s, span);
  const double level = BandLevelDb(spectrum, levelBand.lowHz, levelBand.highHz);
  return {0, pulseAt, onset, rate, level, std::move(spectrum)};
}

// The first `count` lines are the nodes; later lines of their keys with a
// position below `positions` add their recordings.
std::vector<Node> ListedNodes(int32_t count, int32_t positions) {
  const std::vector<ListedLine> lines = ReadListFile(kMeasurementListFile);
  if (static_cast<size_t>(count) > lines.size())
    throw ToolFailure{1, "bad_list",
                      std::string(kMeasurementListFile) + ": " + std::to_string(count) + " nodes asked for, " +
                          std::to_string(lines.size()) + " lines listed"};
  const std::map<std::string, ResultFileKind> kinds = ReadNodeKinds();
  const std::map<std::string, int32_t> crossovers = ReadNodeCrossovers();
  std::vector<Node> nodes;
  std::map<std::string, size_t> byKey;
  for (size_t i = 0; i < lines.size(); ++i) {
    const MeasurementListLine& line = lines[i].line;
    const std::string where = ListLinePlace(kMeasurementListFile, lines[i].number);
    const auto recording = ParseListedRecording(line.recording);
    if (i < static_cast<size_t>(count)) {
      // A recording that is not <key>.wav never becomes a file name.
      if (!recording) {
        std::fprintf(stderr, "vimbra: %snot a node's recording: skipped\n", where.c_str());
        continue;
      }
      const auto kind = NodeKindOf(kinds, recording->key, line.model);
      const auto measured = line.LevelOffsetDb();
      if (recording->position != 0) throw ToolFailure{1, "bad_list", where + "a node's line names a secondary recording"};
      if (!measured) throw ToolFailure{1, "bad_list", where + "the level offset is not a finite number"};
      if (std::fabs(*measured) > kLargestLevelOffsetDb)
        throw ToolFailure{1, "bad_list", where + "the level offset " + QuotedWord(line.levelOffset) +
                                             " dB is outside -100 to 100 dB, the master level's whole range"};
      if (byKey.count(recording->key)) throw ToolFailure{1, "bad_list", where + "the node is listed twice"};
      if (!kind)
        throw ToolFailure{1, "unknown_model", where + "unknown model " + QuotedWord(line.model) +
                                                  " and no kind in " + kNodeKindsFileName};
      const std::string correction =
          (std::filesystem::path(kMicrophonesFolder) / MicrophoneCorrectionFile(line.microphone)).string();
      std::error_code ec;
      if (!IsNodeKeyWord(line.microphone))
        throw ToolFailure{1, "missing_correction",
                          where + "the microphone's serial " + QuotedWord(line.microphone) + " is not 1 to 8 digits"};
      if (!std::filesystem::is_regular_file(correction, ec))
        throw ToolFailure{1, "missing_correction", where + "no microphone correction file " + correction};
      byKey[recording->key] = nodes.size();
      const auto crossover = crossovers.find(recording->key);
      nodes.push_back({recording->key, *kind, *measured, crossover == crossovers.end() ? 0 : crossover->second,
                       line.microphone, {line.recording}, {}});
      continue;
    }
    if (!recording || recording->position < 1 || recording->position >= positions) continue;
    const auto node = byKey.find(recording->key);
    if (node != byKey.end()) nodes[node->second].files.push_back(line.recording);
  }
  if (nodes.empty())
    throw ToolFailure{1, "bad_list", std::string(kMeasurementListFile) + ": no line names a node's recording"};
  return nodes;
}

std::string FormatBand(const LevelBand& band) {
  std::string text;
  AppendNumber(text, band.lowHz);
  text += '-';
  AppendNumber(text, band.highHz);
  return text + " Hz";
}

// Without noise in a node's level band its level would read -300 dB.
void CheckLevelBandsAreCovered(const MeasurementSignal& signal, const std::vector<Node>& nodes) {
  for (const Node& node : nodes) {
    const LevelBand& band = LevelBandOf(node);
    if (signal.lowHz > band.lowHz || signal.highHz < band.highHz)
      throw ToolFailure{1, "bad_signal",
                        std::string(kMeasurementSignalFileName) + ": the band does not cover the level band " +
                            FormatBand(band)};
  }
}

MeasurementSignal ReadSignal() {
  std::error_code ec;
  if (!std::filesystem::exists(kMeasurementSignalFileName, ec))
    throw ToolFailure{1, "missing_signal", std::string(kMeasurementSignalFileName) + ": missing from the measurement folder"};
  const MeasurementSignalFileResult read = LoadMeasurementSignal(kMeasurementSignalFileName);
  if (!read.ok) throw ToolFailure{1, "bad_signal", read.error};
  return read.signal;
}

// A table of rows "frequency dB"; nothing when the file is missing.
std::optional<FrequencyTable> ReadTable(const std::string& path, const char* badWord) {
  constexpr size_t kMaxTableBytes = 1 << 20;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  const std::optional<std::string> text = ReadToolInput(path, kMaxTableBytes);
  if (!text) throw ToolFailure{1, badWord, path + ": not a readable file of at most 1 MiB"};
  std::string reason;
  const std::optional<FrequencyTable> table = ParseFrequencyTable(*text, &reason);
  if (!table) throw ToolFailure{1, badWord, path + ":" + reason};
  return table;
}

std::string AnalysisText(const Node& node, double delayS, double levelDb) {
  std::string text = "position onset pulse rate level_dB\n";
  for (const Recording& r : node.recordings) {
    text += std::to_string(r.position) + ' ' + std::to_string(r.onset) + ' ';
    AppendNumber(text, r.pulse);
    text += ' ' + std::to_string(r.rate) + ' ';
    AppendNumber(text, r.levelDb);
    text += '\n';
  }
  text += "delay ";
  AppendNumber(text, delayS);
  text += "\nlevel ";
  AppendNumber(text, levelDb);
  text += '\n';
  return text;
}

// The import sets a node's level to the quietest node's b - m less its own,
// and the response view draws each graph shifted by m less that level: with
// b the quietest node's level and m the node's own less it, the shift is nil
// and the graphs, about the node's own level, stand on the 0 dB row. The
// node's own level is the one it will play at: through its filters.
struct MatchedLevel {
  double referenceDb = 0, measuredDb = 0;
};
std::vector<MatchedLevel> MatchLevels(const std::vector<Node>& nodes, const std::vector<double>& filteredLevelsDb) {
  // A node's level at the wizard's starting gain: what it played less the list's offset.
  std::vector<double> played;
  for (size_t i = 0; i < nodes.size(); ++i) played.push_back(filteredLevelsDb[i] - nodes[i].levelOffsetDb);
  const double quietest = *std::min_element(played.begin(), played.end());
  std::vector<MatchedLevel> levels;
  for (double db : played) levels.push_back({quietest, quietest - db});
  return levels;
}

// A subwoofer's fourth-order Linkwitz-Riley low-pass at crossoverHz, power.
double CrossoverPower(double hz, double crossoverHz) {
  const double r = std::pow(hz / crossoverHz, 4);
  return 1.0 / ((1.0 + r) * (1.0 + r));
}

// The level-band level of the corrected bins as the node plays them: through
// its filters and, for a subwoofer, at the crossover it will play at
// (playCrossoverHz; 0: as measured) rather than the measurement's. The node
// keeps its level band at its sensitivity whatever its crossover, so the
// crossovers' ratio counts against its mean over the band: what moves the
// level is the room, which weighs the band unevenly.
double LevelAsPlayedDb(const PowerSpectrum& spectrum, const LevelBand& band, const NodeResult& filters,
                       ResultFileKind kind, int32_t playCrossoverHz) {
  const std::optional<NodeChain> chain = ResultChain(filters, kind);
  const bool crossover = kind == ResultFileKind::Subwoofer && playCrossoverHz > 0 &&
                         playCrossoverHz != kMeasurementCrossoverHz;
  if (!chain && !crossover) return BandLevelDb(spectrum, band.lowHz, band.highHz);
  PowerSpectrum played = spectrum;
  std::vector<double> hz;
  std::vector<size_t> bins;
  for (size_t i = 0; i < spectrum.power.size(); ++i) {
    const double f = spectrum.HzOf(i);
    if (f >= band.lowHz && f <= band.highHz) hz.push_back(f), bins.push_back(i);
  }
  std::vector<double> gain(hz.size(), 1.0);
  if (chain) {
    const std::vector<double> db = ChainResponseDb(*chain, HzSpan(hz));
    for (size_t j = 0; j < hz.size(); ++j) gain[j] = std::pow(10.0, db[j] / 10.0);
  }
  if (crossover && !hz.empty()) {
    std::vector<double> ratio;
    double mean = 0;
    for (const double f : hz) {
      ratio.push_back(CrossoverPower(f, playCrossoverHz) / CrossoverPower(f, kMeasurementCrossoverHz));
      mean += ratio.back() / static_cast<double>(hz.size());
    }
    for (size_t j = 0; j < hz.size(); ++j) gain[j] *= ratio[j] / mean;
  }
  for (size_t j = 0; j < bins.size(); ++j) played.power[bins[j]] *= gain[j];
  return BandLevelDb(played, band.lowHz, band.highHz);
}

// What the fit gives a node: its filters and the level it will play at.
struct NodeFit {
  RoomFit fit;
  double levelDb = 0;  // through the filters, before the list's offset
};

int Run(int argc, char** argv) {
  if (argc != 3) throw ToolFailure{2, "bad_arguments", "expected two arguments: NODES POSITIONS"};
  const auto count = ParseIntegerWord(argv[1]);
  const auto positions = ParseIntegerWord(argv[2]);
  if (!count || *count < 1 || *count > kMaxListedNodes)
    throw ToolFailure{2, "bad_arguments", "NODES " + QuotedWord(argv[1]) + " is not a whole number from 1 to 124"};
  if (!positions || *positions < 1 || *positions > kMaxPositions)
    throw ToolFailure{2, "bad_arguments", "POSITIONS " + QuotedWord(argv[2]) + " is not a whole number from 1 to 4"};
  std::vector<Node> nodes = ListedNodes(*count, *positions);
  const MeasurementSignal signal = ReadSignal();
  CheckLevelBandsAreCovered(signal, nodes);
  Measuring measuring{ResponseAnalyser(signal), ToolSetting("MEASUREMENT_PULSE_TO_SIGNAL", kDefaultPulseToSignalS),
                      ReadTable(kSoundCardTableFile, "bad_soundcard").value_or(FrequencyTable{}), {}};
  for (const Node& node : nodes)
    if (!measuring.microphones.count(node.microphone))
      measuring.microphones[node.microphone] =
          ReadTable((std::filesystem::path(kMicrophonesFolder) / MicrophoneCorrectionFile(node.microphone)).string(), "bad_correction")
              .value_or(FrequencyTable{});

  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.01, 1.01, 1.0f);
  for (Node& node : nodes) {
    for (const std::string& file : node.files) {
      StopWhenTerminated();
      const double onsetHighPassHz = node.kind == ResultFileKind::Subwoofer ? 0.0 : kOnsetHighPassHz;
      // A loudspeaker's arrival is taken from its primary recording; a subwoofer's is not imported.
      const bool arrival = node.kind != ResultFileKind::Subwoofer && &file == &node.files.front();
      Recording r = Analyse(analyzer, measuring, measuring.microphones[node.microphone], LevelBandOf(node),
                            onsetHighPassHz, arrival, file);
      r.position = ParseListedRecording(file)->position;
      node.recordings.push_back(std::move(r));
    }
  }
  std::vector<NodeResponse> responses;
  for (const Node& node : nodes) {
    StopWhenTerminated();
    std::vector<PowerSpectrum> spectra;
    for (const Recording& r : node.recordings) spectra.push_back(r.spectrum);
    responses.push_back(SummariseNodeResponse(spectra, LevelBandOf(node)));
    CheckTilt(node, responses.back());
  }
  std::vector<NodeFit> fits;
  for (size_t i = 0; i < nodes.size(); ++i) {
    StopWhenTerminated();
    const Node& node = nodes[i];
    NodeResponse& response = responses[i];
    for (auto* column : {&response.multiThirdDb, &response.singleThirdDb, &response.multiFineDb, &response.singleFineDb,
                         &response.multiThirdLinearDb, &response.singleThirdLinearDb})
      for (double& db : *column) db -= response.levelDb;
    // A short reflection's ripple is left to the room: the fit cuts what
    // rises above it, and below its first null corrects the lobe as it stands.
    std::vector<double> fitted = response.multiThirdDb;
    if (node.kind != ResultFileKind::Subwoofer) {
      const std::vector<double> ripple =
          RippleSmoothedDb(FindReflection(response.multi), response.multi, response.hz, kThirdOctave, LevelBandOf(node));
      for (size_t j = 0; j < fitted.size(); ++j) fitted[j] -= ripple[j];
    }
    NodeFit nodeFit{FitRoom(HzSpan(response.hz), DbSpan(fitted), node.kind, FlatNodeResult()), 0};
    nodeFit.levelDb =
        LevelAsPlayedDb(response.multi, LevelBandOf(node), nodeFit.fit.filters, node.kind, node.crossoverHz);
    // Every graph stands about the level the node will play at, as the result
    // graph and the response view draw it: the excess left is measured
    // against the level after the cuts.
    const double shift = nodeFit.levelDb - response.levelDb;
    for (auto* column : {&response.multiThirdDb, &response.singleThirdDb, &response.multiFineDb, &response.singleFineDb,
                         &response.multiThirdLinearDb, &response.singleThirdLinearDb})
      for (double& db : *column) db -= shift;
    nodeFit.fit.figures.targetDb -= shift;
    const std::vector<double> optimised = OptimisedDb(response.multiFineDb, nodeFit.fit.filterDb);
    ShowKeyInProgress(node.key, GraphRows(response.hz, {&response.multiFineDb, &nodeFit.fit.filterDb, &optimised}));
    fits.push_back(std::move(nodeFit));
  }
  std::vector<double> filteredLevels;
  for (const NodeFit& f : fits) filteredLevels.push_back(f.levelDb);
  const std::vector<MatchedLevel> levels = MatchLevels(nodes, filteredLevels);
  for (size_t i = 0; i < nodes.size(); ++i) {
    StopWhenTerminated();
    const Node& node = nodes[i];
    const NodeResponse& response = responses[i];
    const RoomFit& fit = fits[i].fit;
    const std::vector<double> optimised = OptimisedDb(response.multiFineDb, fit.filterDb);
    const Recording& primary = node.recordings.front();
    const double delayS =
        (static_cast<double>(primary.onset) - primary.pulse) / primary.rate - measuring.pulseToSignalS;

    NodeResult result = fit.filters;
    StoreFitFigures(fit.figures, result);
    result.delayS = delayS;
    result.levelDb = levels[i].referenceDb;
    result.measuredDb = levels[i].measuredDb;
    WriteToolOutputOrFail(node.key + kResultFileExtension, FormatResultFile(result, node.kind));
    WriteToolOutputOrFail(node.key + kNodeGraphExtension, GraphRows(response.hz, {&response.multiFineDb, &fit.filterDb, &optimised}));
    WriteToolOutputOrFail(node.key + kThirdOctaveExtension, GraphRows(response.linearHz, {&response.multiThirdLinearDb,
                                                                          &response.singleThirdLinearDb}));
    WriteToolOutputOrFail(node.key + kFineResponseExtension, GraphRows(response.hz, {&response.multiFineDb, &response.singleFineDb}));
    WriteToolOutputOrFail(node.key + kAnalysisExtension, AnalysisText(node, delayS, response.levelDb));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HandleHelp(argc, argv, kHelp)) return 0;
  return RunTool("vimbra", Run, argc, argv);
}
