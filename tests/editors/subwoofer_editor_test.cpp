// The subwoofer editor's window: opening, its controls and handlers.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/acoustic_editor.h"
#include "engine/acoustic_wizard.h"
#include "engine/atomic_file.h"
#include "engine/link.h"
#include "engine/node_params.h"
#include "engine/records.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/state.h"
#include "engine/text_field.h"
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

// Item texts in list order, so a whole combo box can be compared in one EXPECT_EQ.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Returns a reference into the engine's live subwoofer list, so a test can change the record
// before the editor opens and reads it; an unknown key throws, which gtest reports as a failure of
// the test.
SubwooferRecord& SubRecord(int32_t key = kSubKey) {
  for (SubwooferRecord& r : EngineState().subwoofers) {
    if (r.key == key) return r;
  }
  throw std::runtime_error("no subwoofer with key " + std::to_string(key));
}

// Each test opens the editors' setup online or in demo and keeps its path and its bytes as they
// were right after the open, so a test can tell whether the setup file was rewritten.
class SubwooferEditorTest : public EditorTest {
 protected:
  // The editor for "Sub", with the node address the router gives it.
  TFormQELSubwooferSetup* OpenSub() {
    TFormQELSubwooferSetup* e = OpenSubwooferEditor(kSubKey);
    // An editor opened with no node address takes the selected node's, so its handlers have an
    // address to send to; a test can set it back to 0 to take the no-address path.
    if (e && e->SubwooferNodeAddress == 0) e->SubwooferNodeAddress = GetSelectedNode();
    return e;
  }
  // "Sub" and the demo's nodes on the simulated network, the editors' setup opened on them.
  void OpenOnlineSetup() {
    setup = EditorsSetup();
    PlaceDemoNodes();
    // Besides the demo's nodes, a subwoofer node carrying kSubKey, so the setup's "Sub" record
    // finds a node on the simulated network.
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", static_cast<uint32_t>(kSubKey)});
    OpenOnline(setup);
    // The dialogs shown by the open are dropped, so a test's dialog checks see only its own.
    dialogs.shown.clear();
    setupBytes = ReadBytes(setup);
  }
  void OpenDemoSetup() {
    setup = EditorsSetup();
    OpenInDemo(setup);
    setupBytes = ReadBytes(setup);
  }
  // Parameter writes to the address: (class, parameter, payload) in order.
  std::vector<std::vector<uint8_t>> ParameterWrites(int address, int onlyClass = -1) const {
    std::vector<std::vector<uint8_t>> writes;
    for (const SimFrame& f : FramesOf(kCmdParameterAccess)) {
      // Skips frames to other addresses, payloads too short to hold class and parameter, and
      // payloads whose first byte has its top bit set, which WritesAfterLastRead treats as reads;
      // what remains are writes, kept whole with their class byte first.
      if (f.address != address || f.payload.size() < 2 || (f.payload[0] & 0x80) != 0) continue;
      // With onlyClass given, only writes whose first byte equals it are kept; -1 keeps every
      // class.
      if (onlyClass >= 0 && f.payload[0] != onlyClass) continue;
      writes.push_back(f.payload);
    }
    return writes;
  }
  // What went to the address after its last parameter read: (command, payload).
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> WritesAfterLastRead(int address) const {
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> writes;
    for (const SimFrame& f : network->Frames()) {
      // Pings and status requests are polling, not edits, and would make two otherwise equal
      // sequences differ.
      if (f.address != address || f.command == kCmdPing || f.command == kCmdStatusRequest) continue;
      // A read empties the list, so at the end only frames sent after the last read remain; with
      // no read at all, every other frame to the address is kept.
      if (f.command == kCmdParameterAccess && !f.payload.empty() && (f.payload[0] & 0x80) != 0) {
        writes.clear();
      } else {
        writes.emplace_back(f.command, f.payload);
      }
    }
    return writes;
  }
  // setup is the file's path, setupBytes its contents as read right after opening.
  std::string setup, setupBytes;
};

