// Feeds arbitrary text to the measurement tools' input readers: the
// microphone's and the sound card's tables and the measurement signal's
// description. What a reader takes holds to its rules (a table no steeper
// than a response can be); what it refuses comes with a reason; a reason
// shown to the user is printable.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/measurement_signal.h"
#include "engine/printable_text.h"
#include "tools/node_response.h"

namespace {

void CheckTable(std::string_view text) {
  std::string reason;
  const auto table = ParseFrequencyTable(text, &reason);
  if (!table) {
    if (reason.empty()) __builtin_trap();
    for (const char c : PrintableReason(reason, 1000))
      if (c < 0x20 || c > 0x7E) __builtin_trap();
    return;
  }
  if (table->hz.size() != table->db.size() || table->hz.size() > kTableMaxRows) __builtin_trap();
  for (size_t i = 0; i < table->hz.size(); ++i) {
    const double hz = table->hz[i], db = table->db[i];
    if (!(hz >= kTableLowestHz && hz <= kTableHighestHz) || !(std::fabs(db) <= kTableLargestDb)) __builtin_trap();
    if (i > 0 && !(hz > table->hz[i - 1])) __builtin_trap();
    // No step steeper than a response can be.
    if (i > 0 && std::fabs(db - table->db[i - 1]) >
                     kTableStepToleranceDb + kTableSteepestDbPerOctave * std::log2(hz / table->hz[i - 1]))
      __builtin_trap();
    if (!std::isfinite(TableDbAt(*table, hz * 1.01))) __builtin_trap();
  }
}

void CheckSignal(const std::string& text) {
  const MeasurementSignalFileResult read = ParseMeasurementSignal(text, "s.txt");
  if (!read.ok) {
    if (read.error.rfind("s.txt:", 0) != 0) __builtin_trap();
    for (const char c : PrintableText(read.error, 1000))
      if (c < 0x20 || c > 0x7E) __builtin_trap();
    return;
  }
  const MeasurementSignal& s = read.signal;
  if (s.rate < 8000 || s.rate > 192000 || s.period < 1024 || (s.period & (s.period - 1)) != 0) __builtin_trap();
  if (!(s.lowHz < s.highHz) || !(s.lowHz < s.rate / 2.0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckTable(text);
  CheckSignal(text);
  return 0;
}
