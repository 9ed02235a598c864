#include "engine/monitoring.h"

#include <charconv>
#include <cmath>

#include "engine/node_params.h"
#include "engine/state.h"

void ToggleMute(uint8_t& state) {
  SystemSetupState& s = EngineState();
  if (!s.muteAll) {
    s.muteAll = 1;
    s.masterGain = 0;
    SendMasterVolumeGain(0);
    state = 1;
  } else {
    s.muteAll = 0;
    state = 0;
  }
}

bool ParseNumber(std::string_view text, double& number) {
  if (text.empty()) {
    number = 0;
    return true;
  }
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Plain decimals only: from_chars alone would also take exponents, "inf" and "nan".
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c != '.') {
      return false;
    }
  }
  if (!digits) return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return false;
  number = negative ? -value : value;
  return true;
}