TEST_F(SubwooferEditorTest, OpensShowingTheSubsValues) {
  OpenDemoSetup();
  SubRecord().lfeGainDb = 10;  // kept from a time the sub had an LFE input
  const SubwooferRecord before = SubRecord();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  // Byte-for-byte comparison of the whole record, so even the leftover lfeGainDb of 10 must come
  // through the open untouched.
  EXPECT_EQ(std::memcmp(&before, &SubRecord(), sizeof before), 0) << "opening leaves the record as it was";
  EXPECT_EQ(e->windowTitle(), QStringLiteral("Acoustical Setting Editor - Subwoofer"));
  EXPECT_EQ(e->Panel1->text(), QStringLiteral("Sub, Tovik, 3001"));
  EXPECT_EQ(e->Panel1->textFormat(), Qt::PlainText);
  EXPECT_EQ(e->SubwooferKey, kSubKey);
  EXPECT_EQ(e->GroupBoxLevel->title(), QStringLiteral("Level and Distance"));
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-5.0"));
  // The bar counts tenths of a dB: the shown -5.0 is step -50.
  EXPECT_EQ(e->TrackBar_Sensitivity->value(), -50);
  EXPECT_EQ(e->GroupBoxPhase->title(), QStringLiteral("Phase"));
  EXPECT_EQ(e->TrackBar_Phase->value(), 0);
  EXPECT_EQ(e->LabelPhaseValue->text(), QStringLiteral("0"));
  EXPECT_EQ(e->ButtonInvert->text(), QStringLiteral("Invert"));
  EXPECT_EQ(e->GroupBoxCrossover->title(), QStringLiteral("Main Channel Crossover"));
  // Crossover items are padded to one width: "  85 Hz" beside "100 Hz".
  EXPECT_EQ(e->ComboBox_Bandwidth->currentText(), QStringLiteral("  85 Hz"));
  EXPECT_EQ(e->ComboBox_Bandwidth->itemText(10), QStringLiteral("100 Hz"));
  EXPECT_EQ(e->ComboBox_LFEBandwidth->count(), 15);
  EXPECT_EQ(e->ComboBox_LFEBandwidth->itemText(14), QStringLiteral("120 Hz"));
  EXPECT_EQ(e->GroupBoxLFE->title(), QStringLiteral("LFE Channel"));
  EXPECT_EQ(Items(e->ComboBox_LFEGain), (QStringList{"    0 dB", "+10 dB"}));
  for (QWidget* w : std::initializer_list<QWidget*>{e->ComboBox_LFEBandwidth, e->ComboBox_LFEGain,
                                                     e->CheckRadioBoxRedirect}) {
    EXPECT_FALSE(w->isEnabled()) << "no LFE input: " << w->metaObject()->className();
  }
  EXPECT_EQ(e->GroupBoxRollOff->title(), QStringLiteral("Bass Roll-off"));
  // The stored roll-off shows as -4.0dB, in a list that runs from 0.0dB at index 0 to -14.0dB at
  // index 7.
  EXPECT_EQ(e->ComboBoxBRolloff->currentText(), QStringLiteral(" -4.0dB"));
  EXPECT_EQ(e->ComboBoxBRolloff->itemText(0), QStringLiteral("  0.0dB"));
  EXPECT_EQ(e->ComboBoxBRolloff->itemText(7), QStringLiteral("-14.0dB"));
  EXPECT_EQ(e->LabelRollOff->text(), QStringLiteral("@ 20Hz"));
  EXPECT_EQ(e->GroupBoxTest->title(), QStringLiteral("Test Signal"));
  EXPECT_EQ(Items(e->ComboBoxTestSignal),
            (QStringList{"Sine Wave  (Cross Over Freq.)", "LF Pink Noise", "HF Pink Noise"}));
  EXPECT_EQ(e->ComboBoxTestSignal->currentIndex(), 0);
  EXPECT_EQ(e->ComboBoxChannel->currentText(), QStringLiteral("none - OFF"));
  EXPECT_EQ(e->ButtonSolo->text(), QStringLiteral("Solo"));
  EXPECT_EQ(e->GroupBoxPreview->title(), QStringLiteral("Preview"));
  EXPECT_TRUE(e->RadioBoxQELSettings->isChecked()) << "the node plays its stored settings";
  EXPECT_FALSE(e->ButtonApply->isEnabled());
  EXPECT_EQ(e->ButtonCancel->text() + e->ButtonApply->text() + e->ButtonOk->text(), QStringLiteral("CancelApplyOk"));
  EXPECT_FALSE(e->ButtonGRR->isVisible()) << "no .grr file";
  EXPECT_EQ(e->ButtonGRR->text(), QStringLiteral("Interactive Response Editor"));
  for (QWidget* w : std::initializer_list<QWidget*>{e->LabelCancelMode, e->RadioBoxCancel, e->EditCancelDistance,
                                                     e->LabelCancelDistance, e->LabelCancelUnit}) {
    EXPECT_FALSE(w->isVisible()) << "cancel mode is off";
  }
  EXPECT_EQ(e->SubwooferConnectionLost, 0);
  EXPECT_EQ(e->ResponseViewOpen, 0);
  EXPECT_FALSE(IsSettingsLoading());
  EXPECT_FALSE(AreSettingsModified()) << "opening changes nothing";

  // Menu captions in menu order, each menu's items following its title.
  EXPECT_EQ(MenuTexts(e), (QStringList{"File", "Load Settings", "Save As", "Exit", "Stored Settings",
                                "Read Settings from Loudspeaker", "Store Settings to Loudspeaker", "Help",
                                "Eq Help"}));
  EXPECT_FALSE(e->EqHelp1->isEnabled());
}

