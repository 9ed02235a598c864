// The calibration window's main road over the simulated room: router step 23
// on one subwoofer, two two-way and a new-generation three-way node, the
// input search and the loopback tool for real, then a digital pass whose
// recordings the room builds from what the network was told.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "calibration/capture_api.h"
#include "calibration/mixer.h"
#include "calibration/response_view.h"
#include "calibration/room_capture.h"
#include "engine/acoustic_editor.h"
#include "engine/calibration_import.h"
#include "engine/models.h"
#include "engine/node_distance.h"
#include "engine/record_ops.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "engine/state.h"
#include "sim/sim_room.h"
#include "tests/calibration/balivor_fixture.h"
#include "tests/calibration/noting_capture.h"

namespace {

namespace fs = std::filesystem;

const std::string kSub = std::to_string(kAcuSubKey);
const std::string kLeft = std::to_string(kAcuLeftKey);
const std::string kRight = std::to_string(kAcuRightKey);
const std::string kCentre = std::to_string(kAcuCentreKey);

// In the program's skin, for the shot of the results.
class BalivorRoomRoadTest : public BalivorLookTest {
 protected:
  void SetUp() override {
    lfeSubwoofer = false;
    BalivorLookTest::SetUp();
    // The default room puts a loudspeaker at -10 dB at about half the pulse:
    // the subwoofer is 9 dB louder in its band, the left one 12 dB quieter.
    room.nodes[kAcuSubKey] = {2.0, 9.0};
    room.nodes[kAcuLeftKey] = {3.5, -12.0};
    room.nodes[kAcuRightKey] = {3.5, 0.0};
    room.nodes[kAcuCentreKey] = {3.0, 0.0};
    UseRoom(room);
    PlaceLoopbackTool();
  }
  SimRoom room;  // the one SetUp places the nodes in
  void UseRoom(const SimRoom& room) {
    SimulatedRoomInput input = MakeSimulatedRoomInput(*network, room);
    // Each measurement saved, with the slider at the time.
    SetCapture(std::make_unique<NotingCapture>(std::move(input.capture), [this](const std::string& name) {
      files.push_back(name);
      if (name != "sync.wav" && name != "test.wav" && name != "b_noise.wav") saves.emplace_back(name, Slider());
    }));
    SetMixerBackend(std::move(input.mixer));
  }
  // Calculate with the optimiser the build makes, then Finish with Yes.
  void CalculateAndAccept() {
    fs::copy_file(QEL_VIMBRA, Measurement() / "vimbra", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(QEL_VIMBRA).parent_path() / "measurement_signal.txt",
                  Measurement() / "measurement_signal.txt", fs::copy_options::overwrite_existing);
    TFormBalivor& w = *Window();
    w.ButtonCalculate->click();
    ASSERT_TRUE(RunUntil([&w] { return w.Finish->isEnabled(); }));
    dialogs.answers = {MessageDialogs::Answer::Yes};
    w.Finish->click();
    DeleteClosedWindows();
    ASSERT_EQ(Window(), nullptr);
  }
  struct Settings {
    float levelDb = 0, delayMs = 0;
  };
  static std::map<int32_t, Settings> RecordSettings() {
    std::map<int32_t, Settings> settings;
    for (int32_t key : {kAcuSubKey, kAcuLeftKey, kAcuRightKey, kAcuCentreKey}) {
      const int32_t address = FindNodeByKey(key);
      if (const LoudspeakerRecord* l = LoudspeakerRecordAt(address)) settings[key] = {l->level, l->delayMs};
      else if (const SubwooferRecord* s = SubwooferRecordAt(address)) settings[key] = {s->level, s->delayMs};
    }
    return settings;
  }

  std::vector<int> SlidersOf(const std::string& wav) const {
    std::vector<int> found;
    for (const auto& [name, slider] : saves)
      if (name == wav) found.push_back(slider);
    return found;
  }
  // Where a file was first saved among the recordings, files.size() when never.
  size_t FirstSave(const std::string& name) const {
    return static_cast<size_t>(std::find(files.begin(), files.end(), name) - files.begin());
  }
  std::vector<std::string> files;  // every recording saved, in order

