/*
 * Reads and writes the files the node tools share: list files and their recording names, node
 * kinds from the kinds file or the model word, each node's result file, measured graph files and
 * the progress file. ReadNodeResult lets ParseResultFile build the result, then walks the same
 * text word by word in step with ForEachResultValue so that a value beyond its label's bound is
 * reported with its line. ReadNodeGraphs reads a third-octave and a fine graph file through
 * ReadGraphFile and interpolates the third-octave columns onto the fine file's frequencies. Graph
 * rows are written as text by FlatGraphRows and GraphRows, and ShowKeyInProgress writes them to
 * the progress file.
 */
#include "tools/node_results.h"

#include <algorithm>
#include <array>

#include "engine/measurement_files.h"
#include "engine/printable_text.h"
#include "engine/value_limits.h"
#include "tools/node_response.h"
#include "tools/tool_support.h"

namespace {

// Level columns FlatGraphRows can cache: its array has one slot for each count from 0 to this, and
// cache.at throws std::out_of_range for any other count.
constexpr int kMaxLevelColumns = 3;
// A measurement list: at most 124 nodes at four positions, each line short.
constexpr size_t kMaxListBytes = 256 * 1024;
// A graph file: 32768 rows of a few numbers, on the signal's band, about the node's level.
constexpr size_t kMaxGraphBytes = 8 * 1024 * 1024;
constexpr double kGraphHighestHz = 24000, kGraphLargestDb = 200;

// A new record's filters: the loudspeakers' shelves and notches, the
// subwoofers' notches (the subwoofer's four take the first notch slots).
constexpr std::array<double, 2> kNewHfShelfHz = {4000, 6000};
constexpr std::array<double, 2> kNewLfShelfHz = {300, 1500};
// FlatNodeResult gives notch i the i-th entry, so a result's notch array must not hold more than
// these six.
constexpr std::array<double, 6> kNewNotchHz = {1000, 100, 2000, 200, 400, 300};
constexpr double kNewNotchQ = 1.0;

}  // namespace

// "1234_2.wav" gives key "1234" at position 2 and "1234.wav" gives position 0; "1234_0.wav" is
// refused because a secondary position starts at 1. The split is at the first underscore.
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

// Exact, case-sensitive matches only; any other word gives nothing, and NodeKindOf falls back to
// it only when the kinds file has no entry.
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
  // A missing or oversized file gives an empty map, so every kind then comes from the model word.
  const std::optional<std::string> text = ReadToolInput(kNodeKindsFileName, kMaxListBytes);
  return text ? ParseNodeKinds(*text) : std::map<std::string, ResultFileKind>{};
}

std::map<std::string, int32_t> ReadNodeCrossovers() {
  // Reads the kinds file a second time, with the same fallback to an empty map.
  const std::optional<std::string> text = ReadToolInput(kNodeKindsFileName, kMaxListBytes);
  return text ? ParseNodeCrossovers(*text) : std::map<std::string, int32_t>{};
}

std::optional<ResultFileKind> NodeKindOf(const std::map<std::string, ResultFileKind>& kinds, const std::string& key,
                                         std::string_view model) {
  if (const auto found = kinds.find(key); found != kinds.end()) return found->second;
  return NodeKindOfModel(model);
}

std::vector<ListedLine> ReadListFile(const std::string& path) {
  const std::optional<std::string> text = ReadToolInput(path, kMaxListBytes);
  // Status 1 with the word bad_list, as every list fault here.
  if (!text) throw ToolFailure{1, "bad_list", path + ": missing, or not a readable file of at most 256 KiB"};
  std::vector<ListedLine> lines;
  for (NumberedListLine& numbered : ParseNumberedMeasurementList(*text)) {
    // A damaged line is never passed over: the lines after it would take its place.
    if (!numbered.line) throw ToolFailure{1, "bad_list", ListLinePlace(path, numbered.number) + numbered.malformed};
    lines.push_back({numbered.number, std::move(*numbered.line)});
  }
  return lines;
}

// For example "pavrel.txt:12: ", followed directly by the reason.
std::string ListLinePlace(const std::string& path, size_t number) { return path + ":" + std::to_string(number) + ": "; }

NodeResult FlatNodeResult() {
  NodeResult r;
  for (size_t i = 0; i < 2; ++i) {
    r.hfShelves[i].frequencyHz = kNewHfShelfHz[i];
    r.lfShelves[i].frequencyHz = kNewLfShelfHz[i];
  }
  // Every notch starts at its default frequency, gain 0 and Q 1.0; shelves get only their
  // frequencies.
  for (size_t i = 0; i < r.notches.size(); ++i) r.notches[i] = {kNewNotchHz[i], 0.0, kNewNotchQ};
  return r;
}

