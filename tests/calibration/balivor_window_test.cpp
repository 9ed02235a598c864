// The calibration window's opening, microphone serial, close and abort.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "calibration/tool_runner.h"
#include "tests/calibration/balivor_fixture.h"
#include "tests/shell/main_window_access.h"

#include <signal.h>

namespace {

namespace fs = std::filesystem;

TEST_F(BalivorTest, StepTwentyThreeOpensTheWindowWhichCleansTheFolderAndMakesTheSetupFolder) {
  beforeOpen = [this] {
    for (const char* status : {"done.txt", "done2.txt", "balivor.txt", "pavrel.txt", "error.txt", "keep.txt"})
      WriteFile((Measurement() / status).string(), "x");
    MainControls(Main()).Slider_Volume->setValue(-33);
  };
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  EXPECT_EQ(Main().CurrentForm(), &w);
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(Main().KeptLevel().count(), -33);
  EXPECT_EQ(Slider(), -20);
  EXPECT_EQ(w.windowTitle(), "Korvena Ambrevalint Virelan - Balivor");
  for (const char* status : {"done.txt", "done2.txt", "balivor.txt", "pavrel.txt", "error.txt"})
    EXPECT_FALSE(fs::exists(Measurement() / status)) << status;
  EXPECT_TRUE(fs::exists(Measurement() / "keep.txt"));
  EXPECT_TRUE(fs::is_directory(fs::path(SetupFiles()) / "acoustic_Balivor"));
  // The window works by paths: the process's folder stays where it was.
  EXPECT_NE(fs::current_path(), Measurement());
  EXPECT_TRUE(w.CheckBoxSingle->isChecked());
  EXPECT_EQ(w.EditMic->text(), "0");
  EXPECT_FALSE(w.ButtonPrimary->isEnabled());
  EXPECT_FALSE(w.ButtonCalculate->isEnabled());
  EXPECT_FALSE(w.Finish->isEnabled());
  EXPECT_EQ(w.LabelSCInfo->text(), "Studio Card");
  EXPECT_EQ(w.LabelInputLine->text(), "Capture");
  // Two subwoofers on digital cabling or not, two two-ways: the pair option shows, the cancel mode never.
  EXPECT_FALSE(w.RadioBoxStereoEq->isHidden());
  EXPECT_TRUE(w.RadioBoxCancelEq->isHidden());
}

TEST_F(BalivorTest, TheSerialEditLoadsTheCorrectionFileOrRefusesTheText) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  const fs::path mics = Measurement() / "Microphones";
  struct Case {
    const char* typed;
    bool enabled;
    const char* shown;
    int serial;
    std::vector<int32_t> boxes;
  };
  const Case cases[] = {
      {"0", true, "0", 0, {5129}},
      {"", false, "", 0, {}},
      {"12", false, "12", 0, {}},
      {"00", true, "0", 0, {5129}},
      {"012345", true, "12345", 12345, {}},
      {"000000", true, "0", 0, {5129}},
      {"123456", true, "0", 0, {5130}},  // no such file: the previous serial stays, and its file
  };
  for (const Case& c : cases) {
    dialogs.shown.clear();
    EnterSerial(c.typed);
    EXPECT_EQ(w.ButtonPrimary->isEnabled(), c.enabled) << c.typed;
    EXPECT_EQ(w.EditMic->text(), c.shown) << c.typed;
    EXPECT_EQ(w.MicrophoneSerial(), c.serial) << c.typed;
    EXPECT_EQ(dialogs.Ids(), c.boxes) << c.typed;
  }
  EXPECT_TRUE(fs::exists(mics / "KorvenaVesmi12345.txt"));
  EXPECT_TRUE(fs::exists(mics / "KorvenaVesmi000000.txt"));
  EXPECT_EQ(ReadBytes((Measurement() / "Last_Mic.txt").string()), "0");
  // Only digits name a file.
  dialogs.shown.clear();
  EnterSerial("1a/..x");
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{909});
  EXPECT_EQ(w.MicrophoneSerial(), 0);
  EXPECT_EQ(w.EditMic->text(), "0");
  EXPECT_TRUE(w.ButtonPrimary->isEnabled()) << "the default correction is in place";
  // Back to a serial without its file in place: the start waits for another.
  EnterSerial("012345");
  ASSERT_EQ(w.MicrophoneSerial(), 12345);
  fs::remove(mics / "KorvenaVesmi12345.txt");
  fs::remove(Install() / "DSP Frequency Response Measurement" / "Microphones" / "KorvenaVesmi12345.txt");
  EnterSerial("123456");
  EXPECT_EQ(w.EditMic->text(), "12345");
  EXPECT_FALSE(w.ButtonPrimary->isEnabled());
}

