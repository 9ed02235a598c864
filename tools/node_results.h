#pragma once
// The files the optimiser and the pair and cancellation tools share: the
// lists they are given ("vimbra.txt", "pavrel.txt", "hollimard.txt"), each
// node's <key>.txt results, the flat response graphs and "balivor.txt", the
// key in progress with its graph. Plain C++.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/measurement_list.h"
#include "engine/result_files.h"

// A list line's recording: the node key, and 0 for the primary position or
// the secondary position's number. Nothing for a recording that is not
// "<key>.wav" or "<key>_<n>.wav" with a key of 1 to 8 digits: such a word
// never becomes a file name.
struct ListedRecording {
  std::string key;
  int32_t position = 0;
};
std::optional<ListedRecording> ParseListedRecording(std::string_view recording);

// The node kind of field 2; nothing for a model the tools do not know.
std::optional<ResultFileKind> NodeKindOfModel(std::string_view model);
// The node kinds the calibration window wrote ("node_kinds.txt"); empty
// when the file is missing.
std::map<std::string, ResultFileKind> ReadNodeKinds();
// The crossovers the subwoofers will play at, from the same file, by key.
std::map<std::string, int32_t> ReadNodeCrossovers();
// The kind of a listed node: the window's word for its key, else its model's.
std::optional<ResultFileKind> NodeKindOf(const std::map<std::string, ResultFileKind>& kinds, const std::string& key,
                                         std::string_view model);

// The lines of a list file with their line numbers. Throws bad_list, with
// "file:line: reason", when it does not open or a line is malformed.
struct ListedLine {
  size_t number = 0;
  MeasurementListLine line;
};
std::vector<ListedLine> ReadListFile(const std::string& path);
// "file:line: ", for a reason about a list line.
std::string ListLinePlace(const std::string& path, size_t number);

// Results with a new record's filter frequencies and Q, every gain 0,
// roll-off and cancellation distance 0.
NodeResult FlatNodeResult();

// <key>.txt as vimbra wrote it for the kind. Throws missing_results when it
// is missing or not such a file, bad_results ("file:line: reason") for a
// value beyond what a measurement gives (a delay of more than 1 s, a level
// beyond -200..200 dB, a distance beyond the editors' 0..50 m, ...).
NodeResult ReadNodeResult(const std::string& key, ResultFileKind kind);
bool WriteNodeResult(const std::string& key, ResultFileKind kind, const NodeResult& result);

// Rows on the third-octave graph's linear grid (LinearGraphGrid), each
// frequency then `levels` columns of 0 dB.
const std::string& FlatGraphRows(int levels);

// A graph file's rows: frequency, then `levels` columns (dB), on rising
// frequencies up to 24 kHz, levels within 200 dB of the graph's 0 dB.
// Nothing when the file is missing, a row is short or not numbers, or a
// value is beyond those bounds; then `reason`, when given, says
// "file:line: why".
struct GraphColumns {
  std::vector<double> frequenciesHz;
  std::vector<std::vector<double>> levelsDb;  // one vector per column
};
std::optional<GraphColumns> ReadGraphFile(const std::string& path, int levels, std::string* reason = nullptr);

// A node's measured graphs on the fit's rows, those of <base>.grr: its
// MultiPoint and SinglePoint columns, and <base>.gra's, whose rows lie on the
// linear grid, read at the same frequencies (linear between rows, held beyond
// the ends). Nothing when either file cannot be read.
struct NodeGraphs {
  std::vector<double> hz;
  std::vector<double> multiThirdDb, singleThirdDb;
  std::vector<double> multiFineDb, singleFineDb;
};
std::optional<NodeGraphs> ReadNodeGraphs(const std::string& base, std::string* reason = nullptr);

// "balivor.txt": the key in progress, then its graph rows (flat ones when
// none are given); then held for the window's poll to see. Throws
// write_failed when it cannot be written.
void ShowKeyInProgress(const std::string& key);
void ShowKeyInProgress(const std::string& key, const std::string& rows);

// Graph rows: each frequency, then the columns' values at it.
std::string GraphRows(const std::vector<double>& hz, const std::vector<const std::vector<double>*>& columns);
