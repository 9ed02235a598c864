#pragma once
// The measurement list "vimbra.txt": one line per accepted recording, read by
// the optimiser, the pair tools and the pair dialogs. Fields are separated by
// one TAB and the line ends with a TAB before its line end:
//   recording  model  version  "0001"  microphone  graph-file  level-offset  name
// The names contain blanks, so every reader splits on TAB only. The file is
// untrusted on reading: over-long fields or a line with fewer fields is
// skipped, never cut into another line's fields. Plain C++.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/measurement_files.h"
#include "engine/result_files.h"

struct MeasurementListLine {
  std::string recording;       // "<key>.wav" or "<key>_<n>.wav"
  std::string model;           // the node's model, "Mulen" for the new generation
  std::string version;         // the node's version text
  std::string constant = "0001";
  std::string microphone;      // the serial in decimal, "000000" for the default
  std::string graphFile;       // "<key>.gtd" or "<key>_<n>.gtd"
  std::string levelOffset;     // dB, as written (shortest form: "-2.5", "0")
  std::string name;            // display name, "<model> [<key>]"

  // The recording without its ".wav": "<key>" or "<key>_<n>".
  std::string BaseName() const;
  // The level offset as a finite number; nothing when the field is not one.
  std::optional<float> LevelOffsetDb() const;
};

// Longest field a reader accepts.
inline constexpr size_t kMeasurementListFieldMax = 64;

// Field 7's text: the shortest form that reads back to the same float.
std::string FormatLevelOffset(float offsetDb);

// One line with its trailing TAB and "\n".
std::string FormatMeasurementListLine(const MeasurementListLine& line);

// Every well-formed line of the text ("\r\n" is taken as "\n").
std::vector<MeasurementListLine> ParseMeasurementList(std::string_view text);

// Every line that is not empty, with its line number (from 1): its fields,
// or why it is malformed. For a reader that refuses a damaged list and says
// which line is at fault.
struct NumberedListLine {
  size_t number = 0;
  std::optional<MeasurementListLine> line;
  std::string malformed;  // the reason, when `line` is empty
};
std::vector<NumberedListLine> ParseNumberedMeasurementList(std::string_view text);

// The list with field 7 of the line whose base name is `baseName` set to
// `offsetDb`; every other line as it was, byte for byte. Malformed lines are
// kept unchanged.
std::string RewriteLevelOffset(std::string_view text, std::string_view baseName, float offsetDb);

// The node kinds file "node_kinds.txt" beside the list: one line "<key> <kind>"
// per node of the primary pass, the kind a result file's word ("two-way",
// "three-way", "subwoofer"). The list's model field cannot tell them apart:
// every new-generation model is written "Mulen". A subwoofer's line ends
// with the crossover it will play at (Hz), which its measurement does not:
// its level is taken as it will play.
std::string FormatNodeKindLine(std::string_view key, ResultFileKind kind, int32_t crossoverHz = 0);
// The well-formed lines by key; others are skipped.
std::map<std::string, ResultFileKind> ParseNodeKinds(std::string_view text);
// The crossovers of the well-formed lines that give one (within a subwoofer's range), by key.
std::map<std::string, int32_t> ParseNodeCrossovers(std::string_view text);
