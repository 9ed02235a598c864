// room_check: the room calibration run headless on the simulated network and
// room, to see what it does to every node. Each node is measured as the
// calibration window measures it (the level search on the sync pulse, the
// signal started through the engine, the room building the recording),
// vimbra computes the filters, the engine's import takes them into the
// records and the start-up scan's sends reach the nodes; then every node is
// measured again and its third-octave MultiPoint response set against its
// flat target before and after. A development tool: not installed.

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
#include <vector>

#include "calibration/measurement_list.h"
#include "calibration/syncpulse.h"
#include "engine/calibration_import.h"
#include "engine/clock.h"
#include "engine/discovery.h"
#include "engine/link.h"
#include "engine/measurement_signal.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/monitoring.h"
#include "engine/network_ops.h"
#include "engine/node_params.h"
#include "engine/result_files.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/value_limits.h"
#include "platform/wav_file.h"
#include "sim/network_file.h"
#include "sim/sim_hid.h"
#include "sim/sim_network.h"
#include "sim/sim_room.h"
#include "tools/node_results.h"
#include "tools/room_fit.h"
#include "tools/tool_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kHelp[] =
    "Usage: room_check [--check] [--tools DIR] [--keep DIR] NETWORK ROOM [POSITIONS]\n"
    "\n"
    "Runs the room calibration on the simulated NETWORK (sim/networks) in the\n"
    "simulated ROOM (sim/rooms): measures every node at POSITIONS positions\n"
    "(the primary and POSITIONS - 1 secondary ones; default 2), runs merovantus\n"
    "and vimbra from DIR (default: beside this program, else the build's tools),\n"
    "imports the results into the nodes and measures again. One row per node:\n"
    "key, kind, the room's distance and sensitivity against the imported distance\n"
    "and level, the third-octave MultiPoint deviation from the node's flat target\n"
    "over its band before and after (RMS, RMS of the excess, largest excess, dB)\n"
    "and the imported filters (Hz/dB/Q). --keep leaves the measurement folder in\n"
    "DIR (the first pass's in DIR/before). Exit 0 when the chain ran, 2 when a\n"
    "step failed; with --check, 1 when a node misses an acceptance criterion: an\n"
    "excess RMS above 1 dB at least halved, the RMS deviation not grown by more\n"
    "than 0.1 dB, no filter gain above 0 dB, every filter within the node's\n"
    "limits, a loudspeaker's imported distance within 0.15 m of the room's and a\n"
    "subwoofer's within 0.15 m of the farthest loudspeaker's (a subwoofer takes\n"
    "the distance of the latest arrival and no delay of its own); no\n"
    "excess above the target larger than 2 dB left after the import where one\n"
    "of the node's notches that reaches its frequency does not cut; and a\n"
    "second calibration (every node measured again with its filters, trims and\n"
    "delay bypassed, as the calibration window measures, then vimbra and the\n"
    "import) changing no filter gain by more than 0.5 dB and no level by more\n"
    "than 0.1 dB. The row's last figures: the largest filter gain and level\n"
    "change of that second calibration (dB).\n";

constexpr int64_t kMeasureFrames = 4 * kRoomSampleRate;  // the window's 4-s recording
// How far a loudspeaker's imported distance may lie from the room's: the onset
// is found a few samples late through a node's own low-frequency roll-off.
constexpr double kDistanceToleranceM = 0.15;
// What a second calibration may change, and the excess a free notch must not leave.
constexpr double kRecalibratedGainDb = 0.5, kRecalibratedLevelDb = 0.1;
constexpr double kLeftPeakDb = 2.0;
constexpr int64_t kSyncFrames = 2 * kRoomSampleRate;
constexpr uint64_t kSignalAskedMs = 200;  // the window asks for the pulse this long into a recording
constexpr int kSliderStart = -20, kSliderLowest = -140, kSliderStepDown = 12;
constexpr int kMaxLevelSteps = 12;
constexpr double kPulseTarget = 0.8;  // the input calibration's aim for the pulse, fraction of full scale
constexpr char kMicrophoneSerial[] = "000000";

struct Failure {
  std::string what;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
    std::string word = ReadAll(folder / "error.txt");
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
    // The word, then the reason on its own line: one line here.
    if (const size_t lineEnd = word.find('\n'); lineEnd != std::string::npos) word.replace(lineEnd, 1, ": ");
    throw Failure{tool.filename().string() + " failed" + (word.empty() ? "" : ": " + word)};
  }
}

