#include "tools/node_results.h"

#include <algorithm>
#include <array>

#include "engine/measurement_files.h"
#include "tools/node_response.h"
#include "tools/tool_support.h"

namespace {

constexpr int kMaxLevelColumns = 3;
// A measurement list: at most 124 nodes at four positions, each line short.
constexpr size_t kMaxListBytes = 256 * 1024;
// A graph file: 32768 rows of a few numbers.
constexpr size_t kMaxGraphBytes = 8 * 1024 * 1024;

// A new record's filters: the loudspeakers' shelves and notches, the
// subwoofers' notches (the subwoofer's four take the first notch slots).
constexpr std::array<double, 2> kNewHfShelfHz = {4000, 6000};
constexpr std::array<double, 2> kNewLfShelfHz = {300, 1500};
constexpr std::array<double, 6> kNewNotchHz = {1000, 100, 2000, 200, 400, 300};
constexpr double kNewNotchQ = 1.0;

}  // namespace

std::optional<ListedRecording> ParseListedRecording(std::string_view recording) {
  constexpr std::string_view kWav = ".wav";
  if (!recording.ends_with(kWav)) return std::nullopt;
  recording.remove_suffix(kWav.size());
  ListedRecording listed;
  const size_t underscore = recording.find('_');
  if (underscore != std::string_view::npos) {
    const std::string_view number = recording.substr(underscore + 1);
    const std::optional<int32_t> position = IsNodeKeyWord(number) ? ParseIntegerWord(number) : std::nullopt;
    if (!position || *position < 1) return std::nullopt;
    listed.position = *position;
    recording = recording.substr(0, underscore);
  }
  if (!IsNodeKeyWord(recording)) return std::nullopt;
  listed.key = std::string(recording);
  return listed;
}

std::optional<ResultFileKind> NodeKindOfModel(std::string_view model) {
  for (const char* sub : {"Tovra", "Tovik", "Tovel"})
    if (model == sub) return ResultFileKind::Subwoofer;
  for (const char* twoWay : {"Mirel", "Marel"})
    if (model == twoWay) return ResultFileKind::TwoWay;
  // Every new-generation model is listed as "Mulen": taken as three-way.
  if (model == "Mulen") return ResultFileKind::ThreeWay;
  return std::nullopt;
}

std::map<std::string, ResultFileKind> ReadNodeKinds() {
  const std::optional<std::string> text = ReadToolInput(kNodeKindsFileName, kMaxListBytes);
  return text ? ParseNodeKinds(*text) : std::map<std::string, ResultFileKind>{};
}

std::map<std::string, int32_t> ReadNodeCrossovers() {
  const std::optional<std::string> text = ReadToolInput(kNodeKindsFileName, kMaxListBytes);
  return text ? ParseNodeCrossovers(*text) : std::map<std::string, int32_t>{};
}

std::optional<ResultFileKind> NodeKindOf(const std::map<std::string, ResultFileKind>& kinds, const std::string& key,
                                         std::string_view model) {
  if (const auto found = kinds.find(key); found != kinds.end()) return found->second;
  return NodeKindOfModel(model);
}

std::optional<std::vector<MeasurementListLine>> ReadListFile(const std::string& path) {
  const std::optional<std::string> text = ReadToolInput(path, kMaxListBytes);
  if (!text) return std::nullopt;
  return ParseMeasurementList(*text);
}

NodeResult FlatNodeResult() {
  NodeResult r;
  for (size_t i = 0; i < 2; ++i) {
    r.hfShelves[i].frequencyHz = kNewHfShelfHz[i];
    r.lfShelves[i].frequencyHz = kNewLfShelfHz[i];
  }
  for (size_t i = 0; i < r.notches.size(); ++i) r.notches[i] = {kNewNotchHz[i], 0.0, kNewNotchQ};
  return r;
}

std::optional<NodeResult> ReadNodeResult(const std::string& key, ResultFileKind kind) {
  const std::optional<std::string> text = ReadToolInput(key + kResultFileExtension, kMaxResultFileBytes);
  if (!text) return std::nullopt;
  return ParseResultFile(*text, kind);
}

bool WriteNodeResult(const std::string& key, ResultFileKind kind, const NodeResult& result) {
  return WriteToolOutput(key + kResultFileExtension, FormatResultFile(result, kind));
}

