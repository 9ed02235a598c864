/*
 * Turns a node's recordings of the periodic measurement signal into a corrected magnitude response
 * on the grids the output files use. ResponseAnalyser transforms one period of the known signal
 * once. It keeps the band of bins where the signal has energy, with each bin's inverse power.
 * Measure then divides every whole period found by FindSteadyPart by that power. TakeOffTables
 * removes the microphone and sound-card tables, parsed by ParseFrequencyTable, from each spectrum.
 * SummariseNodeResponse power-averages the positions and smooths them in dB. One analyser's FFTW
 * input and output buffers are reused by its constructor and by every Measure call, so calls on
 * one analyser must run one at a time.
 */
#include "tools/node_response.h"

#include <fftw3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <utility>

#include "engine/number_text.h"

namespace {

// Splits on spaces, tabs and carriage returns, so lines with CRLF endings read the same as LF
// ones. A blank line gives no words.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
    const size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
    if (pos > start) words.push_back(line.substr(start, pos - start));
  }
  return words;
}

// The floor of 1e-30 makes zero or negative power read -300 dB rather than -inf or NaN.
double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

}  // namespace

namespace {

// A figure of a reason: three significant digits are enough to find the row.
std::string Figure(double value) {
  // For example, 13.456 becomes "13.5" and 0.41503 becomes "0.415".
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

}  // namespace

// Line numbers count every line, including blank and comment lines, so a reason points at the
// file's own line. A last line without a newline is still read. Empty text gives an empty table,
// not nothing.
std::optional<FrequencyTable> ParseFrequencyTable(std::string_view text, std::string* reason) {
  const auto refuse = [reason](int line, const std::string& what) -> std::optional<FrequencyTable> {
    if (reason) *reason = std::to_string(line) + ": " + what;
    return std::nullopt;
  };
  FrequencyTable table;
  bool first = true;
  for (int lineNumber = 1; !text.empty(); ++lineNumber) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    // Only the first line that has words may be a header. Text on any later line is refused as not
    // being two numbers.
    const bool wasFirst = std::exchange(first, false);
    // A header is text ("Sens Factor =...", "frequency gain_dB"); a row that
    // starts as a number but does not read is a broken row, never a header.
    const char lead = words[0][0];
    const bool numeric = (lead >= '0' && lead <= '9') || lead == '+' || lead == '-' || lead == '.';
    if (wasFirst && !numeric) continue;
    const auto hz = ParseFiniteNumber<double>(words[0], LeadingPlus::Taken);
    // Exactly two words are needed; a third word on the line refuses it too.
    const auto db = words.size() == 2 ? ParseFiniteNumber<double>(words[1], LeadingPlus::Taken) : std::nullopt;
    if (!hz || !db) return refuse(lineNumber, "expected two numbers: frequency in Hz and dB");
    if (!(*hz >= kTableLowestHz && *hz <= kTableHighestHz))
      return refuse(lineNumber, "the frequency is outside 1 Hz to 100 kHz");
    if (!table.hz.empty() && *hz <= table.hz.back()) return refuse(lineNumber, "the frequency does not rise");
    if (std::fabs(*db) > kTableLargestDb) return refuse(lineNumber, "the level is outside -60 dB to 60 dB");
    // The count is checked before the row is added, so 2048 rows are accepted and the 2049th is
    // refused.
    if (table.hz.size() == kTableMaxRows) return refuse(lineNumber, "more than 2048 rows");
    if (!table.hz.empty()) {
      // A microphone's or a sound card's response changes smoothly: a step is a damaged sheet.
      const double octaves = std::log2(*hz / table.hz.back());
      const double step = std::fabs(*db - table.db.back());
      // For example, 100 Hz at 0 dB followed by 200 Hz at 50 dB is one octave. The allowance is 1
      // + 48 = 49 dB, so the 50 dB step is refused.
      if (step > kTableStepToleranceDb + kTableSteepestDbPerOctave * octaves)
        return refuse(lineNumber, "the level changes " + Figure(step) + " dB from the row before, over " +
                                      Figure(octaves) + " octave: steeper than " +
                                      Figure(kTableSteepestDbPerOctave) + " dB an octave");
    }
    table.hz.push_back(*hz);
    table.db.push_back(*db);
  }
  return table;
}