namespace {

// What a measurement can give for a value of a result file, by its label.
struct ResultBound {
  const char* label;
  double lowest, highest;
  const char* what;
};
// BoundOf takes the first entry whose label equals the name or ends it, so order matters: any name
// ending in "Gain" gets -60 to 20 dB.
constexpr ResultBound kResultBounds[] = {
    {"Delay", -1, 1, "s"},
    {"Level", -200, 200, "dB"},
    {"Unused", -1e6, 1e6, ""},
    {"Freq", 0, 24000, "Hz"},
    {"Gain", -60, 20, "dB"},
    {"Q", 0, 100, ""},
    {"Measured", -200, 200, "dB"},
    {"RollOff", -60, 0, "dB"},
    {"CancelDistance", kDistanceRangeM.low, kDistanceRangeM.high, "m"},
};

const ResultBound& BoundOf(std::string_view label) {
  for (const ResultBound& bound : kResultBounds)
    if (label == bound.label || label.ends_with(bound.label)) return bound;
  // A name matching no entry gets the "Unused" bounds, so it is checked only against ±1e6.
  return kResultBounds[2];
}

std::string Figure(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

}  // namespace

NodeResult ReadNodeResult(const std::string& key, ResultFileKind kind) {
  const std::string file = key + kResultFileExtension;
  const std::optional<std::string> text = ReadToolInput(file, kMaxResultFileBytes);
  const char* kindWord = kResultKindWords[static_cast<int>(kind)];
  if (!text) throw ToolFailure{1, "missing_results", file + ": missing, or not a readable file of at most 64 KiB"};
  std::optional<NodeResult> result = ParseResultFile(*text, kind);
  if (!result)
    throw ToolFailure{1, "missing_results", file + ": not a " + std::string(kindWord) + " node's result file"};
  // Each value where the file holds it: its label and number are the n-th pair after the first two words.
  std::string reason;
  size_t pos = 0, line = 1;
  // Counts the newlines between the previous word and this one, so `line` is the line of the word
  // just returned, not of the one after it.
  const auto nextWord = [&]() {
    const size_t from = pos;
    const std::string_view word = result_file_detail::NextWord(*text, pos);
    for (size_t i = from; i < pos - word.size(); ++i) line += (*text)[i] == '\n';
    return word;
  };
  nextWord();
  nextWord();
  // The label and its number are always consumed, even after a fault is found, so the position
  // stays in step; only the first value out of range is reported. A NaN fails both comparisons and
  // is reported too.
  ForEachResultValue(kind, *result, [&](const char* name, int, double& value) {
    nextWord();
    nextWord();
    const ResultBound& bound = BoundOf(name);
    if (!reason.empty() || (value >= bound.lowest && value <= bound.highest)) return;
    reason = file + ":" + std::to_string(line) + ": " + name + " " + Figure(value) + " is outside " +
             Figure(bound.lowest) + " to " + Figure(bound.highest) + (*bound.what ? " " : "") + bound.what;
  });
  if (!reason.empty()) throw ToolFailure{1, "bad_results", reason};
  return *result;
}

bool WriteNodeResult(const std::string& key, ResultFileKind kind, const NodeResult& result) {
  // Failure is returned as false, not thrown, unlike ShowKeyInProgress.
  return WriteToolOutput(key + kResultFileExtension, FormatResultFile(result, kind));
}

// Each column count's rows are built on the first call and the same string is returned afterwards;
// with 2 levels every row is "<hz> 0 0".
const std::string& FlatGraphRows(int levels) {
  static std::array<std::string, kMaxLevelColumns + 1> cache;
  std::string& rows = cache.at(static_cast<size_t>(levels));
  if (!rows.empty()) return rows;
  std::string zeros;
  for (int c = 0; c < levels; ++c) zeros += " 0";
  zeros += '\n';
  // About 16 characters a frequency plus the zeros, so appending rarely reallocates.
  rows.reserve(static_cast<size_t>(kLinearGraphRows) * (16 + zeros.size()));
  for (const double hz : LinearGraphGrid()) {
    AppendNumber(rows, hz);
    rows += zeros;
  }
  return rows;
}

std::optional<GraphColumns> ReadGraphFile(const std::string& path, int levels, std::string* reason) {
  const auto refuse = [&](size_t line, const std::string& why) -> std::optional<GraphColumns> {
    if (reason) *reason = path + ":" + (line > 0 ? std::to_string(line) + ": " : std::string(" ")) + why;
    return std::nullopt;
  };
  const std::optional<std::string> text = ReadToolInput(path, kMaxGraphBytes);
  if (!text) return refuse(0, "missing, or not a readable file of at most 8 MiB");
  if (levels < 1) return refuse(0, "no columns asked for");
  GraphColumns g;
  g.levelsDb.resize(static_cast<size_t>(levels));
  const std::string_view blanks = " \t\r";
  std::string_view rest(*text);
  // Rows are split on spaces, tabs and CR, so CRLF files read as LF ones; blank rows are skipped
  // but still counted for line numbers.
  for (size_t line = 1; !rest.empty(); ++line) {
    const size_t newline = rest.find('\n');
    std::string_view row = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    std::vector<double> numbers;
    for (size_t at = row.find_first_not_of(blanks); at != std::string_view::npos; at = row.find_first_not_of(blanks, at)) {
      const size_t stop = std::min(row.find_first_of(blanks, at), row.size());
      const std::optional<double> v = ParseDecimalWord(row.substr(at, stop - at));
      if (!v) return refuse(line, "not a number: " + QuotedWord(row.substr(at, stop - at)));
      numbers.push_back(*v);
      at = stop;
    }
    if (numbers.empty()) continue;
    // Exactly one frequency plus `levels` numbers; both short and long rows are refused.
    if (numbers.size() != g.levelsDb.size() + 1)
      return refuse(line, std::to_string(numbers.size()) + " numbers where a row has " +
                              std::to_string(g.levelsDb.size() + 1));
    // Written as a negated range so that a NaN frequency is refused as well.
    if (!(numbers[0] >= 0 && numbers[0] <= kGraphHighestHz)) return refuse(line, "the frequency is outside 0 to 24 kHz");
    // Frequencies must rise strictly; a repeated frequency is refused.
    if (!g.frequenciesHz.empty() && !(numbers[0] > g.frequenciesHz.back()))
      return refuse(line, "the frequency does not rise");
    for (size_t c = 0; c < g.levelsDb.size(); ++c) {
      // A graph stands about the node's level: nothing measured lies this far from it.
      if (std::fabs(numbers[c + 1]) > kGraphLargestDb)
        return refuse(line, "a level outside -200 to 200 dB");
      g.levelsDb[c].push_back(numbers[c + 1]);
    }
    g.frequenciesHz.push_back(numbers[0]);
  }
  // A file with only blank lines yields no columns and is refused.
  if (g.frequenciesHz.empty()) return refuse(0, "no rows");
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
      // With rows at 100 and 200 Hz holding 0 and 10 dB, f = 150 gives 0 + 50/100 × 10 = 5 dB; 50
      // Hz gives 0 and 300 Hz gives 10, the ends held.
      out.push_back(db[lower] + (f - hz[lower]) / (hz[upper] - hz[lower]) * (db[upper] - db[lower]));
    }
  }
  return out;
}

}  // namespace

