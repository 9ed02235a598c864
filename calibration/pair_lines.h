#pragma once
// The lines of the measurement list that the pair tools get: for each key,
// in the order given, its primary line ("<key>.wav") among the first
// `measured` lines; then, position by position, its secondary line
// ("<key>_<s>.wav") among the first measured x (positions + 1) lines. Each
// key takes its first matching line wherever it stands in that range, so an
// unfavourable list order loses no line. Plain C++.

#include <filesystem>
#include <string>
#include <vector>

#include "calibration/measurement_list.h"

struct PairLines {
  std::string text;        // the selected lines, each formatted whole
  bool anyPrimary = false;  // a primary line was found
};

// keys: decimal node keys (1 to 8 digits; any other key matches nothing).
PairLines SelectPairLines(const std::vector<MeasurementListLine>& list, const std::vector<std::string>& keys,
                          int measured, int positions);

// Whether a key may become a file name: 1 to 8 decimal digits.
bool IsFileNameKey(const std::string& key);

// Reads "vimbra.txt" of the folder (a list that cannot be read gives no
// lines) and writes the selected lines whole as the output file. False, with
// the reason in error, when the output could not be written; lines then
// counts as empty.
bool CopyPairLines(const std::filesystem::path& folder, const char* outputName, const std::vector<std::string>& keys,
                   int measured, int positions, PairLines& lines, std::string& error);
