// merovantus, the loopback tool: run in the measurement folder on the
// accepted calibration recording "sync.wav", it finds the sync pulse and
// measures the sound input's low-frequency response from the pulse's shape,
// for the optimiser to take off its measurements. No arguments.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "calibration/syncpulse.h"
#include "engine/measurement_files.h"
#include "engine/measurement_signal.h"
#include "tools/input_response.h"
#include "tools/tool_support.h"

namespace {

// Printed for --help; when any other argument is given, main prints it to the error output and
// returns 2 without running.
constexpr char kHelp[] =
    "Usage: merovantus [--help]\n"
    "\n"
    "Run in the measurement folder. Finds the sync pulse in \"sync.wav\" (16-bit\n"
    "PCM stereo) and measures the sound input's low-frequency response from its\n"
    "shape: the interface sends a sin^2 pulse 96 frames long (at 48 kHz); the\n"
    "first- or second-order Butterworth high-pass whose output fits the recorded\n"
    "pulse best (least squares, from 64 frames before the pulse to 0.8 of the\n"
    "pulse-to-signal time after it) is the input's response. Writes:\n"
    "  _SystemLoopback.mat  lines \"peak P\" (the pulse's peak, full scale 1),\n"
    "                       \"width W\" (frames), \"rate R\", \"corner_hz F\" (the\n"
    "                       high-pass's -3 dB corner), \"order N\" (1 or 2),\n"
    "                       then the input's response as a header line\n"
    "                       \"frequency gain_dB\" and rows \"frequency gain_dB\"\n"
    "                       at the third-octave centres from 10 Hz to 20 kHz\n"
    "  soundcardLF.txt      the header and rows at 12 points an octave from\n"
    "                       10 Hz, and at 20 kHz: the table vimbra takes off\n"
    "                       (a corner up to 200 Hz still lowers the band above)\n"
    "then \"done.txt\". \"done.txt\" and \"error.txt\" are deleted at the start.\n"
    "\n"
    "Exit status: 0 done; 1 no valid pulse (no_pulse), or a recording that is\n"
    "not 16-bit PCM stereo at the rate \"measurement_signal.txt\" gives, when it\n"
    "is there (bad_recording): nothing else written; 2 an output could not be\n"
    "written (write_failed); 143 terminated. \"error.txt\" holds the word, then on\n"
    "a line of its own the reason; the error output says the same, also when\n"
    "\"error.txt\" itself cannot be written.\n"
    "\n"
    "Environment:\n"
    "  MEROVANTUS_PULSE_MIN  lowest accepted peak, default 0.1\n"
    "  MEROVANTUS_PULSE_MAX  highest accepted peak (exclusive), default 1\n"
    "  MEASUREMENT_PULSE_TO_SIGNAL  seconds from the interface's pulse to a\n"
    "                       node's signal, default 0.05\n";

// Third-octave centres: the loopback's table.
constexpr std::array<double, 34> kThirdOctaves = {10,   12.5, 16,   20,   25,   31.5, 40,    50,    63,
                                               80,   100,  125,  160,  200,  250,  315,   400,   500,
                                               630,  800,  1000, 1250, 1600, 2000, 2500,  3150,  4000,
                                               5000, 6300, 8000, 10000, 12500, 16000, 20000};
// The whole band a correction takes the input off: a high corner still
// lowers the octaves above it, and vimbra holds a table's last row beyond it.
constexpr double kLowFrequencyEnd = 20000;
constexpr int kLowFrequencyPointsPerOctave = 12;
// The part of the time to the node's signal that belongs to the pulse.
constexpr double kPulseWindowShare = 0.8;

// The gain is rounded before it is written, and adding 0.0 turns a rounded -0 into +0. A gain of
// -0.0004 dB is therefore written as 0, not -0.
void AppendRow(std::string& out, double hz, const InputHighPass& input) {
  AppendNumber(out, hz);
  out += ' ';
  // Rounded to a thousandth of a dB: the fit is not finer.
  AppendNumber(out, std::round(InputHighPassDb(input, hz) * 1000) / 1000 + 0.0);
  out += '\n';
}

// All 34 third-octave centres from 10 Hz to 20 kHz, under the same header line as the
// low-frequency table. Run appends this after the loopback's own header lines.
std::string ThirdOctaveTable(const InputHighPass& input) {
  std::string out = "frequency gain_dB\n";
  for (const double hz : kThirdOctaves) AppendRow(out, hz, input);
  return out;
}

std::string LowFrequencyTable(const InputHighPass& input) {
  std::string out = "frequency gain_dB\n";
  // Row i lies at 10 x 2^(i/12) Hz. Rows run while that stays below 20 kHz: i = 131 gives about
  // 19330 Hz, and i = 132 gives 20480 Hz, which ends the loop. That makes 132 rows, plus the final
  // 20 kHz row.
  for (int i = 0;; ++i) {
    const double hz = 10 * std::exp2(static_cast<double>(i) / kLowFrequencyPointsPerOctave);
    if (hz >= kLowFrequencyEnd) break;
    // The frequency is rounded to hundredths before the gain is taken, so each row's gain belongs
    // to the frequency written. For example, i = 1 gives 10.594... Hz, which is written and
    // evaluated as 10.59.
    AppendRow(out, std::round(hz * 100) / 100, input);
  }
  // The loop always stops short of 20 kHz, so the band's end is added as an exact row of its own.
  AppendRow(out, kLowFrequencyEnd, input);
  return out;
}

// Why the pulse search refused the recording.
std::string PulseRefusal(int32_t status, double peak) {
  std::string peakText;
  AppendNumber(peakText, std::round(peak * 1000) / 1000);
  switch (status) {
    case kPulseTooHigh: return "the sync pulse peaks at " + peakText + " of full scale, too high (clipped)";
    case kPulseTooLow: return "the sync pulse peaks at " + peakText + " of full scale, too low (or none)";
    case kPulseWidthOut: return "no pulse of the sync pulse's width";
    default: return "no valid sync pulse";
  }
}

// The loopback's outputs from "sync.wav"; every refusal a ToolFailure with its reason.
int Run(int, char**) {
  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, ToolSetting("MEROVANTUS_PULSE_MIN", 0.1), ToolSetting("MEROVANTUS_PULSE_MAX", 1.0), 1.0f);
  double signal = 0.0;
  double peak = 0.0;
  int32_t width = 0;
  int32_t status = kWavNotRead;
  SyncPulseSpan span;
  // This is the default failure text. Its address goes to ReadWavFile, and whatever it holds after
  // a failed read becomes the bad_recording reason.
  std::string unread = std::string(kSyncRecordingFile) + " does not fit in memory";
  if (!ReadWavFile(analyzer, kSyncRecordingFile, &unread)) throw ToolFailure{1, "bad_recording", unread};
  // The nodes' recordings are measured at the signal's rate: an input
  // calibrated at another would be refused only then, node by node.
  const MeasurementSignalFileResult described = LoadMeasurementSignal(kMeasurementSignalFileName);
  // The rate is only compared when the measurement signal's file loaded. Without that file, a
  // recording at any rate goes on to the pulse search.
  if (described.ok && analyzer.sampleRate != described.signal.rate)
    throw ToolFailure{1, "bad_recording",
                      std::string(kSyncRecordingFile) + " is recorded at " + std::to_string(analyzer.sampleRate) +
                          " Hz; " + kMeasurementSignalFileName + " describes a signal at " +
                          std::to_string(described.signal.rate) + " Hz"};
  PrepareWavChannel(analyzer);
  DetectSyncPulse(analyzer, signal, peak, width, status, &span);
  const int32_t rate = analyzer.sampleRate;
  StopWhenTerminated();
  // Both are required. An accepted status whose span start is still negative is treated as no
  // pulse.
  if (status != kPulseAccepted || span.first < 0)
    throw ToolFailure{1, "no_pulse", std::string(kSyncRecordingFile) + ": " + PulseRefusal(status, peak)};
  const std::vector<float>& channel = analyzer.channel;
  // The span's end is clamped to the recording's length, so the peak search never reads past the
  // last sample.
  const auto end = channel.begin() + std::clamp<int64_t>(span.end, span.first, static_cast<int64_t>(channel.size()));
  // The peak frame is the first sample of largest magnitude within the span. Because magnitudes
  // are compared, a pulse recorded with inverted polarity is found as well.
  const auto peakAt = static_cast<int64_t>(
      std::max_element(channel.begin() + span.first, end,
                       [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
      channel.begin());
  const double pulseToSignal = ToolSetting("MEASUREMENT_PULSE_TO_SIGNAL", 0.05);
  // The window takes 0.8 of the pulse-to-signal time, truncated to whole frames. With the defaults
  // at 48 kHz: 0.8 x 0.05 s x 48000 = 1920 frames.
  const auto window = static_cast<int64_t>(kPulseWindowShare * pulseToSignal * rate);
  const std::optional<InputHighPass> input = FitInputHighPass(channel, peakAt, rate, window);
  // A failed fit stops the run with exit 1 before either output file is written.
  if (!input)
    throw ToolFailure{1, "no_pulse", std::string(kSyncRecordingFile) + ": the sync pulse lies too near the recording's end"};

  // The peak is written as detected, without rounding. The corner is rounded to a thousandth of a
  // hertz.
  std::string loopback = "peak ";
  AppendNumber(loopback, peak);
  loopback += "\nwidth ";
  loopback += std::to_string(width);
  loopback += "\nrate ";
  loopback += std::to_string(rate);
  loopback += "\ncorner_hz ";
  AppendNumber(loopback, std::round(input->cornerHz * 1000) / 1000);
  loopback += "\norder ";
  loopback += std::to_string(input->order);
  loopback += '\n';
  loopback += ThirdOctaveTable(*input);
  WriteToolOutputOrFail(kLoopbackMatFile, loopback);
  WriteToolOutputOrFail(kSoundCardTableFile, LowFrequencyTable(*input));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HandleHelp(argc, argv, kHelp)) return 0;
  // Any argument that HandleHelp did not take counts as a usage error.
  if (argc > 1) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  return RunTool("merovantus", Run, argc, argv);
}
