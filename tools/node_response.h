#pragma once
// A node's magnitude response from its recordings of the measurement signal:
// the power spectrum of whole periods of the recording's steady part divided,
// bin by bin, by the signal's known magnitude (a power average over the
// periods, rectangular window: the signal is periodic, so no bin leaks), the
// microphone's and the sound card's tables taken off, the positions
// power-averaged, fractional-octave smoothing and the level in a band that
// room modes do not rule. This is what the filter fit works on. Plain C++
// (FFTW3 for the spectra).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/measurement_signal.h"

// Rows "frequency dB" (a microphone's correction file, the sound card's
// table): rising frequencies from 1 Hz to 100 kHz, levels within 60 dB of 0,
// no steeper than a response can be (below), at most 2048 rows; '#' starts a comment, and a first line that starts with
// text (not a digit, sign or point) is a header.
struct FrequencyTable {
  std::vector<double> hz;
  std::vector<double> db;
};
inline constexpr double kTableLowestHz = 1.0;
inline constexpr double kTableHighestHz = 100000.0;
inline constexpr double kTableLargestDb = 60.0;
inline constexpr size_t kTableMaxRows = 2048;
// Between two rows the level changes at most this much an octave, and by
// this much more for the rounding of a sheet's figures.
inline constexpr double kTableSteepestDbPerOctave = 48.0;
inline constexpr double kTableStepToleranceDb = 1.0;
// Nothing for a row outside those rules; then reason, when given, says which
// line and why ("3: the frequency does not rise"), to follow "file:".
std::optional<FrequencyTable> ParseFrequencyTable(std::string_view text, std::string* reason = nullptr);
// Linear in dB over log frequency between rows, held beyond the ends; 0 for
// an empty table.
double TableDbAt(const FrequencyTable& table, double hz);

// |H|^2 on the signal's bins firstBin..lastBin (the band that carries noise);
// power[i] belongs to bin firstBin + i.
struct PowerSpectrum {
  double binHz = 0;
  int64_t firstBin = 0;
  std::vector<double> power;
  double HzOf(size_t i) const { return static_cast<double>(firstBin + static_cast<int64_t>(i)) * binHz; }
};

// Where the whole periods of a recording's steady part lie.
struct SteadyPart {
  int64_t first = 0;
  int32_t periods = 0;
};
// From the signal's onset frame to the end of what was recorded of it: past
// the soft start and `settleSeconds` more for the room to settle; nothing
// when not one whole period fits.
std::optional<SteadyPart> FindSteadyPart(const MeasurementSignal& signal, int64_t onset, int64_t end,
                                         double settleSeconds);

// Holds the transform's plan and the signal's magnitudes; one per run.
class ResponseAnalyser {
 public:
  explicit ResponseAnalyser(const MeasurementSignal& signal);
  ~ResponseAnalyser();
  ResponseAnalyser(const ResponseAnalyser&) = delete;
  ResponseAnalyser& operator=(const ResponseAnalyser&) = delete;

  const MeasurementSignal& Signal() const { return signal_; }
  // The response's power per bin over the part's periods (samples full scale 1).
  PowerSpectrum Measure(std::span<const float> samples, const SteadyPart& part);

 private:
  struct Plan;
  MeasurementSignal signal_;
  std::vector<double> inversePower_;  // 1 / |DFT|^2 of the signal, per bin of the band
  int64_t firstBin_ = 0;
  int64_t lastBin_ = 0;
  std::unique_ptr<Plan> plan_;
};

// Divides the spectrum by the tables' responses (the microphone, the sound
// card), in one pass.
void TakeOffTables(PowerSpectrum& spectrum, std::span<const FrequencyTable* const> tables);
// The mean power of equal-length spectra, bin by bin.
PowerSpectrum PowerAverage(std::span<const PowerSpectrum> spectra);
// Frequencies from..to Hz at `perOctave` points an octave (from included).
std::vector<double> LogFrequencyGrid(double fromHz, double toHz, int perOctave);
// At each frequency f, the mean power of the bins within f x 2^(+-1/(2 fraction))
// (the nearest bin when none falls inside), in dB.
std::vector<double> SmoothedDb(const PowerSpectrum& spectrum, std::span<const double> hz, double fraction);
// The mean power of the bins within lowHz..highHz, in dB.
double BandLevelDb(const PowerSpectrum& spectrum, double lowHz, double highHz);

// The fractional-octave smoothings the files carry: third-octave (<key>.gra)
// and twelfth-octave (<key>.grr, <key>.tt and "balivor.txt").
inline constexpr double kThirdOctave = 3.0;
inline constexpr double kFineSmoothing = 12.0;
// The level b: modes rule below it, the tweeter's directivity above. A
// subwoofer plays nothing there: its level is that of its own band, below
// its crossover and above its low corner.
struct LevelBand {
  double lowHz;
  double highHz;
};
inline constexpr LevelBand kLoudspeakerLevelBand{500.0, 2000.0};
inline constexpr LevelBand kSubwooferLevelBand{30.0, 60.0};
// The fit's rows, and those of the fine graphs (<key>.grr, <key>.tt): 48
// points an octave over 20 Hz..20 kHz within the signal's band.
inline constexpr int kGraphPointsPerOctave = 48;
// The third-octave graph's rows (<key>.gra): the response view takes row i's
// filter response from its own bin grid, so row i lies at i x 24000/32768 Hz
// (i = 0..32767), the most rows it reads.
inline constexpr int kLinearGraphRows = 32768;
inline constexpr double kLinearGraphTopHz = 24000.0;
std::vector<double> LinearGraphGrid();

// One node's measured response, MultiPoint (every position power-averaged)
// and SinglePoint (the primary position), both corrected; the level b is the
// MultiPoint one in the node's level band. On the fit's rows (hz) and, third-
// octave, on the linear grid as <key>.gra carries it.
struct NodeResponse {
  std::vector<double> hz;
  std::vector<double> multiThirdDb, singleThirdDb;
  std::vector<double> multiFineDb, singleFineDb;
  std::vector<double> linearHz;
  std::vector<double> multiThirdLinearDb, singleThirdLinearDb;
  double levelDb = 0;
  PowerSpectrum multi;  // the corrected bins, unsmoothed
};
// positions: the corrected spectra, the primary position first.
NodeResponse SummariseNodeResponse(std::span<const PowerSpectrum> positions, const LevelBand& levelBand);
