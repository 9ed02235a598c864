// room_check: the room calibration run headless on the simulated network and
// room, to see what it does to every node. Each node is measured as the
// calibration window measures it (the level search on the sync pulse, the
// signal started through the engine, the room building the recording),
// vimbra computes the filters, the engine's import takes them into the
// records and the start-up scan's sends reach the nodes; then every node is
// measured again and the room's own third-octave MultiPoint curve, as the
// node was measured, set against its flat target before and after. A
// development tool: not installed.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "calibration/level_search.h"
#include "calibration/measurement_list.h"
#include "calibration/signal_to_noise.h"
#include "calibration/syncpulse.h"
#include "engine/calibration_import.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/measurement_files.h"
#include "engine/measurement_signal.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/printable_text.h"
#include "engine/node_params.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"
#include "platform/wav_file.h"
#include "sim/network_file.h"
#include "sim/sim_hid.h"
#include "sim/room_timing.h"
#include "sim/sim_network.h"
#include "sim/sim_room.h"
#include "tools/golden_rows.h"
#include "tools/node_results.h"
#include "tools/room_fit.h"
#include "tools/room_truth.h"
#include "tools/tool_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kHelp[] =
    "Usage: room_check [--check] [--tools DIR] [--keep DIR] [--golden FILE] NETWORK ROOM [POSITIONS]\n"
    "\n"
    "Runs the room calibration on the simulated NETWORK (sim/networks) in the\n"
    "simulated ROOM (sim/rooms): measures every node at POSITIONS positions\n"
    "(the primary and POSITIONS - 1 secondary ones; default 2), runs merovantus\n"
    "and vimbra from DIR (default: beside this program, else the build's tools),\n"
    "imports the results into the nodes and measures again. The recording level\n"
    "and each node's master level are searched as the calibration window searches\n"
    "them; after the import each node is measured with its trim lifted while it is\n"
    "recorded, at the level it needs. A node not heard at the highest level while\n"
    "the pulse is fine (0.5-0.9), or a loudspeaker whose signal stands less than\n"
    "13 dB above the noise (its arrival cannot be measured), is left out, as the\n"
    "calibration window leaves it out, and named after the rows with the reason;\n"
    "a loudspeaker whose arrival the import does not take fails. A room with a\n"
    "microphone has its sheet installed as the program's microphone file\n"
    "(Microphones/KorvenaVesmi<serial>.txt) and its serial given, as a careful\n"
    "user does. One row per node: key, kind, the room's distance and\n"
    "sensitivity against the imported distance and level; then, from the\n"
    "room's own model: the RMS error of the measured third-octave MultiPoint\n"
    "curve against the room's true one over the node's band (dB), the node's\n"
    "level-band level after the import (delays, levels and filters active) as\n"
    "the calibration matches it, the mean power over the POSITIONS positions\n"
    "(the listening area), less the level the calibration aims for (the\n"
    "quietest node's, which the import leaves at 0 dB; dB), the same at the\n"
    "primary position alone against the quietest node's there (pri; a node\n"
    "whose room differs between the positions stands off the aim there, which\n"
    "is no fault), and its arrival at the\n"
    "primary position after the latest loudspeaker's (ms; a subwoofer is\n"
    "aligned by the phase alignment, not by time); then the third-octave\n"
    "MultiPoint deviation from a flat target at the node's level-band level\n"
    "before and after the import, of the room's own curve as the node was\n"
    "measured (the pass after the import: through the filters it holds)\n"
    "(RMS, RMS of the excess, largest excess, dB;\n"
    "for a loudspeaker the room gives a reflection 0.15-6 ms late whose first\n"
    "null lies above 200 Hz, the curve above its lobe's top, the first null or\n"
    "an inverted one's quarter turn, with the comb taken off about its mean\n"
    "power in the level band: no cut undoes comb filtering, so its ripple is\n"
    "the room's, not an excess left); the lobe's top (Hz, \"-\" for a node\n"
    "without one, whose whole band is judged as it stands) and the full\n"
    "response below it before and after the import (RMS, RMS of the excess,\n"
    "highest plateau: the mean deviation over an octave, dB): the reflection's\n"
    "lobe there is bass heard against the mids, which the filters correct;\n"
    "the second calibration's changes (the largest filter gain's and the\n"
    "level's, dB), the same for a calibration in the room under other noise\n"
    "(another seed) and the imported filters (Hz/dB/Q).\n"
    "--keep leaves the measurement folders in DIR/before, DIR/after,\n"
    "DIR/repeat and DIR/noise. --golden compares the rows with FILE, figure by figure within\n"
    "set tolerances; a difference is an exit status of 1. Exit 0 when the\n"
    "chain ran, 2 when a step failed or a node could not be judged (the rows it\n"
    "has, a dash for a figure not reached, and a line a node saying why); with\n"
    "--check, 1 when a node misses an\n"
    "acceptance criterion: the measured curve within 0.5 dB RMS of the room's;\n"
    "the level after the import within 0.2 dB of the aimed level; every\n"
    "loudspeaker's arrival within 0.05 ms of the others'; an excess RMS above\n"
    "1 dB at least halved, the RMS deviation not grown by more than 0.1 dB,\n"
    "each above and below the lobe's top, no plateau above 2 dB below it that\n"
    "the import made or raised, no notch cutting below it where the full\n"
    "response lay below the level before the import (a cut cannot fill a\n"
    "cancellation), no\n"
    "filter gain above 0 dB, every filter within the node's limits, a\n"
    "loudspeaker's imported distance within 0.15 m of the room's and a\n"
    "subwoofer's within 0.15 m of the latest arrival's (the farthest\n"
    "loudspeaker's distance and processing delay as distance; a subwoofer\n"
    "takes it and no delay of its own); no excess above the target larger than\n"
    "2 dB left after the import where one of the node's notches that reaches\n"
    "its frequency does not cut; and a second calibration (every node measured\n"
    "again with its filters, trims and delay bypassed, as the calibration\n"
    "window measures, then vimbra and the import) changing no filter gain by\n"
    "more than 0.5 dB and no level by more than 0.1 dB, nor a calibration\n"
    "under other noise.\n";

constexpr int64_t kMeasureFrames = 4 * kRoomSampleRate;  // the window's 4-s recording
// How far a loudspeaker's imported distance may lie from the room's: the onset
// is found a few samples late through a node's own low-frequency roll-off.
constexpr double kDistanceToleranceM = 0.15;
// What a second calibration may change, and the excess a free notch must not leave.
constexpr double kRecalibratedGainDb = 0.5, kRecalibratedLevelDb = 0.1;
constexpr uint64_t kOtherSeedFactor = 7919;  // the other noise's seed from the room's
constexpr double kLeftPeakDb = 2.0;
// The mean excess over an octave of the full response below a reflection's
// lobe top that the import must not make or raise: bass standing above the mids.
constexpr double kPlateauDb = 2.0;
// How near the room's truth the measurement and the import must come.
constexpr double kMeasuredErrorDb = 0.5, kAimedLevelDb = 0.2, kArrivalSpreadMs = 0.05;
constexpr int64_t kSyncFrames = 2 * kRoomSampleRate;
constexpr uint64_t kSignalAskedMs = 200;  // the window asks for the pulse this long into a recording
constexpr int kMaxLevelSteps = 12;
constexpr char kFlatMicrophoneSerial[] = "000000";