const std::string& FlatGraphRows(int levels) {
  static std::array<std::string, kMaxLevelColumns + 1> cache;
  std::string& rows = cache.at(static_cast<size_t>(levels));
  if (!rows.empty()) return rows;
  std::string zeros;
  for (int c = 0; c < levels; ++c) zeros += " 0";
  zeros += '\n';
  rows.reserve(static_cast<size_t>(kLinearGraphRows) * (16 + zeros.size()));
  for (const double hz : LinearGraphGrid()) {
    AppendNumber(rows, hz);
    rows += zeros;
  }
  return rows;
}

std::optional<GraphColumns> ReadGraphFile(const std::string& path, int levels) {
  const std::optional<std::string> text = ReadToolInput(path, kMaxGraphBytes);
  if (!text || levels < 1) return std::nullopt;
  std::vector<double> numbers;
  const std::string_view blanks = " \t\r\n";
  for (size_t at = text->find_first_not_of(blanks); at != std::string::npos; at = text->find_first_not_of(blanks, at)) {
    const size_t stop = std::min(text->find_first_of(blanks, at), text->size());
    const std::optional<double> v = ParseDecimalWord(std::string_view(*text).substr(at, stop - at));
    if (!v) return std::nullopt;
    numbers.push_back(*v);
    at = stop;
  }
  const size_t width = static_cast<size_t>(levels) + 1;
  if (numbers.empty() || numbers.size() % width != 0) return std::nullopt;
  GraphColumns g;
  g.levelsDb.resize(static_cast<size_t>(levels));
  for (size_t row = 0; row < numbers.size(); row += width) {
    if (!g.frequenciesHz.empty() && !(numbers[row] > g.frequenciesHz.back())) return std::nullopt;
    g.frequenciesHz.push_back(numbers[row]);
    for (size_t c = 0; c < g.levelsDb.size(); ++c) g.levelsDb[c].push_back(numbers[row + 1 + c]);
  }
  return g;
}

namespace {

// Linear between rows, held beyond the ends; `at` rising.
std::vector<double> ColumnAt(const std::vector<double>& hz, const std::vector<double>& db,
                             const std::vector<double>& at) {
  std::vector<double> out;
  out.reserve(at.size());
  size_t upper = 0;
  for (const double f : at) {
    while (upper < hz.size() && hz[upper] < f) ++upper;
    if (upper < hz.size() && hz[upper] == f) {
      out.push_back(db[upper]);
    } else if (upper == 0) {
      out.push_back(db.front());
    } else if (upper == hz.size()) {
      out.push_back(db.back());
    } else {
      const size_t lower = upper - 1;
      out.push_back(db[lower] + (f - hz[lower]) / (hz[upper] - hz[lower]) * (db[upper] - db[lower]));
    }
  }
  return out;
}

}  // namespace

std::optional<NodeGraphs> ReadNodeGraphs(const std::string& base) {
  std::optional<GraphColumns> third = ReadGraphFile(base + kThirdOctaveExtension, 2);
  std::optional<GraphColumns> fine = ReadGraphFile(base + kFineResponseExtension, 2);
  if (!third || !fine) return std::nullopt;
  NodeGraphs g;
  g.multiThirdDb = ColumnAt(third->frequenciesHz, third->levelsDb[0], fine->frequenciesHz);
  g.singleThirdDb = ColumnAt(third->frequenciesHz, third->levelsDb[1], fine->frequenciesHz);
  g.hz = std::move(fine->frequenciesHz);
  g.multiFineDb = std::move(fine->levelsDb[0]);
  g.singleFineDb = std::move(fine->levelsDb[1]);
  return g;
}

bool ShowKeyInProgress(const std::string& key) { return ShowKeyInProgress(key, FlatGraphRows(3)); }

bool ShowKeyInProgress(const std::string& key, const std::string& rows) {
  const bool written = WriteToolOutput(kProgressFile, key + "\n" + rows);
  HoldKeyInProgress();
  return written;
}

std::string GraphRows(const std::vector<double>& hz, const std::vector<const std::vector<double>*>& columns) {
  std::string rows;
  rows.reserve(hz.size() * 24 * (columns.size() + 1));
  for (size_t i = 0; i < hz.size(); ++i) {
    AppendNumber(rows, hz[i]);
    for (const std::vector<double>* column : columns) {
      rows += ' ';
      AppendNumber(rows, (*column)[i]);
    }
    rows += '\n';
  }
  return rows;
}
