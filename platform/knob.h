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

// One input event of the open knob, as the kernel gives it.
struct KnobEvent {
  uint16_t type = 0;
  uint16_t code = 0;
  int32_t value = 0;
};

enum class KnobRead {
  Event,     // one event read into the argument
  None,      // nothing waiting
  NoKnob,    // none open, or the open node lacks the knob's button or dial
};

// Reads one event without waiting, under the knob's lock, so that a reopen
// never closes the descriptor under a read. Each open of a node is checked
// once for BTN_0 and REL_DIAL; generation changes with every open, so the
// reader knows its frame state belongs to another node.
KnobRead ReadPowerMateEvent(KnobEvent& event, uint64_t& generation);

// The button's state now (EVIOCGKEY, under the lock); false when it cannot be asked.
bool ReadPowerMateButton(bool& pressed);

// Where the knob is looked for: <sysRoot>/class/input/eventN/device/id/* and
// <devRoot>/input/eventN. Defaults "/sys" and "/dev".
void SetKnobSearchRoots(std::string sysRoot, std::string devRoot);
