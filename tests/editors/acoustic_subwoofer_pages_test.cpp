// The acoustic wizard's crossover, subwoofer phase and summary pages, led
// through the acoustic wizard router on the simulated network and in demo
// mode; the pages built elsewhere (placement, lowest, level) are stand-ins.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "editors/acoustic_crossover_page.h"
#include "editors/acoustic_phase_page.h"
#include "editors/acoustic_summary_page.h"
#include "engine/acoustic_wizard.h"
#include "engine/atomic_file.h"
#include "engine/id_tone.h"
#include "engine/link.h"
#include "engine/models.h"
#include "engine/units.h"
#include "engine/parameter_access.h"
#include "engine/setup_file.h"
#include "shell/control_handlers.h"
#include "tests/shell/placeholder_page.h"
#include "shell/typed_field.h"
#include "tests/editors/acoustic_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

// The pages these three lead to or come from are placeholders that record which handlers the
// router ran on them. Sent() reads the simulator's frames per address, and Count() tallies them.
class SubwooferPagesTest : public AcousticPagesTest {
 protected:
  // Where these pages lead is seen on placeholders.
  SubwooferPagesTest() { standIns = {PageClass::AcuPlacement, PageClass::AcuLowest, PageClass::AcuLevel}; }
  // What went to the address, in order: "P3.04" a parameter write of class 3,
  // parameter 4; "C11" any other command. Polls and reads are left out.
  std::vector<std::string> Sent(int address) const {
    std::vector<std::string> sent;
    for (const SimFrame& f : network->Frames()) {
      if (f.address != address || f.command == kCmdPing || f.command == kCmdStatusRequest) continue;
      // Payload bytes are single bytes, so the longest parameter text is "PFF.FF", which fits with
      // its terminator.
      char text[16];
      if (f.command == kCmdParameterAccess) {
        if (f.payload.size() < 2 || (f.payload[0] & kAccessRead) != 0) continue;
        std::snprintf(text, sizeof text, "P%X.%02X", f.payload[0], f.payload[1]);
      } else {
        std::snprintf(text, sizeof text, "C%02X", f.command);
      }
      sent.emplace_back(text);
    }
    return sent;
  }
  static int Count(const std::vector<std::string>& sent, const std::string& what) {
    int n = 0;
    for (const std::string& s : sent) n += s == what;
    return n;
  }
  // Ticks until the identification tone is over (about three ticks).
  void ToneEnds() {
    for (int i = 0; i < 10 && IsIdToneOn(); ++i) Main().Timer_RaceTimer();
    ASSERT_FALSE(IsIdToneOn());
  }
  static TFormAcuXO* Crossover() { return PageOf<TFormAcuXO>(PageClass::AcuXO); }
  static TFormAcuPhase* Phase() { return PageOf<TFormAcuPhase>(PageClass::AcuPhase); }
  static TFormAcuResult* Summary() { return PageOf<TFormAcuResult>(PageClass::AcuResult); }
  static PlaceholderPage* Placeholder(PageClass page) { return PlaceholderOf(page); }
  // The records by key, the engine's selection left alone.
  static SubwooferRecord& SubRecord(int32_t key) {
    for (SubwooferRecord& r : EngineState().subwoofers) {
      if (r.key == key) return r;
    }
    throw std::runtime_error("no subwoofer record with the key");
  }
  static LoudspeakerRecord& SpeakerRecord(int32_t key) {
    for (auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
      for (LoudspeakerRecord& r : *records) {
        if (r.key == key) return r;
      }
    }
    throw std::runtime_error("no loudspeaker record with the key");
  }
  // Looks up the node key through the engine's NodeKey table, indexed by the selected node's
  // address.
  static int32_t SelectedKey() { return EngineState().NodeKey[GetSelectedNode()]; }

  // The crossover page at the first subwoofer, as the placement page's Next leads to it.
  TFormAcuXO* OpenCrossover() {
    // Frames are cleared first, so Sent() holds only what the page sends on opening.
    network->ClearFrames();
    Main().ShowAcousticWizardPage(AcousticWizardStep::CrossoverFromPlacement);
    return Crossover();
  }
  // The phase page at the first subwoofer, as the crossover page's last Next leads to it.
  TFormAcuPhase* OpenPhase() {
    Main().ShowAcousticWizardPage(AcousticWizardStep::PhaseForward);
    return Phase();
  }
};

