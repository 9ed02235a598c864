// Feeds arbitrary texts to the measurement list reader ("vimbra.txt"). Every
// line it gives has eight fields of at most 64 bytes, none holding a TAB or a
// line end; written out again the lines read back the same; and rewriting a
// level offset changes no line but the one named.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/measurement_list.h"

namespace {

bool FieldOk(const std::string& field) {
  return field.size() <= kMeasurementListFieldMax && field.find_first_of("\t\n") == std::string::npos;
}

std::vector<std::string> Fields(const MeasurementListLine& l) {
  return {l.recording, l.model, l.version, l.constant, l.microphone, l.graphFile, l.levelOffset, l.name};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<MeasurementListLine> lines = ParseMeasurementList(text);
  std::string written;
  for (const MeasurementListLine& line : lines) {
    for (const std::string& field : Fields(line))
      if (!FieldOk(field)) __builtin_trap();
    written += FormatMeasurementListLine(line);
  }
  // The numbered reading gives the same lines, each malformed one with a
  // reason instead, on rising line numbers.
  size_t taken = 0, previous = 0;
  for (const NumberedListLine& numbered : ParseNumberedMeasurementList(text)) {
    if (numbered.number <= previous || numbered.line.has_value() == !numbered.malformed.empty()) __builtin_trap();
    previous = numbered.number;
    if (numbered.line && (taken >= lines.size() || Fields(*numbered.line) != Fields(lines[taken++]))) __builtin_trap();
  }
  if (taken != lines.size()) __builtin_trap();
  const std::vector<MeasurementListLine> again = ParseMeasurementList(written);
  if (again.size() != lines.size()) __builtin_trap();
  for (size_t i = 0; i < lines.size(); ++i)
    if (Fields(again[i]) != Fields(lines[i])) __builtin_trap();

  if (lines.empty()) return 0;
  const std::string base = lines.front().BaseName();
  const std::vector<MeasurementListLine> rewritten = ParseMeasurementList(RewriteLevelOffset(text, base, -2.5f));
  if (rewritten.size() != lines.size()) __builtin_trap();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> expected = Fields(lines[i]);
    if (lines[i].BaseName() == base) expected[6] = FormatLevelOffset(-2.5f);
    if (Fields(rewritten[i]) != expected) __builtin_trap();
  }
  return 0;
}
