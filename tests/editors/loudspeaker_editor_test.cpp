// The loudspeaker editor's window: opening, its controls and handlers.

#include <QAction>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/models.h"
#include "engine/atomic_file.h"
#include "engine/link.h"
#include "engine/node_params.h"
#include "engine/records.h"
#include "engine/setup_file.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/volume_window.h"
#include "shell/system_setup_window.h"
#include "shell/typed_field.h"
#include "sim/network_file.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_input.h"
#include "tests/shell/main_window_access.h"

namespace {

using A = MessageDialogs::Answer;
namespace fs = std::filesystem;

// Picks the engine's working copy that the open editor edits: the three-way buffer for a three-way
// model, the two-way one otherwise. Tests read it after each action to see what the editor wrote.
const EditBuffer& CopyOf(bool threeWay) { return threeWay ? EngineState().editThreeWay : EngineState().editTwoWay; }

// The filter set, placement and axis of the working copy against the record.
void ExpectCopyHoldsRecord(const EditBuffer& c, const LoudspeakerRecord& r) {
  // Compares the two arrays byte for byte. `sizeof a` is the whole array's size because the arrays
  // come in by reference. A -0.0 against a 0.0, or any rounding difference, therefore counts as a
  // mismatch.
  const auto same = [](const auto& a, const auto& b) { return std::memcmp(a, b, sizeof a) == 0; };
  EXPECT_TRUE(same(c.lfShelfFreq, r.lfShelfFreq));
  EXPECT_TRUE(same(c.lfShelfGain, r.lfShelfGain));
  EXPECT_TRUE(same(c.hfShelfFreq, r.hfShelfFreq));
  // On failure, prints the second HF shelf gain of both sides, since that is the value a
  // recomputed tilt would change.
  EXPECT_TRUE(same(c.hfShelfGain, r.hfShelfGain)) << "HF shelf 2 gain " << c.hfShelfGain[1] << " vs " << r.hfShelfGain[1];
  EXPECT_TRUE(same(c.notchFreq, r.notchFreq));
  EXPECT_TRUE(same(c.notchGain, r.notchGain));
  EXPECT_TRUE(same(c.notchQ, r.notchQ));
}

// A Free Field record tilted by its HF shelves, as the wizard leaves one.
void TiltToFreeField(LoudspeakerRecord& r) {
  // A placement of 0 is shown as "Free Field" by the location combo when the editor opens on this
  // record. The nonzero shelf gains make the filters differ from what that placement alone would
  // give.
  r.placementFlags = 0;
  r.hfShelfGain[0] = -2.0f;
  r.hfShelfGain[1] = 1.5f;
  r.lfShelfGain[0] = -1.0f;
}

class LoudspeakerEditorTest : public EditorTest {
 protected:
  // Searches the two-way records, then the three-way ones, for the key. It returns a reference so
  // tests can change the record in place before opening an editor. An unknown key throws, which
  // gtest reports as a failure of the running test.
  static LoudspeakerRecord& RecordOf(int32_t key) {
    for (auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
      for (LoudspeakerRecord& r : *records) {
        if (r.key == key) return r;
      }
    }
    throw std::runtime_error("no record with key " + std::to_string(key));
  }
  // "Hapsu" opened in demo mode and its level typed as 12 (-12.0 dB);
  // the setup's path and bytes before the change kept.
  TFormQELMonitorSetup* OpenHapsuChanged() {
    // The path is kept in the member so a later test can read the file again after Apply.
    setup = EditorsSetup();
    OpenInDemo(setup);
    // Bytes are read before the editor opens, so comparing them later detects whether Apply
    // rewrote the file.
    setupBytes = ReadBytes(setup);
    TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
    // Typing is skipped when no editor opened; callers assert on the returned pointer themselves.
    if (e) Type(e->Edit_Sensitivity, "12");
    return e;
  }
  // Set by OpenHapsuChanged: the setup path and its contents as they were before any edit.
  std::string setup, setupBytes;
  // The demo's loudspeakers on the simulated network, the setup opened on them.
  void OpenOnlineEditors(const std::string& path) {
    // The nodes must be on the simulated network before going online, or the editors find no node
    // to talk to.
    PlaceDemoNodes();
    OpenOnline(path);
    dialogs.shown.clear();  // the setup's other loudspeakers are not on the network
  }
  // Parameter writes to the address: (class, parameter) in order.
  std::vector<std::pair<uint8_t, uint8_t>> ParameterWrites(int address) const {
    std::vector<std::pair<uint8_t, uint8_t>> writes;
    for (const SimFrame& f : FramesOf(kCmdParameterAccess)) {
      // Keeps only frames to this address whose payload has at least the two bytes read below and
      // whose first byte has bit 0x80 clear. Each entry is the first two payload bytes, in the
      // order the frames were sent.
      if (f.address == address && f.payload.size() >= 2 && (f.payload[0] & 0x80) == 0) {
        writes.emplace_back(f.payload[0], f.payload[1]);
      }
    }
    return writes;
  }
  // The sections written to the address (class 6 shelves, class 7 notches).
  std::set<std::pair<uint8_t, uint8_t>> SectionsWritten(int address) const {
    std::set<std::pair<uint8_t, uint8_t>> sections;
    for (const auto& w : ParameterWrites(address)) {
      // Keeps classes 6 and 7 only. The set drops repeated writes of one section, so its size
      // counts distinct sections, e.g. 8 for every section of a two-way node.
      if (w.first == 6 || w.first == 7) sections.insert(w);
    }
    return sections;
  }
};

TEST_F(LoudspeakerEditorTest, OpensShowingTheNodesValues) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  // Checks the window title and a plain-text Panel1 showing position, model name and key.
  EXPECT_EQ(e->windowTitle(), QStringLiteral("Acoustical Settings Editor - Loudspeaker"));
  EXPECT_EQ(e->Panel1->text(), QStringLiteral("Left, Hapsu, 1001"));
  EXPECT_EQ(e->Panel1->textFormat(), Qt::PlainText);
  EXPECT_EQ(e->LoudspeakerKey, kHapsuKey);
  // The level bar works in tenths of a dB, so -10.0 dB sits at bar value -100.
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-10.0"));
  EXPECT_EQ(e->TrackBar_Sensitivity->value(), -100);
  // The distance shown leaves out the model's own delay distance, which the record holds besides.
  EXPECT_EQ(e->EditDistance->text(), QStringLiteral("2.00"));
  EXPECT_EQ(e->ComboBoxUnit->currentText(), QStringLiteral("meters"));
  EXPECT_EQ(e->Edit_Axis->text(), QStringLiteral("0"));
  EXPECT_EQ(e->ComboBoxMonitorLocation->currentText(), QStringLiteral("Manual EQ"));
  EXPECT_EQ(e->RadioBoxTop->text(), QStringLiteral("Desktop Compensation"));
  EXPECT_FALSE(e->RadioBoxTop->isChecked());
  // A freshly opened editor previews the node's stored settings, not the working copy, and Apply
  // is off until something changes.
  EXPECT_TRUE(e->RadioBoxQELSettings->isChecked()) << "the node plays its stored settings";
  EXPECT_FALSE(e->ButtonApply->isEnabled());
  EXPECT_FALSE(e->ButtonGRR->isVisible()) << "no .grr file";
  // Both flags start at zero: the connection is not marked lost and no response view is open.
  EXPECT_EQ(e->MonitorConnectionLost, 0);
  EXPECT_EQ(e->ResponseViewOpen, 0);

