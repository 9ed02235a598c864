// hollimardet1, the cancellation tool: run in the measurement folder after
// the optimiser with the pair count (1) and the distance between the main and
// the back-wall subwoofer, it gives both subwoofers named in "hollimard.txt"
// that cancellation distance. Their filters stay the optimiser's flat ones.

#include <string>
#include <vector>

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
    "written again with DISTANCE as the cancellation distance; the filters and\n"
    "graphs stay flat as vimbra wrote them. Each key is shown in \"balivor.txt\"\n"
    "while in progress (held for BALIVOR_HOLD_MS, default 1100 ms); then\n"
    "\"done.txt\". \"done.txt\" and \"error.txt\" are deleted at the start.\n"
    "\n"
    "Exit status: 0 done; 1 bad input, 2 bad arguments or an output not written\n"
    "(\"error.txt\" holds one word: bad_arguments, bad_list, missing_results,\n"
    "write_failed); 143 terminated (no \"done.txt\").\n";

int Run(int argc, char** argv) {
  if (argc != 3) throw ToolFailure{2, "bad_arguments"};
  const auto pairs = ParseIntegerWord(argv[1]);
  const auto distance = ParseDecimalWord(argv[2]);
  if (!pairs || *pairs != 1 || !distance || *distance < 0) throw ToolFailure{2, "bad_arguments"};
  const auto lines = ReadListFile("hollimard.txt");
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
    result->cancelDistanceM = *distance;
    results.push_back(*result);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    StopWhenTerminated();
    if (!ShowKeyInProgress(keys[i])) throw ToolFailure{2, "write_failed"};
    WriteToolOutputOrFail(keys[i] + ".txt", FormatResultFile(results[i], ResultFileKind::Subwoofer));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HandleHelp(argc, argv, kHelp)) return 0;
  return RunTool("hollimardet1", Run, argc, argv);
}
