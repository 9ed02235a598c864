#pragma once
// The text file that describes a simulated network (QEL_SIMULATED_NETWORK):
//
//   # comment
//   interface 4                      optional kind character, default '1'
//   three-way Hapsu 1001 H2 U3 D4    kind, model, identifier [hw uc dsp]
//
// Kinds are subwoofer, two-way and three-way; at most 123 nodes; identifiers
// 1..16777215 and unique; model and versions 1..8 printable characters
// without blank or dot.

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_network.h"

struct NetworkFileResult {
  bool ok = false;
  SimNetworkSpec spec;
  std::string error;  // "file:line: reason" when not ok
};

// The text of a simulator's description file: a regular file of at most
// 1 MiB (never waits on a FIFO or a device). False with "file:0: reason"
// in `error` when it cannot be taken.
bool ReadSimulatorFile(const std::string& path, std::string& text, std::string& error);

// Walks the lines of a simulator's description file: '#' starts a comment and
// lines without words are skipped. `take` gets each line's words and returns
// why the line is wrong, or "" to go on. Gives the first such reason as
// "file:line: reason", or "" when every line was taken.
using SimulatorLineTaker = std::function<std::string(const std::vector<std::string>& words)>;
std::string ReadSimulatorLines(const std::string& text, const std::string& fileName, const SimulatorLineTaker& take);

NetworkFileResult ParseNetworkText(const std::string& text, const std::string& fileName);
// Reads a regular file of at most 1 MiB (never waits on a FIFO or a device);
// a file it cannot take gives "file:0: reason".
NetworkFileResult LoadNetworkFile(const std::string& path);