TEST_F(SubwooferPagesTest, CrossoverShowsEachSubwooferAndStoresItsValuesOnce) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  const int sub = AddressOf(kAcuSubKey), lfeSub = AddressOf(kAcuLfeSubKey);
  // The walk goes by ascending address, so the order of the expectations below rests on this
  // check.
  ASSERT_LT(sub, lfeSub) << "the walk meets the sub without the LFE input first";
  TFormAcuXO* page = OpenCrossover();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuXO));
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Crossover Selections"));
  EXPECT_EQ(page->GroupBoxSub->title(), QStringLiteral("Sub, Tovik, 214001"));
  EXPECT_TRUE(IsIdToneOn());
  // Without the LFE input: the crossover (with the delay and phase it moves) and
  // the LFE mode, each once, then the identification tone; the lists show "--".
  const std::vector<std::string> tone = {"C0D", "C18", "C2B", "C05"};
  std::vector<std::string> expected = {"P3.00", "P2.00", "P2.81", "C11"};
  expected.insert(expected.end(), tone.begin(), tone.end());
  // Comparing the whole list checks both the order and that no frame was sent twice.
  EXPECT_EQ(Sent(sub), expected);
  EXPECT_FALSE(page->ComboBox_LFEBandwidth->isEnabled());
  EXPECT_FALSE(page->ComboBox_LFEGain->isEnabled());
  EXPECT_FALSE(page->CheckRadioBoxRedirect->isEnabled());
  EXPECT_FALSE(page->LabelLFEXO->isEnabled());
  EXPECT_TRUE(page->ComboBox_Bandwidth->isEnabled());
  EXPECT_EQ(page->ComboBox_LFEBandwidth->currentText(), QStringLiteral("--"));
  EXPECT_EQ(page->ComboBox_LFEGain->currentText(), QStringLiteral("--"));

  // Next does nothing while the tone plays.
  page->Next();
  // Still at the first subwoofer, because the Next was ignored.
  EXPECT_EQ(GetSelectedNode(), sub);
  ToneEnds();
  ASSERT_FALSE(HasFatalFailure());
  // Cleared so that only the second subwoofer's opening frames are compared.
  network->ClearFrames();
  page->Next();
  EXPECT_EQ(GetSelectedNode(), lfeSub);
  EXPECT_EQ(page->GroupBoxSub->title(), QStringLiteral("Sub LFE, Tovik, 214002"));
  // With it the LFE corner goes out too.
  expected = {"P3.00", "P2.00", "P2.81", "P3.04", "C11"};
  expected.insert(expected.end(), tone.begin(), tone.end());
  EXPECT_EQ(Sent(lfeSub), expected);
  for (QWidget* w : std::initializer_list<QWidget*>{page->ComboBox_LFEBandwidth, page->ComboBox_LFEGain,
                                                     page->CheckRadioBoxRedirect, page->LabelLFEG}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_EQ(page->ComboBox_Bandwidth->currentText(), QStringLiteral("  85 Hz"));
  EXPECT_EQ(page->ComboBox_LFEBandwidth->currentText(), QStringLiteral("120 Hz"));
  // 15 entries: the first subwoofer's page shows 16, with "--" last at index 15.
  EXPECT_EQ(page->ComboBox_LFEBandwidth->count(), 15) << "the \"--\" is gone";
  EXPECT_EQ(page->ComboBox_LFEGain->currentText(), QStringLiteral("+10 dB"));
  EXPECT_EQ(page->ComboBox_LFEGain->count(), 2);
  EXPECT_TRUE(page->CheckRadioBoxRedirect->isChecked());

  // The user's choices go straight into the record.
  ToneEnds();
  page->ComboBox_Bandwidth->setCurrentIndex(6);
  // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the page's
  // handler as a user's choice would.
  emit page->ComboBox_Bandwidth->activated(6);
  page->ComboBox_LFEBandwidth->setCurrentIndex(2);
  emit page->ComboBox_LFEBandwidth->activated(2);
  page->CheckRadioBoxRedirect->click();
  const SubwooferRecord& r = SubRecord(kAcuLfeSubKey);
  // Index 6 of the crossover list stores 80 Hz and index 2 of the LFE list stores 60 Hz. The click
  // clears the redirect, and the gain keeps 10.
  EXPECT_EQ(r.crossoverHz, 80);
  EXPECT_EQ(r.lfeBandwidthHz, 60);
  EXPECT_EQ(r.lfeRedirect, 0);
  EXPECT_EQ(r.lfeGainDb, 10);
}

// A subwoofer without the LFE redirect keeps its LFE corner however often it is shown.
TEST_F(SubwooferPagesTest, VisitsLeaveTheLfeCornerOfASubwooferWithoutTheRedirect) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // Read before any visit, so the two Next/Back round trips can be compared against it.
  const int32_t corner = SubRecord(kAcuSubKey).lfeBandwidthHz;
  TFormAcuXO* page = OpenCrossover();
  ASSERT_NE(page, nullptr);
  for (int visit = 0; visit < 2; ++visit) {
    ToneEnds();
    page->Next();
    ToneEnds();
    page->Back();
    ASSERT_EQ(SelectedKey(), kAcuSubKey);
  }
  EXPECT_EQ(SubRecord(kAcuSubKey).lfeBandwidthHz, corner);
  // The page at the first subwoofer still holds the "--" entries: 16 and 3 items.
  EXPECT_EQ(page->ComboBox_LFEBandwidth->count(), 16);
  EXPECT_EQ(page->ComboBox_LFEGain->count(), 3);
  EXPECT_EQ(page->ComboBox_LFEBandwidth->findText(QStringLiteral("--")), 15);
}

