// pavrel, the pair tool: run in the measurement folder after the optimiser
// with the pair count and the positions, it takes the pairs of symmetrically
// placed loudspeakers from "pavrel.txt" and gives both of a pair their common
// filters. The optimiser's filters are flat, so that common set is what each
// already holds: the results are carried over as they are.

#include <map>
#include <string>
#include <vector>

#include "tools/node_results.h"
#include "tools/tool_support.h"

namespace {

constexpr char kHelp[] =
    "Usage: pavrel PAIRS POSITIONS\n"
    "       pavrel --help\n"
    "\n"
    "Run in the measurement folder after vimbra. The primary lines of\n"
    "\"pavrel.txt\" (recording <key>.wav) taken two by two are the PAIRS pairs;\n"
    "POSITIONS is the secondary positions + 1. Both loudspeakers of a pair get\n"
    "their common filters. vimbra's filters and graphs are flat, so the common\n"
    "set is the flat one each holds: every paired key's <key>.txt is read and\n"
    "written again unchanged, each key shown in \"balivor.txt\" while in progress\n"
    "(held for BALIVOR_HOLD_MS, default 1100 ms); then \"done.txt\".\n"
    "\"done.txt\" and \"error.txt\" are deleted at the start.\n"
    "\n"
    "Exit status: 0 done; 1 bad input, 2 bad arguments or an output not written\n"
    "(\"error.txt\" holds one word: bad_arguments, bad_list, unknown_model,\n"
    "missing_results, write_failed); 143 terminated (no \"done.txt\").\n";

struct PairedNode {
  std::string key;
  ResultFileKind kind;
};

int Run(int argc, char** argv) {
  if (argc != 3) throw ToolFailure{2, "bad_arguments"};
  const auto pairs = ParseIntegerWord(argv[1]);
  const auto positions = ParseIntegerWord(argv[2]);
  if (!pairs || *pairs < 1 || !positions || *positions < 1) throw ToolFailure{2, "bad_arguments"};
  const auto lines = ReadListFile("pavrel.txt");
  if (!lines) throw ToolFailure{1, "bad_list"};

  // vimbra wrote each node's results for the kind the window named.
  const std::map<std::string, ResultFileKind> kinds = ReadNodeKinds();
  std::vector<PairedNode> nodes;
  for (const MeasurementListLine& line : *lines) {
    const auto recording = ParseListedRecording(line.recording);
    if (!recording || recording->position != 0) continue;
    const auto kind = NodeKindOf(kinds, recording->key, line.model);
    if (!kind) throw ToolFailure{1, "unknown_model"};
    nodes.push_back({recording->key, *kind});
  }
  if (nodes.size() < 2 * static_cast<size_t>(*pairs)) throw ToolFailure{1, "bad_list"};
  nodes.resize(2 * static_cast<size_t>(*pairs));
  for (size_t i = 0; i < nodes.size(); i += 2) {
    // A subwoofer's filters have nothing in common with a loudspeaker's.
    if ((nodes[i].kind == ResultFileKind::Subwoofer) != (nodes[i + 1].kind == ResultFileKind::Subwoofer))
      throw ToolFailure{1, "bad_list"};
  }

  std::vector<NodeResult> results;
  for (const PairedNode& node : nodes) {
    const auto result = ReadNodeResult(node.key, node.kind);
    if (!result) throw ToolFailure{1, "missing_results"};
    results.push_back(*result);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    StopWhenTerminated();
    if (!ShowKeyInProgress(nodes[i].key)) throw ToolFailure{2, "write_failed"};
    WriteToolOutputOrFail(nodes[i].key + ".txt", FormatResultFile(results[i], nodes[i].kind));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HandleHelp(argc, argv, kHelp)) return 0;
  return RunTool("pavrel", Run, argc, argv);
}