struct Node {
  uint8_t address = 0;
  int32_t key = 0;
  int32_t recordKind = 0;
  std::string model, version, name;
  int slider = kSliderStart;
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
    fs::create_directories(measurement_ / "Microphones");
    fs::create_directories(data_ / "Setup Files");
    for (const char* tool : {"vimbra", "merovantus"})
      if (!fs::is_regular_file(tools_ / tool)) throw Failure{"no " + (tools_ / tool).string()};
    std::error_code ec;
    fs::copy_file(tools_ / kMeasurementSignalFileName, measurement_ / kMeasurementSignalFileName,
                  fs::copy_options::overwrite_existing, ec);
    if (ec) throw Failure{"cannot copy " + (tools_ / kMeasurementSignalFileName).string() + ": " + ec.message()};
    Write(measurement_ / "Microphones" / (std::string("KorvenaVesmi") + kMicrophoneSerial + ".txt"), "20 0\n20000 0\n");
    // The input calibration: the pulse alone, and the loopback tool on it.
    const uint64_t start = clock_.NowMs();
    clock_.AdvanceTo(start + kSignalAskedMs);
    PrepareMeasurementSignal(true);
    clock_.AdvanceTo(start + kSyncFrames * 1000 / kRoomSampleRate);
    SaveRecording("sync.wav", start, kSyncFrames, 0);
    RunTool(tools_ / "merovantus", measurement_, {});
  }

  // Every node at every position, then vimbra on the recordings.
  void Measure() {
    std::string primary, secondary, kinds, plot;
    for (Node& node : nodes_) {
      Select(node);
      node.slider = kSliderStart;
      bool accepted = false;
      for (int step = 0; step < kMaxLevelSteps && !accepted; ++step) accepted = Record(node, 0);
      if (!accepted) throw Failure{"no usable recording of node " + std::to_string(node.key)};
      primary += ListLine(node, 0);
      for (int p = 1; p < positions_; ++p) {
        if (!Record(node, p)) throw Failure{"no usable recording of node " + std::to_string(node.key) + " at position " + std::to_string(p)};
        secondary += ListLine(node, p);
      }
      kinds += FormatNodeKindLine(std::to_string(node.key), ResultFileKindOfRecord(node.recordKind));
      plot += std::to_string(node.key) + "\n";
    }
    Write(measurement_ / "vimbra.txt", primary + secondary);
    Write(measurement_ / kNodeKindsFileName, kinds);
    Write(measurement_ / "plot_nodes.txt", plot);
    RunTool(tools_ / "vimbra", measurement_, {std::to_string(nodes_.size()), std::to_string(positions_)});
  }

  // Imports the results and sends the records to the nodes, as the window's next step does.
  void Import() {
    const BalivorImportSummary summary = ImportBalivorResults();
    std::string missing;
    for (int32_t key : summary.skippedKeys) missing += " " + std::to_string(key);
    for (int32_t key : summary.wrongKindKeys) missing += " " + std::to_string(key) + "(kind)";
    if (!missing.empty()) throw Failure{"the import left out:" + missing};
    ScanNetwork();
  }

  // The calibration again, measuring the nodes as the window does: with
  // their filters, trims and delay bypassed; the import sends them back.
  void Recalibrate() {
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
    line.microphone = kMicrophoneSerial;
    line.graphFile = Base(node, position) + ".gtd";
    line.levelOffset = FormatLevelOffset(static_cast<float>((node.slider + 20) * 0.5));
    line.name = node.name;
    return FormatMeasurementListLine(line);
  }

  double RecordingGain() const {
    const double percent = 100 + 20 * std::log10(kPulseTarget / room_.pulseFactor) / 0.3;
    return RecordingLevelGain(static_cast<uint32_t>(std::clamp(std::round(percent), 0.0, 100.0)));
  }

  void SaveRecording(const std::string& name, uint64_t startMs, int64_t frames, int32_t position) {
    const uint64_t end = clock_.NowMs() + 1;
    const std::vector<SimSignalStart> starts = listener_->StartsBetween(startMs, end);
    const std::vector<SimToneState> tones = listener_->TonesBetween(startMs, end);
    const std::vector<int16_t> samples =
        BuildRoomRecording(room_, starts, startMs, frames, RecordingGain(), tones, position);
    if (!WriteStereoWav16Atomically((measurement_ / name).string(), kRoomSampleRate, samples))
      throw Failure{"cannot write " + (measurement_ / name).string()};
  }

  // One recording of the node at its slider; at the primary position the
  // window's judgement of its level moves the slider: true when accepted.
  bool Record(Node& node, int position) {
    SetMasterVolume(node.slider);
    const uint64_t start = clock_.NowMs();
    ResetSelectedNodeRouting();
    clock_.AdvanceTo(start + kSignalAskedMs);
    PrepareMeasurementSignal(false);
    clock_.AdvanceTo(start + kMeasureFrames * 1000 / kRoomSampleRate);
    const std::string name = Base(node, position) + ".wav";
    SaveRecording(name, start, kMeasureFrames, position);
    SetNodeMode(kBroadcastAddress, false, false, false);
    ResetTestSignal();

    WavAnalyzer analyzer;
    InitWavAnalyzer(analyzer, 0.6, 0.95, 1.0f);
    analyzer.pulseAskedFrame = static_cast<int64_t>(kSignalAskedMs) * kRoomSampleRate / 1000;
    double v = 0, p = 0;
    int32_t width = 0;
    const int32_t status =
        AnalyzeSyncPulseFile(analyzer, (measurement_ / name).string(), v, p, width, GainWriteBack::Off);
    if (status == kWavNotRead) throw Failure{"cannot read " + name};
    if (position != 0) return true;
    const int s = node.slider;
    if (analyzer.signalClipped && s > kSliderLowest) {
      node.slider = s - kSliderStepDown;
      return false;
    }
    if ((v < 0.05 && s == 0) || p < 0.05 || p > 0.99)
      throw Failure{"node " + std::to_string(node.key) + ": no usable sync pulse (peak " + std::to_string(p) + ")"};
    const double a = s < 0 && p > 0.65 ? 20 * std::log10(p) - 6 : 0;
    const double b = s < 0 && p > 0.65 ? 20 * std::log10(p) - 12 : 0;
    const double c = s < 0 && p > 0.65 ? 20 * std::log10(v) : 0;
    if (b > c && s < 0) {
      const double raised = s + 2.0 * (a - c + 2);
      node.slider = raised > 0 ? 0 : static_cast<int>(std::trunc(raised));
      return false;
    }
    if (v >= p) {
      node.slider = s - kSliderStepDown;
      return false;
    }
    return true;
  }

  VirtualClock clock_;
  SimRoom room_;
  fs::path tools_, data_, measurement_;
  int positions_;
  SimNetwork network_;
  SimHidBus bus_;
  std::shared_ptr<SimRoomListener> listener_;
  std::vector<Node> nodes_;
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

