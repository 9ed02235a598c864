#pragma once
// The names of the four measurement programs, shared by the start (which
// copies them into the user's measurement folder) and the calibration
// windows (which run them there): lower case, no extension.

#include <array>
#include <cstdint>
#include <string_view>

enum class MeasurementTool : uint8_t { Cancellation, Loopback, Optimiser, Pairs };

// In the order the start copies them.
inline constexpr std::array<MeasurementTool, 4> kMeasurementTools = {
    MeasurementTool::Cancellation, MeasurementTool::Loopback, MeasurementTool::Optimiser, MeasurementTool::Pairs};

// The tools whose program being absent means the tools must be placed again.
inline constexpr std::array<MeasurementTool, 3> kRequiredMeasurementTools = {
    MeasurementTool::Optimiser, MeasurementTool::Loopback, MeasurementTool::Pairs};

constexpr std::string_view MeasurementToolName(MeasurementTool tool) {
  switch (tool) {
    case MeasurementTool::Cancellation: return "hollimardet1";
    case MeasurementTool::Loopback: return "merovantus";
    case MeasurementTool::Optimiser: return "vimbra";
    case MeasurementTool::Pairs: return "pavrel";
  }
  return "";
}
