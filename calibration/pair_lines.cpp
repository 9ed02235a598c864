/*
 * Picks, for each node key, the measurement list lines that the pair tools need and writes them
 * out as a new file. CopyPairLines reads the list from the folder, hands the parsed lines to
 * SelectPairLines and writes the result atomically. SelectPairLines formats each chosen line
 * afresh with FormatMeasurementListLine, so the output follows the key order and the position
 * order, not the list's order.
 */
#include "calibration/pair_lines.h"

#include <algorithm>
#include <span>

#include "engine/atomic_file.h"
#include "engine/measurement_files.h"

bool IsFileNameKey(const std::string& key) {
  // Digits only and at most 8 of them, so an empty key, a sign or a path separator never becomes
  // part of a recording name.
  return !key.empty() && key.size() <= 8 && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// The first of the list's first `limit` lines whose recording is the name.
const MeasurementListLine* FirstLine(const std::vector<MeasurementListLine>& list, size_t limit,
                                     const std::string& recording) {
  // limit bounds the search to a prefix of the list; a shorter list is searched whole.
  const size_t end = std::min(limit, list.size());
  for (size_t i = 0; i < end; ++i) {
    if (list[i].recording == recording) return &list[i];
  }
  return nullptr;
}

}  // namespace

PairLines SelectPairLines(const std::vector<MeasurementListLine>& list, const std::vector<std::string>& keys,
                          int measured, int positions) {
  PairLines out;
  // A measured count of zero or below gives empty text with anyPrimary false.
  if (measured <= 0) return out;
  const size_t primaryRange = static_cast<size_t>(measured);
  for (const std::string& key : keys) {
    if (!IsFileNameKey(key)) continue;
    if (const MeasurementListLine* line = FirstLine(list, primaryRange, key + ".wav")) {
      out.text += FormatMeasurementListLine(*line);
      out.anyPrimary = true;
    }
  }
  if (positions <= 0) return out;
  // E.g. measured 4 and positions 2 search the first 12 lines for "<key>_1.wav" and then
  // "<key>_2.wav".
  const size_t secondaryRange = primaryRange * (static_cast<size_t>(positions) + 1);
  for (int s = 1; s <= positions; ++s) {
    for (const std::string& key : keys) {
      if (!IsFileNameKey(key)) continue;
      const std::string name = key + "_" + std::to_string(s) + ".wav";
      if (const MeasurementListLine* line = FirstLine(list, secondaryRange, name)) {
        out.text += FormatMeasurementListLine(*line);
      }
    }
  }
  return out;
}

bool CopyPairLines(const std::filesystem::path& folder, const char* outputName, const std::vector<std::string>& keys,
                   int measured, int positions, PairLines& lines, std::string& error) {
  constexpr size_t kListMaxBytes = 4 << 20;  // far beyond any measurement list
  std::vector<uint8_t> bytes;
  std::vector<MeasurementListLine> list;
  // The list is parsed only when the read succeeds; otherwise list stays empty and an empty output
  // file is still written.
  if (ReadRegularFile((folder / kMeasurementListFile).string(), kListMaxBytes, bytes)) {
    list = ParseMeasurementList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  lines = SelectPairLines(list, keys, measured, positions);
  const auto* data = reinterpret_cast<const uint8_t*>(lines.text.data());
  if (WriteFileAtomically((folder / outputName).string(), std::span<const uint8_t>(data, lines.text.size()), &error)) {
    return true;
  }
  // On a failed write the caller gets an empty PairLines, not lines that never reached the file.
  lines = PairLines();
  return false;
}
