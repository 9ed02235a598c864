#include "engine/calibration_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "engine/acoustic_wizard.h"
#include "engine/atomic_file.h"
#include "engine/measurement_files.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/number_text.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/units.h"
#include "engine/value_limits.h"

namespace fs = std::filesystem;

namespace {

SystemSetupState& S() { return EngineState(); }

constexpr float kLevelStart = 60.0f;       // the search for the quietest level starts above any real one
constexpr float kLevelOffsetDb = 0.0001f;  // keeps a normalised node just below its reference
// Only cuts are taken: a gain above these is a flat filter.
constexpr double kLoudspeakerFlatGainDb = -0.001;
constexpr double kSubwooferFlatGainDb = -0.0001;
// One line per node, 123 nodes; far more is not a levels file.
constexpr size_t kMaxLevelsFileBytes = 64 * 1024;

// One filter of a file; doubles are held to their limits before they narrow.
struct Filter {
  int32_t frequencyHz = 0;
  float gainDb = 0;
  float q = 0;
};

Filter RangedFilter(const FilterLimits& limits, double flatAboveDb, const ResultShelf& shelf, double q) {
  Filter f;
  // The first decimal 5 or more rounds up, as typed frequencies do.
  double hz = LimitDouble(shelf.frequencyHz, {static_cast<float>(limits.minHz), static_cast<float>(limits.maxHz)});
  if (static_cast<int64_t>(std::trunc(hz * 10.0)) % 10 >= 5) hz += 0.5;
  f.frequencyHz = static_cast<int32_t>(std::trunc(hz));
  f.gainDb = shelf.gainDb > flatAboveDb ? 0.0f
                                        : static_cast<float>(LimitDouble(shelf.gainDb, {limits.minGainDb, 0.0f}));
  f.q = static_cast<float>(LimitDouble(q, {limits.minQ, limits.maxQ}));
  return f;
}

Filter LoudspeakerFilter(int32_t section, const ResultShelf& shelf, double q = 0) {
  Filter f = RangedFilter(kLoudspeakerFilterLimits[section], kLoudspeakerFlatGainDb, shelf, q);
  LimitLoudspeakerFilter(section, f.frequencyHz, f.gainDb, f.q);  // a notch's Q floor
  return f;
}

std::string ModelText(const char (&model)[20]) { return std::string(model, strnlen(model, sizeof model)); }

// An imported node's level and delay before normalisation and alignment.
struct ImportedNode {
  int32_t address = 0;
  bool subwoofer = false;
  float level = 0;    // b - m, dB
  float delayMs = 0;  // arrival less the model's latency
  float measured = 0;
};

// Reads and commits one node's file; nullopt (the record untouched) when the
// file is not usable.
std::optional<ImportedNode> ImportNode(int32_t address, bool& wrongKind) {
  const int32_t kind = RecordKindAt(address);
  const int32_t key = S().NodeKey[address];
  const ResultFileKind fileKind = ResultFileKindOfRecord(kind);
  const ResultFileReading reading = ReadResultFile(BalivorResultFilePath(key), fileKind);
  wrongKind = wrongKind || reading.wrongKind;
  const std::optional<NodeResult>& result = reading.result;
  if (!result) return std::nullopt;

  const double latencyS = GetModelLatency(static_cast<uint8_t>(address));
  ImportedNode node;
  node.address = address;
  node.subwoofer = kind == kKindSubwoofer;
  double level = result->levelDb - result->measuredDb;
  // The file's delay is the subwoofer's own; only its latency counts.
  double delayMs = (node.subwoofer ? latencyS : result->delayS - latencyS) * 1000.0;
  if (kind == kKindThreeWay) {
    const LoudspeakerRecord& r = *LoudspeakerRecordAt(address);
    if (IsNewGenerationModel(ModelText(r.model))) level += r.extraGainDb;
  }
  node.level = static_cast<float>(level);
  node.delayMs = static_cast<float>(delayMs);
  node.measured = static_cast<float>(result->measuredDb);
  // Finite words can still overflow a float or each other.
  if (!std::isfinite(node.level) || !std::isfinite(node.delayMs) || !std::isfinite(node.measured)) return std::nullopt;

  if (node.subwoofer) {
    TakeResultFilters(*result, *SubwooferRecordAt(address));
  } else {
    LoudspeakerRecord& r = *LoudspeakerRecordAt(address);
    TakeResultFilters(*result, ResultNotchCount(fileKind), r);
    r.placementFlags = kLocationManualEq;  // the filters stand as imported
  }
  return node;
}

float* RecordLevel(int32_t address) {
  if (LoudspeakerRecord* l = LoudspeakerRecordAt(address)) return &l->level;
  if (SubwooferRecord* s = SubwooferRecordAt(address)) return &s->level;
  return nullptr;
}

void SetDelayAndDistance(int32_t address, float delayMs, float distanceM) {
  delayMs = LimitFloat(delayMs, kDelayRangeMs);
  distanceM = LimitFloat(distanceM, kDistanceRangeM);
  if (LoudspeakerRecord* l = LoudspeakerRecordAt(address)) {
    l->delayMs = delayMs;
    l->distanceM = distanceM;
  } else if (SubwooferRecord* s = SubwooferRecordAt(address)) {
    s->delayMs = delayMs;
    s->distanceM = distanceM;
  }
}

// The quietest node gets 0 dB, every other its (negative) difference to it.
void NormaliseLevels(const std::vector<ImportedNode>& nodes) {
  float lowest = kLevelStart;
  for (const ImportedNode& n : nodes) lowest = std::min(lowest, n.level);
  for (const ImportedNode& n : nodes) {
    const float level = n.level == lowest ? 0.0f : std::min(lowest - n.level - kLevelOffsetDb, 0.0f);
    *RecordLevel(n.address) = LimitFloat(level, kLevelRangeDb);
  }
}

// A node measured before its signal can start, within what an onset's measurement may err.
constexpr float kEarliestArrivalMs = -0.5f;
// How much further than the latest of the others a loudspeaker may stand.
constexpr double kFarBehindM = 5.0;

// Loudspeakers whose arrival no room gives leave the list (their keys in refused).
void RefuseArrivalsNoRoomGives(std::vector<ImportedNode>& nodes, std::vector<int32_t>& refused) {
  const auto refuse = [&](const auto& test) {
    std::vector<ImportedNode> kept;
    for (const ImportedNode& n : nodes) {
      if (!n.subwoofer && test(n)) refused.push_back(S().NodeKey[n.address]);
      else kept.push_back(n);
    }
    nodes = std::move(kept);
  };
  refuse([](const ImportedNode& n) { return ArrivalNoRoomGives(n.delayMs, std::nullopt); });
  // Judged against the others that stand where a room puts them.
  const std::vector<ImportedNode> plausible = nodes;
  refuse([&plausible](const ImportedNode& n) {
    std::optional<float> latestOther;
    for (const ImportedNode& o : plausible)
      if (!o.subwoofer && o.address != n.address) latestOther = std::max(latestOther.value_or(o.delayMs), o.delayMs);
    return ArrivalNoRoomGives(n.delayMs, latestOther);
  });
}

// Every loudspeaker is delayed to arrive with the latest one; the subwoofers'
// latency counts for the latest arrival, but they get no delay of their own.
void AlignDelays(const std::vector<ImportedNode>& nodes) {
  float latest = 0.0f;
  for (const ImportedNode& n : nodes) latest = std::max(latest, n.delayMs);
  // The arrival less the latency already holds the processing delay (the
  // node plays that much late), so as distance it is the record's distance:
  // where the node stands plus its processing delay, as the editors keep it.
  for (const ImportedNode& n : nodes) {
    const float delay = (n.subwoofer || n.delayMs == latest) ? 0.0f : latest - n.delayMs;
    SetDelayAndDistance(n.address, delay, static_cast<float>(DelayAsDistance(latest - delay)));
  }
}

std::string LevelsLine(int32_t key, float level, float measured) {
  return "[" + std::to_string(key) + "]\t" + FormatFixed(level, 6) + "\t" + FormatFixed(measured, 6) + "\n";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view NextWord(std::string_view line, size_t& pos) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  const size_t start = pos;
  while (pos < line.size() && !IsBlank(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

}  // namespace

// Notch n is filter section n + 3, HF shelf k section k - 1, LF shelf k section k + 1.
void TakeResultFilters(const NodeResult& r, int notches, LoudspeakerRecord& record) {
  for (int i = 0; i < 2; ++i) {
    const Filter hf = LoudspeakerFilter(i, r.hfShelves[i]);
    record.hfShelfFreq[i] = hf.frequencyHz;
    record.hfShelfGain[i] = hf.gainDb;
    const Filter lf = LoudspeakerFilter(i + 2, r.lfShelves[i]);
    record.lfShelfFreq[i] = lf.frequencyHz;
    record.lfShelfGain[i] = lf.gainDb;
  }
  for (int i = 0; i < notches; ++i) {
    const ResultNotch& n = r.notches[i];
    const Filter notch = LoudspeakerFilter(i + 4, {n.frequencyHz, n.gainDb}, n.q);
    record.notchFreq[i] = notch.frequencyHz;
    record.notchGain[i] = notch.gainDb;
    record.notchQ[i] = notch.q;
  }
}

void TakeResultFilters(const NodeResult& r, SubwooferRecord& record) {
  for (int i = 0; i < 4; ++i) {
    const ResultNotch& n = r.notches[i];
    Filter notch = RangedFilter(kSubwooferNotchLimits, kSubwooferFlatGainDb, {n.frequencyHz, n.gainDb}, n.q);
    LimitSubwooferNotch(notch.frequencyHz, notch.gainDb, notch.q);
    record.notchFreq[i] = notch.frequencyHz;
    record.notchGain[i] = notch.gainDb;
    record.notchQ[i] = notch.q;
  }
  const FloatRange rollOff{static_cast<float>(kRollOffRangeDb.low), static_cast<float>(kRollOffRangeDb.high)};
  record.rollOff = static_cast<int32_t>(std::trunc(LimitDouble(r.rollOffDb, rollOff)));
  record.cancelDistanceM = static_cast<float>(LimitDouble(r.cancelDistanceM, kDistanceRangeM));
}

fs::path BalivorResultFilePath(int32_t key) {
  return fs::path(GetDataFolder()) / kMeasurementFolderName / ResultFileName(key);
}

ResultFileReading ReadResultFile(const fs::path& path, std::optional<ResultFileKind> kind) {
  constexpr ResultFileKind kKinds[] = {ResultFileKind::TwoWay, ResultFileKind::ThreeWay, ResultFileKind::Subwoofer};
  ResultFileReading reading;
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(path.string(), kMaxResultFileBytes, bytes)) return reading;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const auto whole = [&text](ResultFileKind k) {
    return ResultFileFitsKind(text, k) ? ParseResultFile(text, k) : std::nullopt;
  };
  if (!kind) {
    for (const ResultFileKind k : kKinds)
      if ((reading.result = whole(k))) break;
    return reading;
  }
  reading.result = whole(*kind);
  if (!reading.result && !ResultFileFitsKind(text, *kind)) {
    for (const ResultFileKind other : kKinds) reading.wrongKind = reading.wrongKind || (other != *kind && whole(other));
  }
  return reading;
}

fs::path BalivorLevelsFilePath() {
  return fs::path(GetDataFolder()) / kMeasurementFolderName / (GetSetupFileBaseName() + kLevelsFileSuffix);
}

fs::path SavedBalivorLevelsFilePath() {
  const std::string setup = GetSetupFileBaseName();
  return fs::path(GetDataFolder()) / "Setup Files" / (setup + "_Balivor") / (setup + kLevelsFileSuffix);
}

bool ArrivalNoRoomGives(float arrivalMs, std::optional<float> latestOtherMs) {
  if (!(arrivalMs >= kEarliestArrivalMs)) return true;
  if (arrivalMs > DistanceAsDelay(kDistanceRangeM.high)) return true;
  return latestOtherMs && arrivalMs > 2 * std::max(*latestOtherMs, 0.0f) &&
         arrivalMs - *latestOtherMs > DistanceAsDelay(kFarBehindM);
}

ResultFileKind ResultFileKindOfRecord(int32_t recordKind) {
  return recordKind == kKindSubwoofer  ? ResultFileKind::Subwoofer
         : recordKind == kKindThreeWay ? ResultFileKind::ThreeWay
                                       : ResultFileKind::TwoWay;
}

BalivorImportSummary ImportBalivorResults() {
  BalivorImportSummary summary;
  std::vector<ImportedNode> imported;
  std::array<float, kLastNodeAddress + 1> measured{};
  for (int32_t a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] == 0 || RecordKindAt(a) == 0) continue;
    bool wrongKind = false;
    if (const std::optional<ImportedNode> node = ImportNode(a, wrongKind)) {
      imported.push_back(*node);
      measured[a] = node->measured;
      summary.importedKeys.push_back(S().NodeKey[a]);
    } else {
      (wrongKind ? summary.wrongKindKeys : summary.skippedKeys).push_back(S().NodeKey[a]);
    }
  }
  NormaliseLevels(imported);
  RefuseArrivalsNoRoomGives(imported, summary.arrivalRefusedKeys);
  AlignDelays(imported);
  if (!imported.empty()) S().SetupModifiedFlag = 1;

