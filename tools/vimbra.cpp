// vimbra, the optimiser: run in the measurement folder with the measured node
// count and the positions (secondary positions + 1), it reads the
// measurement list "vimbra.txt" and the recordings it names, measures each
// node's arrival and loudness, and writes its results. The filters and graphs
// it writes are flat.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "calibration/syncpulse.h"
#include "sim/room_timing.h"
#include "tools/node_results.h"
#include "tools/tool_support.h"

namespace {

constexpr char kHelp[] =
    "Usage: vimbra NODES POSITIONS\n"
    "       vimbra --help\n"
    "\n"
    "Run in the measurement folder. NODES is the count of primary recordings (the\n"
    "first NODES lines of \"vimbra.txt\"), POSITIONS the secondary positions + 1.\n"
    "A recording that is not <key>.wav (a key of 1 to 8 digits) is skipped.\n"
    "Field 2 of a line gives the node's kind: Tovra, Tovik, Tovel a subwoofer;\n"
    "Mirel, Marel a two-way; Mulen (every new-generation model) a three-way. Each\n"
    "recording is a 16-bit PCM stereo WAV with the sync pulse, then the node's\n"
    "signal; the microphone's correction file \"Microphones/KorvenaVesmi<serial>.txt\"\n"
    "must be present.\n"
    "\n"
    "For each node, in list order:\n"
    "  delay  (onset - pulse) / rate - 0.05 s: the pulse's peak frame to the first\n"
    "         frame from 1 ms past the pulse where the magnitude (averaged over 16\n"
    "         frames) exceeds max(noise + 20 dB, 10 % of the signal's peak), less the\n"
    "         room's fixed time from the pulse to the node's signal\n"
    "  level  the signal's RMS in dBFS, power-averaged over the node's positions\n"
    "  measured level: field 7 of the node's primary line\n"
    "The filters are flat: a new record's frequencies and Q with gain 0, roll-off\n"
    "and cancellation distance 0. The graphs are flat: every level 0 dB on the\n"
    "grid i x 24000/32768 Hz, i = 0..32767.\n"
    "\n"
    "Writes \"balivor.txt\" (the key in progress, then its graph rows, held for\n"
    "BALIVOR_HOLD_MS, default 1100 ms), then <key>.txt, <key>.tt (frequency and\n"
    "three levels), <key>.gra and <key>.grr (frequency and two levels) and\n"
    "<key>.gtd (the analysis: position, onset and pulse frame, delay, level),\n"
    "and \"done.txt\" last. \"done.txt\" and \"error.txt\" are deleted at the start.\n"
    "\n"
    "Exit status: 0 done; 1 bad input, 2 bad arguments or an output not written\n"
    "(\"error.txt\" holds one word: bad_arguments, bad_list, unknown_model,\n"
    "missing_correction, missing_recording, no_pulse, no_signal, write_failed);\n"
    "143 terminated (no \"done.txt\").\n";

// Frames the magnitude is averaged over, and the noise margin.
constexpr int64_t kSmoothingFrames = 16;
constexpr double kNoiseMarginFactor = 10.0;  // 20 dB
constexpr double kPeakFraction = 0.1;
// The noise is measured from 1 ms past the pulse until half the fixed time to
// the signal, before any node can be heard.
constexpr double kNoiseStartSeconds = 0.001;

struct Recording {
  int32_t position = 0;
  int64_t pulse = 0;
  int64_t onset = 0;
  int32_t rate = 0;
  double rmsDbfs = 0;
};

struct Node {
  std::string key;
  ResultFileKind kind = ResultFileKind::TwoWay;
  double measuredDb = 0;
  std::vector<std::string> files;  // primary first
  std::vector<Recording> recordings;
};

double Rms(const std::vector<float>& s, int64_t first, int64_t end) {
  if (end <= first) return 0.0;
  double sum = 0;
  for (int64_t i = first; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(end - first));
}

// The pulse, the signal's onset and its level in one recording.
Recording Analyse(WavAnalyzer& analyzer, const std::string& file) {
  bool read = false;
  try {
    read = ReadWavFile(analyzer, file);
  } catch (const std::bad_alloc&) {
  }
  if (!read) throw ToolFailure{1, "missing_recording"};
  PrepareWavChannel(analyzer);
  double signal = 0, pulse = 0;
  int32_t width = 0, status = kWavNotRead;
  SyncPulseSpan span;
  DetectSyncPulse(analyzer, signal, pulse, width, status, &span);
  if (status != kPulseAccepted) throw ToolFailure{1, "no_pulse"};

  const std::vector<float>& s = analyzer.channel;
  const auto n = static_cast<int64_t>(s.size());
  const int32_t rate = analyzer.sampleRate;
  const int64_t noiseFirst = std::min(n, span.end + static_cast<int64_t>(kNoiseStartSeconds * rate));
  const int64_t noiseEnd =
      std::clamp(span.first + static_cast<int64_t>(kRoomPulseToSignalSeconds * rate / 2), noiseFirst, n);
  const double noise = Rms(s, noiseFirst, noiseEnd);
  float peak = 0;
  // The pulse's tail past its detected end is far louder than a quiet node:
  // the signal is looked for where the noise is measured from on.
  for (int64_t i = noiseFirst; i < n; ++i) peak = std::max(peak, std::fabs(s[i]));
  const double threshold = std::max(noise * kNoiseMarginFactor, kPeakFraction * peak);
  if (peak <= 0 || peak <= threshold) throw ToolFailure{1, "no_signal"};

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
  if (onset < 0) throw ToolFailure{1, "no_signal"};
  for (int64_t j = std::max(noiseFirst, onset - kSmoothingFrames + 1); j <= onset; ++j) {
    if (std::fabs(s[j]) > threshold) {
      onset = j;
      break;
    }
  }
  int64_t last = n - 1;
  while (last > onset && std::fabs(s[last]) <= threshold) --last;
  const double rms = Rms(s, onset, last + 1);
  // The pulse marks the moment the node was told to start at its peak, not where it rises.
  int64_t pulseAt = span.first;
  for (int64_t i = span.first; i < std::min(span.end, n); ++i)
    if (std::fabs(s[i]) > std::fabs(s[pulseAt])) pulseAt = i;
  return {0, pulseAt, onset, rate, 20.0 * std::log10(rms)};
}

// The first `count` lines are the nodes; later lines of their keys with a
// position below `positions` add their recordings.
std::vector<Node> ListedNodes(int32_t count, int32_t positions) {
  const auto lines = ReadListFile("vimbra.txt");
  if (!lines) throw ToolFailure{1, "bad_list"};
  if (count < 1 || static_cast<size_t>(count) > lines->size()) throw ToolFailure{1, "bad_list"};
  std::vector<Node> nodes;
  std::map<std::string, size_t> byKey;
  for (size_t i = 0; i < lines->size(); ++i) {
    const MeasurementListLine& line = (*lines)[i];
    const auto recording = ParseListedRecording(line.recording);
    if (i < static_cast<size_t>(count)) {
      // A recording that is not <key>.wav never becomes a file name.
      if (!recording) {
        std::fprintf(stderr, "vimbra: line %zu skipped: not a node's recording\n", i + 1);
        continue;
      }
      const auto kind = NodeKindOfModel(line.model);
      const auto measured = line.LevelOffsetDb();
      if (recording->position != 0 || !measured || byKey.count(recording->key)) throw ToolFailure{1, "bad_list"};
      if (!kind) throw ToolFailure{1, "unknown_model"};
      if (!IsNodeKeyWord(line.microphone) ||
          !std::filesystem::is_regular_file("Microphones/KorvenaVesmi" + line.microphone + ".txt"))
        throw ToolFailure{1, "missing_correction"};
      byKey[recording->key] = nodes.size();
      nodes.push_back({recording->key, *kind, *measured, {line.recording}, {}});
      continue;
    }
    if (!recording || recording->position < 1 || recording->position >= positions) continue;
    const auto node = byKey.find(recording->key);
    if (node != byKey.end()) nodes[node->second].files.push_back(line.recording);
  }
  if (nodes.empty()) throw ToolFailure{1, "bad_list"};
  return nodes;
}

std::string AnalysisText(const Node& node, double delayS, double levelDb) {
  std::string text = "position onset pulse rate level_dBFS\n";
  for (const Recording& r : node.recordings) {
    text += std::to_string(r.position) + ' ' + std::to_string(r.onset) + ' ' + std::to_string(r.pulse) + ' ' +
            std::to_string(r.rate) + ' ';
    AppendNumber(text, r.rmsDbfs);
    text += '\n';
  }
  text += "delay ";
  AppendNumber(text, delayS);
  text += "\nlevel ";
  AppendNumber(text, levelDb);
  text += '\n';
  return text;
}

int Run(int argc, char** argv) {
  if (argc != 3) throw ToolFailure{2, "bad_arguments"};
  const auto count = ParseIntegerWord(argv[1]);
  const auto positions = ParseIntegerWord(argv[2]);
  if (!count || !positions || *positions < 1) throw ToolFailure{2, "bad_arguments"};
  std::vector<Node> nodes = ListedNodes(*count, *positions);

  WavAnalyzer analyzer;
  InitWavAnalyzer(analyzer, 0.01, 1.01, 1.0f);
  for (Node& node : nodes) {
    for (const std::string& file : node.files) {
      StopWhenTerminated();
      Recording r = Analyse(analyzer, file);
      r.position = ParseListedRecording(file)->position;
      node.recordings.push_back(r);
    }
  }
  for (const Node& node : nodes) {
    StopWhenTerminated();
    if (!ShowKeyInProgress(node.key)) throw ToolFailure{2, "write_failed"};
    const Recording& primary = node.recordings.front();
    const double delayS =
        static_cast<double>(primary.onset - primary.pulse) / primary.rate - kRoomPulseToSignalSeconds;
    double power = 0;
    for (const Recording& r : node.recordings) power += std::pow(10.0, r.rmsDbfs / 10.0);
    const double levelDb = 10.0 * std::log10(power / static_cast<double>(node.recordings.size()));

    NodeResult result = FlatNodeResult();
    result.delayS = delayS;
    result.levelDb = levelDb;
    result.measuredDb = node.measuredDb;
    WriteToolOutputOrFail(node.key + ".txt", FormatResultFile(result, node.kind));
    WriteToolOutputOrFail(node.key + ".tt", FlatGraphRows(3));
    WriteToolOutputOrFail(node.key + ".gra", FlatGraphRows(2));
    WriteToolOutputOrFail(node.key + ".grr", FlatGraphRows(2));
    WriteToolOutputOrFail(node.key + ".gtd", AnalysisText(node, delayS, levelDb));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HandleHelp(argc, argv, kHelp)) return 0;
  return RunTool("vimbra", Run, argc, argv);
}