  // The menu texts in order, top-level menus followed by their items.
  EXPECT_EQ(MenuTexts(e), (QStringList{"File", "Load Settings", "Save As", "Exit", "Stored Settings",
                                "Read Settings from Loudspeaker", "Store Settings to Loudspeaker", "Help",
                                "Eq Help"}));
  QStringList inputs;
  for (int i = 0; i < e->ComboBoxInput->count(); ++i) inputs << e->ComboBoxInput->itemText(i);
  // The input combo lists its five inputs in this order.
  EXPECT_EQ(inputs, (QStringList{"None", "Digital A", "Digital B", "Digital A+B", "Analog"}));
  EXPECT_EQ(e->GroupBoxLevel->title(), QStringLiteral("Level and Distance"));
  EXPECT_EQ(e->GroupBoxRoom->title(), QStringLiteral("Room Response Controls"));
  EXPECT_EQ(e->ButtonGRR->text(), QStringLiteral("Interactive Response Editor"));
}

TEST_F(LoudspeakerEditorTest, EachModelShowsItsOwnControls) {
  OpenInDemo(EditorsSetup());
  // Per model, the controls expected to be visible: the mid mute, the extra gain panel, and
  // GroupBox1 laid over the axis controls.
  const struct {
    int32_t key;
    bool midMute, extraGain, axisCovered;
  } kCases[] = {
      {kHapsuKey, true, true, false},   // three-way, new generation
      {kMirelKey, false, false, false}, // two-way
      {kMulekKey, true, true, true},    // three-way without axis trim
  };
  for (const auto& c : kCases) {
    // Traces the key so a failure shows which model's editor broke.
    SCOPED_TRACE(c.key);
    TFormQELMonitorSetup* e = OpenEditor(c.key);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->RadioBoxMuteM->isVisible(), c.midMute);
    EXPECT_EQ(e->RadioBoxMuteM->text(), QStringLiteral("Mute mid"));
    EXPECT_EQ(e->PanelOptionalSensitivity->isVisible(), c.extraGain);
    EXPECT_EQ(e->GroupBox1->isVisible(), c.axisCovered);
    if (c.axisCovered) {
      // GroupBox1 takes the axis group's exact geometry. Being a later child of Client, it is
      // drawn above it and hides the axis trim.
      EXPECT_EQ(e->GroupBox1->geometry(), e->GroupBoxAxis->geometry());
      EXPECT_GT(e->Client->children().indexOf(e->GroupBox1), e->Client->children().indexOf(e->GroupBoxAxis))
          << "on top";
    }
    // The window is closed and deleted so the next OpenEditor builds a fresh one for the next
    // model.
    e->close();
    DeleteClosedWindows();
  }
}

