// hollimardet1, the cancellation tool: run in the measurement folder after
// the optimiser with the pair count (1) and the distance between the main and
// the back-wall subwoofer, it gives both subwoofers named in "hollimard.txt"
// their cancellation distance: the one given, or, given 0, the one their
// measured arrivals span. Their filters stay the optimiser's.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/measurement_files.h"
#include "engine/printable_text.h"
#include "engine/units.h"
#include "engine/value_limits.h"
#include "tools/node_results.h"
#include "tools/tool_support.h"

namespace {

constexpr char kHelp[] =
    "Usage: hollimardet1 1 DISTANCE\n"
    "       hollimardet1 --help\n"
    "\n"
    "Run in the measurement folder after vimbra. The first two primary lines of\n"
    "\"hollimard.txt\" (recording <key>.wav) name the main and the back-wall\n"
    "subwoofer; DISTANCE is the distance between them in metres, a C-notation\n"
    "number (\"1.016000\") from 0 to 50 whatever the locale. Both subwoofers' <key>.txt are\n"
    "written again with the cancellation distance: DISTANCE, or when DISTANCE\n"
    "is 0 the distance sound covers in the sum of both measured arrivals (the\n"
    "delays vimbra wrote, at 344 m/s: the listener between the two on their\n"
    "axis), at most 50 m. The filters and graphs stay as vimbra wrote them.\n"
    "Each key is shown in \"balivor.txt\"\n"
    "while in progress (held for BALIVOR_HOLD_MS, default 1100 ms); then\n"
    "\"done.txt\". \"done.txt\" and \"error.txt\" are deleted at the start.\n"
    "\n"
    "Exit status: 0 done; 1 bad input, 2 bad arguments or an output not written\n"
    "(\"error.txt\" holds one word: bad_arguments, bad_list, missing_results,\n"
    "bad_results, write_failed; then on a line of its own the reason: which\n"
    "file, line and why); 143 terminated (no \"done.txt\").\n";

// The wave of the main subwoofer reaches the back-wall one after the time
// both take to the listener between them.
double CancellationFromArrivals(const NodeResult& main, const NodeResult& back) {
  const double metres = (std::max(main.delayS, 0.0) + std::max(back.delayS, 0.0)) * kSpeedOfSound;
  return std::clamp(metres, 0.0, static_cast<double>(kDistanceRangeM.high));
}

int Run(int argc, char** argv) {
  if (argc != 3) throw ToolFailure{2, "bad_arguments", "expected two arguments: 1 DISTANCE"};
  const auto pairs = ParseIntegerWord(argv[1]);
  const auto distance = ParseDecimalWord(argv[2]);
  if (!pairs || *pairs != 1) throw ToolFailure{2, "bad_arguments", "the pair count " + QuotedWord(argv[1]) + " is not 1"};
  // The distance the editors hold, no more: it becomes the subwoofers' cancellation distance.
  if (!distance || *distance < kDistanceRangeM.low || *distance > kDistanceRangeM.high)
    throw ToolFailure{2, "bad_arguments",
                      "DISTANCE " + QuotedWord(argv[2]) + " is not a number of metres from 0 to 50 (C notation)"};
  const std::vector<ListedLine> lines = ReadListFile(kCancelPairListFile);

  std::vector<std::string> keys;
  for (const ListedLine& listed : lines) {
    const auto recording = ParseListedRecording(listed.line.recording);
    if (!recording || recording->position != 0) continue;
    if (NodeKindOfModel(listed.line.model) != ResultFileKind::Subwoofer)
      throw ToolFailure{1, "bad_list", ListLinePlace(kCancelPairListFile, listed.number) + "the model " +
                                           QuotedWord(listed.line.model) + " is no subwoofer's"};
    keys.push_back(recording->key);
    if (keys.size() == 2) break;
  }
  if (keys.size() != 2)
    throw ToolFailure{1, "bad_list", std::string(kCancelPairListFile) + ": " + std::to_string(keys.size()) +
                                         " subwoofers' primary lines where the pair needs 2"};

  std::vector<NodeResult> results;
  for (const std::string& key : keys) results.push_back(ReadNodeResult(key, ResultFileKind::Subwoofer));
  const double cancelM = *distance > 0 ? *distance : CancellationFromArrivals(results[0], results[1]);
  for (NodeResult& r : results) r.cancelDistanceM = cancelM;
  for (size_t i = 0; i < keys.size(); ++i) {
    StopWhenTerminated();
    ShowKeyInProgress(keys[i]);
    WriteToolOutputOrFail(keys[i] + kResultFileExtension, FormatResultFile(results[i], ResultFileKind::Subwoofer));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HandleHelp(argc, argv, kHelp)) return 0;
  return RunTool("hollimardet1", Run, argc, argv);
}