// Back at the first subwoofer: the level page with a lowest node and two or more loudspeakers, else placement.
TEST_F(SubwooferPagesTest, CrossoverBackAtTheFirstSubwooferLeavesForLevelOrPlacement) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // handlers lists which placeholder handlers the router ran on the way in, in order.
  struct Case {
    int32_t loudspeakers;
    bool lowest;
    PageClass to;
    QStringList handlers;
  };
  const Case cases[] = {
      {3, true, PageClass::AcuLevel, {"Back", "TestSignal"}},
      {3, false, PageClass::AcuPlacement, {"Back"}},
      {1, true, PageClass::AcuPlacement, {"Back"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PageClassName(c.to));
    TFormAcuXO* page = OpenCrossover();
    ASSERT_NE(page, nullptr);
    ToneEnds();
    // The online counts and the lowest node are set after the page opened, so only Back's choice
    // of route depends on them. Cases without a lowest node set the address to 0.
    EngineState().onlineTwoWay = c.loudspeakers;
    EngineState().onlineThreeWay = 0;
    EngineState().LowestNodeAddress = c.lowest ? AddressOf(kAcuRightKey) : 0;
    page->Back();
    DeleteClosedWindows();
    EXPECT_EQ(Crossover(), nullptr);
    PlaceholderPage* to = Placeholder(c.to);
    ASSERT_NE(to, nullptr);
    EXPECT_TRUE(IsCurrentPage(Main(), c.to));
    EXPECT_EQ(to->HandlersRun(), c.handlers);
    EXPECT_TRUE(dialogs.shown.empty()) << "a page handing on closes without the question";
    // The placeholder is closed so that the next case opens the crossover page afresh.
    to->close();
    DeleteClosedWindows();
  }
}

TEST_F(SubwooferPagesTest, CrossoverQuitAsksOnlyWhileCurrent) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuXO* page = OpenCrossover();
  ASSERT_NE(page, nullptr);
  ToneEnds();
  // The first Cancel gets No and must leave the page. The second gets Yes and closes it.
  dialogs.answers = {MessageDialogs::Answer::No};
  page->ButtonCancel->click();
  // Dialog 4099 is the quit question.
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4099});
  ASSERT_EQ(Crossover(), page);
  dialogs.answers = {MessageDialogs::Answer::Yes};
  page->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(Crossover(), nullptr);
  // A setup opened at the start leaves the first-run flag clear: the wizard still returns to the main window.
  ASSERT_FALSE(IsMainWindowAvailable());
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_TRUE(Main().isVisible());
}

TEST_F(SubwooferPagesTest, CrossoverNextPastTheLastSubwooferShowsThePhasePageAtTheFirst) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuXO* page = OpenCrossover();
  ASSERT_NE(page, nullptr);
  // Two Nexts pass both subwoofers. The router then opens the phase page back at the first one.
  for (int i = 0; i < 2; ++i) {
    ToneEnds();
    page->Next();
  }
  DeleteClosedWindows();
  EXPECT_EQ(Crossover(), nullptr);
  TFormAcuPhase* phase = Phase();
  ASSERT_NE(phase, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuPhase));
  EXPECT_EQ(SelectedKey(), kAcuSubKey);
  EXPECT_EQ(phase->GroupBoxDistance->title(), QStringLiteral("Sub, Tovik, 214001"));
}

TEST_F(SubwooferPagesTest, PhasePageShowsTheSubwooferAndItsControls) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // Set before opening so the page's controls show them. 45 degrees at 15 per step is step 3, and
  // -3.5 dB in tenths is -35.
  SubRecord(kAcuSubKey).phaseDeg = 45;
  SubRecord(kAcuSubKey).level = -3.5f;
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Subwoofer Distance and Phase"));
  // -12 is where the first Invert from 0 goes.
  EXPECT_EQ(page->RememberedPhaseStep, -12);
  EXPECT_EQ(page->ComboBoxChannel->itemText(0), QStringLiteral("none - OFF"));
  EXPECT_GE(page->ComboBoxChannel->count(), 2);
  EXPECT_EQ(page->ComboBoxChannel->currentIndex(), 0);
  EXPECT_EQ(page->TrackBar_Phase->value(), 3);
  EXPECT_EQ(page->LabelPhaseValue->text(), QStringLiteral("+45"));
  EXPECT_EQ(page->TrackBar_Sensitivity->value(), -35);
  EXPECT_EQ(page->LabelSensitivity->text(), QStringLiteral("-3.5"));
  EXPECT_FALSE(page->Edit_Distance->text().isEmpty());
  EXPECT_EQ(page->ComboBoxUnit->currentText(), QStringLiteral("meter"));
  EXPECT_TRUE(IsIdToneOn());
}

