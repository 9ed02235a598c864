// Measuring one recording as vimbra does: the response's power spectrum over
// the steady part's whole periods (FFTW, rectangular window, no overlap, a
// power average), the microphone's and the sound card's tables taken off, and
// the third- and twelfth-octave smoothings on the graphs' rows. Its baseline,
// response_baseline.py, does the same in numpy with scipy.signal.welch on the
// same samples (response_compare.sh runs both and prints the ratio). With
// QEL_RESPONSE_DUMP set, the input and our result are written there for it.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/measurement_signal.h"
#include "tools/node_response.h"

namespace {

constexpr int kPeriods = 4;

struct Input {
  MeasurementSignal signal;
  std::vector<float> samples;  // kPeriods whole periods of the steady part
  FrequencyTable microphone{{20, 1000, 2000, 20000}, {0, 0, 4, 4}};
  FrequencyTable soundCard{{10, 20, 40, 200}, {-9, -3, -1, 0}};
  std::vector<double> hz = LogFrequencyGrid(20, 20000, kGraphPointsPerOctave);
  Input() {
    const std::vector<double> period = MeasurementSignalPeriod(signal);
    // A gentle tilt and a ripple, so that the smoothings have work.
    uint32_t seed = 99;
    for (int p = 0; p < kPeriods; ++p) {
      for (int32_t i = 0; i < signal.period; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * 1e-4;
        samples.push_back(static_cast<float>(0.05 * period[i] + noise));
      }
    }
  }
};

const Input& TheInput() {
  static const Input input;
  return input;
}

struct Result {
  std::vector<double> third, fine;
};

Result MeasureOnce(ResponseAnalyser& analyser, const Input& in) {
  PowerSpectrum spectrum = analyser.Measure(in.samples, {0, kPeriods});
  const FrequencyTable* tables[] = {&in.microphone, &in.soundCard};
  TakeOffTables(spectrum, tables);
  return {SmoothedDb(spectrum, in.hz, kThirdOctave), SmoothedDb(spectrum, in.hz, kFineSmoothing)};
}

// The samples, the signal's bin magnitudes, the tables and our smoothings, as text.
void Dump(const char* path, ResponseAnalyser& analyser, const Input& in) {
  std::ofstream out(path);
  out.precision(17);
  out << "period " << in.signal.period << "\nrate " << in.signal.rate << "\nperiods " << kPeriods << '\n';
  out << "samples";
  for (const float s : in.samples) out << ' ' << s;
  out << "\nmagnitude";
  for (int32_t k = 0; k <= in.signal.period / 2; ++k) out << ' ' << MeasurementSignalBinMagnitude(in.signal, k);
  const auto table = [&out](const char* name, const FrequencyTable& t) {
    out << '\n' << name;
    for (size_t i = 0; i < t.hz.size(); ++i) out << ' ' << t.hz[i] << ' ' << t.db[i];
  };
  table("microphone", in.microphone);
  table("soundcard", in.soundCard);
  const Result r = MeasureOnce(analyser, in);
  out << "\nhz";
  for (const double f : in.hz) out << ' ' << f;
  out << "\nthird";
  for (const double v : r.third) out << ' ' << v;
  out << "\nfine";
  for (const double v : r.fine) out << ' ' << v;
  out << '\n';
}

void BM_MeasureOneRecording(benchmark::State& state) {
  const Input& in = TheInput();
  ResponseAnalyser analyser(in.signal);
  if (const char* dump = std::getenv("QEL_RESPONSE_DUMP")) Dump(dump, analyser, in);
  for (auto _ : state) {
    Result r = MeasureOnce(analyser, in);
    benchmark::DoNotOptimize(r.third.data());
    benchmark::DoNotOptimize(r.fine.data());
  }
  state.counters["periods"] = kPeriods;
}
BENCHMARK(BM_MeasureOneRecording)->Unit(benchmark::kMicrosecond);

}  // namespace