  std::string File(const char* name) const { return ReadBytes((Measurement() / name).string()); }
  // Opens the window from step 23 on a digital setup with serial "0".
  void OpenDigital() {
    HoldTick();
    Main().ShowSetupWizardPage(SetupWizardStep::Calibration);
    ASSERT_NE(Window(), nullptr);
    QCoreApplication::processEvents();
    EngineState().header.digitalAudio = 1;
    EnterSerial("0");
  }
};

TEST_F(BalivorRoomRoadTest, SearchLoopbackAndADigitalPassWriteTheListThenAValidCalibrationSkipsTheSearch) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EngineState().header.digitalAudio = 1;
  EnterSerial("0");
  ASSERT_TRUE(Window()->ButtonPrimary->isEnabled());
  ASSERT_TRUE(RunPass());
  TFormBalivor& w = *Window();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5129});  // serial "0": the default correction

  // The search converged over the room and the loopback tool ran on its last recording.
  const std::vector<int> levels = w.Input().SearchLevels();
  ASSERT_FALSE(levels.empty());
  EXPECT_EQ(levels.front(), 100);
  EXPECT_TRUE(fs::exists(Measurement() / "_SystemLoopback.mat"));
  EXPECT_TRUE(fs::exists(Measurement() / "soundcardLF.txt"));
  EXPECT_EQ(File("Loopback.txt"), std::to_string(levels.back()) + "\n0\nSimulated room (USB Audio CODEC)\nCapture\n" +
                                       FormatLevelOffset(w.DigitalGain()));

  // The run started again: the noise checked, the subwoofer recorded first.
  EXPECT_LT(FirstSave("sync.wav"), FirstSave("b_noise.wav"));
  EXPECT_LT(FirstSave("b_noise.wav"), FirstSave(kSub + ".wav"));
  EXPECT_TRUE(w.Memo->toPlainText().contains("Background noise: Peak  -"));
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves.front().first, kSub + ".wav");
  // 9 dB louder in its band, it still peaks within reach at -10 dB, its
  // signal holding no high frequencies; the first loudspeaker, too quiet
  // there, is raised as far as 0 dB.
  EXPECT_EQ(SlidersOf(kSub + ".wav"), (std::vector<int>{-20}));
  EXPECT_EQ(SlidersOf(kLeft + ".wav"), (std::vector<int>{-20, 0}));
  // The next node starts at the level the last one ended at: too loud at 0 dB.
  EXPECT_EQ(SlidersOf(kRight + ".wav"), (std::vector<int>{0, -12}));
  const std::string list = LineOf(kAcuSubKey, kSub, "0") + LineOf(kAcuLeftKey, kLeft, "10") +
                           LineOf(kAcuRightKey, kRight, "4") + LineOf(kAcuCentreKey, kCentre, "4");
  const std::string plot = kSub + "\n" + kLeft + "\n" + kRight + "\n" + kCentre + "\n";
  EXPECT_EQ(File("vimbra.txt"), list);
  EXPECT_EQ(File("plot_nodes.txt"), plot);

  // Again with the calibration just written: no search, no tool, the same list.
  const std::string loopback = File("Loopback.txt");
  const auto toolRun = fs::last_write_time(Measurement() / "_SystemLoopback.mat");
  w.ButtonCancel->click();
  DeleteClosedWindows();
  ASSERT_EQ(Window(), nullptr);
  saves.clear();
  files.clear();
  dialogs.shown.clear();
  OpenDigital();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(RunPass());
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5129});  // serial "0": the default correction
  EXPECT_TRUE(Window()->Input().SearchLevels().empty());
  EXPECT_EQ(FirstSave("sync.wav"), files.size());
  EXPECT_EQ(fs::last_write_time(Measurement() / "_SystemLoopback.mat"), toolRun);
  EXPECT_EQ(File("Loopback.txt"), loopback);
  EXPECT_EQ(saves.front().first, kSub + ".wav");
  EXPECT_EQ(File("vimbra.txt"), list);
  EXPECT_EQ(File("plot_nodes.txt"), plot);
}