TEST_F(SubwooferPagesTest, InvertTurnsThePhaseAsTheSubwooferEditorDoes) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  // First Invert at 0 goes to the remembered -12.
  SetPositionAndRun(*page->TrackBar_Phase, 0, [page] { page->TrackBar_PhaseChange(); });
  page->ButtonInvert->click();
  EXPECT_EQ(page->TrackBar_Phase->value(), -12);
  struct Case {
    int from;
    std::vector<int> then;
  };
  // Worked cases: 12 inverts to 0 and then back to 12; 7 to -5; -3 to 9. A positive step loses 12,
  // a negative one gains 12, and 0 goes to the remembered step.
  const Case cases[] = {{12, {0, 12}}, {7, {-5}}, {-3, {9}}};
  for (const Case& c : cases) {
    SetPositionAndRun(*page->TrackBar_Phase, c.from, [page] { page->TrackBar_PhaseChange(); });
    for (int expected : c.then) {
      page->Invert();
      EXPECT_EQ(page->TrackBar_Phase->value(), expected) << "from " << c.from;
      // The record holds 15 degrees per step, so step -5 is -75 degrees.
      EXPECT_EQ(SubRecord(kAcuSubKey).phaseDeg, 15 * expected);
    }
  }
}

TEST_F(SubwooferPagesTest, PhaseSlidersSendAndShowTheirValues) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  const int sub = AddressOf(kAcuSubKey);
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  network->ClearFrames();
  // One step down must send only the class 1 parameter 0 write.
  page->TrackBar_Sensitivity->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(Sent(sub), std::vector<std::string>{"P1.00"});
  // The label shows the slider's tenths with one decimal; for example, -36 shows "-3.6".
  EXPECT_EQ(page->LabelSensitivity->text(), QString::asprintf("%.1f", page->TrackBar_Sensitivity->value() * 0.1));
  EXPECT_FLOAT_EQ(SubRecord(kAcuSubKey).level, page->TrackBar_Sensitivity->value() / 10.0f)
      << "the subwoofer's record keeps its level";
  network->ClearFrames();
  page->TrackBar_Phase->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(Sent(sub), (std::vector<std::string>{"P2.00", "P2.81"})) << "the phase goes with the delay";
  EXPECT_EQ(page->LabelPhaseValue->text(), QString::asprintf("%+d", 15 * page->TrackBar_Phase->value()));
}

TEST_F(SubwooferPagesTest, IdentificationToneAndTestToneExcludeEachOther) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  const int sub = AddressOf(kAcuSubKey);
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  ASSERT_GE(page->ComboBoxChannel->count(), 2);
  // A channel chosen while the tone plays: when the tone ends its routing goes out again.
  network->ClearFrames();
  // Chosen while the opening tone still plays.
  page->ComboBoxChannel->setCurrentIndex(1);
  emit page->ComboBoxChannel->activated(1);
  std::vector<std::string> chosen = Sent(sub);
  ASSERT_GT(Count(chosen, "C0D"), 0);
  network->ClearFrames();
  ToneEnds();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::string> after = Sent(sub);
  ASSERT_GE(after.size(), chosen.size());
  // The last frames sent after the tone ends must repeat the earlier routing, in the same order.
  EXPECT_TRUE(std::equal(chosen.begin(), chosen.end(), after.end() - static_cast<std::ptrdiff_t>(chosen.size())))
      << "the test tone is routed again";
  // The ID tone button does nothing while a channel is chosen.
  page->ButtonIDTone->click();
  EXPECT_FALSE(IsIdToneOn());
  // Channel 0, "none - OFF", frees the ID tone button again.
  SetIndexAndRun(*page->ComboBoxChannel, 0, [page] { page->ComboBoxChannelChange(); });
  page->ButtonIDTone->click();
  EXPECT_TRUE(IsIdToneOn());
  // Next does nothing while it plays.
  page->Next();
  EXPECT_EQ(SelectedKey(), kAcuSubKey);
  ToneEnds();
  page->Next();
  EXPECT_EQ(SelectedKey(), kAcuLfeSubKey);
}