struct Failure {
  std::string what;
};

// A tool's "error.txt": a word and a reason, never more.
constexpr size_t kErrorFileMax = 4096;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // No "-0.00": reruns and golden files compare the text.
  if (std::string(text).find_first_not_of("-0.") == std::string::npos && text[0] == '-') return text + 1;
  return text;
}

void Write(const fs::path& path, const std::string& text) {
  if (!WriteToolOutput(path.string(), text)) throw Failure{"cannot write " + path.string()};
}

// Runs a tool in the folder; its error file's word in the failure.
void RunTool(const fs::path& tool, const fs::path& folder, const std::vector<std::string>& arguments) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw Failure{"cannot start " + tool.string()};
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("BALIVOR_HOLD_MS", "0", 1);
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The word, then the reason on its own line: one line here.
    std::string word = ToolErrorMessage(ReadToolInput((folder / kToolErrorFile).string(), kErrorFileMax).value_or(""));
    if (const size_t lineEnd = word.find('\n'); lineEnd != std::string::npos) word.replace(lineEnd, 1, ": ");
    const std::string how = !WIFEXITED(status) ? " (ended by a signal)" : "";
    throw Failure{tool.filename().string() + " failed" + how + (word.empty() ? "" : ": " + word)};
  }
}

// A node silent at the highest level while the pulse was fine.
struct TooQuiet {
  std::string why;
};

struct Node {
  uint8_t address = 0;
  int32_t key = 0;
  int32_t recordKind = 0;
  std::string model, version, name;
  int slider = level_search::kSliderStart;
  float LevelOffset = 0;  // dB, the level the accepted recording was made at
  SimSignalStart measuredAs;  // what it held when last recorded at the primary position
};

const char* KindWord(int32_t recordKind) {
  return kResultKindWords[static_cast<int>(ResultFileKindOfRecord(recordKind))];
}

// The simulated network behind the engine, the room listening to it, and the
// measurement folder in the data folder the import reads.
class Check {
 public:
  Check(const SimNetworkSpec& spec, SimRoom room, fs::path tools, fs::path data, int positions)
      : room_(std::move(room)),
        tools_(std::move(tools)),
        data_(std::move(data)),
        measurement_(data_ / kMeasurementFolderName),
        positions_(positions),
        network_(SimNetwork::FromSpec(clock_, spec)),
        bus_(network_, clock_) {
    listener_ = SimRoomListener::Attach(network_);
    SetEngineClock(&clock_);
    SetLinkTransport(&bus_);
    ResetEngineState();
    SetDataFolder(data_.string());
    SetSetupFilePath((data_ / "Setup Files" / "room_check.qel").string());
  }
  ~Check() {
    SetLinkTransport(nullptr);
    SetEngineClock(nullptr);
  }

  // Discovers and addresses the nodes as a start does.
  void Discover() {
    OpenNetworkInterface();
    if (!IsInterfaceOpen()) throw Failure{"the simulated Network Interface did not open"};
    EngineState().startupScan = 1;
    QueryInterfaceVersion();
    PollNewNodes();
    EndStartupScan();
    for (int a = kFirstNodeAddress; a <= kLastNodeAddress; ++a) {
      const int32_t key = EngineState().NodeKey[a];
      const int32_t kind = RecordKindAt(a);
      if (key == 0 || kind == 0) continue;
      Node node;
      node.address = static_cast<uint8_t>(a);
      node.key = key;
      node.recordKind = kind;
      nodes_.push_back(node);
    }
    if (nodes_.empty()) throw Failure{"no node was found on the simulated network"};
  }

  // The folder as the calibration window leaves it before a run.
  void PrepareFolder() {
    std::error_code ec;
    for (const fs::path& folder : {measurement_ / kMicrophonesFolder, data_ / "Setup Files"})
      if (fs::create_directories(folder, ec); ec)
        throw Failure{"cannot make the folder " + folder.string() + ": " + ec.message()};
    for (const char* tool : {"vimbra", "merovantus"})
      if (!fs::is_regular_file(tools_ / tool, ec)) throw Failure{"no " + (tools_ / tool).string()};
    fs::copy_file(tools_ / kMeasurementSignalFileName, measurement_ / kMeasurementSignalFileName,
                  fs::copy_options::overwrite_existing, ec);
    if (ec) throw Failure{"cannot copy " + (tools_ / kMeasurementSignalFileName).string() + ": " + ec.message()};
    // The room's microphone sheet where the program looks for it, its serial typed.
    const fs::path sheet = measurement_ / kMicrophonesFolder / MicrophoneCorrectionFile(serial_);
    if (room_.microphone.serial.empty()) {
      Write(sheet, "20 0\n20000 0\n");
    } else {
      std::error_code copied;
      fs::copy_file(room_.microphone.file, sheet, fs::copy_options::overwrite_existing, copied);
      if (copied) throw Failure{"cannot copy " + room_.microphone.file + ": " + copied.message()};
    }
    CalibrateInput();
    RunTool(tools_ / "merovantus", measurement_, {});
  }

  // The input calibration's search, as the window runs it: the pulse alone
  // recorded at each level the search gives, until it peaks at 70-90 %.
  void CalibrateInput() {
    using level_search::InputStepAction;
    SetInterfaceMode1(false);
    level_search::InputLevelSearch search;
    level_search::StartInputCalibration(search);
    recordingLevel_ = 0;
    double pulse = 0;
    for (;;) {
      const level_search::InputStep step = level_search::InputCalibrationStep(search, recordingLevel_, pulse);
      if (step.action == InputStepAction::FailedTooHigh || step.action == InputStepAction::FailedTooWeak)
        throw Failure{"the input calibration found no recording level (pulse " + Fixed(pulse, 3) + ")"};
      if (step.action == InputStepAction::AttenuationOn) SetInterfaceMode1(true);
      recordingLevel_ = step.RecordingLevel;
      digitalGain_ = search.DigitalGain;
      const uint64_t start = clock_.NowMs();
      clock_.AdvanceTo(start + kSignalAskedMs);
      PrepareMeasurementSignal(true);
      clock_.AdvanceTo(start + kSyncFrames * 1000 / kRoomSampleRate);
      SaveRecording(kSyncRecordingFile, start, kSyncFrames, 0);
      double signal = 0;
      int32_t width = 0;
      Analyse(kSyncRecordingFile, signal, pulse, width);
      const level_search::InputVerdict verdict = level_search::EvaluateInputCalibration(search, pulse);
      if (verdict == level_search::InputVerdict::Calibrated) return;
      if (verdict == level_search::InputVerdict::OutOfRounds)
        throw Failure{"the input calibration ran out of rounds (pulse " + Fixed(pulse, 3) + ")"};
    }
  }