// The whole calibration over the room: the pass, the optimiser the build
// makes, and Finish with Yes taking the room into the setup.
TEST_F(BalivorRoomRoadTest, CalculateAndFinishTakeTheRoomIntoTheSavedSetup) {
  // A mode for the left loudspeaker's filters to cut, well below its level band.
  room.modes[kAcuLeftKey] = {{70, 4, {8, 8, 8, 8}}};
  UseRoom(room);
  setenv("BALIVOR_HOLD_MS", "0", 1);
  struct Unset {
    ~Unset() { unsetenv("BALIVOR_HOLD_MS"); }
  } unset;
  beforeOpen = [this] {
    EngineState().header.digitalAudio = 1;
    // The grid the program ships, under the graph.
    fs::copy_file(fs::path(QEL_SHIPPED_IMAGES) / "logx.bmp", Measurement().parent_path() / "Images" / "logx.bmp",
                  fs::copy_options::overwrite_existing);
  };
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EnterSerial("0");
  ASSERT_TRUE(RunPass());
  fs::copy_file(QEL_VIMBRA, Measurement() / "vimbra", fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(QEL_VIMBRA).parent_path() / "measurement_signal.txt", Measurement() / "measurement_signal.txt",
                fs::copy_options::overwrite_existing);
  TFormBalivor& w = *Window();
  dialogs.shown.clear();
  w.ButtonCalculate->click();
  ASSERT_TRUE(RunUntil([&w] { return w.Finish->isEnabled(); }));
  ASSERT_TRUE(MemoHas(QString::fromStdString(LoadStr(908)))) << w.Memo->toPlainText().toStdString();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4638});
  EXPECT_TRUE(w.Tornevale->isEnabled());
  EXPECT_TRUE(w.Panel2->isVisibleTo(&w));
  // The four measured names, the last one selected and its measured graph drawn.
  QStringList rows;
  for (int i = 0; i < w.bsSkinListBox1->count(); ++i) rows << w.bsSkinListBox1->item(i)->text();
  EXPECT_EQ(rows.size(), 4) << rows.join(", ").toStdString();
  QStringList measured;
  const std::vector<std::string>& measuredNames = w.Pass().MeasuredNames();
  for (size_t i = 0; i < 4 && i < measuredNames.size(); ++i) measured << QString::fromStdString(measuredNames[i]);
  // In the order the polls saw them, with those no poll saw at the end.
  rows.sort();
  measured.sort();
  EXPECT_EQ(rows, measured);
  EXPECT_EQ(w.bsSkinListBox1->currentRow(), 3);
  EXPECT_TRUE(w.bsSkinListBox1->isEnabled());
  EXPECT_FALSE(w.ButtonCalculate->isEnabled());
  EXPECT_TRUE(w.Finish->isEnabled());
  // At 60 Hz every kind plays within the graph, whichever node the polls left last.
  EXPECT_TRUE(ColumnHas(*w.Image1, static_cast<int>((std::log10(60.0) - 1) * w.PixelsPerDecade()), qRgb(0, 128, 0)));
  GrabScreenshot(w, "balivor_main_road_results.png");
  ExpectChildrenInsideParents(w);
  // The left loudspeaker's graph (a row shows the measured node of its
  // index): its mode, the notch that cuts it, the result.
  const auto left = std::find(w.Pass().MeasuredKeys().begin(), w.Pass().MeasuredKeys().end(), kLeft);
  ASSERT_NE(left, w.Pass().MeasuredKeys().end());
  w.bsSkinListBox1->setCurrentRow(static_cast<int>(left - w.Pass().MeasuredKeys().begin()));
  GrabScreenshot(w, "balivor_main_road_results_left.png");
  // The graph's scale: the decades, "Hz" and "dB" under and beside it.
  QStringList scale;
  for (const QLabel* label : w.Panel2->findChildren<QLabel*>()) scale << label->text();
  for (int32_t id = 912; id <= 918; ++id) EXPECT_TRUE(scale.contains(QString::fromStdString(LoadStr(id)))) << id;
  EXPECT_TRUE(scale.contains(QStringLiteral("+30")) && scale.contains(QStringLiteral("-40")));
  const fs::path results = w.SetupResultFolder();

  dialogs.shown.clear();
  dialogs.answers = {MessageDialogs::Answer::Yes};
  w.Finish->click();
  DeleteClosedWindows();
  ASSERT_EQ(Window(), nullptr);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4353});

  // The new-generation centre plays its processing delay late: at 3 m it
  // arrives as one at 3 m + 6.44 ms x 344 m/s, the latest, which every other
  // loudspeaker is delayed to and where the subwoofer stands. The older
  // two-ways' signals leave them 0.3 ms early as the engine expects, so
  // their distances come out as the room's.
  const double latest = 3.0 + ThreeWayModelDelay("Hapsu", 0.010) * 0.344 * 1000;
  const struct {
    int32_t key;
    double delayMs, distanceM, levelDb;
  } expected[] = {
      {kAcuLeftKey, (latest - 3.5) / 0.344, 3.5, 0.0},
      {kAcuRightKey, (latest - 3.5) / 0.344, 3.5, -12.0},
      {kAcuCentreKey, 0.0, 3.0, -12.0},
      {kAcuSubKey, 0.0, latest, -21.0},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.key);
    const int32_t address = FindNodeByKey(e.key);
    float delay = 0, distance = 0, level = 0;
    if (const LoudspeakerRecord* l = LoudspeakerRecordAt(address)) {
      // Where the node stands, as the editors and the wizard show it.
      delay = l->delayMs, distance = static_cast<float>(StandingDistance(address, l->distanceM)), level = l->level;
      if (e.key == kAcuCentreKey) level += l->extraGainDb;  // the import counts the model's extra gain
    } else if (const SubwooferRecord* s = SubwooferRecordAt(address)) {
      delay = s->delayMs, distance = s->distanceM, level = s->level;
    } else {
      ADD_FAILURE() << "no record";
      continue;
    }
    EXPECT_NEAR(delay, e.delayMs, 0.2);
    // Within 1 cm, the centimetre itself included (a float's last bit beyond it).
    EXPECT_NEAR(distance, e.distanceM, 0.01 + 1e-5) << "the room's distance";
    // A sensitivity is the node's level in its own level band, whatever its
    // kind: the levels follow the sensitivities, matched to the left two-way,
    // the quietest.
    EXPECT_NEAR(level, e.levelDb, 0.2);
  }

  // Saved, with its copy and the run's files beside it.
  const std::string setup = GetSetupFilePath();
  EXPECT_EQ(ReadBytes((results / (GetSetupFileBaseName() + ".bak")).string()), ReadBytes(setup));
  std::vector<std::string> names = {"vimbra.txt", "sync.wav", "_SystemLoopback.mat",
                                    BalivorLevelsFilePath().filename().string(), "Loopback.txt", "Last_Mic.txt",
                                    "soundcardLF.txt"};
  for (const std::string& key : {kSub, kLeft, kRight, kCentre})
    for (const char* ext : {".gra", ".gtd", ".grr", ".txt"}) names.push_back(key + ext);
  for (const std::string& name : names) EXPECT_TRUE(fs::is_regular_file(results / name)) << name;

  // The response view reads a node's graph from there, with the node's filters in the editor.
  SetSelectedNode(FindNodeByKey(kAcuLeftKey));
  ASSERT_TRUE(IsSelectedTwoWay());
  AcousticLevelStep sensitivityStep;
  int32_t axisStep = 0, placementFlags = 0;
  ASSERT_TRUE(LoadEditBuffer(0, sensitivityStep, axisStep, placementFlags));
  TFormQELRealResponse view;
  dialogs.shown.clear();
  view.LoadMeasuredResponse(kAcuLeftKey);
  EXPECT_FALSE(view.ResponseFileMissing());
  EXPECT_TRUE(dialogs.shown.empty());
  view.show();
  GrabScreenshot(view, "response_view_after_calibration.png");
  // The room is flat in the level band, where the filters are: the measured
  // and the optimised curve both lie on the 0 dB row there, as the result graph draws them.
  const QImage picture = view.Picture().convertToFormat(QImage::Format_RGB32);
  const int zeroRow = static_cast<int>(picture.height() * 3 / 7.0 - 3);
  const auto column = [&view](double hz) { return static_cast<int>((std::log10(hz) - 1) * view.PixelsPerDecade()); };
  for (int x = column(500); x <= column(2000); ++x) {
    SCOPED_TRACE(x);
    bool green = false;
    for (int y = 0; y < picture.height(); ++y) {
      const QRgb pixel = picture.pixel(x, y);
      if (pixel != qRgb(255, 0, 0) && pixel != qRgb(0, 128, 0)) continue;
      green = green || pixel == qRgb(0, 128, 0);
      EXPECT_LE(std::abs(y - zeroRow), view.PixelsPerDb() + 2) << "a curve " << (zeroRow - y) / view.PixelsPerDb() << " dB off";
    }
    EXPECT_TRUE(green);
  }
  // Around the mode the filters cut, the optimised curve is the measured one
  // plus the filters' response: each row met the filter at its own frequency.
  // Read at 5 dB/div, where a pixel is half as many dB; a curve drawn over
  // another hides part of it and moves its pixels' centre, so only columns
  // where the three stand apart are read.
  view.Scale5dB();
  const QImage finer = view.Picture().convertToFormat(QImage::Format_RGB32);
  struct Span {
    double centreDb;
    int top, bottom;
  };
  const auto curve = [&](int x, QRgb colour) -> std::optional<Span> {
    double sum = 0;
    int count = 0, top = finer.height(), bottom = -1;
    for (int y = 0; y < finer.height(); ++y)
      if (finer.pixel(x, y) == colour) sum += y, ++count, top = std::min(top, y), bottom = std::max(bottom, y);
    if (count == 0) return std::nullopt;
    return Span{(zeroRow - sum / count) / view.PixelsPerDb(), top, bottom};
  };
  const auto apart = [](const Span& a, const Span& b) { return a.bottom + 2 < b.top || b.bottom + 2 < a.top; };
  double worst = 0, worstHz = 0;
  int read = 0;
  for (double hz = 50; hz <= 130; hz *= std::exp2(1.0 / 24)) {
    const int x = column(hz);
    const auto red = curve(x, qRgb(255, 0, 0)), blue = curve(x, qRgb(0, 0, 255)), green = curve(x, qRgb(0, 128, 0));
    if (!red || !blue || !green || !apart(*red, *green) || !apart(*blue, *green) || !apart(*red, *blue)) continue;
    ++read;
    const double off = std::fabs(green->centreDb - (red->centreDb + blue->centreDb));
    if (off > worst) worst = off, worstHz = hz;
  }
  EXPECT_GE(read, 3) << "too few columns where the curves stand apart";
  EXPECT_LT(worst, 1.0) << "the optimised curve off the measured one plus the filters at " << worstHz << " Hz";
}

