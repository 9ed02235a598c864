// Feeds arbitrary texts to the simulated room's file reader. A refusal names
// the file and a line; an accepted room holds only finite values within the
// file's limits and at most 123 nodes and 123 phases, keyed 1 to 99999999.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/sim_room.h"

namespace {

bool Within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }
bool KeyOk(uint32_t key) { return key >= 1 && key <= 99999999; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const SimRoomFileResult result = ParseRoomText(text, "room.txt");
  if (!result.ok) {
    if (result.error.rfind("room.txt:", 0) != 0) __builtin_trap();
    return 0;
  }
  const SimRoom& room = result.room;
  if (!Within(room.pulseFactor, 0, 100) || !Within(room.noiseDbfs, -150, 0)) __builtin_trap();
  if (room.nodes.size() > 123 || room.phaseDeg.size() > 123) __builtin_trap();
  for (const auto& [key, node] : room.nodes) {
    if (!KeyOk(key) || !Within(node.distanceM, 0, 100) || !Within(node.sensitivityDb, -60, 20)) __builtin_trap();
  }
  for (const auto& [key, degrees] : room.phaseDeg) {
    if (!KeyOk(key) || !Within(degrees, -180, 180)) __builtin_trap();
  }
  return 0;
}
