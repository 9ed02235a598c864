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

// The lines of a list file; nothing when it does not open.
std::optional<std::vector<MeasurementListLine>> ReadListFile(const std::string& path);

// Results with a new record's filter frequencies and Q, every gain 0,
// roll-off and cancellation distance 0.
NodeResult FlatNodeResult();

std::optional<NodeResult> ReadNodeResult(const std::string& key, ResultFileKind kind);
bool WriteNodeResult(const std::string& key, ResultFileKind kind, const NodeResult& result);

// Rows on the third-octave graph's linear grid (LinearGraphGrid), each
// frequency then `levels` columns of 0 dB.
const std::string& FlatGraphRows(int levels);

// A graph file's rows: frequency, then `levels` columns (dB), on rising
// frequencies. Nothing when the file is missing, a row is short or not
// numbers, or the frequencies do not rise.
struct GraphColumns {
  std::vector<double> frequenciesHz;
  std::vector<std::vector<double>> levelsDb;  // one vector per column
};
std::optional<GraphColumns> ReadGraphFile(const std::string& path, int levels);

// A node's measured graphs on the fit's rows, those of <base>.grr: its
// MultiPoint and SinglePoint columns, and <base>.gra's, whose rows lie on the
// linear grid, read at the same frequencies (linear between rows, held beyond
// the ends). Nothing when either file cannot be read.
struct NodeGraphs {
  std::vector<double> hz;
  std::vector<double> multiThirdDb, singleThirdDb;
  std::vector<double> multiFineDb, singleFineDb;
};
std::optional<NodeGraphs> ReadNodeGraphs(const std::string& base);

// "balivor.txt": the key in progress, then its graph rows (flat ones when
// none are given); then held for the window's poll to see.
bool ShowKeyInProgress(const std::string& key);
bool ShowKeyInProgress(const std::string& key, const std::string& rows);

// Graph rows: each frequency, then the columns' values at it.
std::string GraphRows(const std::vector<double>& hz, const std::vector<const std::vector<double>*>& columns);
