/*
 * Picks the transport that reaches the Network Interface: the hidapi device when no
 * simulated-network file is named, else a simulator built from that file's description, and keeps
 * a process-wide pointer to the simulated network in use.
 */
#include "shell/network_choice.h"

#include "platform/hidapi_transport.h"
#include "sim/network_file.h"

NetworkChoice ChooseNetworkTransport(const char* simulatedNetworkFile, EngineClock& clock) {
  NetworkChoice choice;
  if (!simulatedNetworkFile || !*simulatedNetworkFile) {
    choice.transport = std::make_unique<HidapiTransport>();
    return choice;
  }
  choice.simulated = true;
  choice.source = simulatedNetworkFile;
  const NetworkFileResult file = LoadNetworkFile(simulatedNetworkFile);
  // A bad file leaves transport null, but simulated and source stay set, so the error can name the
  // file.
  if (!file.ok) {
    choice.error = file.error;
    return choice;
  }
  choice.network = std::make_unique<SimNetwork>(SimNetwork::FromSpec(clock, file.spec));
  choice.network->SetLogging(false);  // the program runs for hours
  choice.transport = std::make_unique<SimHidBus>(*choice.network, clock);
  return choice;
}

namespace {
// ChooseNetworkTransport never sets this; only SetSimulatedNetworkInUse does.
SimNetwork* networkInUse = nullptr;
}  // namespace

SimNetwork* SimulatedNetworkInUse() { return networkInUse; }
void SetSimulatedNetworkInUse(SimNetwork* network) { networkInUse = network; }