// The setup's trims reach the nodes after the first calibration; the second
// one measures the nodes themselves and comes to the same settings.
TEST_F(BalivorRoomRoadTest, CalibratingTwiceGivesTheSameLevelsAndDelays) {
  setenv("BALIVOR_HOLD_MS", "0", 1);
  struct Unset {
    ~Unset() { unsetenv("BALIVOR_HOLD_MS"); }
  } unset;
  beforeOpen = [] { EngineState().header.digitalAudio = 1; };
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EnterSerial("0");
  ASSERT_TRUE(RunPass());
  CalculateAndAccept();
  ASSERT_FALSE(HasFatalFailure());
  const std::map<int32_t, Settings> first = RecordSettings();
  ASSERT_EQ(first.size(), 4u);
  // The first calibration trimmed the nodes apart: something for a second one to count twice.
  EXPECT_LT(first.at(kAcuSubKey).levelDb, -1.0f);

  OpenDigital();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(RunPass());
  CalculateAndAccept();
  ASSERT_FALSE(HasFatalFailure());
  const std::map<int32_t, Settings> second = RecordSettings();
  for (const auto& [key, settings] : first) {
    SCOPED_TRACE(key);
    EXPECT_NEAR(second.at(key).levelDb, settings.levelDb, 0.1);
    // A delay is the difference of two arrivals: the onset, found to the
    // frame, and the pulse's centre, to a fraction of one whatever the noise.
    EXPECT_NEAR(second.at(key).delayMs, settings.delayMs, 0.25 * 1000.0 / 48000.0);
  }
}