TEST_F(LoudspeakerEditorTest, TypedAxisValuesGoToTheNearestStepWithinTheBar) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  // The rows run in order on one editor, so each starts from the step the previous one left. The
  // bar steps by 4: "5" is nearest 4 (step 1). "6" lies between 4 and 8 and goes to 8, as "-6"
  // goes to -8. "30" and "abc" leave the step at -2 from the row before. "1" goes to 0.
  const struct {
    const char* typed;
    int step;
    const char* shown;
  } kCases[] = {{"5", 1, "+4"}, {"6", 2, "+8"}, {"-6", -2, "-8"}, {"30", -2, "-8"}, {"abc", -2, "-8"}, {"1", 0, "0"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    Type(e->Edit_Axis, c.typed);
    EXPECT_EQ(e->TrackBar_Axis->value(), c.step);
    EXPECT_EQ(e->Edit_Axis->text(), QString::fromLatin1(c.shown));
    // The engine's vertical axis holds the same step as the bar.
    EXPECT_EQ(GetVerticalAxis(), c.step);
  }
}

TEST_F(LoudspeakerEditorTest, TypedLevelsAreCutsOnTheBarAndWrongTextsAreRewritten) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  // A positive typed value is taken as a cut: "12" becomes -12.0 dB, bar -120.
  Type(e->Edit_Sensitivity, "12");
  EXPECT_EQ(e->TrackBar_Sensitivity->value(), -120);
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-12.0"));
  EXPECT_TRUE(e->RadioBoxModified->isChecked()) << "a change previews the working copy";
  EXPECT_TRUE(e->ButtonApply->isEnabled());

  // Text that is not a number is replaced by the last valid level.
  Type(e->Edit_Sensitivity, "abc");
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-12.0"));
  // The extra argument 27 is the Esc key code; the editor restores the last valid text instead of
  // taking "7".
  Type(e->Edit_Sensitivity, "7", 27);
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-12.0")) << "Esc";

  // Beyond the bar's end, once from elsewhere and once with the bar already there.
  for (int i = 0; i < 2; ++i) {
    // "45" is past the bar's -30 dB end and is clamped to -300. The second pass checks that the
    // text is still rewritten when the bar value does not change.
    Type(e->Edit_Sensitivity, "45");
    EXPECT_EQ(e->TrackBar_Sensitivity->value(), -300);
    EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-30.0")) << "pass " << i;
  }

  // Sweeps every tenth from 0.0 to 30.0. For example, tenths 123 gives the text "12.3", which must
  // land on bar -123 and an engine level of -123 tenths, with no rounding drift. ASSERT stops at
  // the first bad value.
  for (int tenths = 0; tenths <= 300; ++tenths) {
    // Eight bytes hold the longest text, "30.0", with its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
    Type(e->Edit_Sensitivity, text);
    ASSERT_EQ(e->TrackBar_Sensitivity->value(), -tenths) << text;
    ASSERT_EQ(GetInputSensitivity().tenths(), -tenths) << text;
  }
}

TEST_F(LoudspeakerEditorTest, TheUsersChangesReachTheWorkingCopyAndMarkIt) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  // A reference taken once, so each later check reads the buffer as it stands after that action.
  const EditBuffer& copy = CopyOf(true);

  // Index 2 of the extra gain combo is the 12 read back from the engine.
  Choose(e->OptionalSensitivity, 2);
  EXPECT_EQ(GetOptionalSensitivity(), 12);
  EXPECT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_TRUE(e->ButtonApply->isEnabled());
  EXPECT_TRUE(AreSettingsModified());

  e->RadioBoxTop->click();
  // The Desktop Compensation radio ORs its bit into the location code; the location combo then
  // replaces only the code, keeping the bit. A second click clears the bit: 1 |
  // kDesktopCompensation becomes 1.
  EXPECT_EQ(copy.placementFlags, kLocationManualEq | kDesktopCompensation);
  Choose(e->ComboBoxMonitorLocation, 1);
  EXPECT_EQ(copy.placementFlags, 1 | kDesktopCompensation);
  e->RadioBoxTop->click();
  EXPECT_EQ(copy.placementFlags, 1);

  Type(e->EditDistance, "3");
  EXPECT_EQ(e->EditDistance->text(), QStringLiteral("3.00"));
  Choose(e->ComboBoxUnit, 1);
  // 3 m / 0.0254 m per inch = 118.11, shown to two decimals.
  EXPECT_EQ(e->EditDistance->text(), QStringLiteral("118.11")) << "3 m in inches";
  // Back to meters, so the distance is again shown in meters.
  Choose(e->ComboBoxUnit, 0);

  // One single step adds a tenth: bar -100 becomes -99, shown as -9.9. This runs through the
  // slider's action path, as a user's drag would.
  e->TrackBar_Sensitivity->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-9.9")) << "a slide by the user";
  e->TrackBar_Axis->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // Axis step 0 becomes 1, which shows as +4.
  EXPECT_EQ(e->Edit_Axis->text(), QStringLiteral("+4"));

  // Cancel, by name as a router runs it: the changes dropped, no question.
  e->Cancel();
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(AreSettingsModified());
}