double TableDbAt(const FrequencyTable& table, double hz) {
  if (table.hz.empty()) return 0.0;
  if (hz <= table.hz.front()) return table.db.front();
  if (hz >= table.hz.back()) return table.db.back();
  // Both ends were handled above, so upper_bound finds an upper row from 1 to size-1. For example,
  // with rows at 100 Hz 0 dB and 400 Hz 6 dB, 200 Hz gives t = ln2/ln4 = 0.5, which is 3 dB.
  const size_t upper = static_cast<size_t>(std::upper_bound(table.hz.begin(), table.hz.end(), hz) - table.hz.begin());
  const size_t lower = upper - 1;
  const double t = std::log(hz / table.hz[lower]) / std::log(table.hz[upper] / table.hz[lower]);
  return table.db[lower] + t * (table.db[upper] - table.db[lower]);
}

std::optional<SteadyPart> FindSteadyPart(const MeasurementSignal& signal, int64_t onset, int64_t end,
                                         double settleSeconds) {
  // Rounded to the nearest frame. For example, a 0.5 s soft start plus 0.1 s settling at 48 kHz
  // puts the first frame 28800 frames past the onset.
  const int64_t first = onset + std::llround((signal.softStartSeconds + settleSeconds) * signal.rate);
  if (end - first < signal.period) return std::nullopt;
  const int64_t periods = (end - first) / signal.period;
  // Frames after the last whole period are dropped. The count is capped at 2^20 so it fits the
  // int32 field.
  return SteadyPart{first, static_cast<int32_t>(std::min<int64_t>(periods, 1 << 20))};
}

struct ResponseAnalyser::Plan {
  double* in = nullptr;
  fftw_complex* out = nullptr;
  fftw_plan plan = nullptr;
};

ResponseAnalyser::ResponseAnalyser(const MeasurementSignal& signal) : signal_(signal), plan_(std::make_unique<Plan>()) {
  const int64_t half = signal.period / 2;
  // The magnitudes from one period's spectrum: asking bin by bin would rescale each time.
  const std::vector<double> period = MeasurementSignalPeriod(signal);
  // The period is copied in only after planning, since FFTW planning may use the arrays.
  plan_->in = fftw_alloc_real(static_cast<size_t>(signal.period));
  plan_->out = fftw_alloc_complex(static_cast<size_t>(half + 1));
  plan_->plan = fftw_plan_dft_r2c_1d(static_cast<int>(signal.period), plan_->in, plan_->out, FFTW_ESTIMATE);
  std::copy(period.begin(), period.end(), plan_->in);
  fftw_execute(plan_->plan);
  std::vector<double> magnitude(static_cast<size_t>(half + 1));
  double largest = 0;
  for (int64_t k = 0; k <= half; ++k) {
    magnitude[k] = std::hypot(plan_->out[k][0], plan_->out[k][1]);
    largest = std::max(largest, magnitude[k]);
  }
  // The band's bins: every other bin holds rounding only.
  firstBin_ = 1;
  while (firstBin_ < half && magnitude[firstBin_] < largest * 1e-6) ++firstBin_;
  lastBin_ = half - 1;
  while (lastBin_ > firstBin_ && magnitude[lastBin_] < largest * 1e-6) --lastBin_;
  // Entry i belongs to bin firstBin_ + i. Both this and Measure use the same unnormalised
  // transform, so FFTW's scale cancels in the division.
  for (int64_t k = firstBin_; k <= lastBin_; ++k) inversePower_.push_back(1.0 / (magnitude[k] * magnitude[k]));
}

ResponseAnalyser::~ResponseAnalyser() {
  fftw_destroy_plan(plan_->plan);
  fftw_free(plan_->in);
  fftw_free(plan_->out);
}

