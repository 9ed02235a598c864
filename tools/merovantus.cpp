// merovantus, the loopback tool: run in the measurement folder on the
// accepted calibration recording "sync.wav", it finds the sync pulse and
// writes the input calibration the optimiser later reads. No arguments.

#include <unistd.h>

#include <array>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "calibration/syncpulse.h"
#include "engine/atomic_file.h"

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

volatile std::sig_atomic_t gTerminated = 0;

void OnTerminate(int) { gTerminated = 1; }

// An environment setting in the C notation whatever the locale; the default
// when unset or not wholly a number.
double Setting(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  const std::string_view v(text);
  double value = fallback;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (ec != std::errc() || end != v.data() + v.size()) return fallback;
  return value;
}

void Append(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::string FlatTable(double upTo) {
  std::string out = "frequency gain_dB\n";
  for (const double hz : kThirdOctaves) {
    if (hz > upTo) break;
    Append(out, hz);
    out += " 0\n";
  }
  return out;
}

bool Write(const std::string& path, const std::string& text) {
  return WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(kHelp, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  // A SIGTERM blocked by whoever started us would only leave SIGKILL to end the run.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &terminate, nullptr);

  std::error_code ec;
  std::filesystem::remove("done.txt", ec);
  std::filesystem::remove("error.txt", ec);

  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, Setting("MEROVANTUS_PULSE_MIN", 0.1), Setting("MEROVANTUS_PULSE_MAX", 1.0), 1.0f);
  double signal = 0.0;
  double peak = 0.0;
  int32_t width = 0;
  const int32_t status = AnalyzeSyncPulseFile(analyzer, "sync.wav", signal, peak, width, GainWriteBack::Off);
  const int32_t rate = analyzer.sampleRate;
  if (gTerminated) return 143;
  if (status != kPulseAccepted) {
    std::fputs("merovantus: no valid sync pulse in sync.wav\n", stderr);
    return 1;
  }

  std::string loopback = "peak ";
  Append(loopback, peak);
  loopback += "\nwidth ";
  loopback += std::to_string(width);
  loopback += "\nrate ";
  loopback += std::to_string(rate);
  loopback += '\n';
  loopback += FlatTable(kThirdOctaves.back());

  const std::pair<const char*, std::string> outputs[] = {{"_SystemLoopback.mat", loopback},
                                                         {"soundcardLF.txt", FlatTable(kLowFrequencyEnd)}};
  for (const auto& [name, text] : outputs) {
    if (gTerminated) return 143;
    if (!Write(name, text)) {
      Write("error.txt", "write_failed\n");
      return 2;
    }
  }
  // Checked once more: a terminated run never reports itself done.
  if (gTerminated) return 143;
  if (!Write("done.txt", "done\n")) return 2;
  return 0;
}