TEST_F(SubwooferPagesTest, PhaseNextPastTheLastSubwooferAlignsDelaysAndShowsTheSummary) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  ToneEnds();
  page->Next();
  ToneEnds();
  network->ClearFrames();
  // Cleared before the last Next, so the delay writes counted below come from leaving the last
  // phase page.
  page->Next();
  DeleteClosedWindows();
  EXPECT_EQ(Phase(), nullptr);
  ASSERT_NE(Summary(), nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuResult));
  // Every node's delay follows the distances.
  for (int32_t key : {kAcuSubKey, kAcuLfeSubKey, kAcuLeftKey, kAcuRightKey, kAcuCentreKey}) {
    // The loudspeakers get their delay write too, not only the subwoofers.
    EXPECT_GE(Count(Sent(AddressOf(key)), "P2.00"), 1) << key;
  }
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(SubwooferPagesTest, QuittingThePhasePageStopsTheChosenTestToneFirst) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  const int sub = AddressOf(kAcuSubKey);
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  ToneEnds();
  // Channel 1 starts a test tone that quitting must stop first.
  SetIndexAndRun(*page->ComboBoxChannel, 1, [page] { page->ComboBoxChannelChange(); });
  network->ClearFrames();
  dialogs.answers = {MessageDialogs::Answer::No};
  page->ButtonCancel->click();
  EXPECT_EQ(Phase(), page);
  EXPECT_TRUE(Sent(sub).empty()) << "No keeps the tone and the page";
  dialogs.answers = {MessageDialogs::Answer::Yes};
  page->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(Phase(), nullptr);
  EXPECT_EQ(Main().CurrentForm(), &Main());
  // Channel 0 first: the subwoofer's own routing back, then the master level off.
  const std::vector<std::string> sent = Sent(sub);
  ASSERT_GE(sent.size(), 4u);
  // The first four frames are all C0D, sent before the master level broadcast.
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4), std::vector<std::string>(4, "C0D"));
  bool masterOff = false;
  for (const SimFrame& f : FramesOf(kCmdMasterGain)) masterOff |= f.address == kBroadcastAddress;
  EXPECT_TRUE(masterOff);
}

TEST_F(SubwooferPagesTest, PhaseBackAtTheFirstSubwooferShowsTheCrossoverAtTheLast) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  ToneEnds();
  page->Back();
  DeleteClosedWindows();
  EXPECT_EQ(Phase(), nullptr);
  ASSERT_NE(Crossover(), nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuXO));
  EXPECT_EQ(SelectedKey(), kAcuLfeSubKey);
}

TEST_F(SubwooferPagesTest, TheEndOfTheIdToneRunsThePhasePagesChannelHandler) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  // Changes the channel without running the handler. Any C0D after the signal can then come only
  // from the IdToneEnded path.
  SetIndexDetached(*page->ComboBoxChannel, 1);
  network->ClearFrames();
  emit Main().Changes().IdToneEnded();
  EXPECT_GT(Count(Sent(AddressOf(kAcuSubKey)), "C0D"), 0);
}

class SummaryPageTest : public SubwooferPagesTest {
 protected:
  // The summary as the phase page's last Next leads to it.
  TFormAcuResult* OpenSummary() {
    Main().ShowAcousticWizardPage(AcousticWizardStep::Result);
    return Summary();
  }
  // Writes the placement and distance straight into the record, before the summary reads it.
  static void SetPlacement(int32_t key, int32_t flags, float distance) {
    SpeakerRecord(key).placementFlags = flags;
    SpeakerRecord(key).distanceM = distance;
  }
  static QStringList Row(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int c = 0; c < item->columnCount(); ++c) texts << item->text(c);
    return texts;
  }
};

TEST_F(SummaryPageTest, ListsSubwoofersFirstThenTheLoudspeakersWithWhatTheWizardSet) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  SetPlacement(kAcuLeftKey, kLocationWall | kDesktopCompensation, 2.0f);
  SetPlacement(kAcuRightKey, kLocationCorner, 2.0f);
  SetPlacement(kAcuCentreKey, 7, 2.0f);  // a location byte no list has: no name
  SpeakerRecord(kAcuLeftKey).level = -3.5f;
  TFormAcuResult* page = OpenSummary();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuResult));
  EXPECT_EQ(page->windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Calibration Summary"));
  QTreeWidget* list = page->ListViewResult;
  ASSERT_EQ(list->topLevelItemCount(), 5);
  const QStringList header = {"Loudspeaker", "Location", "Level Sensitivity", "Distance", "Delay"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(list->headerItem()->text(c), header[c]);
  // Subwoofers come first, and their location reads "-".
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Sub, Tovik, 214001"));
  EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("-"));
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("-"));
  const QStringList left = Row(list->topLevelItem(2));
  EXPECT_EQ(left[0], QStringLiteral("Left, Mirel, 214051"));
  EXPECT_EQ(left[1], QStringLiteral("Wall, Desktop"));
  EXPECT_EQ(left[2], QStringLiteral("-3.5 dB"));
  EXPECT_EQ(left[3], QStringLiteral("2.00 m"));
  EXPECT_TRUE(left[4].endsWith(QStringLiteral(" ms"))) << left[4].toStdString();
  EXPECT_EQ(list->topLevelItem(3)->text(1), QStringLiteral("Corner"));
  // A location byte without a name gives empty text, unlike the subwoofers' "-".
  EXPECT_EQ(list->topLevelItem(4)->text(1), QString());
  // No row can be selected.
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
  // Under a selecting mode this would also select the row. With NoSelection nothing is selected.
  list->setCurrentItem(list->topLevelItem(2));
  EXPECT_TRUE(list->selectedItems().isEmpty());
  page->close();
}