// The field as the keyboard drives it: a key that changes nothing (Ctrl of
// Ctrl+A, Shift) does nothing; a box that opens gives the keyboard back to
// the field; a serial without its file brings the previous one back with
// the start enabled as that one allows.
TEST_F(BalivorTest, TheSerialFieldActsOnChangesAndKeepsTheKeyboard) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  ASSERT_TRUE(w.isVisible());
  ASSERT_EQ(w.EditMic->text(), "0");
  w.EditMic->setFocus(Qt::OtherFocusReason);
  // A box takes the keyboard while it is open.
  dialogs.during = [&w] { w.ButtonCancel->setFocus(Qt::OtherFocusReason); };
  dialogs.shown.clear();
  const auto selectAll = [&w] {
    QTest::keyPress(w.EditMic, Qt::Key_Control);
    QTest::keyClick(w.EditMic, Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(w.EditMic, Qt::Key_Control);
  };
  selectAll();
  QTest::keyClick(w.EditMic, Qt::Key_Shift);
  QTest::keyClick(w.EditMic, Qt::Key_End);
  EXPECT_TRUE(dialogs.shown.empty()) << "nothing changed";
  EXPECT_EQ(w.focusWidget(), w.EditMic);

  selectAll();
  QTest::keyClicks(w.EditMic, "0");
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5129});
  EXPECT_EQ(w.focusWidget(), w.EditMic) << "the next digits go into the field";
  EXPECT_TRUE(w.ButtonPrimary->isEnabled());
  selectAll();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5129}) << "once: the zero stays as it was";

  dialogs.shown.clear();
  QTest::keyClicks(w.EditMic, "1234");
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(w.ButtonPrimary->isEnabled()) << "an incomplete serial";
  QTest::keyClicks(w.EditMic, "56");
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5130});
  EXPECT_EQ(w.focusWidget(), w.EditMic);
  EXPECT_EQ(w.EditMic->text(), "0");
  EXPECT_TRUE(w.ButtonPrimary->isEnabled()) << "the default correction is in place";

  dialogs.shown.clear();
  selectAll();
  QTest::keyClicks(w.EditMic, "12345");
  EXPECT_EQ(w.MicrophoneSerial(), 0) << "five digits: not yet a serial";
  QTest::keyClick(w.EditMic, Qt::Key_Return);
  EXPECT_EQ(w.MicrophoneSerial(), 12345);
  EXPECT_TRUE(w.ButtonPrimary->isEnabled());
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(w.focusWidget(), w.EditMic);
}

TEST_F(BalivorTest, TheLastMicrophoneIsLoadedAtOpening) {
  beforeOpen = [this] { WriteFile((Measurement() / "Last_Mic.txt").string(), "012345 trailing"); };
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Window()->EditMic->text(), "12345");
  EXPECT_EQ(Window()->MicrophoneSerial(), 12345);
  EXPECT_TRUE(Window()->ButtonPrimary->isEnabled());
  EXPECT_EQ(ReadBytes((Measurement() / "Last_Mic.txt").string()), "12345");
}

