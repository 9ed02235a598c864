// merovantus, the loopback tool: run in the measurement folder on the
// accepted calibration recording "sync.wav", it finds the sync pulse and
// writes the input calibration the optimiser later reads. No arguments.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "calibration/syncpulse.h"
#include "tools/tool_support.h"

namespace {

constexpr char kHelp[] =
    "Usage: merovantus [--help]\n"
    "\n"
    "Run in the measurement folder. Finds the sync pulse in \"sync.wav\" (16-bit\n"
    "PCM stereo) and writes:\n"
    "  _SystemLoopback.mat  the pulse's peak (full scale 1), its width in frames,\n"
    "                       the sample rate, then the sound card's response as\n"
    "                       lines \"frequency gain_dB\": a flat table, 0 dB at the\n"
    "                       31 third-octave centres from 20 Hz to 20 kHz\n"
    "  soundcardLF.txt      the same flat table up to 200 Hz\n"
    "then \"done.txt\". \"done.txt\" and \"error.txt\" are deleted at the start.\n"
    "\n"
    "Exit status: 0 done; 1 no valid pulse (nothing written); 2 an output could\n"
    "not be written (\"error.txt\" holds one word: write_failed); 143 terminated.\n"
    "\n"
    "Environment:\n"
    "  MEROVANTUS_PULSE_MIN  lowest accepted peak, default 0.1\n"
    "  MEROVANTUS_PULSE_MAX  highest accepted peak (exclusive), default 1\n";

// Third-octave centres: the loopback of a sound card is flat over them.
constexpr std::array<double, 31> kThirdOctaves = {20,   25,   31.5, 40,   50,   63,    80,    100,   125,   160,  200,
                                               250,  315,  400,  500,  630,  800,   1000,  1250,  1600,  2000, 2500,
                                               3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
constexpr int kLowFrequencyEnd = 200;

std::string FlatTable(double upTo) {
  std::string out = "frequency gain_dB\n";
  for (const double hz : kThirdOctaves) {
    if (hz > upTo) break;
    AppendNumber(out, hz);
    out += " 0\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (HandleHelp(argc, argv, kHelp)) return 0;
  if (argc > 1) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  StartToolRun();

  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, ToolSetting("MEROVANTUS_PULSE_MIN", 0.1), ToolSetting("MEROVANTUS_PULSE_MAX", 1.0), 1.0f);
  double signal = 0.0;
  double peak = 0.0;
  int32_t width = 0;
  const int32_t status = AnalyzeSyncPulseFile(analyzer, "sync.wav", signal, peak, width, GainWriteBack::Off);
  const int32_t rate = analyzer.sampleRate;
  if (ToolTerminated()) return kTerminatedExit;
  if (status != kPulseAccepted) {
    std::fputs("merovantus: no valid sync pulse in sync.wav\n", stderr);
    return 1;
  }

  std::string loopback = "peak ";
  AppendNumber(loopback, peak);
  loopback += "\nwidth ";
  loopback += std::to_string(width);
  loopback += "\nrate ";
  loopback += std::to_string(rate);
  loopback += '\n';
  loopback += FlatTable(kThirdOctaves.back());

  const std::pair<const char*, std::string> outputs[] = {{"_SystemLoopback.mat", loopback},
                                                         {"soundcardLF.txt", FlatTable(kLowFrequencyEnd)}};
  for (const auto& [name, text] : outputs) {
    if (ToolTerminated()) return kTerminatedExit;
    if (!WriteToolOutput(name, text)) {
      ReportToolError("write_failed");
      return 2;
    }
  }
  if (ReportToolDone()) return 0;
  return ToolTerminated() ? kTerminatedExit : 2;
}