// A loud near node measured after a quiet far one starts at the level the
// quiet one needed: its signal clips and hides the pulse. The level goes
// down before anything is asked, the memo gives the clip as the one cause,
// and the pass ends with the node listed.
TEST_F(BalivorRoomRoadTest, AClippedSignalLowersTheLevelBeforeAnyQuestion) {
  SimRoom room;
  room.nodes[kAcuSubKey] = {2.0, 0.0};
  room.nodes[kAcuLeftKey] = {4.0, -14.0};  // quiet and far: raised to 0 dB
  room.nodes[kAcuRightKey] = {1.0, 9.0};   // loud and near
  room.nodes[kAcuCentreKey] = {3.0, 0.0};
  UseRoom(room);
  beforeOpen = [] { EngineState().header.digitalAudio = 1; };
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EnterSerial("0");
  dialogs.shown.clear();
  ASSERT_TRUE(RunPass());
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(dialogs.Ids().empty());
  EXPECT_TRUE(MemoHas(QString::fromStdString(LoadStr(9745)))) << Window()->Memo->toPlainText().toStdString();
  EXPECT_FALSE(MemoHas(QString::fromStdString(LoadStr(903)))) << "the clip, not the pulse, is the cause";
  EXPECT_EQ(SlidersOf(kLeft + ".wav").back(), 0);
  const std::vector<int> right = SlidersOf(kRight + ".wav");
  ASSERT_GE(right.size(), 3u);
  EXPECT_EQ(right.front(), 0);
  EXPECT_LE(right.back(), -24);
  EXPECT_NE(File("vimbra.txt").find(kRight + ".wav"), std::string::npos);
}

// A measurement folder nothing can be written in: the run does not start,
// the message names the folder and the reason, and the controls stay usable.
TEST_F(BalivorRoomRoadTest, AFolderThatCannotBeWrittenIsNamedWithTheReason) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EnterSerial("0");
  TFormBalivor& w = *Window();
  ASSERT_TRUE(w.ButtonPrimary->isEnabled());
  // Not even root can make a file in a folder that is a file.
  const fs::path folder = Measurement();
  fs::remove_all(folder);
  WriteFile(folder.string(), "not a folder\n");
  dialogs.shown.clear();
  w.ButtonPrimary->click();
  ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{9746});
  const QString text = dialogs.shown.front().text;
  EXPECT_TRUE(text.contains(QString::fromStdString(folder.string()))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8(std::strerror(ENOTDIR)))) << text.toStdString();
  EXPECT_TRUE(w.ButtonPrimary->isEnabled());
  EXPECT_TRUE(w.CheckBoxMulti->isEnabled());
  EXPECT_TRUE(w.CheckBoxSingle->isEnabled());
  EXPECT_TRUE(files.empty());
  fs::remove(folder);
}

}  // namespace