// The number and its unit name the setup's unit, so no distance reads as metres in an inch setup.
TEST_F(SummaryPageTest, DistancesFollowTheSetupsUnitAndSayIt) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  SetPlacement(kAcuLeftKey, 0, 2.54f);
  // 2.54 m shows as "100.00 inch" with unit 1, since 2.54 / 0.0254 = 100, and as "2.54 m" with
  // unit 0.
  for (int32_t unit : {1, 0}) {
    GetOrSetDistanceUnit(true, unit);
    TFormAcuResult* page = OpenSummary();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ListViewResult->topLevelItem(2)->text(3),
              unit ? QStringLiteral("100.00 inch") : QStringLiteral("2.54 m"));
    // With no current form the close asks no question, so no answer has to be queued.
    Main().SetCurrentForm(nullptr);
    page->close();
    DeleteClosedWindows();
  }
}

// Finish asks 4353: Yes writes the file, No leaves it as it was, Cancel keeps the page.
TEST_F(SummaryPageTest, FinishWritesTheSetupOnlyOnYes) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  const std::string path = GetSetupFilePath();
  const std::string before = ReadBytes(path);
  SetPlacement(kAcuLeftKey, kLocationWall, 3.0f);
  struct Case {
    MessageDialogs::Answer answer;
    bool closes;
    bool written;
  };
  const Case cases[] = {{MessageDialogs::Answer::Cancel, false, false},
                        {MessageDialogs::Answer::No, true, false},
                        {MessageDialogs::Answer::Yes, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Cancel keeps the page for the next case, so the summary is reopened only after an answer
    // that closed it.
    TFormAcuResult* page = Summary() ? Summary() : OpenSummary();
    ASSERT_NE(page, nullptr);
    dialogs.shown.clear();
    dialogs.answers = {c.answer};
    page->ButtonFinish->click();
    DeleteClosedWindows();
    EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4353});
    EXPECT_EQ(Summary() == nullptr, c.closes);
    if (c.closes) {
      EXPECT_EQ(Main().CurrentForm(), &Main());
    }
    EXPECT_EQ(ReadBytes(path) != before, c.written);
  }
}

// A failed write keeps the page, with the wizard's values, behind the error.
TEST_F(SummaryPageTest, YesWithTheWriteFailingKeepsThePage) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  const std::string path = GetSetupFilePath();
  const std::string before = ReadBytes(path);
  SetPlacement(kAcuLeftKey, kLocationWall, 3.0f);
  TFormAcuResult* page = OpenSummary();
  ASSERT_NE(page, nullptr);
  // Only the rename step fails, with EIO; every other step returns 0. The file must keep its old
  // bytes.
  SetAtomicWriteFailHook([](AtomicWriteStep step) { return step == AtomicWriteStep::Rename ? EIO : 0; });
  dialogs.answers = {MessageDialogs::Answer::Yes};
  page->ButtonFinish->click();
  // The hook is cleared at once, so later writes in the run are not affected.
  SetAtomicWriteFailHook({});
  DeleteClosedWindows();
  // Two dialogs: the Finish question, then the error.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].kind, MessageDialogs::Kind::Error);
  EXPECT_EQ(Summary(), page);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuResult));
  EXPECT_EQ(ReadBytes(path), before);
  page->ButtonCancel->click();  // closed by the fixture's default answer: the page stays
  EXPECT_EQ(Summary(), page);
  dialogs.answers = {MessageDialogs::Answer::No};
  page->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(Summary(), nullptr);
}

// Back: the phase page with a subwoofer online; else the level page (two or
// more loudspeakers and a lowest node) or, ending the wizard's walk, placement.
TEST_F(SummaryPageTest, BackLeadsToPhaseLevelOrPlacement) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuResult* page = OpenSummary();
  ASSERT_NE(page, nullptr);
  page->ButtonBack->click();
  DeleteClosedWindows();
  EXPECT_EQ(Summary(), nullptr);
  ASSERT_NE(Phase(), nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuPhase));
  EXPECT_EQ(SelectedKey(), kAcuLfeSubKey) << "the last subwoofer";
  EXPECT_TRUE(dialogs.shown.empty());
  ToneEnds();
  Phase()->Next();  // past the last subwoofer: the summary again
  DeleteClosedWindows();

  struct Case {
    int32_t loudspeakers;
    bool lowest;
    PageClass to;
    QStringList handlers;
    bool ended;
  };
  const Case cases[] = {
      {3, true, PageClass::AcuLevel, {"Back", "TestSignal"}, false},
      {1, true, PageClass::AcuPlacement, {"Back"}, true},
      {3, false, PageClass::AcuPlacement, {"Back"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PageClassName(c.to));
    TFormAcuResult* summary = Summary() ? Summary() : OpenSummary();
    ASSERT_NE(summary, nullptr);
    // With no subwoofer online Back skips the phase page. The loudspeaker count and the lowest
    // node then choose between level and placement.
    EngineState().onlineSubwoofers = 0;
    EngineState().onlineTwoWay = c.loudspeakers;
    EngineState().onlineThreeWay = 0;
    EngineState().LowestNodeAddress = c.lowest ? AddressOf(kAcuRightKey) : 0;
    network->ClearFrames();
    summary->Back();
    DeleteClosedWindows();
    EXPECT_EQ(Summary(), nullptr);
    PlaceholderPage* to = Placeholder(c.to);
    ASSERT_NE(to, nullptr);
    EXPECT_TRUE(IsCurrentPage(Main(), c.to));
    EXPECT_EQ(to->HandlersRun(), c.handlers);
    // The wizard's end sends every node back to normal (a broadcast mode frame).
    bool ended = false;
    for (const SimFrame& f : FramesOf(kCmdNodeMode)) ended |= f.address == kBroadcastAddress;
    EXPECT_EQ(ended, c.ended);
    to->close();
    DeleteClosedWindows();
  }
}