struct Row {
  RoomFitFigures before, after;
  std::vector<Filter> filters;
  double distanceM = 0, levelDb = 0;  // imported
  std::vector<ExcessPeak> peaksAfter;  // above kLeftPeakDb
  std::vector<std::pair<double, double>> freeNotches;
  double gainChangeDb = 0, levelChangeDb = 0;  // by the second calibration
  std::vector<std::string> failures;
};

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

int Run(int argc, char** argv) {
  bool check = false;
  std::string toolsOption, keep;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--check") {
      check = true;
    } else if ((a == "--tools" || a == "--keep") && i + 1 < argc) {
      (a == "--tools" ? toolsOption : keep) = argv[++i];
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
  fs::path tools = toolsOption;
  if (tools.empty()) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec).parent_path();
    tools = !ec && fs::is_regular_file(self / "vimbra") ? self : fs::path(QEL_BUILD_TOOLS_DIR);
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
    data = fs::absolute(keep);
  }
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ec;
      if (!folder.empty()) fs::remove_all(folder, ec);
    }
  } cleanup{keep.empty() ? data : fs::path()};

  std::map<int32_t, Row> rows;
  std::vector<Node> nodes;
  SimRoom simRoom;
  try {
    Check run(network.spec, room.room, tools, data, positions);
    run.Discover();
    run.PrepareFolder();
    run.Measure();
    const auto before = run.Responses();
    if (!keep.empty()) {
      // The first pass's files beside the second's, to look into.
      std::error_code ec;
      fs::copy(run.Folder(), data / "before", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
    run.Import();
    run.Measure();
    const auto after = run.Responses();
    nodes = run.Nodes();
    simRoom = run.Room();
    for (const Node& node : nodes) {
      Row& row = rows[node.key];
      const ResultFileKind kind = ResultFileKindOfRecord(node.recordKind);
      const NodeGraphs& b = before.at(node.key);
      const NodeGraphs& a = after.at(node.key);
      row.before = RoomDeviation(b.hz, b.multiThirdDb, kind);
      row.after = RoomDeviation(a.hz, a.multiThirdDb, kind);
      row.peaksAfter = ExcessPeaks(a.hz, a.multiThirdDb, kind, kLeftPeakDb);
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
    }
    std::map<int32_t, Settings> first;
    for (const Node& node : nodes) first[node.key] = RecordSettings(node);
    run.Recalibrate();
    for (const Node& node : nodes) {
      Row& row = rows[node.key];
      const Settings second = RecordSettings(node);
      const Settings& was = first.at(node.key);
      for (size_t i = 0; i < second.gainsDb.size() && i < was.gainsDb.size(); ++i)
        row.gainChangeDb = std::max(row.gainChangeDb, std::fabs(second.gainsDb[i] - was.gainsDb[i]));
      row.levelChangeDb = std::fabs(second.levelDb - was.levelDb);
    }
  } catch (const Failure& f) {
    std::fprintf(stderr, "room_check: %s\n", f.what.c_str());
    return 2;
  }

  std::printf("%-7s %-9s %5s %5s %6s %6s | %-23s | %-23s | %-11s | filters Hz/dB/Q\n", "key", "kind", "dist", "imp",
              "sens", "level", "before rms/excess/peak", "after rms/excess/peak", "again gain/level");
  bool failed = false;
  // A subwoofer takes the latest arrival's distance: the farthest loudspeaker's.
  double farthestM = 0;
  for (const Node& node : nodes)
    if (node.recordKind != kKindSubwoofer)
      farthestM = std::max(farthestM, simRoom.NodeFor(static_cast<uint32_t>(node.key)).distanceM);
  for (const Node& node : nodes) {
    Row& row = rows[node.key];
    const SimRoomNode placed = simRoom.NodeFor(static_cast<uint32_t>(node.key));
    const double expectedM = node.recordKind == kKindSubwoofer ? farthestM : placed.distanceM;
    if (row.before.excessBeforeDb > 1.0 && row.after.excessBeforeDb > row.before.excessBeforeDb / 2)
      row.failures.push_back("excess not halved");
    if (row.after.rmsBeforeDb > row.before.rmsBeforeDb + 0.1) row.failures.push_back("RMS deviation grew");
    if (std::fabs(row.distanceM - expectedM) > kDistanceToleranceM)
      row.failures.push_back("imported distance off by more than " + Fixed(kDistanceToleranceM, 2) + " m");
    for (const Filter& f : row.filters) {
      if (f.gainDb > 0) row.failures.push_back("gain above 0 dB at " + Fixed(f.hz, 0) + " Hz");
      if (!f.withinLimits) row.failures.push_back("filter outside the limits at " + Fixed(f.hz, 0) + " Hz");
    }
    for (const ExcessPeak& peak : row.peaksAfter) {
      const bool reachable = std::any_of(row.freeNotches.begin(), row.freeNotches.end(),
                                         [&peak](const auto& r) { return peak.hz >= r.first && peak.hz <= r.second; });
      if (reachable)
        row.failures.push_back("a peak of " + Fixed(peak.excessDb, 1) + " dB left at " + Fixed(peak.hz, 0) +
                               " Hz with a notch free");
    }
    if (row.gainChangeDb > kRecalibratedGainDb)
      row.failures.push_back("a second calibration changed a filter gain by " + Fixed(row.gainChangeDb, 2) + " dB");
    if (row.levelChangeDb > kRecalibratedLevelDb)
      row.failures.push_back("a second calibration changed the level by " + Fixed(row.levelChangeDb, 2) + " dB");
    std::string filters;
    for (const Filter& f : row.filters)
      filters += " " + Fixed(f.hz, 0) + "/" + Fixed(f.gainDb, 1) + (f.q > 0 ? "/" + Fixed(f.q, 2) : "");
    const auto figures = [](const RoomFitFigures& g) {
      return Fixed(g.rmsBeforeDb, 2) + "/" + Fixed(g.excessBeforeDb, 2) + "/" + Fixed(g.peakAfterDb, 2);
    };
    const std::string again = Fixed(row.gainChangeDb, 2) + "/" + Fixed(row.levelChangeDb, 2);
    std::printf("%-7d %-9s %5.2f %5.2f %6.1f %6.1f | %-23s | %-23s | %-11s |%s\n", node.key, KindWord(node.recordKind),
                placed.distanceM, row.distanceM, placed.sensitivityDb, row.levelDb, figures(row.before).c_str(),
                figures(row.after).c_str(), again.c_str(), filters.empty() ? " flat" : filters.c_str());
    for (const std::string& why : row.failures) std::printf("        %d fails: %s\n", node.key, why.c_str());
    failed = failed || !row.failures.empty();
  }
  if (check && failed) {
    std::fprintf(stderr, "room_check: an acceptance criterion failed\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