  std::string text;
  for (int32_t a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
    if (S().NodeKey[a] == 0) continue;
    if (const float* level = RecordLevel(a)) text += LevelsLine(S().NodeKey[a], *level, measured[a]);
  }
  std::string error;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (!WriteFileAtomically(BalivorLevelsFilePath().string(), {bytes, text.size()}, &error)) {
    summary.levelsFileError = error.empty() ? "the levels file could not be written" : error;
  }
  return summary;
}

bool ReadBalivorLevels(int32_t key, float& level, float& measured) {
  std::vector<uint8_t> bytes;
  if (!ReadRegularFile(SavedBalivorLevelsFilePath().string(), kMaxLevelsFileBytes, bytes)) {
    level = 0;
    measured = 0;
    return false;
  }
  const std::string wanted = "[" + std::to_string(key) + "]";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    size_t pos = 0;
    if (NextWord(line, pos) != wanted) continue;
    const std::optional<float> lineLevel = ParseFiniteNumber<float>(NextWord(line, pos));
    const std::optional<float> lineMeasured = ParseFiniteNumber<float>(NextWord(line, pos));
    if (!lineLevel || !lineMeasured) break;
    level = *lineLevel;
    measured = *lineMeasured;
    return true;
  }
  measured = 0;
  return false;
}