// In demo mode the pages store into the records and send nothing.
TEST_F(SubwooferPagesTest, DemoModeWalksBothPagesToTheSummary) {
  OpenAcousticInDemo();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuXO* crossover = OpenCrossover();
  ASSERT_NE(crossover, nullptr);
  EXPECT_EQ(SelectedKey(), kAcuSubKey);
  SetIndexAndRun(*crossover->ComboBox_Bandwidth, 4, [crossover] { crossover->BandwidthChange(); });
  // Index 4 of the crossover list stores 70 Hz.
  EXPECT_EQ(SubRecord(kAcuSubKey).crossoverHz, 70);
  for (int i = 0; i < 2; ++i) {
    ToneEnds();
    crossover->Next();
  }
  DeleteClosedWindows();
  TFormAcuPhase* phase = Phase();
  ASSERT_NE(phase, nullptr);
  phase->TrackBar_Sensitivity->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_FLOAT_EQ(SubRecord(kAcuSubKey).level, phase->TrackBar_Sensitivity->value() / 10.0f);
  for (int i = 0; i < 2; ++i) {
    ToneEnds();
    phase->Next();
  }
  DeleteClosedWindows();
  ASSERT_NE(Summary(), nullptr);
  EXPECT_EQ(Summary()->ListViewResult->topLevelItemCount(), 5);
  // Nothing reached the network in the whole walk.
  EXPECT_TRUE(network->Frames().empty());
  dialogs.answers = {MessageDialogs::Answer::No};
  Summary()->close();
}

// The polling loop holds the master level on the crossover and phase pages, not on the summary.
TEST_F(SubwooferPagesTest, TicksSendTheMasterLevelOnlyUnderTheSummary) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  const auto masterFrames = [this] { return FramesOf(kCmdMasterGain).size(); };
  OpenCrossover();
  ToneEnds();
  network->ClearFrames();
  Main().Timer_RaceTimer();
  EXPECT_EQ(masterFrames(), 0u) << "crossover";
  OpenPhase();
  ToneEnds();
  network->ClearFrames();
  Main().Timer_RaceTimer();
  EXPECT_EQ(masterFrames(), 0u) << "phase";
  Main().ShowAcousticWizardPage(AcousticWizardStep::Result);
  ASSERT_NE(Summary(), nullptr);
  network->ClearFrames();
  Main().Timer_RaceTimer();
  // One tick under the summary sends exactly one master gain frame.
  EXPECT_EQ(masterFrames(), 1u) << "summary";
  dialogs.answers = {MessageDialogs::Answer::No};
  Summary()->close();
}

TEST_F(SubwooferPagesTest, F1ShowsThatThePagesHaveNoHelp) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  // The steps are given by number. Each must make a WizardPage the current form.
  for (unsigned step : {3u, 4u, 6u}) {
    Main().ShowAcousticWizardPage(AcousticWizardStep{step});
    auto* page = qobject_cast<WizardPage*>(Main().CurrentForm());
    ASSERT_NE(page, nullptr) << step;
    dialogs.shown.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // The key goes to a push button inside the page, so the page must answer F1 pressed on its
    // children.
    QApplication::sendEvent(page->findChild<QPushButton*>(), &press);
    ASSERT_EQ(dialogs.shown.size(), 1u) << step;
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("No help for this window.")) << step;
  }
  Main().SetCurrentForm(&Main());
}