// Invert moves the bar by 12 steps of 15 degrees toward zero; at zero it goes back to the side the
// last Invert came from, -12 the first time.
TEST_F(SubwooferEditorTest, InvertTurnsThePhaseByHalfATurnAndComesBackFromZero) {
  OpenDemoSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  // From the step at the left, Invert once gives the step at the right.
  const struct {
    int from, to;
    const char* shown;
  } kCases[] = {
      {0, -12, "-180"},  // the first Invert at 0 after opening
      {5, -7, "-105"},
      {-3, 9, "+135"},
      {12, 0, "0"},
      {0, 12, "+180"},  // 12 was remembered
      {-12, 0, "0"},
      {0, -12, "-180"},
  };
  // Each case sets the bar as the user would, then clicks Invert once; for example -3 gives -3 +
  // 12 = 9, shown as 9 × 15 = "+135".
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.from);
    e->TrackBar_Phase->setValue(c.from);  // the user's slide
    e->ButtonInvert->click();
    EXPECT_EQ(e->TrackBar_Phase->value(), c.to);
    EXPECT_EQ(e->LabelPhaseValue->text(), QString::fromLatin1(c.shown));
    // The working copy holds degrees, 15 per bar step: -7 steps is -105.
    EXPECT_EQ(EngineState().editSubwoofer.phaseDeg, c.to * 15);
  }
  // Any of these changes switches the preview to the modified settings and enables Apply.
  EXPECT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_TRUE(e->ButtonApply->isEnabled());
}

TEST_F(SubwooferEditorTest, TypedLevelsAreCutsWithinTheBar) {
  OpenDemoSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  // A level typed without a sign is taken as a cut: "12" puts the bar at -120 and shows "-12.0".
  Type(e->Edit_Sensitivity, "12");
  EXPECT_EQ(e->TrackBar_Sensitivity->value(), -120);
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-12.0"));
  EXPECT_TRUE(e->RadioBoxModified->isChecked());

  // Beyond the bar's end, once from elsewhere and once with the bar already there.
  for (int pass = 0; pass < 2; ++pass) {
    Type(e->Edit_Sensitivity, "45");
    // -400, that is -40.0 dB, is the end of the bar; a larger cut stops there.
    EXPECT_EQ(e->TrackBar_Sensitivity->value(), -400);
    EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-40.0")) << "pass " << pass;
  }
  // The value the bar already has, typed differently.
  Type(e->Edit_Sensitivity, "-40");
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-40.0"));

  // Every tenth from 0.0 to 40.0 is typed in turn, e.g. "12.3" must put the bar at -123, and
  // FormatSubwooferOptions on the working copy must give that same step back.
  for (int tenths = 0; tenths <= 400; ++tenths) {
    // Eight chars hold the longest text, "40.0", with its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
    Type(e->Edit_Sensitivity, text);
    ASSERT_EQ(e->TrackBar_Sensitivity->value(), -tenths) << text;
    SubwooferOptions shown;
    ASSERT_TRUE(FormatSubwooferOptions(shown));
    ASSERT_EQ(shown.levelStep.tenths(), -tenths) << text << ": the copy reopens on the same step";
  }
}