// A distance typed in inches plays at once; the stored preview and Cancel
// give the node back the setup's distance along with its filters.
TEST_F(LoudspeakerEditorTest, TheStoredPreviewAndCancelGiveTheNodeBackTheSetupsDistance) {
  OpenOnlineEditors(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kMirelKey);
  ASSERT_NE(e, nullptr);
  // The node distance reader takes an 8-bit node address.
  const auto address = static_cast<uint8_t>(AddressOf(kMirelKey));
  // The record's distance before any edit, checked again after Cancel.
  const float stored = RecordOf(kMirelKey).distanceM;
  const std::optional<float> opened = TryReadNodeDistance(address);
  ASSERT_TRUE(opened);
  // Switching to inches first makes "100" mean 2.54 m, a value that differs from the one opened
  // with.
  Choose(e->ComboBoxUnit, 1);
  Type(e->EditDistance, "100");
  const std::optional<float> typed = TryReadNodeDistance(address);
  ASSERT_NE(typed, opened) << "the typed distance plays at once";

  // Each preview radio resends its settings. The distance must follow the filters both ways, not
  // just on the first switch.
  e->RadioBoxModified->click();
  EXPECT_EQ(TryReadNodeDistance(address), typed) << "modified preview";
  e->RadioBoxQELSettings->click();
  EXPECT_EQ(TryReadNodeDistance(address), opened) << "stored preview";
  e->RadioBoxModified->click();
  EXPECT_EQ(TryReadNodeDistance(address), typed) << "modified preview again";

  e->ButtonCancel->click();
  EXPECT_EQ(Editor(), nullptr);
  // Cancel leaves the record's distance as it was, and puts the opened distance back on the node.
  EXPECT_EQ(RecordOf(kMirelKey).distanceM, stored);
  EXPECT_EQ(TryReadNodeDistance(address), opened) << "Cancel";
}

TEST_F(LoudspeakerEditorTest, OpeningOnATiltedFreeFieldRecordKeepsItsFilters) {
  OpenInDemo(EditorsSetup());
  // The tilt goes into the record before opening, so the editor starts from it.
  TiltToFreeField(RecordOf(kHapsuKey));
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ComboBoxMonitorLocation->currentText(), QStringLiteral("Free Field"));
  // Opening copies the record's filters as they are. It does not rebuild them from the Free Field
  // placement, which would lose the tilt.
  ExpectCopyHoldsRecord(CopyOf(true), RecordOf(kHapsuKey));
  EXPECT_EQ(CopyOf(true).placementFlags, 0);
  EXPECT_FALSE(AreSettingsModified());

  // Apply stores what was opened: the tilt survives.
  e->Apply();
  EXPECT_EQ(RecordOf(kHapsuKey).hfShelfGain[1], 1.5f);
  EXPECT_EQ(RecordOf(kHapsuKey).hfShelfGain[0], -2.0f);
}

TEST_F(LoudspeakerEditorTest, ReadingTheStoredSettingsKeepsWhatWasRead) {
  OpenOnlineEditors(EditorsSetup());
  TiltToFreeField(RecordOf(kMirelKey));
  TFormQELMonitorSetup* e = OpenEditor(kMirelKey);
  ASSERT_NE(e, nullptr);
  const auto address = static_cast<uint8_t>(AddressOf(kMirelKey));
  // The node plays the tilt and has stored Desktop Compensation with it.
  e->RadioBoxModified->click();
  // Writes 0x10000 into parameter 0x81 on the node. After the read below, the editor shows Free
  // Field with RadioBoxTop checked.
  ASSERT_TRUE(WriteNodeParameter81(address, 0x10000));
  // The store sends the working copy's flags, so they are set to the node's value only for the
  // store and cleared right after.
  EngineState().editTwoWay.placementFlags = 0x10000;  // the store writes the working copy's
  // The store asks two questions; both are answered Yes.
  dialogs.answers = {A::Yes, A::Yes};
  e->WriteNVRAM1Click();
  // Clearing the flags makes the working copy differ from what the read below brings back.
  EngineState().editTwoWay.placementFlags = 0;
  dialogs.shown.clear();
  // A first read fills the two-way copy. The snapshot is the reference for the editor's own read.
  ASSERT_TRUE(ReadLoudspeakerSettings());
  const EditBuffer read = CopyOf(false);
  // Guards that the read actually carried the tilt; a flat read would make the comparison below
  // trivial.
  ASSERT_NE(read.hfShelfGain[0], 0.0f);

  dialogs.answers = {A::Yes};
  e->ReadNVRAM1Click();
  // The editor's read asks one question, id 4105, and the answer Yes lets it proceed.
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4105});
  const EditBuffer& c = CopyOf(false);
  // Compares every byte from lfShelfFreq up to extraGainDb. This relies on the filter fields lying
  // contiguously in that order in EditBuffer.
  EXPECT_EQ(std::memcmp(c.lfShelfFreq, read.lfShelfFreq, offsetof(EditBuffer, extraGainDb) -
                                                             offsetof(EditBuffer, lfShelfFreq)),
            0)
      << "the filters as read, HF shelf gains " << c.hfShelfGain[0] << ", " << c.hfShelfGain[1];
  EXPECT_EQ(c.placementFlags, 0x10000);
  EXPECT_TRUE(e->RadioBoxTop->isChecked());
  EXPECT_EQ(e->ComboBoxMonitorLocation->currentText(), QStringLiteral("Free Field"));
  EXPECT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_TRUE(e->ButtonApply->isEnabled());
  EXPECT_TRUE(AreSettingsModified());
  EXPECT_FALSE(IsSettingsLoading());

  SCOPED_TRACE("refused");
  // "3" is shown as -3.0. Answering No to the read question must leave that text alone.
  Type(e->Edit_Sensitivity, "3");
  dialogs.answers = {A::No};
  e->ReadNVRAM1Click();
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-3.0")) << "nothing read";
}

