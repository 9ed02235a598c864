#pragma once
// Which transport reaches the Network Interface: the simulator described by
// the file that QEL_SIMULATED_NETWORK names, or the USB device.

#include <memory>
#include <string>

#include "engine/clock.h"
#include "engine/transport.h"
#include "sim/sim_hid.h"
#include "sim/sim_network.h"

struct NetworkChoice {
  std::unique_ptr<SimNetwork> network;  // set when simulated
  std::unique_ptr<HidTransport> transport;  // null when no interface can exist
  bool simulated = false;
  std::string source;  // the description file when simulated
  std::string error;   // "file:line: reason" of a bad description
};

// simulatedNetworkFile: the variable's value, or null/empty for hardware. A
// bad description gives no transport at all (no interface) and the error.
NetworkChoice ChooseNetworkTransport(const char* simulatedNetworkFile, EngineClock& clock);

// The simulated network of this run (null on hardware), for the units above
// the shell that stand in for more of the hardware around it.
SimNetwork* SimulatedNetworkInUse();
void SetSimulatedNetworkInUse(SimNetwork* network);