TEST_F(SubwooferEditorTest, TheCancelControlsStayHiddenYetFollowTheUnit) {
  OpenDemoSetup();
  SubRecord().cancelDistanceM = 2.0f;
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  // The cancel distance is shown in metres with two decimals.
  EXPECT_EQ(e->EditCancelDistance->text(), QStringLiteral("2.00"));
  Choose(e->ComboBoxUnit, 1);
  // 2 / 0.0254 = 78.740..., shown to two decimals; going back to metres gives "2.00" again.
  EXPECT_EQ(e->EditCancelDistance->text(), QStringLiteral("78.74")) << "2 m in inches";
  EXPECT_EQ(e->LabelCancelUnit->text(), QStringLiteral("inches"));
  Choose(e->ComboBoxUnit, 0);
  EXPECT_EQ(e->EditCancelDistance->text(), QStringLiteral("2.00"));
  EXPECT_EQ(e->LabelCancelUnit->text(), QStringLiteral("meters"));
  // Without the cancel mode enabled in the main window, the controls follow the unit yet stay
  // hidden.
  EXPECT_FALSE(e->EditCancelDistance->isVisible());
  EXPECT_FALSE(e->RadioBoxCancel->isVisible());
}

TEST_F(SubwooferEditorTest, WithTheCancelModeOnItsControlsShowAndWork) {
  OpenDemoSetup();
  // Enabled before the editor opens, which then shows the cancel controls.
  Main().SetCancelModeEnabled(true);
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->RadioBoxCancel->isVisible());
  EXPECT_EQ(e->LabelCancelMode->text(), QStringLiteral("Cancel Mode"));
  EXPECT_EQ(e->LabelCancelUnit->text(), QStringLiteral("meters"));
  // The click sets cancelInverted in the working copy, and the typed distance goes there too.
  e->RadioBoxCancel->click();
  EXPECT_EQ(EngineState().editSubwoofer.cancelInverted, 1);
  Type(e->EditCancelDistance, "1.5");
  EXPECT_FLOAT_EQ(EngineState().editSubwoofer.cancelDistanceM, 1.5f);
  EXPECT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_TRUE(e->ButtonApply->isEnabled());
}

// --- settings files -------------------------------------------------------------------------

TEST_F(SubwooferEditorTest, ALoadedFileReachesTheRecordAndTheNodeWhole) {
  OpenOnlineSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  const int address = AddressOf(kSubKey);
  ASSERT_NE(address, 0);
  // A file whose notches and distance differ from the record's.
  SubwooferEditBuffer& copy = EngineState().editSubwoofer;
  const SubwooferEditBuffer opened = copy;
  const int32_t fileNotches[4] = {45, 65, 90, 120};
  // Notches at 45, 65, 90 and 120 Hz with gains -2, -3, -4 and -5 dB, unlike the record's.
  for (int i = 0; i < 4; ++i) copy.notchFreq[i] = fileNotches[i], copy.notchGain[i] = -2.0f - i;
  copy.distanceM = opened.distanceM + 1.5f;
  const std::string file = SetupFiles() + "/sub.eq1";
  // files.saves queues the path the save dialog returns; settingsChoices keeps what the editor
  // asked that dialog to offer.
  files.saves = {file};
  e->SaveAs1Click();
  ASSERT_EQ(files.settingsChoices.size(), 1u);
  EXPECT_EQ(files.settingsChoices[0].extension, ".eq1");
  EXPECT_EQ(files.settingsChoices[0].fileName, "*.eq1");
  EXPECT_EQ(files.settingsChoices[0].filter, "*.EQ1|*.eq1");
  ASSERT_FALSE(ReadBytes(file).empty());
  // The working copy is put back before loading, so the file's values can only come from the load.
  copy = opened;

  network->ClearFrames();
  files.opens = {file};
  e->LoadClick();
  EXPECT_TRUE(dialogs.shown.empty());
  // The load's class-5 writes must match, in order and byte for byte, what SendSubwooferNotch
  // sends for each of the four notches of the loaded copy.
  const auto notchWrites = ParameterWrites(address, 5);
  // The same four writes as the file's notches sent one by one.
  network->ClearFrames();
  for (int i = 0; i < 4; ++i) SendSubwooferNotch(i);
  EXPECT_EQ(notchWrites, ParameterWrites(address, 5));
  EXPECT_EQ(notchWrites.size(), 4u);
  EXPECT_EQ(EngineState().editSubwoofer.notchFreq[0], 45);
  // A load writes the distance into the record itself, not only into the working copy.
  EXPECT_FLOAT_EQ(SubRecord().distanceM, opened.distanceM + 1.5f) << "the record takes the file's distance";
  EXPECT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_TRUE(e->ButtonApply->isEnabled());
  EXPECT_TRUE(AreSettingsModified());
  EXPECT_FALSE(IsSettingsLoading());
}