// Store, a level change, then Read: every field shows what was stored, zero
// gains without a sign and the delay to the hundredth as before.
TEST_F(LoudspeakerEditorTest, AStoreAndReadRoundTripShowsWhatWasStored) {
  // A loop over one key, so further keys can be added as rows.
  for (int32_t key : {kMirelKey}) {
    SCOPED_TRACE(key);
    // Each key starts from a fresh engine and network.
    Restart();
    OpenOnlineEditors(EditorsSetup());
    // Nearer than the farthest node: a delay that samples at 48 kHz do not hold exactly.
    float farthest = 0;
    // The farthest distance over every loudspeaker and subwoofer record. The nearer node then gets
    // a nonzero alignment delay.
    for (const auto* records : {&EngineState().twoWay, &EngineState().threeWay})
      for (const LoudspeakerRecord& r : *records) farthest = std::max(farthest, r.distanceM);
    for (const SubwooferRecord& r : EngineState().subwoofers) farthest = std::max(farthest, r.distanceM);
    // Half a meter short of the farthest node gives a delay that is not a whole number of samples
    // at 48 kHz.
    RecordOf(key).distanceM = farthest - 0.5f;
    AlignNodeDelaysByDistance();  // as a typed distance does: the editor shows the delay as it stands
    TFormQELMonitorSetup* e = OpenEditor(key);
    ASSERT_NE(e, nullptr);
    // Collects the delay label, the distance, the level, then F, G and Q of every visible section.
    // An absent Q adds an empty entry so later entries keep their positions.
    const auto fields = [e] {
      QStringList texts{e->LabelDelay->text(), e->EditDistance->text(), e->Edit_Sensitivity->text()};
      for (int s = 0; s < kLoudspeakerSections; ++s) {
        if (!e->EditF[s] || e->EditF[s]->isHidden()) continue;
        texts << e->EditF[s]->text() << e->EditG[s]->text() << (e->EditQ[s] ? e->EditQ[s]->text() : QString());
      }
      return texts;
    };
    const QStringList stored = fields();
    // stored[0] is the delay label; a zero delay would not exercise the rounding.
    EXPECT_NE(stored[0], QStringLiteral("0.00 ms")) << "a delay the node holds in coarser samples";
    dialogs.answers = {A::Yes, A::Yes};
    e->WriteNVRAM1Click();
    // The node plays another level; the recall brings the stored one back.
    SimNode* node = network->NodeAt(static_cast<uint8_t>(AddressOf(key)));
    ASSERT_NE(node, nullptr);
    // Writes class 1, parameter 0 directly on the simulated node, bypassing the editor, so only
    // the read can put the shown level back.
    node->Parameters().Write({1, 0x00}, std::vector<uint8_t>{0x10, 0, 0});
    dialogs.answers = {A::Yes};
    e->ReadNVRAM1Click();
    // Joined into single strings so a failure prints both full lists side by side.
    EXPECT_EQ(fields().join(QStringLiteral(" | ")).toStdString(), stored.join(QStringLiteral(" | ")).toStdString());
    // An entry equal to "-0.0" would mean a zero gain read back with a sign.
    EXPECT_FALSE(fields().contains(QStringLiteral("-0.0")));
    e->close();
    DeleteClosedWindows();
  }
}

TEST_F(LoudspeakerEditorTest, PreviewSwitchesBetweenStoredAndModifiedSettings) {
  OpenOnlineEditors(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kMirelKey);
  ASSERT_NE(e, nullptr);
  const int address = AddressOf(kMirelKey);
  // Frames are cleared before each step so only that step's traffic is counted.
  network->ClearFrames();
  Type(e->Edit_Sensitivity, "12");
  ASSERT_TRUE(e->RadioBoxModified->isChecked());
  // The first change switches the node from the stored settings to the working copy: all 8
  // sections of the two-way node are sent.
  EXPECT_EQ(SectionsWritten(address).size(), 8u) << "a change switches the node to the whole working copy";
  network->ClearFrames();
  Type(e->Edit_Sensitivity, "11");
  EXPECT_TRUE(SectionsWritten(address).empty()) << "already previewed: only the level goes";

  network->ClearFrames();
  e->RadioBoxQELSettings->click();
  const std::vector<SimFrame> frames = network->Frames();
  std::vector<uint8_t> toNode;
  for (const SimFrame& f : frames) {
    // The commands sent to the node in order, with pings left out.
    if (f.address == address && f.command != kCmdPing) toNode.push_back(f.command);
  }
  ASSERT_GE(toNode.size(), 3u);
  // The stored preview is framed by test signal commands, first and last, with the section writes
  // in between.
  EXPECT_EQ(toNode.front(), kCmdTestSignal) << "the drivers muted first";
  EXPECT_EQ(toNode.back(), kCmdTestSignal) << "the test boxes again last";
  EXPECT_EQ(SectionsWritten(address).size(), 8u) << "every stored section of the two-way node";
  EXPECT_FALSE(e->ButtonApply->isEnabled());

  network->ClearFrames();
  e->RadioBoxModified->click();
  EXPECT_FALSE(SectionsWritten(address).empty()) << "the working copy goes to the node";
  EXPECT_TRUE(e->ButtonApply->isEnabled());
  network->ClearFrames();
  e->RadioBoxModified->click();
  // With the modified preview already active, a second click sends no frames at all.
  EXPECT_TRUE(network->Frames().empty()) << "pressed again: nothing to resend";
}