// Step 5 (the level page's Next with subwoofers online) as step 3; step 6 stops the test signal.
TEST_F(SubwooferPagesTest, LevelPageLeadsToTheCrossoverAndTheSummaryStopsTheTestSignal) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowAcousticWizardPage(AcousticWizardStep::CrossoverFromLevel);
  ASSERT_NE(Crossover(), nullptr);
  EXPECT_TRUE(IsCurrentPage(Main(), PageClass::AcuXO));
  EXPECT_TRUE(Crossover()->isVisible());
  EXPECT_EQ(SelectedKey(), kAcuSubKey);
  ToneEnds();
  const int right = AddressOf(kAcuRightKey);
  // Marks the right loudspeaker as playing the test signal, which showing the summary must then
  // stop with C05.
  EngineState().TestSignalNodeAddress = right;
  network->ClearFrames();
  Main().ShowAcousticWizardPage(AcousticWizardStep::Result);
  ASSERT_NE(Summary(), nullptr);
  EXPECT_GE(Count(Sent(right), "C05"), 1) << "the reference node's signal stops";
  dialogs.answers = {MessageDialogs::Answer::No};
  Summary()->close();
}

// The phase page's distance field: typed keys through the engine, the stored distance shown back.
TEST_F(SubwooferPagesTest, PhaseDistanceFieldStoresTheTypedDistance) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormAcuPhase* page = OpenPhase();
  ASSERT_NE(page, nullptr);
  auto* typed = page->Edit_Distance->findChild<TypedField*>();
  ASSERT_NE(typed, nullptr);
  page->Edit_Distance->clear();
  for (char c : std::string("3,5")) {
    // Each character goes to TypedField::Type first. Characters it does not take are inserted
    // directly, with a comma as a dot.
    if (!typed->Type(c)) page->Edit_Distance->insert(QString(QChar(c == ',' ? '.' : c)));
  }
  EXPECT_EQ(page->Edit_Distance->text(), QStringLiteral("3.5"));
  // Commit stores the distance and reformats it with two decimals.
  typed->Commit();
  EXPECT_EQ(page->Edit_Distance->text(), QStringLiteral("3.50"));
  EXPECT_NEAR(SubRecord(kAcuSubKey).distanceM, 3.5f + GetModelDelay(AddressOf(kAcuSubKey)) * kSpeedOfSound, 0.01f);
  // Inches: the unit list shows the same distance again in the new unit.
  page->ComboBoxUnit->setCurrentIndex(1);
  emit page->ComboBoxUnit->activated(1);
  // The typed 3.5 m converts to 3.5 / 0.0254 = 137.795…, shown as "137.80".
  EXPECT_EQ(page->Edit_Distance->text(), QStringLiteral("137.80"));
}

// The subwoofer part of the manual road: crossover x2, phase x2, summary,
// Finish and Yes; the setup file then holds what the pages set.
TEST_F(SubwooferPagesTest, RoadFromTheCrossoverToFinishWritesTheRecords) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  const std::string path = GetSetupFilePath();
  TFormAcuXO* crossover = OpenCrossover();
  ASSERT_NE(crossover, nullptr);
  ToneEnds();
  // Index 2 stores 60 Hz, as the reloaded record shows.
  crossover->ComboBox_Bandwidth->setCurrentIndex(2);
  emit crossover->ComboBox_Bandwidth->activated(2);
  crossover->ButtonNext->click();
  ToneEnds();
  // Index 10 of the LFE list stores 100 Hz on the second subwoofer.
  crossover->ComboBox_LFEBandwidth->setCurrentIndex(10);
  emit crossover->ComboBox_LFEBandwidth->activated(10);
  crossover->ButtonNext->click();
  DeleteClosedWindows();
  TFormAcuPhase* phase = Phase();
  ASSERT_NE(phase, nullptr);
  ToneEnds();
  phase->ButtonInvert->click();  // 0 to -12: -180 degrees
  phase->ButtonNext->click();
  ToneEnds();
  // Made at the second subwoofer: one page step down gives -1.0 dB in its reloaded record.
  phase->TrackBar_Sensitivity->triggerAction(QAbstractSlider::SliderPageStepSub);
  phase->ButtonNext->click();
  DeleteClosedWindows();
  TFormAcuResult* summary = Summary();
  ASSERT_NE(summary, nullptr);
  dialogs.answers = {MessageDialogs::Answer::Yes};
  summary->ButtonFinish->click();
  DeleteClosedWindows();
  EXPECT_EQ(Summary(), nullptr);
  EXPECT_EQ(Main().CurrentForm(), &Main());

  const std::string bytes = ReadBytes(path);
  // The written image is loaded back into the engine, so the records below reflect the file.
  ASSERT_EQ(LoadSetupImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), true),
            SetupLoadError::None);
  EXPECT_EQ(SubRecord(kAcuSubKey).crossoverHz, 60);
  EXPECT_EQ(SubRecord(kAcuSubKey).phaseDeg, -180);
  EXPECT_EQ(SubRecord(kAcuLfeSubKey).lfeBandwidthHz, 100);
  EXPECT_FLOAT_EQ(SubRecord(kAcuLfeSubKey).level, -1.0f);
}

}  // namespace