TEST_F(BalivorTest, ClosingRestoresTheRecordingLevelItReadAndTheFolderAndReturnsToTheMainWindow) {
  const fs::path before = fs::current_path();
  beforeOpen = [this] { MainControls(Main()).Slider_Volume->setValue(-41); };
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Window()->Input().SavedRecordingLevel(), 37u);
  mixer_->SetCaptureVolume("default", "Capture", 80);
  Window()->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(mixer_->elements["default"][0].value, 37);
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_TRUE(Main().isVisible());
  // The setup opened again as the main window shows; the level is the one kept before the window opened.
  EXPECT_EQ(Main().Level().count(), -41);
  EXPECT_EQ(Main().KeptLevel().count(), -41);
}

TEST_F(BalivorTest, AChosenCardsLevelIsReadOnceAndRestored) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowSetupWizardPage(SetupWizardStep::Calibration);
  // As the router does when the choice page picked a card.
  Window()->SetInputDevice(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(Window()->InputDeviceIndex, 1u);
  EXPECT_EQ(Window()->Input().SavedRecordingLevel(), 37u);
  mixer_->SetCaptureVolume("default", "Capture", 5);
  Window()->ButtonCancel->click();
  EXPECT_EQ(mixer_->elements["default"][0].value, 37);
}

TEST_F(BalivorTest, NoCaptureDeviceCancelsTheWindow) {
  capture->listings = {FakeCapture::Devices({})};
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5134});
  DeleteClosedWindows();
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(BalivorTest, AnAbortDuringTheCountdownStopsAtTheNextStepWithoutARecordingOrQuestion) {
  PlaceInputCalibration();
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EnterSerial("0");
  dialogs.shown.clear();
  Window()->ButtonPrimary->click();
  ASSERT_TRUE(RunUntil([this] { return MemoHas("3 sec until start of measurement"); }));
  capture->calls.clear();
  // A tick that finds a node gone: no page is current until the abort has gone through.
  emit Main().Changes().NodeLost();
  EXPECT_EQ(Main().CurrentForm(), nullptr);
  ASSERT_TRUE(RunUntil([] { return false; }));  // until the window is gone
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5133});
  // Nothing was recording: nothing stopped, nothing saved.
  EXPECT_EQ(capture->RecordingCalls(), std::vector<std::string>{});
}

TEST_F(BalivorTest, AnAbortDuringARecordingStopsItWithoutSavingAndOverwritesNoWav) {
  PlaceInputCalibration();
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  EnterSerial("0");
  dialogs.shown.clear();
  const std::string firstWav = (Measurement() / (std::to_string(kAcuSubKey) + ".wav")).string();
  WriteFile(firstWav, "earlier");
  Window()->ButtonPrimary->click();
  ASSERT_TRUE(RunUntil([this] { return Window()->Recording().Running(); }));
  capture->calls.clear();
  emit Main().Changes().InterfaceLost();
  ASSERT_TRUE(RunUntil([] { return false; }));  // until the window is gone
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5133});
  EXPECT_EQ(capture->RecordingCalls(), (std::vector<std::string>{"Stop", "Free"}));
  EXPECT_EQ(ReadBytes(firstWav), "earlier");
}

TEST_F(BalivorTest, AnAbortDuringTheLoopbackRunKillsTheTool) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  signal(SIGPIPE, SIG_IGN);
  PlaceScriptTool("exec sleep 60");
  EnterSerial("0");
  dialogs.shown.clear();
  Window()->ButtonPrimary->click();
  ASSERT_TRUE(RunUntil([this] { return Window()->ToolRuns().Runner().State() == ToolState::Running; }));
  const int64_t pid = Window()->ToolRuns().Runner().ProcessId();
  ASSERT_GT(pid, 0);
  emit Main().Changes().InterfaceLost();
  ASSERT_TRUE(RunUntil([] { return false; }));  // until the window is gone
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5133});
  // Terminated: the process is gone (reaped by the runner or about to be).
  EXPECT_TRUE(RunEventsUntil([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }));
}

}  // namespace
