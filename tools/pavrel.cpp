// pavrel, the pair tool: run in the measurement folder after the optimiser
// with the pair count and the positions, it takes the pairs of symmetrically
// placed loudspeakers from "pavrel.txt" and gives both of a pair common
// filters, fitted to the power average of both measured responses; each
// keeps its own delay and level.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/measurement_files.h"
#include "tools/node_results.h"
#include "tools/room_fit.h"
#include "tools/tool_support.h"

namespace {

constexpr char kHelp[] =
    "Usage: pavrel PAIRS POSITIONS\n"
    "       pavrel --help\n"
    "\n"
    "Run in the measurement folder after vimbra. The primary lines of\n"
    "\"pavrel.txt\" (recording <key>.wav) taken two by two are the PAIRS pairs;\n"
    "POSITIONS is the secondary positions + 1. Both loudspeakers of a pair get\n"
    "common filters: the room fit (as vimbra's) on the power average of the\n"
    "MultiPoint columns of both <key>.gra files vimbra wrote, read at the rows\n"
    "of <key>.grr (linear between <key>.gra's rows); a two-way and a\n"
    "three-way share the two-way's set, the three-way keeping notches 5 and 6.\n"
    "Each <key>.txt\n"
    "keeps its delay, level and measured level and takes the common filters and\n"
    "the fit's figures (see vimbra --help); each <key>.tt gets the node's own\n"
    "measured column (MultiPoint of <key>.grr) with the common\n"
    "filter. Each key is shown in \"balivor.txt\" with its rows while in\n"
    "progress (held for BALIVOR_HOLD_MS, default 1100 ms); then\n"
    "\"done.txt\".\n"
    "\"done.txt\" and \"error.txt\" are deleted at the start.\n"
    "\n"
    "Exit status: 0 done; 1 bad input, 2 bad arguments or an output not written\n"
    "(\"error.txt\" holds one word: bad_arguments, bad_list, unknown_model,\n"
    "missing_results, missing_graphs, write_failed); 143 terminated (no\n"
    "\"done.txt\").\n";

struct PairedNode {
  std::string key;
  ResultFileKind kind;
};

int Run(int argc, char** argv) {
  if (argc != 3) throw ToolFailure{2, "bad_arguments"};
  const auto pairs = ParseIntegerWord(argv[1]);
  const auto positions = ParseIntegerWord(argv[2]);
  if (!pairs || *pairs < 1 || !positions || *positions < 1) throw ToolFailure{2, "bad_arguments"};
  const auto lines = ReadListFile(kStereoPairListFile);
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
  std::vector<NodeGraphs> graphs;
  for (const PairedNode& node : nodes) {
    const auto result = ReadNodeResult(node.key, node.kind);
    if (!result) throw ToolFailure{1, "missing_results"};
    results.push_back(*result);
    std::optional<NodeGraphs> graph = ReadNodeGraphs(node.key);
    if (!graph) throw ToolFailure{1, "missing_graphs"};
    graphs.push_back(std::move(*graph));
  }
  for (size_t i = 0; i < nodes.size(); i += 2) {
    // Both responses on one grid, as vimbra writes them.
    if (graphs[i].hz != graphs[i + 1].hz) throw ToolFailure{1, "missing_graphs"};
    const std::vector<double> average = PowerAverageDb(std::vector{graphs[i].multiThirdDb, graphs[i + 1].multiThirdDb});
    // A two-way beside a three-way: the set both can hold; the three-way keeps its notches 5 and 6.
    const ResultFileKind kind = nodes[i].kind == ResultFileKind::TwoWay ? nodes[i].kind : nodes[i + 1].kind;
    const RoomFit fit = FitRoom(HzSpan(graphs[i].hz), DbSpan(average), kind, results[i]);
    for (size_t j = i; j < i + 2; ++j) {
      StopWhenTerminated();
      // As vimbra draws it: the node's own fine MultiPoint response.
      const std::vector<double>& measured = graphs[j].multiFineDb;
      const std::vector<double> optimised = OptimisedDb(measured, fit.filterDb);
      const std::string rows = GraphRows(graphs[j].hz, {&measured, &fit.filterDb, &optimised});
      ShowKeyInProgress(nodes[j].key, rows);
      CopyFilters(fit.filters, ResultNotchCount(kind), results[j]);
      StoreFitFigures(fit.figures, results[j]);
      WriteToolOutputOrFail(nodes[j].key + kResultFileExtension, FormatResultFile(results[j], nodes[j].kind));
      WriteToolOutputOrFail(nodes[j].key + kNodeGraphExtension, rows);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (HandleHelp(argc, argv, kHelp)) return 0;
  return RunTool("pavrel", Run, argc, argv);
}
