// Feeds arbitrary bytes to the report descriptor parser: it must neither
// crash nor read outside the input, and its lengths must stay in range.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/report_descriptor.h"

namespace {

bool InRange(int length) { return length >= 0 && length <= kMaxReportLength; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ReportLengths lengths = ParseReportDescriptor(std::span<const uint8_t>(data, size));
  if (!InRange(lengths.input) || !InRange(lengths.output)) __builtin_trap();
  return 0;
}