TEST_F(SubwooferEditorTest, RefusedAndBrokenFilesChangeNothingAndSayWhy) {
  OpenDemoSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  const std::string good = SetupFiles() + "/good.eq1";
  files.saves = {good};
  e->SaveAs1Click();
  ASSERT_FALSE(ReadBytes(good).empty());

  SCOPED_TRACE("extensions in mixed case");
  const std::string mixed = SetupFiles() + "/x.Eq1";
  // Same contents as the good file, only the extension's case differs.
  fs::copy_file(good, mixed);
  EngineState().editSubwoofer.notchFreq[0] = 70;
  files.opens = {mixed};
  e->LoadClick();
  // A ".Eq1" file is not loaded and a ".Eq1" save writes nothing, both without any dialog.
  EXPECT_EQ(EngineState().editSubwoofer.notchFreq[0], 70) << "not loaded";
  const std::string mixedSave = SetupFiles() + "/y.Eq1";
  files.saves = {mixedSave};
  e->SaveAs1Click();
  EXPECT_FALSE(fs::exists(mixedSave));
  EXPECT_TRUE(dialogs.shown.empty());

  SCOPED_TRACE("a file of the wrong size");
  const std::string wrong = SetupFiles() + "/short.eq1";
  // 300 zero bytes: a size unlike a saved file's is refused with dialog 9100, whose text names the
  // file.
  WriteFile(wrong, std::string(300, '\0'));
  files.opens = {wrong};
  e->LoadClick();
  ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{9100});
  EXPECT_NE(dialogs.shown[0].text.toStdString().find(wrong), std::string::npos);
  EXPECT_EQ(EngineState().editSubwoofer.notchFreq[0], 70);
  EXPECT_TRUE(e->RadioBoxQELSettings->isChecked()) << "a refused file changes nothing";

  SCOPED_TRACE("an unwritable place");
  dialogs.shown.clear();
  // The folder does not exist, so the save fails with dialog 9101 naming the path.
  const std::string nowhere = SetupFiles() + "/no such folder/sub.eq1";
  files.saves = {nowhere};
  e->SaveAs1Click();
  ASSERT_EQ(dialogs.Ids(), std::vector<int32_t>{9101});
  EXPECT_NE(dialogs.shown[0].text.toStdString().find(nowhere), std::string::npos);
}

// --- Cancel, Apply, the close question -------------------------------------------------------