PowerSpectrum ResponseAnalyser::Measure(std::span<const float> samples, const SteadyPart& part) {
  PowerSpectrum spectrum;
  // For example, a period of 65536 frames at 48 kHz gives bins 0.732 Hz apart.
  spectrum.binHz = static_cast<double>(signal_.rate) / signal_.period;
  spectrum.firstBin = firstBin_;
  spectrum.power.assign(static_cast<size_t>(lastBin_ - firstBin_ + 1), 0.0);
  int32_t counted = 0;
  for (int32_t p = 0; p < part.periods; ++p) {
    const int64_t from = part.first + static_cast<int64_t>(p) * signal_.period;
    // A recording cut short stops at its last whole period. With none at all, counted stays 0 and
    // the spectrum is all zeros.
    if (from < 0 || from + signal_.period > static_cast<int64_t>(samples.size())) break;
    std::copy(samples.begin() + from, samples.begin() + from + signal_.period, plan_->in);
    fftw_execute(plan_->plan);
    double* power = spectrum.power.data();
    const fftw_complex* out = plan_->out + firstBin_;
    for (size_t i = 0; i < inversePower_.size(); ++i)
      power[i] += (out[i][0] * out[i][0] + out[i][1] * out[i][1]) * inversePower_[i];
    ++counted;
  }
  if (counted > 0)
    for (double& p : spectrum.power) p /= counted;
  return spectrum;
}

void TakeOffTables(PowerSpectrum& spectrum, std::span<const FrequencyTable* const> tables) {
  // Each table is linear in dB over log frequency between its rows: walked
  // along the rising bins, one logarithm and one exponential a bin.
  struct Walk {
    const FrequencyTable* table;
    size_t upper = 0;  // the first row above the bin
  };
  std::vector<Walk> walks;
  for (const FrequencyTable* t : tables)
    if (t && !t->hz.empty()) walks.push_back({t, 0});
  if (walks.empty()) return;
  // exp(kPowerPerDb x dB) equals 10^(-dB/10). A table row of +3 dB therefore scales the power by
  // about 0.501.
  constexpr double kPowerPerDb = -0.23025850929940458;  // ln(10) / -10
  for (size_t i = 0; i < spectrum.power.size(); ++i) {
    const double hz = spectrum.HzOf(i);
    const double logHz = std::log(hz);
    double db = 0;
    for (Walk& w : walks) {
      const FrequencyTable& t = *w.table;
      while (w.upper < t.hz.size() && t.hz[w.upper] <= hz) ++w.upper;
      if (w.upper == 0) {
        db += t.db.front();
      } else if (w.upper == t.hz.size()) {
        db += t.db.back();
      } else {
        const size_t lower = w.upper - 1;
        const double span = std::log(t.hz[w.upper] / t.hz[lower]);
        db += t.db[lower] + (logHz - std::log(t.hz[lower])) / span * (t.db[w.upper] - t.db[lower]);
      }
    }
    spectrum.power[i] *= std::exp(kPowerPerDb * db);
  }
}

PowerSpectrum PowerAverage(std::span<const PowerSpectrum> spectra) {
  // The span must not be empty. The mean takes its bin spacing and first bin from the first
  // spectrum. A shorter spectrum adds only up to its length, yet is still counted in the divisor.
  PowerSpectrum mean = spectra.front();
  for (size_t s = 1; s < spectra.size(); ++s)
    for (size_t i = 0; i < mean.power.size() && i < spectra[s].power.size(); ++i) mean.power[i] += spectra[s].power[i];
  for (double& p : mean.power) p /= static_cast<double>(spectra.size());
  return mean;
}

std::vector<double> LogFrequencyGrid(double fromHz, double toHz, int perOctave) {
  std::vector<double> hz;
  for (int i = 0;; ++i) {
    const double f = fromHz * std::exp2(static_cast<double>(i) / perOctave);
    // The 1e-9 allowance keeps the end point despite exp2's rounding. For example, 20 Hz to 20 kHz
    // at 48 points an octave gives 479 points, i = 0..478.
    if (f > toHz * (1 + 1e-9)) break;
    hz.push_back(f);
  }
  return hz;
}