TEST_F(LoudspeakerEditorTest, ApplyStoresTheRecordRewritesTheFileAndShowsTheStoredSettings) {
  TFormQELMonitorSetup* e = OpenHapsuChanged();
  ASSERT_NE(e, nullptr);
  // Apply goes through the button here, unlike the direct calls above.
  e->ButtonApply->click();
  // The typed 12 is stored as -12.001; EXPECT_FLOAT_EQ allows only a few ULPs of difference.
  EXPECT_FLOAT_EQ(RecordOf(kHapsuKey).level, -12.001f);
  // Changed file bytes show the setup was written again, and the setup no longer counts as
  // modified.
  EXPECT_NE(ReadBytes(setup), setupBytes);
  EXPECT_FALSE(IsSetupModified());
  EXPECT_FALSE(AreSettingsModified());
  EXPECT_TRUE(e->RadioBoxQELSettings->isChecked());
  EXPECT_FALSE(e->ButtonApply->isEnabled());
  EXPECT_TRUE(dialogs.shown.empty()) << "no password question";
}

TEST_F(LoudspeakerEditorTest, NoQuestionWhenNothingIsModifiedOrTheStoredSettingsAreShown) {
  OpenInDemo(EditorsSetup());
  // Two passes on one engine: first with no change, then with a change hidden again by the stored
  // preview. In both, Exit must close without a dialog.
  for (bool change : {false, true}) {
    TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
    ASSERT_NE(e, nullptr);
    if (change) {
      Type(e->Edit_Sensitivity, "12");
      e->RadioBoxQELSettings->click();
    }
    e->Button_Exit->click();
    EXPECT_TRUE(dialogs.shown.empty()) << change;
    EXPECT_EQ(Editor(), nullptr);
    DeleteClosedWindows();
  }
}

TEST_F(LoudspeakerEditorTest, WithoutASelectedNodeTheQuestionIsTheConfirmation) {
  TFormQELMonitorSetup* e = OpenHapsuChanged();
  ASSERT_NE(e, nullptr);
  // Selected node 0 leaves no node to store to. The single question, id 4116, is answered No, and
  // the editor closes anyway.
  SetSelectedNode(0);
  dialogs.answers = {A::No};
  e->Button_Exit->click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4116});
  EXPECT_EQ(Editor(), nullptr);
}

TEST_F(LoudspeakerEditorTest, ALostNodeClosesTheEditorWithoutAQuestion) {
  OpenOnlineEditors(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kMirelKey);
  ASSERT_NE(e, nullptr);
  Type(e->Edit_Sensitivity, "12");
  // Removing the node from the simulated network makes its poll fail.
  network->SetNodePresent(static_cast<uint8_t>(AddressOf(kMirelKey)), false);
  // Polls at most 20 times, stopping as soon as the editor is gone.
  for (int tick = 0; tick < 20 && Editor(); ++tick) TickThroughPoll();
  EXPECT_EQ(Editor(), nullptr);
  // The one dialog shown is 4609. Closing also clears the node selection and returns to the system
  // setup window.
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4609});
  EXPECT_EQ(GetSelectedNode(), 0);
  EXPECT_TRUE(FormQELSystemSetup && FormQELSystemSetup->isVisible());
}

TEST_F(LoudspeakerEditorTest, MuteAllSendsTheEditorsSoloAgain) {
  OpenOnlineEditors(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kMirelKey);
  ASSERT_NE(e, nullptr);
  const int address = AddressOf(kMirelKey);
  // Solo forces the node's input, which the Mute All handling below resends.
  e->ButtonSolo->click();
  // Mute All down and up again, counting the inputs sent to the node.
  const auto inputsSent = [&] {
    network->ClearFrames();
    MainControls(Main()).ButtonMute->click();
    MainControls(Main()).ButtonMute->click();
    int n = 0;
    // A bool adds 1 for each frame to this node's address.
    for (const SimFrame& f : FramesOf(kCmdInputRouting)) n += f.address == address;
    return n;
  };
  const int withEditor = inputsSent();
  e->hide();
  const int hidden = inputsSent();
  // With the editor visible, each of the two clicks sends the solo input once more than with it
  // hidden.
  EXPECT_EQ(withEditor, hidden + 2) << "the solo handler sends the forced input again, each time";
}

