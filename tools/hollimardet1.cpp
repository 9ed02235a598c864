// hollimardet1, the cancellation tool: run in the measurement folder after
// the optimiser with the pair count (1) and the distance between the main and
// the back-wall subwoofer, it gives both subwoofers named in "hollimard.txt"
// their cancellation distance: the one given, or, given 0, the one their
// measured arrivals span. Their filters stay the optimiser's.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/measurement_files.h"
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
    "number (\"1.016000\") whatever the locale. Both subwoofers' <key>.txt are\n"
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
    "write_failed); 143 terminated (no \"done.txt\").\n";

// The wave of the main subwoofer reaches the back-wall one after the time
// both take to the listener between them.
double CancellationFromArrivals(const NodeResult& main, const NodeResult& back) {
  const double metres = (std::max(main.delayS, 0.0) + std::max(back.delayS, 0.0)) * kSpeedOfSound;
  return std::clamp(metres, 0.0, static_cast<double>(kDistanceRangeM.high));
}

int Run(int argc, char** argv) {
  if (argc != 3) throw ToolFailure{2, "bad_arguments"};
  const auto pairs = ParseIntegerWord(argv[1]);
  const auto distance = ParseDecimalWord(argv[2]);
  if (!pairs || *pairs != 1 || !distance || *distance < 0) throw ToolFailure{2, "bad_arguments"};
  const auto lines = ReadListFile(kCancelPairListFile);
  if (!lines) throw ToolFailure{1, "bad_list"};

  std::vector<std::string> keys;
  for (const MeasurementListLine& line : *lines) {
    const auto recording = ParseListedRecording(line.recording);
    if (!recording || recording->position != 0) continue;
    if (NodeKindOfModel(line.model) != ResultFileKind::Subwoofer) throw ToolFailure{1, "bad_list"};
    keys.push_back(recording->key);
    if (keys.size() == 2) break;
  }
  if (keys.size() != 2) throw ToolFailure{1, "bad_list"};

  std::vector<NodeResult> results;
  for (const std::string& key : keys) {
    auto result = ReadNodeResult(key, ResultFileKind::Subwoofer);
    if (!result) throw ToolFailure{1, "missing_results"};
    results.push_back(*result);
  }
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