  // The window's analysis of a recording, its digital gain written into the file for the tools.
  int32_t Analyse(const std::string& name, double& signal, double& pulse, int32_t& width, bool* clipped = nullptr) {
    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, level_search::kPulseWindowLow, level_search::kPulseWindowHigh, digitalGain_);
    analyzer.pulseAskedFrame = static_cast<int64_t>(kSignalAskedMs) * kRoomSampleRate / 1000;
    const int32_t status =
        AnalyzeSyncPulseFile(analyzer, (measurement_ / name).string(), signal, pulse, width, GainWriteBack::On);
    if (status == kWavNotRead) throw Failure{"cannot read " + name};
    if (clipped) *clipped = analyzer.signalClipped;
    return status;
  }

  // Every node at every position, then vimbra on the recordings; a node too
  // quiet to measure is left out of the lists, the tools and the import.
  // After the import the nodes hold their trims, up to tens of dB down to
  // the quietest node's level: `trims` Lifted measures each at the level it
  // needs (its trim at 0 dB while it is recorded, its filters and delay on),
  // so that the figures after the import are the corrected response, not
  // the noise.
  enum class Trims { AsHeld, Lifted };
  void Measure(Trims trims = Trims::AsHeld) {
    std::string primary, secondary, kinds, plot;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
      Node& node = *it;
      Select(node);
      node.slider = level_search::kSliderStart;
      const bool lifted = trims == Trims::Lifted && TrimOf(node).has_value();
      const float held = lifted ? *TrimOf(node) : 0.0f;
      if (lifted) SendNodeLevelTrim(node.address, 0.0f);
      bool accepted = false;
      try {
        for (int step = 0; step < kMaxLevelSteps && !accepted; ++step) accepted = Record(node, 0);
        if (accepted)
          for (int p = 1; p < positions_; ++p)
            if (!Record(node, p)) accepted = false;
      } catch (const TooQuiet& quiet) {
        if (lifted) SendNodeLevelTrim(node.address, held);
        leftOut_.push_back({node, quiet.why});
        it = nodes_.erase(it);
        continue;
      }
      if (lifted) SendNodeLevelTrim(node.address, held);
      if (!accepted) throw Failure{"no usable recording of node " + std::to_string(node.key)};
      primary += ListLine(node, 0);
      for (int p = 1; p < positions_; ++p) secondary += ListLine(node, p);
      kinds += FormatNodeKindLine(std::to_string(node.key), ResultFileKindOfRecord(node.recordKind),
                                  PlayingCrossoverHz(node.address));
      plot += std::to_string(node.key) + "\n";
      ++it;
    }
    if (nodes_.empty()) throw Failure{"every node was too quiet to measure"};
    Write(measurement_ / kMeasurementListFile, primary + secondary);
    Write(measurement_ / kNodeKindsFileName, kinds);
    Write(measurement_ / kNodeListFile, plot);
    RunTool(tools_ / "vimbra", measurement_, {std::to_string(nodes_.size()), std::to_string(positions_)});
  }

  // Imports the results and sends the records to the nodes, as the window's next step does.
  void Import() {
    const BalivorImportSummary summary = ImportBalivorResults();
    std::string missing;
    // A node left out has no results: the import skips it, as it should.
    for (int32_t key : summary.skippedKeys)
      if (std::none_of(leftOut_.begin(), leftOut_.end(), [key](const LeftOut& l) { return l.node.key == key; }))
        missing += " " + std::to_string(key);
    for (int32_t key : summary.wrongKindKeys) missing += " " + std::to_string(key) + "(kind)";
    if (!missing.empty()) throw Failure{"the import left out:" + missing};
    arrivalRefused_ = summary.arrivalRefusedKeys;
    ScanNetwork();
  }

  // The calibration again, measuring the nodes as the window does: with
  // their filters, trims and delay bypassed; the import sends them back.
  void Recalibrate() {
    BypassAllEq(true);
    Measure();
    Import();
  }
  // The calibration again in the same room under other noise.
  void RecalibrateInOtherNoise() {
    room_.seed = room_.seed * kOtherSeedFactor + 1;
    BypassAllEq(true);
    Measure();
    Import();
  }

  // Each node's graphs, on the fit's rows.
  std::map<int32_t, NodeGraphs> Responses() const {
    std::map<int32_t, NodeGraphs> responses;
    for (const Node& node : nodes_) {
      const fs::path base = measurement_ / std::to_string(node.key);
      std::optional<NodeGraphs> graph = ReadNodeGraphs(base.string());
      if (!graph) throw Failure{"cannot read " + base.string() + ".gra or .grr"};
      responses[node.key] = std::move(*graph);
    }
    return responses;
  }

  const std::vector<Node>& Nodes() const { return nodes_; }
  // The level trim the node's record holds.
  static std::optional<float> TrimOf(const Node& node) {
    if (const LoudspeakerRecord* l = LoudspeakerRecordAt(node.address)) return l->level;
    if (const SubwooferRecord* sub = SubwooferRecordAt(node.address)) return sub->level;
    return std::nullopt;
  }
  struct LeftOut {
    Node node;
    std::string why;
  };
  const std::vector<LeftOut>& LeftOutNodes() const { return leftOut_; }
  // Loudspeakers whose arrival the last import did not take.
  const std::vector<int32_t>& ArrivalRefused() const { return arrivalRefused_; }
  // The simulated node behind a key: what it holds now.
  const SimNode& SimNodeOf(int32_t key) const {
    for (const SimNode& node : network_.Nodes())
      if (node.spec.identifier == static_cast<uint32_t>(key)) return node;
    throw Failure{"node " + std::to_string(key) + " is not on the simulated network"};
  }
  int Positions() const { return positions_; }
  const SimRoom& Room() const { return room_; }
  const fs::path& Folder() const { return measurement_; }

 private:
  void Select(Node& n) {
    EngineState().SelectedNode = n.address;
    std::string name, model, key, hardware, dsp, controller;
    GetNodeInfoTexts(name, model, key, hardware, dsp, controller);
    n.name = name;
    n.version = hardware;
    n.model = IsNewGenerationModel(model) ? "Mulen" : model;
  }

  std::string Base(const Node& node, int position) const {
    return std::to_string(node.key) + (position == 0 ? "" : "_" + std::to_string(position));
  }

  std::string ListLine(const Node& node, int position) const {
    MeasurementListLine line;
    line.recording = Base(node, position) + ".wav";
    line.model = node.model;
    line.version = node.version;
    line.microphone = serial_;
    line.graphFile = Base(node, position) + ".gtd";
    line.levelOffset = FormatLevelOffset(node.LevelOffset);
    line.name = node.name;
    return FormatMeasurementListLine(line);
  }

  void SaveRecording(const std::string& name, uint64_t startMs, int64_t frames, int32_t position) {
    const uint64_t end = clock_.NowMs() + 1;
    const std::vector<SimSignalStart> starts = listener_->StartsBetween(startMs, end);
    const std::vector<SimToneState> tones = listener_->TonesBetween(startMs, end);
    const std::vector<int16_t> samples =
        BuildRoomRecording(room_, starts, startMs, frames, RecordingLevelGain(recordingLevel_), tones, position);
    if (!WriteStereoWav16Atomically((measurement_ / name).string(), kRoomSampleRate, samples))
      throw Failure{"cannot write " + (measurement_ / name).string()};
  }

  // One recording of the node at its slider; at the primary position the
  // window's judgement of its level moves the slider: true when accepted.
  bool Record(Node& node, int position) {
    SetMasterVolume(LevelStep(node.slider));
    const uint64_t start = clock_.NowMs();
    ResetSelectedNodeRouting();
    clock_.AdvanceTo(start + kSignalAskedMs);
    PrepareMeasurementSignal(false);
    clock_.AdvanceTo(start + kMeasureFrames * 1000 / kRoomSampleRate);
    const std::string name = Base(node, position) + ".wav";
    SaveRecording(name, start, kMeasureFrames, position);
    SetNodeMode(kBroadcastAddress, false, false, false);
    ResetTestSignal();

    double v = 0, p = 0;
    int32_t width = 0;
    bool clipped = false;
    Analyse(name, v, p, width, &clipped);
    if (position != 0) return true;
    for (const SimSignalStart& played : listener_->StartsBetween(start, clock_.NowMs() + 1))
      if (played.key == static_cast<uint32_t>(node.key) && played.playsSignal) node.measuredAs = played;
    if (level_search::ClipMeasuredAgain(clipped, node.slider)) {
      node.slider -= level_search::kSliderStepDown;
      return false;
    }
    const level_search::LevelDecision decision = level_search::EvaluateMeasurementLevel(node.slider, p, v);
    switch (decision.action) {
      case level_search::LevelAction::SyncPulseError:
        // The pulse came through and the node did not, even at the highest
        // level: the calibration window leaves such a node out and goes on.
        if (level_search::ClassifyPulseError(p) == level_search::PulseProblem::NodeTooQuiet)
          throw TooQuiet{"too quiet at the highest level (pulse " + Fixed(p, 2) + ")"};
        throw Failure{"node " + std::to_string(node.key) + ": no usable sync pulse (peak " + std::to_string(p) + ")"};
      case level_search::LevelAction::Raise:
      case level_search::LevelAction::Lower:
        node.slider = decision.slider;
        return false;
      case level_search::LevelAction::Accept:
        node.LevelOffset = decision.LevelOffset;
        break;
    }
    // As the window asks about it: a loudspeaker whose arrival cannot be told from the noise.
    if (node.recordKind != kKindSubwoofer) {
      const std::optional<double> snr = RecordingSignalToNoiseDb(
          (measurement_ / name).string(), static_cast<int64_t>(kSignalAskedMs) * kRoomSampleRate / 1000);
      if (snr && *snr < kLeastArrivalSnrDb)
        throw TooQuiet{"its arrival cannot be measured (signal " + Fixed(*snr, 1) + " dB above the noise, " +
                       Fixed(kLeastArrivalSnrDb, 1) + " dB needed)"};
    }
    return true;
  }

  VirtualClock clock_;
  SimRoom room_;
  fs::path tools_, data_, measurement_;
  int positions_;
  std::string serial_ = room_.microphone.serial.empty() ? kFlatMicrophoneSerial : room_.microphone.serial;
  SimNetwork network_;
  SimHidBus bus_;
  std::shared_ptr<SimRoomListener> listener_;
  // What the input calibration found.
  uint32_t recordingLevel_ = 0;
  float digitalGain_ = 1.0f;
  std::vector<Node> nodes_;
  std::vector<LeftOut> leftOut_;
  std::vector<int32_t> arrivalRefused_;
};

