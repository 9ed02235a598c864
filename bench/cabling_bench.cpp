// The connections page on a subwoofer with 16 single-wire cables: filling it
// against four plain lists with the same 68 texts, and the frames a
// bass-management box and a cable choice send against the engine calls the
// page stands for.

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QStringList>
#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "bench/shell_bench_support.h"
#include "editors/wizard_connections.h"
#include "engine/acoustic_wizard.h"
#include "engine/cabling.h"
#include "engine/id_tone.h"

namespace {

constexpr int kCables = 16;

// One two-way and one subwoofer online, 16 single-wire cables, both channels main.
struct CablingBench {
  BenchFolder home;
  BenchNetwork net{2, 1, true, BenchNodes{SimNodeKind::TwoWay, 65, 1}};
  std::unique_ptr<TFormQELMain> main = BenchMainWindow(home);
  std::unique_ptr<TFormWizardConnections> page;
  int subwoofer = 0;

  CablingBench() {
    ScanNetwork();  // the records of the nodes found, as the main window's start reads them
    SetSignalType(false);
    bool dual = false, single = true;
    SetDualWireMode(true, dual, single);
    for (int c = 1; c <= kCables; ++c) {
      AppendCable();
      int32_t a = 0, b = 0;
      BeginCableEdit(a, b);
      SetLeftChannelType(kChannelMain);
      SetRightChannelType(kChannelMain);
      AssignCableChannel("Cable " + std::to_string(c) + " Left", "Cable " + std::to_string(c) + " Right");
    }
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      if (EngineState().NodeKey[a] >= 200000) subwoofer = a;
    }
    page = std::make_unique<TFormWizardConnections>(*main);
  }
  // The walk's first node, the subwoofer, filled as Next fills it.
  void FillSubwoofer() {
    StopPlayingIdTone();
    SelectFirstOrLastNode(1);
    page->Next();
  }
  size_t Frames() const { return net.network.Frames().size(); }
  void ClearFrames() { net.network.ClearFrames(); }
};

void BM_SubwooferFill(benchmark::State& state) {
  CablingBench bench;
  bench.FillSubwoofer();
  QStringList texts{QStringLiteral("-no cable-")};
  std::string text;
  for (int32_t i = 0; CableDescription(text, i); ++i) texts << QString::fromStdString(text);
  std::array<std::unique_ptr<QComboBox>, 4> plain;
  for (auto& list : plain) list = std::make_unique<QComboBox>();

  double pageMs = 0, plainMs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    bench.FillSubwoofer();
    pageMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (auto& list : plain) {
      list->clear();
      list->addItems(texts);
    }
    plainMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["entries"] = 4.0 * bench.page->ComboBoxCable[0]->count();
  state.counters["page_ms"] = pageMs / n;
  state.counters["plain_ms"] = plainMs / n;
  state.counters["ratio"] = plainMs > 0 ? pageMs / plainMs : 0;
  state.counters["target_ratio"] = 3;
}
BENCHMARK(BM_SubwooferFill)->Unit(benchmark::kMicrosecond);

// Frames of the page's handler against those of the engine calls it makes.
void BM_SubwooferFrames(benchmark::State& state) {
  CablingBench bench;
  bench.net.network.SetLogging(true);
  bench.FillSubwoofer();
  StopPlayingIdTone();
  double boxFrames = 0, boxExpected = 0, cableFrames = 0, cableExpected = 0;
  for (auto _ : state) {
    // A bass-management box: input 1 takes cable 1, side A checked by the user.
    bench.page->ComboBoxCable[0]->setCurrentIndex(1);
    bench.page->RadioBoxA[0]->click();  // off
    bench.ClearFrames();
    bench.page->RadioBoxA[0]->click();  // on
    boxFrames = static_cast<double>(bench.Frames());
    SetSubwooferChannelCheck(true, false, 0);
    bench.ClearFrames();
    SetSubwooferChannelCheck(true, true, 0);
    boxExpected = static_cast<double>(bench.Frames());

    // A cable chosen on input 2: its boxes off, the cable stored, both channels checked.
    bench.page->ComboBoxCable[1]->setCurrentIndex(0);
    bench.ClearFrames();
    bench.page->ComboBoxCable[1]->setCurrentIndex(3);
    cableFrames = static_cast<double>(bench.Frames());
    bench.page->ComboBoxCable[1]->setCurrentIndex(0);
    bench.ClearFrames();
    MarkWizardChannelAssigned();
    SetSubwooferInput(1, 3);
    SetSubwooferChannelCheck(true, true, 1);
    SetSubwooferChannelCheck(false, true, 1);
    cableExpected = static_cast<double>(bench.Frames());
    DisconnectSubwooferSlot(1);
    bench.page->ComboBoxCable[1]->setCurrentIndex(0);
  }
  state.counters["box_frames"] = boxFrames;
  state.counters["box_frames_expected"] = boxExpected;
  state.counters["cable_frames"] = cableFrames;
  state.counters["cable_frames_expected"] = cableExpected;
}
BENCHMARK(BM_SubwooferFrames)->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