std::vector<double> LinearGraphGrid() {
  std::vector<double> hz(kLinearGraphRows);
  // Row 0 is at 0 Hz and the last at about 23999.27 Hz; 24000 Hz itself is never reached.
  for (int i = 0; i < kLinearGraphRows; ++i) hz[static_cast<size_t>(i)] = i * (kLinearGraphTopHz / kLinearGraphRows);
  return hz;
}

std::vector<double> SmoothedDb(const PowerSpectrum& spectrum, std::span<const double> hz, double fraction) {
  const std::vector<double>& p = spectrum.power;
  // Prefix sums give each frequency's bin mean with two lookups, however wide its window is.
  std::vector<double> prefix(p.size() + 1, 0.0);
  for (size_t i = 0; i < p.size(); ++i) prefix[i + 1] = prefix[i] + p[i];
  // For third octaves, half is 2^(1/6), about 1.1225, so the window at 1 kHz spans about 891 to
  // 1122 Hz.
  const double half = std::exp2(1.0 / (2.0 * fraction));
  const auto last = static_cast<int64_t>(p.size()) - 1;
  std::vector<double> out;
  out.reserve(hz.size());
  for (const double f : hz) {
    int64_t lo = static_cast<int64_t>(std::ceil(f / half / spectrum.binHz)) - spectrum.firstBin;
    int64_t hi = static_cast<int64_t>(std::floor(f * half / spectrum.binHz)) - spectrum.firstBin;
    lo = std::clamp<int64_t>(lo, 0, last);
    hi = std::clamp<int64_t>(hi, 0, last);
    // A window narrower than one bin, or one lying outside the band, falls back to the nearest
    // bin, clamped into the band. Frequencies below the band, such as the linear grid's 0 Hz, take
    // the first bin.
    if (hi < lo) lo = hi = std::clamp<int64_t>(std::llround(f / spectrum.binHz) - spectrum.firstBin, 0, last);
    out.push_back(Db((prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1)));
  }
  return out;
}

double BandLevelDb(const PowerSpectrum& spectrum, double lowHz, double highHz) {
  double sum = 0;
  int64_t count = 0;
  for (size_t i = 0; i < spectrum.power.size(); ++i) {
    const double f = spectrum.HzOf(i);
    if (f < lowHz || f > highHz) continue;
    sum += spectrum.power[i];
    ++count;
  }
  // Both band limits are inclusive. When no bin lies in the band, the level is Db(0), which is
  // -300 dB.
  return count > 0 ? Db(sum / static_cast<double>(count)) : Db(0);
}

NodeResponse SummariseNodeResponse(std::span<const PowerSpectrum> positions, const LevelBand& levelBand) {
  NodeResponse r;
  r.multi = PowerAverage(positions);
  const PowerSpectrum& single = positions.front();
  const double bandLow = r.multi.HzOf(0);
  // Each table comes from the same fit, so the third-octave table here and the low-frequency table
  // agree where their rows meet, at 10 Hz and at 20 kHz.
  const double bandHigh = r.multi.HzOf(r.multi.power.size() - 1);
  // The rows are limited to 20 Hz..20 kHz and to the measured band, whichever is narrower at each
  // end.
  r.hz = LogFrequencyGrid(std::max(20.0, bandLow), std::min(20000.0, bandHigh), kGraphPointsPerOctave);
  r.multiThirdDb = SmoothedDb(r.multi, r.hz, kThirdOctave);
  r.singleThirdDb = SmoothedDb(single, r.hz, kThirdOctave);
  r.multiFineDb = SmoothedDb(r.multi, r.hz, kFineSmoothing);
  r.singleFineDb = SmoothedDb(single, r.hz, kFineSmoothing);
  r.linearHz = LinearGraphGrid();
  r.multiThirdLinearDb = SmoothedDb(r.multi, r.linearHz, kThirdOctave);
  r.singleThirdLinearDb = SmoothedDb(single, r.linearHz, kThirdOctave);
  // The level comes from the averaged spectrum alone; the primary position's spectrum does not set
  // it.
  r.levelDb = BandLevelDb(r.multi, levelBand.lowHz, levelBand.highHz);
  return r;
}