struct Filter {
  double hz, gainDb, q;  // q 0 for a shelf
  bool withinLimits;
};

bool Within(int32_t hz, float gain, float q, void (*limit)(int32_t&, float&, float&)) {
  int32_t h = hz;
  float g = gain, k = q;
  limit(h, g, k);
  return h == hz && g == gain && k == q;
}

// The filters the node's record holds (what was sent), cuts only.
std::vector<Filter> RecordFilters(const Node& node) {
  std::vector<Filter> filters;
  if (const SubwooferRecord* s = SubwooferRecordAt(node.address)) {
    for (int i = 0; i < 4; ++i) {
      if (s->notchGain[i] == 0) continue;
      filters.push_back({static_cast<double>(s->notchFreq[i]), s->notchGain[i], s->notchQ[i],
                         Within(s->notchFreq[i], s->notchGain[i], s->notchQ[i], LimitSubwooferNotch)});
    }
    return filters;
  }
  const LoudspeakerRecord* l = LoudspeakerRecordAt(node.address);
  if (!l) return filters;
  const auto add = [&filters](int section, int32_t hz, float gain, float q, bool shelf) {
    if (gain == 0) return;
    int32_t h = hz;
    float g = gain, k = q;
    LimitLoudspeakerFilter(section, h, g, k);
    filters.push_back({static_cast<double>(hz), gain, shelf ? 0.0 : q, h == hz && g == gain && k == q});
  };
  for (int i = 0; i < 2; ++i) add(i, l->hfShelfFreq[i], l->hfShelfGain[i], 0, true);
  for (int i = 0; i < 2; ++i) add(2 + i, l->lfShelfFreq[i], l->lfShelfGain[i], 0, true);
  const int notches = node.recordKind == kKindThreeWay ? 6 : 4;
  for (int i = 0; i < notches; ++i) add(4 + i, l->notchFreq[i], l->notchGain[i], l->notchQ[i], false);
  return filters;
}

// Every section's gain in the node's record, in section order (a
// subwoofer's roll-off last), and its level as imported.
struct Settings {
  std::vector<double> gainsDb;
  double levelDb = 0;
};
Settings RecordSettings(const Node& node) {
  Settings settings;
  if (const SubwooferRecord* s = SubwooferRecordAt(node.address)) {
    for (int i = 0; i < 4; ++i) settings.gainsDb.push_back(s->notchGain[i]);
    settings.gainsDb.push_back(-2.0 * s->rollOff);
    settings.levelDb = s->level;
  } else if (const LoudspeakerRecord* l = LoudspeakerRecordAt(node.address)) {
    for (int i = 0; i < 2; ++i) settings.gainsDb.push_back(l->hfShelfGain[i]);
    for (int i = 0; i < 2; ++i) settings.gainsDb.push_back(l->lfShelfGain[i]);
    for (int i = 0; i < (node.recordKind == kKindThreeWay ? 6 : 4); ++i) settings.gainsDb.push_back(l->notchGain[i]);
    settings.levelDb = l->level + (node.recordKind == kKindThreeWay ? l->extraGainDb : 0);
  }
  return settings;
}

// How far a calibration moved the node's settings: the largest filter
// gain's change and the level's, dB.
std::pair<double, double> Changes(const Settings& was, const Settings& now) {
  double gainDb = 0;
  for (size_t i = 0; i < now.gainsDb.size() && i < was.gainsDb.size(); ++i)
    gainDb = std::max(gainDb, std::fabs(now.gainsDb[i] - was.gainsDb[i]));
  return {gainDb, std::fabs(now.levelDb - was.levelDb)};
}

// The frequency ranges of the node's notches that do not cut.
std::vector<std::pair<double, double>> FreeNotchRanges(const Node& node) {
  std::vector<std::pair<double, double>> ranges;
  if (const SubwooferRecord* s = SubwooferRecordAt(node.address)) {
    for (int i = 0; i < 4; ++i)
      if (s->notchGain[i] == 0) ranges.emplace_back(kSubwooferNotchLimits.minHz, kSubwooferNotchLimits.maxHz);
  } else if (const LoudspeakerRecord* l = LoudspeakerRecordAt(node.address)) {
    for (int i = 0; i < (node.recordKind == kKindThreeWay ? 6 : 4); ++i) {
      const FilterLimits& limits = kLoudspeakerFilterLimits[4 + i];
      if (l->notchGain[i] == 0) ranges.emplace_back(limits.minHz, limits.maxHz);
    }
  }
  return ranges;
}