TEST_F(LoudspeakerEditorTest, SettingsFilesLoadOnlyTheirOwnKind) {
  OpenOnlineEditors(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kMirelKey);
  ASSERT_NE(e, nullptr);
  const int address = AddressOf(kMirelKey);
  const std::string saved = SetupFiles() + "/mirel.eq2";
  // The file dialog stub hands out the queued path for the next save.
  files.saves = {saved};
  e->SaveAs1Click();
  // One save choice is offered, with the two-way extension, default name and filter.
  ASSERT_EQ(files.settingsChoices.size(), 1u);
  EXPECT_EQ(files.settingsChoices[0].extension, ".eq2");
  EXPECT_EQ(files.settingsChoices[0].fileName, "*.eq2");
  EXPECT_EQ(files.settingsChoices[0].filter, "*.EQ2|*.eq2");
  const std::string bytes = ReadBytes(saved);
  ASSERT_FALSE(bytes.empty());

  SCOPED_TRACE("a name whose extension mixes cases");
  // A byte copy of a valid save under ".Eq2": loading it sends no frames and leaves the settings
  // unmodified.
  const std::string mixed = SetupFiles() + "/x.Eq2";
  fs::copy_file(saved, mixed);
  network->ClearFrames();
  files.opens = {mixed};
  e->Load1Click();
  EXPECT_TRUE(network->Frames().empty());
  EXPECT_FALSE(AreSettingsModified());

  SCOPED_TRACE("a file of the wrong size");
  const std::string wrong = SetupFiles() + "/short.eq2";
  // 300 zero bytes is not the settings file size. Dialog 9100 names the path, and nothing changes
  // on the node or in the editor.
  WriteFile(wrong, std::string(300, '\0'));
  files.opens = {wrong};
  e->Load1Click();
  ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{9100});
  EXPECT_NE(dialogs.shown[0].text.toStdString().find(wrong), std::string::npos);
  EXPECT_TRUE(network->Frames().empty());
  EXPECT_FALSE(AreSettingsModified());
  EXPECT_TRUE(e->RadioBoxQELSettings->isChecked()) << "a refused file changes nothing";

  SCOPED_TRACE("the saved file back");
  // The level saved in the file, kept to compare after loading it back over a typed 20.
  const QString savedLevel = e->Edit_Sensitivity->text();
  Type(e->Edit_Sensitivity, "20");
  network->ClearFrames();
  files.opens = {saved};
  e->Load1Click();
  // Loading sends sections 0 to 7 and switches to the modified preview.
  EXPECT_EQ(SectionsWritten(address).size(), 8u) << "sections 0-7";
  EXPECT_EQ(e->Edit_Sensitivity->text(), savedLevel) << "the file's level";
  EXPECT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_TRUE(e->ButtonApply->isEnabled());
  EXPECT_TRUE(AreSettingsModified());
  const std::string again = SetupFiles() + "/again.eq2";
  files.saves = {again};
  e->SaveAs1Click();
  // Saving right after the load must give the same bytes as the first save.
  EXPECT_EQ(ReadBytes(again), bytes) << "save then load is byte-identical";
}

TEST_F(LoudspeakerEditorTest, ASettingsFileThatCannotBeWrittenSaysWhy) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  // The folder does not exist, so the save cannot create the file.
  const std::string path = SetupFiles() + "/no such folder/hapsu.eq3";
  files.saves = {path};
  e->SaveAs1Click();
  // A three-way model offers the ".eq3" filter.
  EXPECT_EQ(files.settingsChoices.at(0).filter, "*.EQ3|*.eq3");
  // Dialog 9101 reports the failure and names the path.
  ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{9101});
  EXPECT_NE(dialogs.shown[0].text.toStdString().find(path), std::string::npos);
}

TEST_F(LoudspeakerEditorTest, ClosingReturnsToTheSystemSetupEditor) {
  OpenInDemo(EditorsSetup());
  TFormQELMonitorSetup* e = OpenEditor(kHapsuKey);
  ASSERT_NE(e, nullptr);
  // The File menu's Exit action closes the editor.
  e->Exit1->trigger();
  EXPECT_EQ(Editor(), nullptr);
  // Closing empties the response buffer and makes the system setup window the main window's
  // current form.
  EXPECT_TRUE(e->ResponseBuffer.empty());
  EXPECT_EQ(Main().CurrentForm(), static_cast<QWidget*>(FormQELSystemSetup.data()));
  EXPECT_TRUE(FormQELSystemSetup->isVisible());
}

}  // namespace

// The example network of the README: each editor opens on a node found there,
// and what it changes reaches that node.
TEST_F(EditorTest, BothEditorsOpenOnTheExampleNetwork) {
  // The network file is read from the source tree; on failure, its error text is printed.
  const NetworkFileResult file = LoadNetworkFile(std::string(QEL_SOURCE_DIR) + "/sim/networks/example.txt");
  ASSERT_TRUE(file.ok) << file.error;
  // Every node of the file is placed with a first argument of 0 before going online.
  for (const SimNodeSpec& node : file.spec.nodes) network->PlaceNode(0, node);
  StartOnline();
  // Generic over the editor type, so it serves both the loudspeaker and the subwoofer editor; both
  // have Panel1 and the level controls.
  const auto levelReachesTheNode = [this](auto* e, int32_t key, const QString& panelEnd) {
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(e->Panel1->text().endsWith(panelEnd)) << e->Panel1->text().toStdString();
    const int address = AddressOf(key);
    // A zero address means the key was not found on the network.
    ASSERT_NE(address, 0);
    network->ClearFrames();
    // setValue fires the bar's change handling as a user's slide does. The level must then go out
    // as a parameter access to this node.
    e->TrackBar_Sensitivity->setValue(-120);  // the user's slide
    bool levelSent = false;
    for (const SimFrame& f : FramesOf(kCmdParameterAccess)) levelSent = levelSent || f.address == address;
    EXPECT_TRUE(levelSent);
    EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-12.0"));
  };
  levelReachesTheNode(OpenEditor(100201), 100201, QStringLiteral("Hapsu, 100201"));
  levelReachesTheNode(OpenSubwooferEditor(300401), 300401, QStringLiteral("Tovra, 300401"));
}

