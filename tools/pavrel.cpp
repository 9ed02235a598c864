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
#include "engine/printable_text.h"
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
    "missing_results, bad_results, missing_graphs, write_failed; then on a line\n"
    "of its own the reason: which file, line and why); 143 terminated (no\n"
    "\"done.txt\").\n";

struct PairedNode {
  std::string key;
  ResultFileKind kind;
  size_t line;  // of "pavrel.txt"
};

// Pairs of at most 123 loudspeakers; the primary and three secondary positions.
constexpr int32_t kMaxPairs = 61, kMaxPositions = 4;

int Run(int argc, char** argv) {
  if (argc != 3) throw ToolFailure{2, "bad_arguments", "expected two arguments: PAIRS POSITIONS"};
  const auto pairs = ParseIntegerWord(argv[1]);
  const auto positions = ParseIntegerWord(argv[2]);
  if (!pairs || *pairs < 1 || *pairs > kMaxPairs)
    throw ToolFailure{2, "bad_arguments", "PAIRS " + QuotedWord(argv[1]) + " is not a whole number from 1 to 61"};
  if (!positions || *positions < 1 || *positions > kMaxPositions)
    throw ToolFailure{2, "bad_arguments", "POSITIONS " + QuotedWord(argv[2]) + " is not a whole number from 1 to 4"};
  const std::vector<ListedLine> lines = ReadListFile(kStereoPairListFile);

  // vimbra wrote each node's results for the kind the window named.
  const std::map<std::string, ResultFileKind> kinds = ReadNodeKinds();
  std::vector<PairedNode> nodes;
  for (const ListedLine& listed : lines) {
    const MeasurementListLine& line = listed.line;
    const auto recording = ParseListedRecording(line.recording);
    if (!recording || recording->position != 0) continue;
    const auto kind = NodeKindOf(kinds, recording->key, line.model);
    if (!kind)
      throw ToolFailure{1, "unknown_model", ListLinePlace(kStereoPairListFile, listed.number) + "unknown model " +
                                                QuotedWord(line.model) + " and no kind in " + kNodeKindsFileName};
    nodes.push_back({recording->key, *kind, listed.number});
  }
  if (nodes.size() < 2 * static_cast<size_t>(*pairs))
    throw ToolFailure{1, "bad_list",
                      std::string(kStereoPairListFile) + ": " + std::to_string(*pairs) + " pairs asked for, " +
                          std::to_string(nodes.size()) + " nodes' primary lines listed"};
  nodes.resize(2 * static_cast<size_t>(*pairs));
  for (size_t i = 0; i < nodes.size(); i += 2) {
    // A subwoofer's filters have nothing in common with a loudspeaker's.
    if ((nodes[i].kind == ResultFileKind::Subwoofer) != (nodes[i + 1].kind == ResultFileKind::Subwoofer))
      throw ToolFailure{1, "bad_list", ListLinePlace(kStereoPairListFile, nodes[i + 1].line) +
                                           "a subwoofer paired with a loudspeaker"};
  }

  std::vector<NodeResult> results;
  std::vector<NodeGraphs> graphs;
  for (const PairedNode& node : nodes) {
    results.push_back(ReadNodeResult(node.key, node.kind));
    std::string why;
    std::optional<NodeGraphs> graph = ReadNodeGraphs(node.key, &why);
    if (!graph) throw ToolFailure{1, "missing_graphs", why};
    graphs.push_back(std::move(*graph));
  }
  for (size_t i = 0; i < nodes.size(); i += 2) {
    // Both responses on one grid, as vimbra writes them.
    if (graphs[i].hz != graphs[i + 1].hz)
      throw ToolFailure{1, "missing_graphs", nodes[i].key + kFineResponseExtension + " and " + nodes[i + 1].key +
                                                 kFineResponseExtension + " have different rows"};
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
