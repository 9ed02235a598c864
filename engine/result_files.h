#pragma once
// The optimiser's result file for one node: "<key>.txt" in the measurement
// folder. It is a sequence of white-space-separated words: a label and a word
// first (both free), then label / number pairs in a fixed order per node kind.
// Labels are never read, so only the order of the numbers binds the writer to
// the reader:
//
//   two-way    delay s, level dB, 11 unused, HF shelves 1-2 (Hz, dB),
//              LF shelves 1-2 (Hz, dB), notches 1-4 (Hz, dB, Q), measured dB   34 pairs
//   three-way  the same with notches 1-6                                       40 pairs
//   subwoofer  delay s (unused), level dB, 11 unused, notches 1-4 (Hz, dB, Q),
//              measured dB, roll-off dB, cancellation distance m               28 pairs
//
// Numbers are C-locale decimals (an exponent is allowed, a leading '+' too).
// The reader takes a whole, finite file or nothing; a file whose pair count
// is another kind's (a three-way file for a two-way node) is refused whole,
// so that no value is read into another's place. Header only, so that a stand-in optimiser can write
// exactly what the import reads without linking the engine.

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/measurement_files.h"
#include "engine/number_text.h"

// A node's results are a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxResultFileBytes = 64 * 1024;
constexpr int kResultUnusedValues = 11;
constexpr int kMaxResultNotches = 6;

enum class ResultFileKind : uint8_t { TwoWay, ThreeWay, Subwoofer };

struct ResultShelf {
  double frequencyHz = 0;
  double gainDb = 0;
};

struct ResultNotch {
  double frequencyHz = 0;
  double gainDb = 0;
  double q = 0;
};

// Notch n (1-based) is the loudspeaker editor's filter section n + 3; HF shelf
// k is section k - 1, LF shelf k section k + 1.
struct NodeResult {
  double delayS = 0;   // the subwoofer's is carried but not used
  double levelDb = 0;  // b
  std::array<double, kResultUnusedValues> unused{};
  std::array<ResultShelf, 2> hfShelves{};  // loudspeakers
  std::array<ResultShelf, 2> lfShelves{};  // loudspeakers
  std::array<ResultNotch, kMaxResultNotches> notches{};
  double measuredDb = 0;       // m
  double rollOffDb = 0;        // subwoofer
  double cancelDistanceM = 0;  // subwoofer
};

inline std::string ResultFileName(int32_t key) { return std::to_string(key) + kResultFileExtension; }

// The kinds' words: the result file's second word and the node kinds file's.
inline constexpr const char* kResultKindWords[] = {"two-way", "three-way", "subwoofer"};
inline std::optional<ResultFileKind> ResultFileKindOfWord(std::string_view word) {
  for (int k = 0; k < 3; ++k)
    if (word == kResultKindWords[k]) return static_cast<ResultFileKind>(k);
  return std::nullopt;
}

inline int ResultNotchCount(ResultFileKind kind) { return kind == ResultFileKind::ThreeWay ? 6 : 4; }

// The values in file order, each with its label (name and 1-based number, 0
// for none). Reader and writer both walk this one list.
template <typename Fn>
void ForEachResultValue(ResultFileKind kind, NodeResult& r, Fn&& fn) {
  fn("Delay", 0, r.delayS);
  fn("Level", 0, r.levelDb);
  for (int i = 0; i < kResultUnusedValues; ++i) fn("Unused", i + 1, r.unused[i]);
  const auto notches = [&] {
    for (int i = 0; i < ResultNotchCount(kind); ++i) {
      fn("NotchFreq", i + 1, r.notches[i].frequencyHz);
      fn("NotchGain", i + 1, r.notches[i].gainDb);
      fn("NotchQ", i + 1, r.notches[i].q);
    }
  };
  if (kind == ResultFileKind::Subwoofer) {
    notches();
    fn("Measured", 0, r.measuredDb);
    fn("RollOff", 0, r.rollOffDb);
    fn("CancelDistance", 0, r.cancelDistanceM);
    return;
  }
  for (int i = 0; i < 2; ++i) {
    fn("HFShelfFreq", i + 1, r.hfShelves[i].frequencyHz);
    fn("HFShelfGain", i + 1, r.hfShelves[i].gainDb);
  }
  for (int i = 0; i < 2; ++i) {
    fn("LFShelfFreq", i + 1, r.lfShelves[i].frequencyHz);
    fn("LFShelfGain", i + 1, r.lfShelves[i].gainDb);
  }
  notches();
  fn("Measured", 0, r.measuredDb);
}

// Label / number pairs after the leading label and word: 34, 40 or 28.
inline int ResultPairCount(ResultFileKind kind) {
  NodeResult scratch;
  int pairs = 0;
  ForEachResultValue(kind, scratch, [&pairs](const char*, int, double&) { ++pairs; });
  return pairs;
}

namespace result_file_detail {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next white-space-separated word from pos; empty at the end.
inline std::string_view NextWord(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  const size_t start = pos;
  while (pos < text.size() && !IsBlank(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

}  // namespace result_file_detail

// The label / number pairs after the leading label and word, counting a
// lone last word as half a pair (rounded up).
inline int ResultFilePairs(std::string_view text) {
  using namespace result_file_detail;
  size_t pos = 0;
  int words = 0;
  while (!NextWord(text, pos).empty()) ++words;
  return words <= 2 ? 0 : (words - 1) / 2;
}

// Whether the file's pairs are as many as the kind has.
inline bool ResultFileFitsKind(std::string_view text, ResultFileKind kind) {
  return ResultFilePairs(text) == ResultPairCount(kind);
}

// The file's values, or nothing when it is too large, ends early, holds a
// word that is not a finite number where a number belongs, or has more
// pairs than the kind (another kind's file).
inline std::optional<NodeResult> ParseResultFile(std::string_view text, ResultFileKind kind) {
  using namespace result_file_detail;
  if (text.size() > kMaxResultFileBytes) return std::nullopt;
  if (ResultFilePairs(text) > ResultPairCount(kind)) return std::nullopt;
  size_t pos = 0;
  if (NextWord(text, pos).empty() || NextWord(text, pos).empty()) return std::nullopt;
  NodeResult result;
  bool complete = true;
  ForEachResultValue(kind, result, [&](const char*, int, double& value) {
    if (!complete) return;
    const bool labelled = !NextWord(text, pos).empty();
    const auto number = ParseFiniteNumber<double>(NextWord(text, pos), LeadingPlus::Taken);
    if (!labelled || !number) {
      complete = false;
      return;
    }
    value = *number;
  });
  if (!complete) return std::nullopt;
  return result;
}

// The file text for the values: one pair a line, numbers in their shortest
// form that reads back to the same double.
inline std::string FormatResultFile(const NodeResult& values, ResultFileKind kind) {
  std::string text = std::string("Result ") + kResultKindWords[static_cast<int>(kind)] + "\n";
  NodeResult copy = values;
  ForEachResultValue(kind, copy, [&text](const char* name, int number, double& value) {
    text += name;
    if (number > 0) text += std::to_string(number);
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text += ' ';
    text.append(buffer, ec == std::errc() ? end : buffer);
    text += '\n';
  });
  return text;
}
