// Feeds arbitrary texts to the simulated-network description reader. A
// refusal names the file and a line, in a short printable reason; an accepted network keeps the file's
// limits and, written out again, reads back to the same network.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "sim/network_file.h"

namespace {

const char* KindWord(SimNodeKind kind) {
  switch (kind) {
    case SimNodeKind::Subwoofer: return "subwoofer";
    case SimNodeKind::TwoWay: return "two-way";
    case SimNodeKind::ThreeWay: return "three-way";
  }
  return "?";
}

std::string Write(const SimNetworkSpec& spec) {
  std::string text = std::string("interface ") + spec.interfaceKind + "\n";
  for (const SimNodeSpec& node : spec.nodes) {
    text += std::string(KindWord(node.kind)) + " " + node.model + " " + std::to_string(node.identifier) + " " +
            node.hardwareVersion + " " + node.controllerVersion + " " + node.dspVersion + "\n";
  }
  return text;
}

bool Same(const SimNetworkSpec& a, const SimNetworkSpec& b) {
  if (a.interfaceKind != b.interfaceKind || a.nodes.size() != b.nodes.size()) return false;
  for (size_t i = 0; i < a.nodes.size(); ++i) {
    const SimNodeSpec& x = a.nodes[i];
    const SimNodeSpec& y = b.nodes[i];
    if (x.kind != y.kind || x.model != y.model || x.identifier != y.identifier ||
        x.hardwareVersion != y.hardwareVersion || x.controllerVersion != y.controllerVersion ||
        x.dspVersion != y.dspVersion)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const NetworkFileResult result = ParseNetworkText(text, "net.txt");
  if (!result.ok) {
    if (result.error.rfind("net.txt:", 0) != 0) __builtin_trap();
    // A refusal quotes the file bounded and printable, whatever it holds.
    if (result.error.size() > 200) __builtin_trap();
    for (const char c : result.error)
      if (c < 0x20 || c > 0x7E) __builtin_trap();
    return 0;
  }
  if (result.spec.nodes.size() > 123) __builtin_trap();
  std::set<uint32_t> identifiers;
  for (const SimNodeSpec& node : result.spec.nodes) {
    if (node.identifier < 1 || node.identifier > 0xFFFFFF || !identifiers.insert(node.identifier).second)
      __builtin_trap();
  }
  const NetworkFileResult again = ParseNetworkText(Write(result.spec), "again.txt");
  if (!again.ok || !Same(again.spec, result.spec)) __builtin_trap();
  return 0;
}
