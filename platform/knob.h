#pragma once
// The PowerMate knob. Linux binds it to its own input driver, so it is found
// and opened as an evdev node; the knob reader turns its events into 8-byte
// knob reports (byte 0 report id, byte 1 button, byte 2 signed rotation).
// One knob per process; the functions may be called from any thread.

#include <cstdint>
#include <string>

inline constexpr uint16_t kPowerMateVendor = 0x077D;
inline constexpr uint16_t kPowerMateProduct = 0x0410;
inline constexpr int kPowerMateReportLength = 8;

// What the knob reader needs of the open knob.
struct PowerMateCaps {
  std::string devicePath;   // the evdev node, e.g. "/dev/input/event5"
  std::string name;         // the evdev name; empty when it cannot be asked
  int inputReportLength = 0;
};

// Closes an open knob, then opens the first input event node (lowest number)
// whose device ids are the PowerMate's: read-only, non-blocking,
// close-on-exec. Nodes of other devices are never opened.
bool OpenPowerMate();

// Records the caps of the open knob; clears them when none is open.
void ReadPowerMateCaps();

void ClosePowerMate();

// The knob's file descriptor, -1 when none is open.
int GetPowerMateHandle();

// A copy of the caps last recorded by ReadPowerMateCaps.
PowerMateCaps GetPowerMateCaps();

// Where the knob is looked for: <sysRoot>/class/input/eventN/device/id/* and
// <devRoot>/input/eventN. Defaults "/sys" and "/dev".
void SetKnobSearchRoots(std::string sysRoot, std::string devRoot);