TEST_F(SubwooferEditorTest, CancelPutsTheOpeningValuesBackIntoTheRecordAndTheNode) {
  OpenOnlineSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  const int address = AddressOf(kSubKey);
  const SubwooferRecord opened = SubRecord();
  // The distance as the simulated node holds it at opening.
  const std::optional<float> openedDistance = TryReadNodeDistance(static_cast<uint8_t>(address));
  ASSERT_TRUE(openedDistance);
  Type(e->Edit_Sensitivity, "12");
  e->ButtonInvert->click();
  Choose(e->ComboBox_Bandwidth, 2);
  Choose(e->ComboBoxBRolloff, 5);
  Type(e->EditDistance, "4");
  ASSERT_NE(SubRecord().level, opened.level);
  ASSERT_NE(SubRecord().crossoverHz, opened.crossoverHz);
  ASSERT_NE(TryReadNodeDistance(static_cast<uint8_t>(address)), openedDistance) << "a typed distance plays at once";

  network->ClearFrames();
  // Cancel closes without a question, puts the opening values back into the record, sends them to
  // the node again, and leaves the setup file byte-equal to its bytes at opening.
  e->ButtonCancel->click();
  EXPECT_EQ(SubwooferEditor(), nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
  const SubwooferRecord& r = SubRecord();
  EXPECT_EQ(r.level, opened.level);
  EXPECT_EQ(r.phaseDeg, opened.phaseDeg);
  EXPECT_EQ(r.crossoverHz, opened.crossoverHz);
  EXPECT_EQ(r.rollOff, opened.rollOff);
  EXPECT_EQ(r.distanceM, opened.distanceM);
  EXPECT_FALSE(ParameterWrites(address).empty()) << "the node gets them back";
  EXPECT_EQ(TryReadNodeDistance(static_cast<uint8_t>(address)), openedDistance) << "the distance with the rest";
  EXPECT_FALSE(AreSettingsModified());
  EXPECT_EQ(ReadBytes(setup), setupBytes);
}

TEST_F(SubwooferEditorTest, PreviewSwitchesBetweenStoredAndModifiedSettings) {
  OpenOnlineSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  const int address = AddressOf(kSubKey);
  const float stored = SubRecord().level;
  network->ClearFrames();
  // The first change switches the node from stored to modified settings, so all four class-5
  // writes go out with it.
  Type(e->Edit_Sensitivity, "12");
  ASSERT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_EQ(ParameterWrites(address, 5).size(), 4u) << "a change switches the node to the whole working copy";
  network->ClearFrames();
  Type(e->Edit_Sensitivity, "11");
  EXPECT_TRUE(ParameterWrites(address, 5).empty()) << "already previewed: only the level goes";

  // Back to stored settings: the record returns to the stored level and Apply is disabled;
  // modified again brings back -11, the last typed cut.
  e->RadioBoxQELSettings->click();
  EXPECT_EQ(SubRecord().level, stored) << "the record is the stored settings again";
  EXPECT_FALSE(e->ButtonApply->isEnabled());
  e->RadioBoxModified->click();
  EXPECT_FLOAT_EQ(SubRecord().level, -11.0f);
  EXPECT_TRUE(e->ButtonApply->isEnabled());
  network->ClearFrames();
  // The radio is already checked, so the click changes nothing and sends no frame.
  e->RadioBoxModified->click();
  EXPECT_TRUE(network->Frames().empty()) << "pressed again: nothing to resend";
}

TEST_F(SubwooferEditorTest, ApplyStoresTheSettingsAndShowsThemAsStored) {
  OpenDemoSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  // Set in the working copy directly, with no control, to show that Apply stores the whole copy
  // and not only what was typed.
  EngineState().editSubwoofer.notchGain[2] = -7.0f;
  Type(e->Edit_Sensitivity, "12");
  e->ButtonApply->click();
  EXPECT_EQ(SubRecord().notchGain[2], -7.0f);
  EXPECT_FLOAT_EQ(SubRecord().level, -12.0f);
  // Apply rewrote the setup file.
  EXPECT_NE(ReadBytes(setup), setupBytes);
  EXPECT_FALSE(AreSettingsModified());
  EXPECT_TRUE(e->RadioBoxQELSettings->isChecked());
  EXPECT_FALSE(e->ButtonApply->isEnabled());
  EXPECT_TRUE(dialogs.shown.empty()) << "no password question";
  // A close now (by name, as a router runs it) asks nothing and keeps what was applied.
  e->ButtonOkClick();
  EXPECT_EQ(SubwooferEditor(), nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FLOAT_EQ(SubRecord().level, -12.0f);
}

TEST_F(SubwooferEditorTest, WithoutANodeAddressTheQuestionIsTheConfirmation) {
  OpenDemoSetup();
  // Both answers in turn, each on a freshly opened editor.
  for (A answer : {A::No, A::Yes}) {
    TFormQELSubwooferSetup* e = OpenSub();
    ASSERT_NE(e, nullptr);
    // With no node address, Ok asks question 4116; Yes stores the typed level, No keeps the stored
    // one, and the editor closes either way.
    e->SubwooferNodeAddress = 0;
    const float stored = SubRecord().level;
    Type(e->Edit_Sensitivity, "12");
    dialogs.shown.clear();
    dialogs.answers = {answer};
    e->ButtonOk->click();
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4116});
    EXPECT_EQ(SubwooferEditor(), nullptr) << "closed either way";
    EXPECT_FLOAT_EQ(SubRecord().level, answer == A::Yes ? -12.0f : stored);
    // The closed editor is deleted so the next pass opens a new one.
    DeleteClosedWindows();
  }
}

