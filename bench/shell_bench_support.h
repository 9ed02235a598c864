#pragma once
// What the main window's benchmarks share: one offscreen application, a
// private home folder, a simulated network of N loudspeakers behind a
// counting transport, and a setup that gives them channels and groups.

#include <QApplication>
#include <QByteArray>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_counters.h"
#include "bench/counting_transport.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/node_params.h"
#include "engine/records.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"
#include "engine/groups.h"
#include "shell/channel_strips.h"
#include "shell/main_window.h"
#include "tests/support/temp_folder.h"
#include "sim/sim_hid.h"
#include "sim/sim_network.h"

inline QApplication& BenchApp() {
  static int argc = 1;
  static char name[] = "qel_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A fresh folder under the temporary folder, removed when it goes.
using BenchFolder = TempFolder;

// What the simulated network holds: two-way nodes by default, and the
// interface's report length each way. Only loudspeakers are given cables;
// subwoofers are found and have their records, nothing more.
struct BenchNodes {
  SimNodeKind kind = SimNodeKind::TwoWay;
  int reportLength = 65;
  // Of the count, how many are subwoofers (keys from 200000), found after the others.
  int subwoofers = 0;
};

// N loudspeakers found by a start-up scan; the transport counts the reports
// that cross it. Analog cabling, one channel per cable (at most 16), the
// loudspeakers spread over them, `groups` groups holding every one.
struct BenchNetwork {
  VirtualClock clock;
  SimNetwork network{clock};
  SimHidBus bus;
  CountingTransport counting{bus};

  BenchNetwork(int count, int groups, bool online, BenchNodes nodes = {})
      : bus(network, clock, {SimHidDevice{{0x0925, 0x1234}, nodes.reportLength, nodes.reportLength, true}}) {
    SetEngineClock(&clock);
    SetLinkTransport(&counting);
    ResetEngineState();
    const bool threeWay = nodes.kind == SimNodeKind::ThreeWay;
    const char* model = nodes.kind == SimNodeKind::Subwoofer ? "Tovik" : threeWay ? "Hapsu" : "Mirel";
    for (int i = 0; i < count - nodes.subwoofers; ++i) {
      network.PlaceNode(0, SimNodeSpec{nodes.kind, model, 100000u + static_cast<uint32_t>(i)});
    }
    for (int i = 0; i < nodes.subwoofers; ++i) {
      network.PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", 200000u + static_cast<uint32_t>(i)});
    }
    EngineState().startupScan = 1;
    QueryInterfaceVersion();
    QueryInterfaceVersion();
    PollNewNodes();
    EndStartupScan();
    SetupHeader& h = EngineState().header;
    const int cables = std::max(std::min(count - nodes.subwoofers, 16), 1);
    h.cableCount = cables;
    for (int c = 0; c < cables; ++c) {
      SetFieldText(h.channelNamesA[c], "Channel " + std::to_string(c + 1));
      h.channelTypeA[c] = 1;
      h.channelOrder[c] = c + 1;
    }
    h.groupCount = groups;
    for (int g = 0; g < groups; ++g) SetFieldText(h.groupNames[g], "Group " + std::to_string(g + 1));
    int i = 0;
    for (LoudspeakerRecord& r : threeWay ? EngineState().threeWay : EngineState().twoWay) {
      const int cable = i++ % cables;
      r.cableNumber = cable + 1;
      r.channelBits = 1 << cable;
      r.inputMode = 4;
      r.groupMaskA = groups >= 32 ? -1 : (1 << groups) - 1;
    }
    for (int v = 0; v < 4; ++v) h.volumeLevels[v] = -60 - 20 * (v % 3);
    network.SetLogging(false);
    if (!online) SetOffline(true);
  }
  ~BenchNetwork() {
    SetLinkTransport(nullptr);
    SetEngineClock(nullptr);
  }
  uint64_t Reports() const { return counting.written + counting.read; }
};

// The main window over the engine as it stands, in a home folder of its own.
inline std::unique_ptr<TFormQELMain> BenchMainWindow(const BenchFolder& home) {
  BenchApp();
  std::filesystem::create_directories(home.Path() / "install");
  std::filesystem::create_directories(home.Path() / "home");
  TFormQELMain::Options options{(home.Path() / "home").string(), (home.Path() / "install").string(), {}};
  auto main = std::make_unique<TFormQELMain>(options);
  main->SetCurrentForm(main.get());
  return main;
}