// How far a third-octave curve lies from a flat target at the node's
// level-band level over a band: RMS both ways, RMS of the excess, the
// largest excess, the highest plateau (the mean deviation over an octave, or
// over the whole band when it spans less) and the excess's peaks above
// kLeftPeakDb. `judged` is false for a band the node does not have.
struct Deviation {
  bool judged = false;
  double rmsDb = 0, excessDb = 0, peakDb = 0, plateauDb = 0;
  std::vector<ExcessPeak> peaks;
  std::vector<std::pair<double, double>> curve;  // Hz, dB from the level
  // The deviation at the row nearest hz.
  double At(double hz) const {
    const auto nearest = std::min_element(curve.begin(), curve.end(), [hz](const auto& a, const auto& b) {
      return std::fabs(std::log(a.first / hz)) < std::fabs(std::log(b.first / hz));
    });
    return nearest == curve.end() ? 0.0 : nearest->second;
  }
};
constexpr double kPlateauOctaves = 1.0;
constexpr double kPeakHumpOctaves = 1.0 / 3;
// The level is the full curve's own level-band mean power, not the graph's
// 0 dB: vimbra draws a graph about the level after the cuts it would fit to
// it, which for a curve measured through its filters is a second fit's.
double LevelOf(const std::vector<double>& hz, const std::vector<double>& fullDb, ResultFileKind kind) {
  return RoomDeviation(HzSpan(hz), DbSpan(fullDb), kind).targetDb;
}
Deviation DeviationFromLevel(const std::vector<double>& hz, const std::vector<double>& db, double levelDb,
                             double lowHz, double highHz) {
  Deviation d;
  std::vector<std::pair<double, double>> band;
  for (size_t i = 0; i < hz.size() && i < db.size(); ++i)
    if (hz[i] >= lowHz && hz[i] <= highHz) band.emplace_back(hz[i], db[i] - levelDb);
  if (band.empty()) return d;
  double rms = 0, excess = 0;
  for (size_t i = 0; i < band.size(); ++i) {
    const double e = band[i].second;
    rms += e * e;
    excess += std::pow(std::max(e, 0.0), 2);
    d.peakDb = std::max(d.peakDb, e);
    const bool rises = i == 0 || e > band[i - 1].second;
    const bool falls = i + 1 == band.size() || e >= band[i + 1].second;
    if (rises && falls && e > kLeftPeakDb) d.peaks.push_back({band[i].first, e});
  }
  // One peak a hump: the true curve's third-octave steps ripple its top.
  std::erase_if(d.peaks, [&d](const ExcessPeak& p) {
    return std::any_of(d.peaks.begin(), d.peaks.end(), [&p](const ExcessPeak& q) {
      return (q.excessDb > p.excessDb || (q.excessDb == p.excessDb && q.hz < p.hz)) &&
             std::fabs(std::log2(q.hz / p.hz)) < kPeakHumpOctaves;
    });
  });
  d.judged = true;
  d.curve = band;
  d.rmsDb = std::sqrt(rms / band.size());
  d.excessDb = std::sqrt(excess / band.size());
  d.plateauDb = -INFINITY;
  for (size_t from = 0, to = 0; from < band.size(); ++from) {
    double sum = 0;
    for (to = from; to < band.size() && band[to].first <= band[from].first * std::exp2(kPlateauOctaves); ++to)
      sum += band[to].second;
    d.plateauDb = std::max(d.plateauDb, sum / static_cast<double>(to - from));
    if (to == band.size()) break;  // the rest lies within the last octave
  }
  return d;
}

// A loudspeaker's curve judged in two parts at its reflection's lobe top
// (the whole band one part when the room gives it no ripple to take off):
// below it the full response, where the reflection's lobe is bass a listener
// hears against the mids and the node's filters correct; above it the curve
// with the ripple taken off, since no cut undoes comb filtering (its nulls
// move with the listener's head): its ripple is the room's, not an excess the
// fit left; what rises above it is. Both about the full curve's level.
struct Judged {
  Deviation full, combFree;
};
Judged JudgeCurve(const SimRoom& room, const Node& node, const std::vector<double>& hz, const std::vector<double>& db,
                  const RoomFitFigures& band) {
  const ResultFileKind kind = ResultFileKindOfRecord(node.recordKind);
  const double levelDb = LevelOf(hz, db, kind);
  const uint32_t key = static_cast<uint32_t>(node.key);
  const bool loudspeaker = node.recordKind != kKindSubwoofer;
  const double topHz = loudspeaker ? std::clamp(TrueLobeTopHz(room, key), 0.0, band.bandHighHz) : 0.0;
  std::vector<double> combFree = db;
  if (loudspeaker) {
    const std::vector<double> ripple = TrueRippleThirdOctaveDb(room, key, hz);
    for (size_t i = 0; i < combFree.size() && i < ripple.size(); ++i) combFree[i] -= ripple[i];
  }
  Judged judged;
  if (topHz > band.bandLowHz) judged.full = DeviationFromLevel(hz, db, levelDb, band.bandLowHz, topHz);
  judged.combFree = DeviationFromLevel(hz, combFree, levelDb, std::max(band.bandLowHz, topHz), band.bandHighHz);
  return judged;
}

// The RMS difference of two curves over lowHz..highHz.
double RmsDifference(const std::vector<double>& hz, const std::vector<double>& a, const std::vector<double>& b,
                     double lowHz, double highHz) {
  double sum = 0;
  int count = 0;
  for (size_t i = 0; i < hz.size() && i < a.size() && i < b.size(); ++i) {
    if (hz[i] < lowHz || hz[i] > highHz) continue;
    sum += (a[i] - b[i]) * (a[i] - b[i]);
    ++count;
  }
  return count > 0 ? std::sqrt(sum / count) : 0.0;
}

struct Row {
  Deviation before, after;  // the comb-free curve above the lobe's top
  Deviation fullBefore, fullAfter;  // the full response below it
  double lobeTopHz = 0;
  std::vector<Filter> filters;
  double distanceM = 0, levelDb = 0;  // imported
  std::vector<std::pair<double, double>> freeNotches;
  double gainChangeDb = 0, levelChangeDb = 0;  // by the second calibration
  double seedGainChangeDb = 0, seedLevelChangeDb = 0;  // by a calibration under other noise
  // From the room's model: the measured curve's error, the level heard after
  // the import (dB, before the aimed level is taken off) and the arrival (s).
  double measuredErrorDb = 0, heardLevelDb = 0, arrivalS = 0;
  double primaryLevelDb = 0;  // the level heard at the primary position alone (dB)
  std::vector<std::string> failures;
  // How far the chain came for the node; what it could not judge, and why.
  bool imported = false, measuredAfter = false, recalibrated = false, recalibratedInNoise = false;
  std::vector<std::string> unjudged;
};


// The rows' tolerances, word by word: key, kind, the room's distance, the
// imported distance, sensitivity, level, "|", measured error, heard level
// over the positions and at the primary one, arrival, "|", before, "|",
// after, "|", the lobe's top, the full response below it before and after,
// "|", the second calibration, "|", the calibration under other noise, "|",
// then every filter (Hz/dB/Q).
const GoldenTolerances kRowTolerances = {{},     {}, {},     {0.02}, {}, {0.05}, {}, {0.02},
                                         {0.02}, {0.02}, {0.005}, {}, {0.02, 0.02, 0.05}, {},
                                         {0.02, 0.02, 0.05}, {}, {}, {0.02, 0.02, 0.05}, {0.02, 0.02, 0.05}, {},
                                         {0.05, 0.02}, {}, {0.05, 0.02}, {}, {1, 0.1, 0.05}};

void KeepFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) throw Failure{"cannot keep " + to.string() + ": " + ec.message()};
}

int Run(int argc, char** argv) {
  bool check = false;
  std::string toolsOption, keep, golden;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check") {
      check = true;
    } else if ((a == "--tools" || a == "--keep" || a == "--golden") && i + 1 < argc) {
      (a == "--tools" ? toolsOption : a == "--keep" ? keep : golden) = argv[++i];
    } else if (a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else {
      words.push_back(a);
    }
  }
  if (words.size() < 2 || words.size() > 3) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  int positions = 2;
  if (words.size() == 3) {
    const auto n = ParseIntegerWord(words[2]);
    if (!n || *n < 1 || *n > kRoomPositions) {
      std::fprintf(stderr, "room_check: POSITIONS must be 1 to %d\n", kRoomPositions);
      return 2;
    }
    positions = *n;
  }
  const NetworkFileResult network = LoadNetworkFile(words[0]);
  if (!network.ok) {
    std::fprintf(stderr, "room_check: %s\n", network.error.c_str());
    return 2;
  }
  const SimRoomFileResult room = LoadRoomFile(words[1]);
  if (!room.ok) {
    std::fprintf(stderr, "room_check: %s\n", room.error.c_str());
    return 2;
  }
  std::string goldenRows;
  std::error_code noGolden;
  if (!golden.empty() && !fs::is_regular_file(golden, noGolden)) {
    std::fprintf(stderr, "room_check: no golden file %s\n", golden.c_str());
    return 2;
  }
  if (!golden.empty()) goldenRows = ReadAll(golden);
  fs::path tools = toolsOption;
  if (tools.empty()) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
    tools = !ec && fs::is_regular_file(self / "vimbra", ec) ? self : fs::path(QEL_BUILD_TOOLS_DIR);
  }

  fs::path data;
  if (keep.empty()) {
    char pattern[] = "/tmp/room_check.XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("room_check: temporary folder");
      return 2;
    }
    data = pattern;
  } else {
    // A folder that cannot be made ends the run here, before anything is measured.
    std::error_code ec;
    data = fs::absolute(keep, ec);
    if (!ec) fs::create_directories(data, ec);
    if (ec || !fs::is_directory(data, ec)) {
      std::fprintf(stderr, "room_check: cannot make the folder %s: %s\n", keep.c_str(),
                   ec ? ec.message().c_str() : "a file of that name is in the way");
      return 2;
    }
  }
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ec;
      if (!folder.empty()) fs::remove_all(folder, ec);
    }
  } cleanup{keep.empty() ? data : fs::path()};

  std::map<int32_t, Row> rows;
  std::vector<Node> found, nodes;
  std::vector<Check::LeftOut> leftOutNodes;
  std::vector<int32_t> arrivalRefused;
  SimRoom simRoom = room.room;
  double aimedLevelDb = 0, aimedPrimaryLevelDb = 0, latestArrivalS = 0, latestDistanceM = 0;
  std::map<int32_t, NodeGraphs> before;
  std::map<int32_t, RoomFitFigures> trueBands;  // each node's band, from its true curve before the import
  std::map<int32_t, Settings> first;  // each node's settings from the first calibration
  std::optional<Check> run;
  // The step that stopped the chain and why: the rows keep what came before it.
  std::string stopped;
  const auto step = [&stopped](const char* what, const auto& body) {
    if (!stopped.empty()) return false;
    try {
      body();
      return true;
    } catch (const Failure& f) {
      stopped = std::string(what) + ": " + f.what;
    } catch (const std::exception& e) {
      stopped = std::string(what) + ": " + e.what();
    }
    return false;
  };
  // The nodes a pass left out as too quiet, since `from` of the run's list.
  const auto leftOutSince = [&run](size_t from) {
    std::map<int32_t, std::string> quiet;
    const std::vector<Check::LeftOut>& all = run->LeftOutNodes();
    for (size_t i = from; i < all.size(); ++i) quiet[all[i].node.key] = all[i].why;
    return quiet;
  };

  step("the first pass", [&] {
    run.emplace(network.spec, room.room, tools, data, positions);
    run->Discover();
    found = run->Nodes();
    run->PrepareFolder();
    run->Measure();
    nodes = run->Nodes();
    leftOutNodes = run->LeftOutNodes();
    before = run->Responses();
    if (!keep.empty()) KeepFolder(run->Folder(), data / "before");
  });
  step("the import", [&] {
    run->Import();
    arrivalRefused = run->ArrivalRefused();
    // What a listener hears now, every node at one master level.
    int32_t reference = 0;
    float referenceTrim = -1e9f;
    for (const Node& node : nodes) {
      Row& row = rows[node.key];
      const SimNode& held = run->SimNodeOf(node.key);
      SimSignalStart now = RoomNodeState(held);
      now.masterGain = 1.0;
      row.heardLevelDb = TrueBandLevelDb(TrueRoomPower(simRoom, now, run->Positions()), TrueLevelBand(now.kind));
      row.primaryLevelDb = TrueBandLevelDb(TrueRoomPower(simRoom, now, 1), TrueLevelBand(now.kind));
      // The measured curve stands about the level the node has through its
      // fitted filters: the room's curve, as measured, about the same level.
      SimSignalStart filtered = node.measuredAs;
      filtered.filters = now.filters;
      const NodeGraphs& b = before.at(node.key);
      const RoomFitFigures band =
          RoomDeviation(HzSpan(b.hz), DbSpan(b.multiThirdDb), ResultFileKindOfRecord(node.recordKind));
      const RoomPowerSpectrum truth = TrueRoomPower(simRoom, node.measuredAs, run->Positions());
      const double filteredLevelDb =
          TrueBandLevelDb(TrueRoomPower(simRoom, filtered, run->Positions()), TrueLevelBand(now.kind));
      const std::vector<double> trueDb = TrueThirdOctaveDb(truth, b.hz, filteredLevelDb);
      row.measuredErrorDb = RmsDifference(b.hz, b.multiThirdDb, trueDb, band.bandLowHz, band.bandHighHz);
      // How far the room's own curve, as measured, lies from a flat target before the import.
      trueBands[node.key] = RoomDeviation(HzSpan(b.hz), DbSpan(trueDb), ResultFileKindOfRecord(node.recordKind));
      const Judged was = JudgeCurve(simRoom, node, b.hz, trueDb, trueBands[node.key]);
      row.before = was.combFree, row.fullBefore = was.full;
      if (was.full.judged) row.lobeTopHz = TrueLobeTopHz(simRoom, static_cast<uint32_t>(node.key));
      row.arrivalS = TrueArrivalSeconds(simRoom, held);
      const float* trim = nullptr;
      if (const LoudspeakerRecord* l = LoudspeakerRecordAt(node.address)) trim = &l->level;
      if (const SubwooferRecord* sub = SubwooferRecordAt(node.address)) trim = &sub->level;
      if (trim && *trim > referenceTrim) reference = node.key, referenceTrim = *trim;
      if (node.recordKind != kKindSubwoofer) {
        latestArrivalS = std::max(latestArrivalS, row.arrivalS);
        latestDistanceM = std::max(latestDistanceM, simRoom.NodeFor(static_cast<uint32_t>(node.key)).distanceM +
                                                        RoomTimingOf(held).processingDelaySeconds * kRoomSpeedOfSound);
      }
      row.freeNotches = FreeNotchRanges(node);
      row.filters = RecordFilters(node);
      // Where the node stands as the editors show it: the processing delay is read from the node.
      if (const LoudspeakerRecord* l = LoudspeakerRecordAt(node.address)) {
        row.distanceM = StandingDistance(node.address, l->distanceM);
        row.levelDb = l->level + (node.recordKind == kKindThreeWay ? l->extraGainDb : 0);
      } else if (const SubwooferRecord* sub = SubwooferRecordAt(node.address)) {
        row.distanceM = sub->distanceM;
        row.levelDb = sub->level;
      }
      row.imported = true;
    }
    aimedLevelDb = rows[reference].heardLevelDb;
    aimedPrimaryLevelDb = rows[reference].primaryLevelDb;
  });
  step("the pass after the import", [&] {
    const size_t leftBefore = run->LeftOutNodes().size();
    run->Measure(Check::Trims::Lifted);
    if (!keep.empty()) KeepFolder(run->Folder(), data / "after");
    const std::map<int32_t, std::string> quiet = leftOutSince(leftBefore);
    for (const Node& node : nodes) {
      Row& row = rows[node.key];
      // The room's own curve as the pass after the import measured the node: through the filters it holds.
      const auto measured = std::find_if(run->Nodes().begin(), run->Nodes().end(),
                                         [&node](const Node& n) { return n.key == node.key; });
      if (measured == run->Nodes().end()) {
        const auto left = quiet.find(node.key);
        row.unjudged.push_back("not measured after the import: " +
                               (left != quiet.end() ? left->second : std::string("not in the pass")));
        continue;
      }
      const std::vector<double>& hz = before.at(node.key).hz;
      const RoomPowerSpectrum corrected = TrueRoomPower(simRoom, measured->measuredAs, run->Positions());
      const Judged is = JudgeCurve(simRoom, node, hz, TrueThirdOctaveDb(corrected, hz, 0.0), trueBands[node.key]);
      row.after = is.combFree, row.fullAfter = is.full;
      row.measuredAfter = true;
    }
  });
  // A calibration again: each node its changes from the first one, or why it has none.
  const auto calibrateAgain = [&](const char* what, void (Check::*again)(), const char* folder,
                                  void (*take)(Row&, std::pair<double, double>)) {
    const size_t leftBefore = run->LeftOutNodes().size();
    ((*run).*again)();
    if (!keep.empty()) KeepFolder(run->Folder(), data / folder);
    const std::map<int32_t, std::string> quiet = leftOutSince(leftBefore);
    const std::vector<Node>& measured = run->Nodes();
    for (const Node& node : nodes) {
      Row& row = rows[node.key];
      if (const auto left = quiet.find(node.key); left != quiet.end()) {
        row.unjudged.push_back(std::string(what) + ": " + left->second);
      } else if (std::none_of(measured.begin(), measured.end(), [&node](const Node& n) { return n.key == node.key; })) {
        row.unjudged.push_back(std::string(what) + ": left out of an earlier pass");
      } else {
        take(row, Changes(first.at(node.key), RecordSettings(node)));
      }
    }
  };
  step("the second calibration", [&] {
    for (const Node& node : nodes) first[node.key] = RecordSettings(node);
    calibrateAgain("not calibrated again", &Check::Recalibrate, "repeat", [](Row& row, std::pair<double, double> c) {
      std::tie(row.gainChangeDb, row.levelChangeDb) = c;
      row.recalibrated = true;
    });
  });
  step("the calibration under other noise", [&] {
    calibrateAgain("not calibrated under other noise", &Check::RecalibrateInOtherNoise, "noise",
                   [](Row& row, std::pair<double, double> c) {
                     std::tie(row.seedGainChangeDb, row.seedLevelChangeDb) = c;
                     row.recalibratedInNoise = true;
                   });
  });
  if (!stopped.empty()) std::fprintf(stderr, "room_check: %s\n", stopped.c_str());
  // A first pass that stopped still names the nodes it had left out as too quiet.
  if (run && nodes.empty()) leftOutNodes = run->LeftOutNodes();

  char header[320];
  std::snprintf(header, sizeof header,
                "%-8s %-9s %5s %5s %6s %6s | %5s %5s %5s %6s | %-17s | %-17s | %5s %-17s %-17s | %-9s | %-9s | %s\n",
                "key", "kind", "dist", "imp", "sens", "level", "err", "lvl", "pri", "arr", "before rms/exc/pk",
                "after rms/exc/pk", "lobe", "full rms/exc/plt", "full after", "again", "noise", "filters Hz/dB/Q");
  std::string out = header;
  bool failed = false, unjudged = false;
  // A figure the chain did not reach: a dash, never a number it did not measure.
  const auto shown = [](bool reached, const std::string& figure) { return reached ? figure : std::string("-"); };
  for (const Node& node : nodes) {
    Row& row = rows[node.key];
    const SimRoomNode placed = simRoom.NodeFor(static_cast<uint32_t>(node.key));
    const bool subwoofer = node.recordKind == kKindSubwoofer;
    const double expectedM = subwoofer ? latestDistanceM : placed.distanceM;
    const double levelOffDb = row.heardLevelDb - aimedLevelDb;
    const double primaryOffDb = row.primaryLevelDb - aimedPrimaryLevelDb;
    const double lateMs = (row.arrivalS - latestArrivalS) * 1000.0;
    if (!row.imported) row.unjudged.push_back("not imported: " + stopped);
    else if (!row.measuredAfter && row.unjudged.empty()) row.unjudged.push_back("not measured after the import: " + stopped);
    else if (!row.recalibrated && row.measuredAfter && row.unjudged.empty())
      row.unjudged.push_back("not calibrated again: " + stopped);
    else if (!row.recalibratedInNoise && row.recalibrated && row.unjudged.empty())
      row.unjudged.push_back("not calibrated under other noise: " + stopped);
    const std::string below = " below the lobe's top (" + Fixed(row.lobeTopHz, 0) + " Hz)";
    if (row.imported) {
      if (std::find(arrivalRefused.begin(), arrivalRefused.end(), node.key) != arrivalRefused.end())
        row.failures.push_back("the import did not take its arrival: no room gives it");
      if (row.measuredErrorDb > kMeasuredErrorDb)
        row.failures.push_back("the measured curve lies " + Fixed(row.measuredErrorDb, 2) + " dB RMS from the room's");
      if (std::fabs(levelOffDb) > kAimedLevelDb)
        row.failures.push_back("after the import it plays " + Fixed(levelOffDb, 2) + " dB from the aimed level");
      if (!subwoofer && -lateMs > kArrivalSpreadMs)
        row.failures.push_back("it arrives " + Fixed(-lateMs, 3) + " ms before the latest loudspeaker");
      // A cut cannot fill a cancellation: a mode that only refills one is not the fit's.
      if (row.fullBefore.judged)
        for (const Filter& f : row.filters)
          if (f.q > 0 && f.hz < row.lobeTopHz && row.fullBefore.At(f.hz) < 0)
            row.failures.push_back("a cut at " + Fixed(f.hz, 0) + " Hz" + below + ", where the full response lay " +
                                   Fixed(-row.fullBefore.At(f.hz), 1) + " dB below the level");
      if (std::fabs(row.distanceM - expectedM) > kDistanceToleranceM)
        row.failures.push_back("imported distance off by more than " + Fixed(kDistanceToleranceM, 2) + " m");
      for (const Filter& f : row.filters) {
        if (f.gainDb > 0) row.failures.push_back("gain above 0 dB at " + Fixed(f.hz, 0) + " Hz");
        if (!f.withinLimits) row.failures.push_back("filter outside the limits at " + Fixed(f.hz, 0) + " Hz");
      }
    }
    if (row.measuredAfter) {
      if (row.before.excessDb > 1.0 && row.after.excessDb > row.before.excessDb / 2)
        row.failures.push_back("excess not halved");
      if (row.after.rmsDb > row.before.rmsDb + 0.1) row.failures.push_back("RMS deviation grew");
      if (row.fullBefore.judged) {
        if (row.fullBefore.excessDb > 1.0 && row.fullAfter.excessDb > row.fullBefore.excessDb / 2)
          row.failures.push_back("excess not halved" + below);
        if (row.fullAfter.rmsDb > row.fullBefore.rmsDb + 0.1) row.failures.push_back("RMS deviation grew" + below);
        if (row.fullAfter.plateauDb > kPlateauDb && row.fullAfter.plateauDb > row.fullBefore.plateauDb)
          row.failures.push_back("a plateau of " + Fixed(row.fullAfter.plateauDb, 1) + " dB" + below);
      }
      std::vector<ExcessPeak> leftPeaks = row.fullAfter.peaks;
      leftPeaks.insert(leftPeaks.end(), row.after.peaks.begin(), row.after.peaks.end());
      for (const ExcessPeak& peak : leftPeaks) {
        const bool reachable = std::any_of(row.freeNotches.begin(), row.freeNotches.end(), [&peak](const auto& r) {
          return peak.hz >= r.first && peak.hz <= r.second;
        });
        if (reachable)
          row.failures.push_back("a peak of " + Fixed(peak.excessDb, 1) + " dB left at " + Fixed(peak.hz, 0) +
                                 " Hz with a notch free");
      }
    }
    if (row.recalibrated) {
      if (row.gainChangeDb > kRecalibratedGainDb)
        row.failures.push_back("a second calibration changed a filter gain by " + Fixed(row.gainChangeDb, 2) + " dB");
      if (row.levelChangeDb > kRecalibratedLevelDb)
        row.failures.push_back("a second calibration changed the level by " + Fixed(row.levelChangeDb, 2) + " dB");
    }
    if (row.recalibratedInNoise) {
      if (row.seedGainChangeDb > kRecalibratedGainDb)
        row.failures.push_back("a calibration under other noise changed a filter gain by " +
                               Fixed(row.seedGainChangeDb, 2) + " dB");
      if (row.seedLevelChangeDb > kRecalibratedLevelDb)
        row.failures.push_back("a calibration under other noise changed the level by " +
                               Fixed(row.seedLevelChangeDb, 2) + " dB");
    }
    std::string filters;
    for (const Filter& f : row.filters)
      filters += " " + Fixed(f.hz, 0) + "/" + Fixed(f.gainDb, 1) + (f.q > 0 ? "/" + Fixed(f.q, 2) : "");
    const auto figures = [](const Deviation& d) {
      return Fixed(d.rmsDb, 2) + "/" + Fixed(d.excessDb, 2) + "/" + Fixed(d.peakDb, 2);
    };
    const auto lobeFigures = [](const Deviation& d) {
      return d.judged ? Fixed(d.rmsDb, 2) + "/" + Fixed(d.excessDb, 2) + "/" + Fixed(d.plateauDb, 2) : std::string("-");
    };
    const std::string again = Fixed(row.gainChangeDb, 2) + "/" + Fixed(row.levelChangeDb, 2);
    const std::string noise = Fixed(row.seedGainChangeDb, 2) + "/" + Fixed(row.seedLevelChangeDb, 2);
    char line[640];
    std::snprintf(line, sizeof line,
                  "%-8d %-9s %5s %5s %6s %6s | %5s %5s %5s %6s | %-17s | %-17s | %5s %-17s %-17s | %-9s | %-9s |%s\n",
                  node.key, KindWord(node.recordKind), Fixed(placed.distanceM, 2).c_str(),
                  shown(row.imported, Fixed(row.distanceM, 2)).c_str(), Fixed(placed.sensitivityDb, 1).c_str(),
                  shown(row.imported, Fixed(row.levelDb, 2)).c_str(),
                  shown(row.imported, Fixed(row.measuredErrorDb, 2)).c_str(),
                  shown(row.imported, Fixed(levelOffDb, 2)).c_str(), shown(row.imported, Fixed(primaryOffDb, 2)).c_str(),
                  shown(row.imported, Fixed(lateMs, 3)).c_str(), shown(row.imported, figures(row.before)).c_str(),
                  shown(row.measuredAfter, figures(row.after)).c_str(),
                  row.fullBefore.judged ? Fixed(row.lobeTopHz, 0).c_str() : "-", lobeFigures(row.fullBefore).c_str(),
                  shown(row.measuredAfter, lobeFigures(row.fullAfter)).c_str(), shown(row.recalibrated, again).c_str(),
                  shown(row.recalibratedInNoise, noise).c_str(),
                  !row.imported ? " -" : filters.empty() ? " flat" : filters.c_str());
    out += line;
    for (const std::string& why : row.failures) out += "        " + std::to_string(node.key) + " fails: " + why + "\n";
    for (const std::string& why : row.unjudged)
      out += "        " + std::to_string(node.key) + " not judged: " + why + "\n";
    failed = failed || !row.failures.empty();
    unjudged = unjudged || !row.unjudged.empty();
  }
  // Nodes found that the first pass did not bring to a row.
  for (const Node& node : found) {
    const auto inRows = [&node](const Node& n) { return n.key == node.key; };
    const auto quiet = [&node](const Check::LeftOut& l) { return l.node.key == node.key; };
    if (std::any_of(nodes.begin(), nodes.end(), inRows) ||
        std::any_of(leftOutNodes.begin(), leftOutNodes.end(), quiet))
      continue;
    out += "        " + std::to_string(node.key) + " not judged: " + stopped + "\n";
    unjudged = true;
  }
  for (const Check::LeftOut& quiet : leftOutNodes)
    out += "        " + std::to_string(quiet.node.key) + " left out: " + quiet.why + "\n";
  std::fputs(out.c_str(), stdout);
  int status = 0;
  if (!golden.empty()) {
    const std::string differences = CompareGoldenRows(goldenRows, out, kRowTolerances);
    if (!differences.empty()) {
      std::fprintf(stderr, "room_check: the rows differ from %s:\n%s", golden.c_str(), differences.c_str());
      status = 1;
    }
  }
  if (check && failed) {
    std::fprintf(stderr, "room_check: an acceptance criterion failed\n");
    status = 1;
  }
  // A step that failed, or a node the chain could not judge, is no verdict.
  if (!stopped.empty() || unjudged) {
    if (stopped.empty()) std::fprintf(stderr, "room_check: a node could not be judged\n");
    status = 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The last resort: every cause known ends with its reason and the rows it has.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "room_check: %s\n", e.what());
  } catch (const Failure& f) {
    std::fprintf(stderr, "room_check: %s\n", f.what.c_str());
  }
  return 2;
}