TEST_F(SubwooferEditorTest, ALostNodeClosesTheEditorWithoutAQuestionAndReverts) {
  OpenOnlineSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  const float stored = SubRecord().level;
  Type(e->Edit_Sensitivity, "12");
  ASSERT_NE(SubRecord().level, stored);
  // The node leaves the simulated network; polling up to 20 ticks gives the loss time to show and
  // bounds the loop if the editor never closes.
  network->SetNodePresent(static_cast<uint8_t>(AddressOf(kSubKey)), false);
  for (int tick = 0; tick < 20 && SubwooferEditor(); ++tick) TickThroughPoll();
  EXPECT_EQ(SubwooferEditor(), nullptr);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4609});
  EXPECT_EQ(SubRecord().level, stored) << "reverted through the key in the title";
  // The selection is cleared and the System Setup window is shown again.
  EXPECT_EQ(GetSelectedNode(), 0);
  EXPECT_TRUE(FormQELSystemSetup && FormQELSystemSetup->isVisible());
}

// --- the node's stored settings ----------------------------------------------------------------

TEST_F(SubwooferEditorTest, ReadingTheStoredSettingsSendsNothingButTheRememberedLfeGain) {
  OpenOnlineSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  const int address = AddressOf(kSubKey);
  // An LFE gain index chosen before the read, which the read must keep.
  e->ComboBox_LFEGain->setCurrentIndex(1);
  Type(e->Edit_Sensitivity, "12");  // not what the node has stored
  network->ClearFrames();
  // Yes answers question 4105, whether to read the node's stored settings.
  dialogs.answers = {A::Yes};
  e->Read1Click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4105});
  EXPECT_NE(e->Edit_Sensitivity->text(), QStringLiteral("-12.0")) << "the node's level";
  EXPECT_EQ(e->ComboBox_LFEGain->currentIndex(), 1) << "the remembered index is back";
  EXPECT_TRUE(e->RadioBoxModified->isChecked());
  EXPECT_TRUE(e->ButtonApply->isEnabled());
  EXPECT_TRUE(AreSettingsModified());
  EXPECT_FALSE(IsSettingsLoading());
  EXPECT_EQ(e->ReadingStoredSettings, 0);
  // After the last read, only what the LFE gain's handler sends.
  const auto afterReads = WritesAfterLastRead(address);
  network->ClearFrames();
  e->LFEGainRedirectChange(false);
  const auto lfeWrites = WritesAfterLastRead(address);
  EXPECT_FALSE(lfeWrites.empty());
  EXPECT_EQ(afterReads, lfeWrites);

  SCOPED_TRACE("refused");
  Type(e->Edit_Sensitivity, "3");
  // With No the read is skipped and the typed -3.0 stays.
  dialogs.answers = {A::No};
  e->Read1Click();
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-3.0")) << "nothing read";
}

TEST_F(SubwooferEditorTest, InDemoModeNothingIsReadFromTheNode) {
  OpenDemoSetup();
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  Type(e->Edit_Sensitivity, "3");
  // Two Yes answers queued, yet in demo mode nothing is read: the typed -3.0 stays and no reading
  // flag is left set.
  dialogs.answers = {A::Yes, A::Yes};
  e->Read1Click();
  EXPECT_EQ(e->Edit_Sensitivity->text(), QStringLiteral("-3.0"));
  EXPECT_EQ(e->ReadingStoredSettings, 0);
  EXPECT_FALSE(IsSettingsLoading());
}

// --- test signal and solo --------------------------------------------------------------------