// Either file failing ends the read, with `reason` set by ReadGraphFile for that file. Column 0 is
// MultiPoint and column 1 SinglePoint in both files.
std::optional<NodeGraphs> ReadNodeGraphs(const std::string& base, std::string* reason) {
  std::optional<GraphColumns> third = ReadGraphFile(base + kThirdOctaveExtension, 2, reason);
  if (!third) return std::nullopt;
  std::optional<GraphColumns> fine = ReadGraphFile(base + kFineResponseExtension, 2, reason);
  if (!fine) return std::nullopt;
  NodeGraphs g;
  // The third-octave columns are interpolated before the fine frequencies are moved out, because
  // they are read at those frequencies.
  g.multiThirdDb = ColumnAt(third->frequenciesHz, third->levelsDb[0], fine->frequenciesHz);
  g.singleThirdDb = ColumnAt(third->frequenciesHz, third->levelsDb[1], fine->frequenciesHz);
  g.hz = std::move(fine->frequenciesHz);
  g.multiFineDb = std::move(fine->levelsDb[0]);
  g.singleFineDb = std::move(fine->levelsDb[1]);
  return g;
}

// Three flat columns when no measured rows are given yet.
void ShowKeyInProgress(const std::string& key) { ShowKeyInProgress(key, FlatGraphRows(3)); }

void ShowKeyInProgress(const std::string& key, const std::string& rows) {
  // The file is written before the hold so that the window's poll can see the key during it.
  WriteToolOutputOrFail(kProgressFile, key + "\n" + rows);
  HoldKeyInProgress();
}

std::string GraphRows(const std::vector<double>& hz, const std::vector<const std::vector<double>*>& columns) {
  std::string rows;
  // About 24 characters a number, counting the frequency and every column.
  rows.reserve(hz.size() * 24 * (columns.size() + 1));
  for (size_t i = 0; i < hz.size(); ++i) {
    AppendNumber(rows, hz[i]);
    for (const std::vector<double>* column : columns) {
      rows += ' ';
      // Each column must hold at least hz.size() values, because it is indexed by the row.
      AppendNumber(rows, (*column)[i]);
    }
    rows += '\n';
  }
  return rows;
}