// After a room calibration the delays follow the arrivals, not the
// distances: the subwoofer has none of its own (the phase alignment gives
// it one), the loudspeakers wait for the latest. Each editor opened and left
// with Cancel keeps every node as it was, in the records and on the nodes,
// also after a distance typed in between had realigned them all.
TEST_F(EditorTest, CancelKeepsTheDelaysOfARoomCalibration) {
  // The same example network as the test above, loaded and placed the same way.
  const NetworkFileResult file = LoadNetworkFile(std::string(QEL_SOURCE_DIR) + "/sim/networks/example.txt");
  ASSERT_TRUE(file.ok) << file.error;
  for (const SimNodeSpec& node : file.spec.nodes) network->PlaceNode(0, node);
  StartOnline();
  // Stops here if StartOnline failed an assertion of its own.
  ASSERT_FALSE(HasFatalFailure());
  // As the import leaves them: no delay follows from the distances.
  struct Placed {
    int32_t key;
    float distanceM, delayMs;
  };
  // Delays chosen as a calibration would leave them, unrelated to the distances: the subwoofer has
  // 0 and the loudspeakers differ.
  const Placed placed[] = {{100201, 3.1f, 0.9f}, {100202, 3.4f, 0.0f}, {100203, 3.0f, 1.2f},
                           {200301, 2.2f, 3.5f}, {200302, 2.5f, 2.6f}, {300401, 1.2f, 0.0f}};
  std::vector<int> addresses;
  for (const Placed& p : placed) {
    const int address = AddressOf(p.key);
    ASSERT_NE(address, 0) << p.key;
    addresses.push_back(address);
    float* distance = nullptr;
    float* delay = nullptr;
    // Each address is looked up as a subwoofer, then as a loudspeaker; the pointers go to
    // whichever record exists.
    if (SubwooferRecord* s = SubwooferRecordAt(address)) distance = &s->distanceM, delay = &s->delayMs;
    if (LoudspeakerRecord* l = LoudspeakerRecordAt(address)) distance = &l->distanceM, delay = &l->delayMs;
    ASSERT_NE(delay, nullptr) << p.key;
    *distance = p.distanceM;
    *delay = p.delayMs;
    // Sends each node its delay so the nodes start in step with the records.
    ASSERT_TRUE(SendNodeDelay(static_cast<uint8_t>(address), false));
  }
  // The (delay, distance) of every record, in the order of the table.
  const auto recordDelays = [&addresses] {
    std::vector<std::pair<float, float>> values;
    for (int a : addresses) {
      if (const SubwooferRecord* s = SubwooferRecordAt(a)) values.emplace_back(s->delayMs, s->distanceM);
      if (const LoudspeakerRecord* l = LoudspeakerRecordAt(a)) values.emplace_back(l->delayMs, l->distanceM);
    }
    return values;
  };
  const auto nodeDelays = [this, &addresses] {
    std::vector<std::optional<std::vector<uint8_t>>> values;
    // The last bytes written to class 2, parameter 0 of each node; the optional is empty if none
    // was written.
    for (int a : addresses) values.push_back(network->NodeAt(static_cast<uint8_t>(a))->Parameters().Written({2, 0x00}));
    return values;
  };
  const auto before = recordDelays();
  const auto sent = nodeDelays();
  // The header's system delay offset must also come through unchanged.
  const int8_t videoOffset = EngineState().header.systemDelayOffsetMs;

  struct Case {
    const char* what;
    int32_t key;
    bool typeDistance;
  } cases[] = {{"subwoofer", 300401, false},  {"subwoofer, distance typed", 300401, true},
               {"three-way", 100201, false},  {"three-way, distance typed", 100201, true},
               {"two-way", 200301, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AcousticEditorWindow* e = nullptr;
    QPushButton* cancel = nullptr;
    // Key 300401 is the subwoofer. Both windows are kept through the AcousticEditorWindow base so
    // EditDistance and Cancel work the same for each.
    if (c.key == 300401) {
      TFormQELSubwooferSetup* sub = OpenSubwooferEditor(c.key);
      ASSERT_NE(sub, nullptr);
      e = sub, cancel = sub->ButtonCancel;
    } else {
      TFormQELMonitorSetup* speaker = OpenEditor(c.key);
      ASSERT_NE(speaker, nullptr);
      e = speaker, cancel = speaker->ButtonCancel;
    }
    EXPECT_EQ(recordDelays(), before) << "opening changes no delay";
    EXPECT_EQ(nodeDelays(), sent);
    if (c.typeDistance) {
      // A typed distance realigns every node at once, so Cancel must undo delays on nodes other
      // than the edited one.
      Type(e->EditDistance, "0.5");
      ASSERT_NE(nodeDelays(), sent) << "a typed distance realigns every node at once";
    }
    // After Cancel, every record, every node's delay and the header offset must equal what they
    // were before the editor opened.
    cancel->click();
    DeleteClosedWindows();
    EXPECT_EQ(recordDelays(), before);
    EXPECT_EQ(nodeDelays(), sent);
    EXPECT_EQ(EngineState().header.systemDelayOffsetMs, videoOffset);
  }
}