TEST_F(SubwooferEditorTest, TheChannelListFollowsTheCablingAndRoutesTheChosenSlot) {
  OpenOnlineSetup();
  const int address = AddressOf(kSubKey);
  ASSERT_NE(address, 0);
  // Sub plays channels 3 and 2, in the order 3, 1, 2(, 4).
  const struct {
    const char* what;
    bool digital, dualWire;
    int32_t code3, code2;  // slot codes of channels 3 and 2
  } kCases[] = {
      {"analog", false, false, 3, 1},
      {"dual wire", true, true, 3, 1},
      {"single wire", true, false, 3, 2},  // channel 2 is side B of input 1's cable
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Digital single wire: two cables carrying four channels ordered 3, 1, 2, 4; otherwise three
    // cables with three channels.
    const bool single = c.digital && !c.dualWire;
    SetupHeader& h = EngineState().header;
    h.digitalAudio = c.digital;
    h.dualWire = c.dualWire;
    h.cableCount = single ? 2 : 3;
    const int32_t order[] = {3, 1, 2, 4};
    // Order entries past the channel count are 0.
    for (int i = 0; i < 4; ++i) h.channelOrder[i] = i < (single ? 4 : 3) ? order[i] : 0;
    const char* namesA[] = {"Left", single ? "Centre" : "Right", "Centre"};
    for (int i = 0; i < 3; ++i) SetFieldText(h.channelNamesA[i], namesA[i]);
    SetFieldText(h.channelNamesB[0], single ? "Right" : "");
    SetFieldText(h.channelNamesB[1], single ? "LFE" : "");
    SubwooferRecord& r = SubRecord();
    r.channelBits = c.digital ? (1 << 1) | (1 << 2) : (1 << 2) | (1 << 4);
    // Single wire puts the sub's inputs on cables 1 and 2, the other cablings on cables 2 and 3.
    r.inputCable[0] = single ? 1 : 2;
    r.inputCable[1] = single ? 2 : 3;
    r.inputCable[2] = r.inputCable[3] = 0;

    TFormQELSubwooferSetup* e = OpenSub();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Items(e->ComboBoxChannel), (QStringList{"none - OFF", "Centre", "Right"}));
    EXPECT_EQ(e->ComboBoxChannel->currentIndex(), 0);
    // Channel 3 is list entry 1 and channel 2 entry 2; their slot codes follow the cabling, e.g. 2
    // for channel 2 in single wire.
    EXPECT_EQ(EngineState().SubwooferChannelSlots[1], c.code3);
    EXPECT_EQ(EngineState().SubwooferChannelSlots[2], c.code2);

    network->ClearFrames();
    // Choosing entry 2 must send exactly what RouteSubwooferTestSignal sends for entry 2 with the
    // sine.
    Choose(e->ComboBoxChannel, 2);
    const auto chosen = WritesAfterLastRead(address);
    network->ClearFrames();
    RouteSubwooferTestSignal(address, 2, kSubwooferSine);
    EXPECT_FALSE(chosen.empty());
    EXPECT_EQ(chosen, WritesAfterLastRead(address)) << "entry 2 plays its slot";

    network->ClearFrames();
    e->ButtonOk->click();
    ASSERT_EQ(SubwooferEditor(), nullptr);
    auto closing = WritesAfterLastRead(address);
    network->ClearFrames();
    RouteSubwooferTestSignal(address, 0, kSubwooferSine);
    const auto off = WritesAfterLastRead(address);
    // Closing may send more after routing entry 0, so only the first frames, as many as routing
    // entry 0 sends, are compared.
    ASSERT_GE(closing.size(), off.size());
    closing.resize(off.size());
    EXPECT_EQ(closing, off) << "closing routes entry 0 first";
    DeleteClosedWindows();
  }
}

TEST_F(SubwooferEditorTest, MuteAllWithBothEditorsOpenRunsTheSubwoofersSoloOnly) {
  OpenOnlineSetup();
  const int sub = AddressOf(kSubKey);
  const int mirel = AddressOf(kMirelKey);
  ASSERT_NE(sub, 0);
  ASSERT_NE(mirel, 0);
  ASSERT_NE(OpenEditor(kMirelKey), nullptr);
  TFormQELSubwooferSetup* e = OpenSub();
  ASSERT_NE(e, nullptr);
  // Editor() is the loudspeaker editor for Mirel, still shown under the subwoofer editor.
  ASSERT_TRUE(Editor()->isVisible());
  // Mute All down and up again: the test-signal frames to the subwoofer.
  const auto toneFrames = [&] {
    network->ClearFrames();
    MainControls(Main()).ButtonMute->click();
    MainControls(Main()).ButtonMute->click();
    int n = 0;
    for (const SimFrame& f : FramesOf(kCmdTestSignal)) n += f.address == sub;
    return n;
  };
  network->ClearFrames();
  // One solo run gives the number of tone frames each later rerun is compared with: the two Mute
  // clicks each rerun it, giving twice that count.
  e->ButtonSoloClick(false);
  int once = 0;
  for (const SimFrame& f : FramesOf(kCmdTestSignal)) once += f.address == sub;
  ASSERT_GT(once, 0);
  EXPECT_EQ(toneFrames(), 2 * once) << "the subwoofer's handler, each time";
  // With the subwoofer editor hidden, only the loudspeaker editor handles Mute All.
  e->hide();
  EXPECT_EQ(toneFrames(), 0) << "the loudspeaker editor's handler plays no tone";
}

}  // namespace
