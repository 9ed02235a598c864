#pragma once
// Import of the room calibration's results. Each online node's optimiser
// result file (engine/result_files.h) becomes its level, delay, distance and
// filters in its record; the imported levels are normalised to the quietest
// node and the delays aligned to the latest arrival; every online node's
// final and measured level goes to the levels file, which the calibration
// window copies into the setup's result folder for the response view.
// Nothing is sent to the nodes; the caller saves the setup.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "engine/result_files.h"

struct BalivorImportSummary {
  std::vector<int32_t> importedKeys;  // in address order
  // Online nodes whose result file is missing, unreadable, incomplete or not
  // all finite numbers: their records are left as they were.
  std::vector<int32_t> skippedKeys;
  // Online nodes whose result file is whole but written for another kind of
  // node (its value count is another kind's): refused, records left alone.
  std::vector<int32_t> wrongKindKeys;
  // Loudspeakers whose measured arrival no room gives (engine's
  // ArrivalNoRoomGives): their levels and filters are taken, but not their
  // delay and distance, and the others are aligned without them.
  std::vector<int32_t> arrivalRefusedKeys;
  std::string levelsFileError;  // empty when the levels file was written
};

// Whether a loudspeaker's arrival (less its model's latency, ms) is one no
// room gives: before its signal could start, beyond the farthest distance a
// record holds, or far behind every other loudspeaker's (latestOtherMs, the
// latest of the others, when there are any): more than twice as late and
// more than 5 m further. A quiet node's onset found in the noise lies
// there, up to the signal's soft start (250 ms) late.
bool ArrivalNoRoomGives(float arrivalMs, std::optional<float> latestOtherMs);

// A result file's filters as the import takes them into a record: each held
// to its limits, frequencies whole Hz, a gain above the cut threshold flat.
// Notch n is filter section n + 3, HF shelf k section k - 1, LF shelf k
// section k + 1; a subwoofer also takes roll-off and cancellation distance.
void TakeResultFilters(const NodeResult& r, int notches, LoudspeakerRecord& record);
void TakeResultFilters(const NodeResult& r, SubwooferRecord& record);

// The result file's kind for a record's kind (kKindSubwoofer, kKindTwoWay,
// kKindThreeWay): what the import reads and what the calibration window
// tells the tools, so that the two never disagree.
ResultFileKind ResultFileKindOfRecord(int32_t recordKind);

// A result file as the import reads it: its values for the kind, or for any
// kind when none is given (a node not on the network); wrongKind when the
// file is whole but has another kind's pair count.
struct ResultFileReading {
  std::optional<NodeResult> result;
  bool wrongKind = false;
};
ResultFileReading ReadResultFile(const std::filesystem::path& path, std::optional<ResultFileKind> kind);

// Imports every online node's results (the records change even when the
// levels file cannot be written) and marks the setup modified when any did.
BalivorImportSummary ImportBalivorResults();

// The node's line of the saved levels file: true and both values when the
// line is there. A missing file gives 0 and 0; a file without the node's
// line (or with a damaged one) gives measured 0 and leaves level alone.
bool ReadBalivorLevels(int32_t key, float& level, float& measured);

// <data folder>/DSP Frequency Response Measurement/<key>.txt
std::filesystem::path BalivorResultFilePath(int32_t key);
// <data folder>/DSP Frequency Response Measurement/<setup>_balivor_levels.txt
std::filesystem::path BalivorLevelsFilePath();
// <data folder>/Setup Files/<setup>_Balivor/<setup>_balivor_levels.txt
std::filesystem::path SavedBalivorLevelsFilePath();
