// The calibration window's tool runs: the optimiser, the pair and
// cancellation tools after it, how a run ends, the results question on
// closing, the copy into the setup's result folder and the way into the
// phase alignment. The tools are small shell scripts (tests only) that note
// their arguments and do what each case needs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <csignal>
#include <cerrno>

#include "calibration/auto_cancel_mode.h"
#include "calibration/measurement_list.h"
#include "calibration/stereo_eq.h"
#include "calibration/tool_runner.h"
#include "calibration/tornevale.h"
#include "engine/calibration_import.h"
#include "engine/measurement_tools.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/main_window.h"
#include "tests/calibration/balivor_fixture.h"
#include "tests/support/comma_locale.h"

namespace {

namespace fs = std::filesystem;
using Answer = MessageDialogs::Answer;

// Looks up a text resource by id through LoadStr and turns it into a QString, so expected memo
// lines and box texts compare directly with the widgets' QString text.
QString Str(int32_t id) { return QString::fromStdString(LoadStr(id)); }

// Runs fn on the modal dialog exec() opens next (exec's own loop turns first).
void OnModal(std::function<void(QDialog&)> fn) {
  // A zero-delay timer fires only when an event loop turns; when the caller next opens a modal
  // dialog with exec(), that dialog's own loop delivers it, so activeModalWidget is the dialog by
  // then. OnModal must therefore be called before the click that opens the dialog, because the
  // click does not return until exec() has ended.
  QTimer::singleShot(0, [fn = std::move(fn)] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // An ASSERT inside a lambda only returns from the lambda: fn is skipped and the failure is
    // recorded, but the test goes on.
    ASSERT_NE(dialog, nullptr) << "no dialog was opened";
    fn(*dialog);
  });
}

// Each test places script tools in the measurement folder, opens the calibration window through
// the base fixture, clicks its buttons and then waits on files the scripts write.
class BalivorToolsTest : public BalivorTest {
 protected:
  void SetUp() override {
    BalivorTest::SetUp();
    // Overwrites any inherited value so every test here sees BALIVOR_HOLD_MS at 0; TearDown
    // removes it again before the base fixture tears down, so later fixtures do not inherit it.
    setenv("BALIVOR_HOLD_MS", "0", 1);
  }
  void TearDown() override {
    unsetenv("BALIVOR_HOLD_MS");
    BalivorTest::TearDown();
  }

  // A pass measured on a digital setup with a valid input calibration: Calculate is next.
  void Measured(bool cancelMode = false) {
    // Placed before OpenWindow, so the window opens with a valid input calibration already there.
    PlaceInputCalibration();
    // Digital cabling with subwoofers: the phase alignment is offered.
    beforeOpen = [this, cancelMode] {
      EngineState().header.digitalAudio = 1;
      Main().SetCancelModeEnabled(cancelMode);
    };
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    // Every pulse reads 0.8 whatever its arguments, so the pass does not depend on which position
    // or flag it asks about.
    pulseAt = [](uint32_t, bool) { return 0.8; };
    EnterSerial("0");
    ASSERT_TRUE(RunPass());
    ASSERT_TRUE(PassDone());
    // Drops the dialogs the pass showed, so each test's checks on dialogs see only what follows
    // Calculate.
    dialogs.shown.clear();
  }
  std::string Args(MeasurementTool tool) const {
    const fs::path path = Measurement() / (std::string(MeasurementToolName(tool)) + ".args");
    // A missing file reads as "not run", so a test can tell a tool that was never started from one
    // started with empty arguments.
    return fs::exists(path) ? ReadBytes(path.string()) : "not run";
  }
  bool Exists(const char* name) const { return fs::exists(Measurement() / name); }
  // The run's end enables Finish again.
  bool RunToEnd() {
    // RunUntil keeps turning events until the condition holds; a false result means Finish never
    // came back and fails the ASSERT_TRUE callers.
    return RunUntil([this] { return Window()->Finish->isEnabled(); });
  }
  bool ToolRunning(MeasurementTool tool) {
    return RunUntil([this, tool] {
      // Both parts are needed: the .args file shows that this tool's script has started, and the
      // Running state rules out a tool that has already ended.
      return Window()->ToolRuns().Runner().State() == ToolState::Running && Args(tool) != "not run";
    });
  }
  // An empty file named go releases scripts that start with kWaitForGo; until then they keep the
  // run going, so a test can check the window while a tool is still at work.
  void Go() { WriteFile((Measurement() / "go").string(), ""); }
  std::vector<QString> ListRows() const {
    std::vector<QString> rows;
    // Rows are collected in display order, so back() is the last row added.
    for (int i = 0; i < Window()->bsSkinListBox1->count(); ++i) rows.push_back(Window()->bsSkinListBox1->item(i)->text());
    return rows;
  }
  fs::path ResultFolder() const { return Window()->SetupResultFolder(); }

  static constexpr const char* kWaitForGo = "while [ ! -e go ]; do sleep 0.02; done";
};

TEST_F(BalivorToolsTest, ThePairToolFollowsTheOptimiserWithThePairCountAndPositions) {
  Measured();
  ASSERT_FALSE(HasFatalFailure());
  // The optimiser ends at once with done.txt, while the pair tool waits for go, so the chain stays
  // in its second step while the checks run.
  PlaceScriptTool(MeasurementTool::Optimiser, ": > done.txt");
  PlaceScriptTool(MeasurementTool::Pairs, std::string(kWaitForGo) + "\n: > done.txt");
  TFormBalivor& w = *Window();
  ASSERT_TRUE(w.RadioBoxStereoEq->isVisibleTo(&w));
  w.RadioBoxStereoEq->setChecked(true);
  // One pair, made of row 1 of the first list and row 2 of the second, is added and confirmed;
  // with one pair chosen, the pair tool's arguments read "1 1".
  OnModal([](QDialog& d) {
    auto* pairs = qobject_cast<TFormStereoEq*>(&d);
    ASSERT_NE(pairs, nullptr);
    for (QComboBox* list : {pairs->ComboBoxLS1, pairs->ComboBoxLS2}) {
      const int index = list == pairs->ComboBoxLS1 ? 1 : 2;
      list->setCurrentIndex(index);
      // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
      // emits it to run the dialog's own handlers.
      emit list->activated(index);
    }
    pairs->AddPairClick();
    pairs->OkClick();
  });
  // The click returns once the pair dialog has closed; the tools themselves run asynchronously, so
  // the checks below wait on their files.
  w.ButtonCalculate->click();
  EXPECT_EQ(w.Memo->toPlainText().split('\n').back(), Str(905));
  EXPECT_FALSE(w.ButtonCalculate->isEnabled());
  EXPECT_FALSE(w.ButtonPrimary->isEnabled());

  ASSERT_TRUE(ToolRunning(MeasurementTool::Pairs));
  // The optimiser has ended by now, and its arguments file stays beside the pair tool's.
  EXPECT_EQ(Args(MeasurementTool::Optimiser), "5 1\n");
  EXPECT_EQ(Args(MeasurementTool::Pairs), "1 1\n");
  EXPECT_TRUE(w.ToolRuns().StereoRunning());
  ASSERT_FALSE(ListRows().empty());
  // While the pair tool runs, a row for its results is appended and selected, and the memo names
  // the step.
  EXPECT_EQ(ListRows().back(), QStringLiteral("Symmetrical Placement EQ's"));
  EXPECT_EQ(w.bsSkinListBox1->currentRow(), w.bsSkinListBox1->count() - 1);
  EXPECT_TRUE(MemoHas(QStringLiteral("Optimizing Symmetrical Placement EQ's.")));

  Go();
  // go lets the pair tool write done.txt and end, which ends the whole chain.
  ASSERT_TRUE(RunToEnd());
  EXPECT_FALSE(w.ToolRuns().StereoRunning());
  EXPECT_EQ(w.Memo->toPlainText().split('\n').back(), Str(908));
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4638});
  EXPECT_TRUE(w.Panel2->isVisibleTo(&w));
  EXPECT_TRUE(w.bsSkinListBox1->isEnabled());
  EXPECT_TRUE(w.Tornevale->isEnabled());
  EXPECT_FALSE(w.ButtonCalculate->isEnabled());
  // The progress bar stands at its maximum once the chain has ended.
  EXPECT_EQ(w.ProgressBar1->value(), w.ProgressBar1->maximum());
}

TEST_F(BalivorToolsTest, APairDialogLeftWithCancelStartsNothing) {
  Measured();
  ASSERT_FALSE(HasFatalFailure());
  PlaceScriptTool(MeasurementTool::Optimiser, ": > done.txt");
  TFormBalivor& w = *Window();
  w.RadioBoxStereoEq->setChecked(true);
  bool shown = false;
  OnModal([&shown](QDialog& d) {
    shown = qobject_cast<TFormStereoEq*>(&d) != nullptr;
    // reject() acts like the Cancel button: no pairs are returned.
    d.reject();
  });
  w.ButtonCalculate->click();
  // Turns any events queued when the dialog closed, so a tool start, if there were one, would show
  // in the state checks below.
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown);
  EXPECT_EQ(w.ToolRuns().Runner().State(), ToolState::Idle);
  EXPECT_FALSE(w.ToolRuns().Polling());
  EXPECT_FALSE(MemoHas(Str(905)));
  EXPECT_EQ(Args(MeasurementTool::Optimiser), "not run");
}

TEST_F(BalivorToolsTest, TheCancellationToolGetsItsPairCountAndDistanceInTheCNotation) {
  Measured();
  ASSERT_FALSE(HasFatalFailure());
  PlaceScriptTool(MeasurementTool::Optimiser, ": > done.txt");
  PlaceScriptTool(MeasurementTool::Cancellation, std::string(kWaitForGo) + "\n: > done.txt");
  // A one-line list for kAcuSubKey is written before Calculate, because the cancellation tool is
  // started from the files in the measurement folder.
  WriteFile((Measurement() / "hollimard.txt").string(), LineOf(kAcuSubKey, std::to_string(kAcuSubKey), "0"));
  TFormBalivor& w = *Window();
  // The request is set directly, without its dialog: one pair at 1.016 m, which is the 40 inches
  // the next test types into the dialog (40 × 0.0254 = 1.016).
  w.Pairs().CancelEqRequested = true;
  w.Pairs().CancelPairCount = 1;
  w.Pairs().CancelDistance = 1.016;
  // The guard restores the locale afterwards. Where a decimal-comma locale exists, the expected
  // "1.016000" shows the distance is still written with a point and six decimals; otherwise only
  // the C locale is covered, and the note says so.
  CLocaleGuard guard;
  if (!UseDecimalCommaLocale()) std::cout << "[ NOTE ] " << kNoCommaLocale << ": the C locale only\n";
  w.ButtonCalculate->click();
  ASSERT_TRUE(ToolRunning(MeasurementTool::Cancellation));
  EXPECT_EQ(Args(MeasurementTool::Cancellation), "1 1.016000\n");
  EXPECT_TRUE(w.ToolRuns().CancelRunning());
  EXPECT_EQ(ListRows().back(), QStringLiteral("Subwoofer Cancel Mode EQ's"));
  EXPECT_TRUE(MemoHas(QStringLiteral("Optimizing Subwoofer Cancel Mode EQ's (graph update is slow).")));
  Go();
  ASSERT_TRUE(RunToEnd());
  EXPECT_FALSE(w.ToolRuns().CancelRunning());
  EXPECT_EQ(w.Memo->toPlainText().split('\n').back(), Str(908));
}

// With the cancellation switch on, Calculate asks for the pairs and then for
// the subwoofer pair, and each dialog's choices reach its tool in turn.
TEST_F(BalivorToolsTest, WithTheSwitchOnBothDialogsFeedTheirToolsFromCalculate) {
  Measured(true);
  ASSERT_FALSE(HasFatalFailure());
  PlaceScriptTool(MeasurementTool::Optimiser, ": > done.txt");
  PlaceScriptTool(MeasurementTool::Pairs, ": > done.txt");
  PlaceScriptTool(MeasurementTool::Cancellation, ": > done.txt");
  TFormBalivor& w = *Window();
  ASSERT_TRUE(w.RadioBoxStereoEq->isVisibleTo(&w));
  ASSERT_TRUE(w.RadioBoxCancelEq->isVisibleTo(&w));
  w.RadioBoxStereoEq->setChecked(true);
  w.RadioBoxCancelEq->setChecked(true);
  // Sets a list's choice and sends activated, as a user's pick would.
  const auto choose = [](QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  };
  std::vector<std::string> opened;
  // The second OnModal is queued while the pair dialog is still open, so its timer is pending when
  // exec() of the cancellation dialog starts after OkClick.
  OnModal([&](QDialog& first) {
    auto* pairs = qobject_cast<TFormStereoEq*>(&first);
    ASSERT_NE(pairs, nullptr) << "the pair dialog comes first";
    opened.push_back("pairs");
    choose(pairs->ComboBoxLS1, 1);
    choose(pairs->ComboBoxLS2, 2);
    pairs->AddPairClick();
    // The cancellation dialog opens once this one has returned.
    OnModal([&](QDialog& second) {
      auto* cancel = qobject_cast<TAutoCancelMode*>(&second);
      ASSERT_NE(cancel, nullptr) << "then the cancellation dialog";
      opened.push_back("cancellation");
      choose(cancel->ComboBoxLS1, 1);
      choose(cancel->ComboBoxLS2, 2);
      // 40 inches gives the 1.016 m in the cancellation tool's arguments.
      cancel->EditDistance->setText(QStringLiteral("40"));
      cancel->ComboBoxUnit->setCurrentText(QStringLiteral("inches"));
      cancel->AddPairClick();
      cancel->ButtonOkClick();
    });
    pairs->OkClick();
  });
  w.ButtonCalculate->click();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(opened, (std::vector<std::string>{"pairs", "cancellation"}));
  EXPECT_EQ(Args(MeasurementTool::Pairs), "1 1\n");
  EXPECT_EQ(Args(MeasurementTool::Cancellation), "1 1.016000\n");
  // Both subwoofers' lines, main first, for the cancellation tool.
  EXPECT_EQ(ParseMeasurementList(ReadBytes((Measurement() / "hollimard.txt").string())).size(), 2u);
  EXPECT_TRUE(MemoHas(QStringLiteral("Optimizing Symmetrical Placement EQ's.")));
  EXPECT_TRUE(MemoHas(QStringLiteral("Optimizing Subwoofer Cancel Mode EQ's (graph update is slow).")));
  EXPECT_EQ(w.Memo->toPlainText().split('\n').back(), Str(908));
  // Once the chain has ended, no row ending in "EQ's" is left in the list.
  for (const QString& row : ListRows()) EXPECT_FALSE(row.endsWith(QStringLiteral("EQ's"))) << row.toStdString();
}

// How a run ends: only a tool that ran to its end and left "done.txt" (and
// no "error.txt") counts; every other end stops the chain.
TEST_F(BalivorToolsTest, ARunEndsWithItsResultsOnlyWhenTheToolReportedDone) {
  Measured();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  // staleDone writes a done.txt before the run, to show that an old one is not taken as this
  // run's. pairs sets a pair request after Calculate. A timeoutMs of -1 means the 60000 ms
  // default. box is the expected error box text, and failed means the failure line is expected in
  // the memo.
  const struct {
    const char* what;
    const char* body;  // null: no program
    bool staleDone;
    bool pairs;
    int timeoutMs;
    const char* box;  // the error box's text, or null
    bool failed;      // "Balivor Calculation Failed!"
  } cases[] = {
      {"error.txt", "echo 'no_pulse in 214051.wav' > error.txt; exit 1", false, false, -1, "no_pulse", false},
      {"error.txt beside done.txt", ": > done.txt; echo write_failed > error.txt", false, false, -1, "write_failed", false},
      {"error.txt with a reason", "printf 'bad_list\\nvimbra.txt:2: an \\033[2J escape\\n' > error.txt; exit 1", false,
       false, -1, "bad_list\nvimbra.txt:2: an \\x1B[2J escape", false},
      {"a reason escaped once by the tool", "printf 'bad_list\\nvimbra.txt:2: model \\\\x1B\\n' > error.txt; exit 1",
       false, false, -1, "bad_list\nvimbra.txt:2: model \\x1B", false},
      {"no error.txt, a reason on the error output", "echo 'vimbra: write_failed: cannot write 1.txt' >&2; exit 2",
       false, false, -1, "vimbra: write_failed: cannot write 1.txt", false},
      {"no status file", "exit 0", false, false, -1, nullptr, true},
      {"a stale done.txt, then a crash", "kill -SEGV $$", true, false, -1, nullptr, true},
      {"the optimiser fails with pairs chosen", "exit 1", false, true, -1, nullptr, true},
      {"a missing program", nullptr, true, false, -1, nullptr, true},
      {"a time-out", "exec sleep 600", false, false, 0, nullptr, true},
      {"faster than a tick", ": > done.txt", true, true, -1, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case left, so a case with no body really has no program and the
    // pair check sees only this run.
    fs::remove(Measurement() / "vimbra");
    fs::remove(Measurement() / "pavrel.args");
    if (c.body) PlaceScriptTool(MeasurementTool::Optimiser, c.body);
    PlaceScriptTool(MeasurementTool::Pairs, ": > done.txt");
    if (c.staleDone) WriteFile((Measurement() / "done.txt").string(), "");
    w.SetToolTimeoutMs(c.timeoutMs < 0 ? 60000 : c.timeoutMs);
    w.Memo->clear();
    w.Panel2->hide();
    w.Finish->setEnabled(false);
    dialogs.shown.clear();
    // Calculate is called directly, so no pair dialog opens; the pair request is set only after
    // this call, so the chain must read it when the optimiser ends, as the "faster than a tick"
    // case checks with "1 1".
    w.ButtonCalculateClick();
    if (c.pairs) {
      w.Pairs().StereoEqRequested = true;
      w.Pairs().StereoPairCount = 1;
    }
    ASSERT_TRUE(RunToEnd());
    // A run counts as done only when it shows no error box and no failure line.
    const bool done = !c.box && !c.failed;
    if (c.box) {
      ASSERT_EQ(dialogs.shown.size(), 1u);
      // A raw escape byte written with printf's \033 shows as the four characters \x1B, while a
      // reason the tool already escaped as \x1B shows the same and is not escaped twice.
      EXPECT_EQ(dialogs.shown[0].text, QString::fromLatin1(c.box));
    }
    // The failure line appears only in failed cases and the done line only in done ones; error-box
    // cases show neither.
    EXPECT_EQ(MemoHas(Str(907)), c.failed);
    EXPECT_EQ(MemoHas(Str(908)), done);
    if (done) {
      EXPECT_TRUE(w.Panel2->isVisibleTo(&w));
    }
    // What the run left is imported on closing only after a run that reported done.
    EXPECT_EQ(Exists("done.txt"), done);
    EXPECT_EQ(Args(MeasurementTool::Pairs), done && c.pairs ? "1 1\n" : "not run");
    EXPECT_TRUE(w.ButtonPrimary->isEnabled());
    EXPECT_TRUE(w.CheckBoxSingle->isEnabled());
    EXPECT_FALSE(w.ButtonCalculate->isEnabled());
    EXPECT_FALSE(w.ToolRuns().Polling());
    // Only the zero time-out case must end through the runner's time-out.
    if (c.timeoutMs == 0) {
      EXPECT_TRUE(w.ToolRuns().Runner().TimedOut());
    }
  }
}

// A tool no tick saw at work (it ended between two) still brings its results
// up, and Yes on closing imports them.
TEST_F(BalivorToolsTest, ARunNoTickSawStillShowsAndImportsItsResults) {
  Measured();
  ASSERT_FALSE(HasFatalFailure());
  PlaceScriptTool(MeasurementTool::Optimiser, ": > done.txt");
  TFormBalivor& w = *Window();
  w.ButtonCalculateClick();
  // With polling stopped, no tick sees the tool at work; the test waits for processGone and then
  // runs one tick by hand, after the process has ended.
  w.ToolRuns().StopPolling();
  // Runner() gives a const reference, and QSignalSpy needs a non-const sender, hence the
  // const_cast.
  QSignalSpy gone(const_cast<ToolRunner*>(&w.ToolRuns().Runner()), &ToolRunner::processGone);
  ASSERT_TRUE(RunUntil([&gone] { return gone.count() > 0; }));
  w.ToolRuns().Process_TimerTimer();
  EXPECT_TRUE(w.Panel2->isVisibleTo(&w));
  EXPECT_TRUE(MemoHas(Str(908)));
  dialogs.shown.clear();
  // Yes answers the results question that FinishClick asks.
  dialogs.answers = {Answer::Yes};
  w.FinishClick();
  DeleteClosedWindows();
  EXPECT_EQ(Window(), nullptr);
  // First the results question, then the box from the import.
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4353, 9500}));
  EXPECT_TRUE(fs::exists(BalivorLevelsFilePath()));
}

TEST_F(BalivorToolsTest, CancelWhileAToolRunsEndsItsProcessAndAsksNothing) {
  Measured();
  ASSERT_FALSE(HasFatalFailure());
  PlaceScriptTool(MeasurementTool::Optimiser, "exec sleep 600");
  Window()->ButtonCalculate->click();
  ASSERT_TRUE(ToolRunning(MeasurementTool::Optimiser));
  // The pid is read while the tool is running, so its end can be checked after the window has
  // gone.
  const pid_t pid = static_cast<pid_t>(Window()->ToolRuns().Runner().ProcessId());
  ASSERT_GT(pid, 0);
  Window()->ButtonCancel->click();
  DeleteClosedWindows();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(dialogs.shown.empty());
  // The process is reaped once it ended: its id is gone then.
  RunEventsUntil([pid] { return ::kill(pid, 0) != 0; });
  // kill with signal 0 only checks that the process exists; errno is read right away, before the
  // EXPECT macros can change it, and ESRCH means no such process.
  const int gone = ::kill(pid, 0);
  const int error = errno;
  EXPECT_EQ(gone, -1);
  EXPECT_EQ(error, ESRCH);
  EXPECT_FALSE(Exists("done.txt"));
  EXPECT_FALSE(fs::exists(BalivorLevelsFilePath()));
}

// The results question: asked when "done.txt" is there or nothing was
// measured yet, never after Cancel; Yes imports only what a finished run
// showed, then saves and keeps a copy of the setup.
TEST_F(BalivorToolsTest, TheQuestionOnClosingAndWhatEachAnswerDoes) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  // Stay is answered with Cancel on the question and keeps the window open.
  enum Reply { None, Yes, No, Stay };
  // done writes done.txt, pending and cancelled go to SetCloseState, panel sets Panel2's
  // visibility, and None means no question is expected at all.
  const struct {
    bool done, pending, cancelled, panel;
    Reply reply;
  } cases[] = {
      {false, false, false, false, None}, {false, true, false, false, Yes}, {false, true, false, false, No},
      {false, true, false, false, Stay},  {true, false, false, true, Yes},  {true, false, false, true, No},
      {true, false, false, true, Stay},   {true, false, false, false, Yes}, {true, true, true, true, None},
      {false, true, true, false, None},   {false, false, false, true, None}, {true, true, false, true, Yes},
      {false, true, false, true, Yes},
  };
  const fs::path setup = GetSetupFilePath();
  for (const auto& c : cases) {
    const std::string what = std::string("done ") + (c.done ? "1" : "0") + " pending " + (c.pending ? "1" : "0") +
                             " cancelled " + (c.cancelled ? "1" : "0") + " panel " + (c.panel ? "1" : "0") +
                             " reply " + std::to_string(c.reply);
    SCOPED_TRACE(what);
    // A case that closed the window leaves none, so it is opened again on the calibration page.
    if (!Window()) {
      Main().ShowSetupWizardPage(SetupWizardStep::Calibration);
      ASSERT_NE(Window(), nullptr);
      QCoreApplication::processEvents();
    }
    TFormBalivor& w = *Window();
    const fs::path bak = w.SetupResultFolder() / "acoustic.bak";
    fs::remove(bak);
    fs::remove(BalivorLevelsFilePath());
    if (c.done) WriteFile((Measurement() / "done.txt").string(), "");
    w.SetCloseState(c.pending, c.cancelled);
    w.Panel2->setVisible(c.panel);
    dialogs.shown.clear();
    // Yes, No or Cancel is queued for the question; with None, nothing is queued and no question
    // may be asked.
    if (c.reply != None) dialogs.answers = {c.reply == Yes ? Answer::Yes : c.reply == No ? Answer::No : Answer::Cancel};
    w.FinishClick();
    DeleteClosedWindows();

    // Importing needs both Yes and a visible panel: the case done 1, panel 0, Yes asks the
    // question and writes the backup, but imports nothing.
    const bool imported = c.reply == Yes && c.panel;
    std::vector<int32_t> ids;
    if (c.reply != None) ids.push_back(4353);
    if (imported) ids.push_back(9500);  // no node left a result file
    EXPECT_EQ(dialogs.Ids(), ids);
    EXPECT_EQ(Window() != nullptr, c.reply == Stay);
    // Every Yes writes the backup, and its bytes equal the setup file just saved.
    EXPECT_EQ(fs::exists(bak), c.reply == Yes);
    if (c.reply == Yes) {
      EXPECT_EQ(ReadBytes(bak.string()), ReadBytes(setup.string()));
    }
    EXPECT_EQ(fs::exists(BalivorLevelsFilePath()), imported);
    // done.txt survives only when the window stays open; every close removes it.
    EXPECT_EQ(Exists("done.txt"), c.reply == Stay && c.done);
    // A Stay case leaves the window open; Cancel closes it without the question, so the next case
    // starts by opening it again.
    if (Window()) {
      Window()->ButtonCancel->click();
      DeleteClosedWindows();
    }
    fs::remove(Measurement() / "done.txt");
  }
}

TEST_F(BalivorToolsTest, TheAbortClosesWithoutTheQuestionAndDeletesDone) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  WriteFile((Measurement() / "done.txt").string(), "");
  Window()->Panel2->show();
  Window()->CalibrationAborted = 1;
  Window()->ButtonCalculateClick();
  DeleteClosedWindows();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{5133});
  EXPECT_FALSE(Exists("done.txt"));
  EXPECT_FALSE(fs::exists(BalivorLevelsFilePath()));
}

TEST_F(BalivorToolsTest, TheBackupIsTheSetupFileJustSavedWhereverItIs) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  const fs::path setupFiles = GetSetupFilePath();
  const fs::path elsewhere = Home() / "elsewhere" / "acoustic.qel";
  fs::create_directories(elsewhere.parent_path());
  fs::copy_file(setupFiles, elsewhere);
  // The setup now lives outside "Setup Files", and the backup must follow this path.
  SetSetupFilePath(elsewhere.string());
  // What "Setup Files" holds under the same name is another setup.
  WriteFile(setupFiles.string(), "an older setup");
  dialogs.answers = {Answer::Yes};
  const fs::path bak = Window()->SetupResultFolder() / "acoustic.bak";
  Window()->FinishClick();
  DeleteClosedWindows();
  EXPECT_EQ(Window(), nullptr);
  ASSERT_TRUE(fs::exists(bak));
  EXPECT_EQ(ReadBytes(bak.string()), ReadBytes(elsewhere.string()));
}

TEST_F(BalivorToolsTest, ASaveThatFailsKeepsTheWindowAndWritesNoBackup) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  const fs::path bak = Window()->SetupResultFolder() / "acoustic.bak";
  // The folder "gone" is never created, so saving to this path fails.
  SetSetupFilePath((Home() / "gone" / "acoustic.qel").string());
  WriteFile((Measurement() / "done.txt").string(), "");
  Window()->Panel2->show();
  dialogs.answers = {Answer::Yes};
  Window()->FinishClick();
  DeleteClosedWindows();
  ASSERT_NE(Window(), nullptr);
  // The question, the import's box and then the box for the failed save; the window stays open.
  ASSERT_EQ(dialogs.Ids(), (std::vector<int32_t>{4353, 9500, 9001}));
  // No node left a result file: the box names them.
  for (int32_t key : {kAcuSubKey, kAcuLfeSubKey, kAcuLeftKey, kAcuRightKey, kAcuCentreKey})
    EXPECT_TRUE(dialogs.shown[1].text.contains(QString::number(key))) << key;
  EXPECT_FALSE(fs::exists(bak));
  // The results are in the records, and the run's end is still there for the next try.
  EXPECT_TRUE(fs::exists(BalivorLevelsFilePath()));
  EXPECT_TRUE(Exists("done.txt"));
}

TEST_F(BalivorToolsTest, TheResultCopyTakesKeysOnlyAsFileNames) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  const fs::path out = w.SetupResultFolder();
  fs::create_directories(out);
  // Of the listed nodes, only 214051 and 214052 are taken as keys; "../x" and "123456789" must not
  // become file names, so nothing is written above the result folder.
  WriteFile((Measurement() / "plot_nodes.txt").string(), "214051\n../x\n123456789\n214052 7\n");
  for (const char* name : {"214051.gra", "214051.gtd", "214051.grr", "214051.txt", "214052.txt", "../x.txt",
                           "123456789.txt", "vimbra.txt", "sync.wav", "Last_Mic.txt"})
    WriteFile((Measurement() / name).string(), std::string("new ") + name);
  // An older result file is overwritten by the new one.
  WriteFile((out / "214051.txt").string(), "old");
  CalibrationResultFiles(Measurement(), out).CopyResultsToSetupFolder();
  for (const char* name : {"214051.gra", "214051.gtd", "214051.grr", "214051.txt", "214052.txt", "vimbra.txt",
                           "sync.wav", "Last_Mic.txt"})
    EXPECT_EQ(ReadBytes((out / name).string()), std::string("new ") + name) << name;
  for (const char* name : {"214052.gra", "123456789.txt"})
    EXPECT_FALSE(fs::exists(out / name)) << name;
  EXPECT_FALSE(fs::exists(out.parent_path() / "x.txt"));
}

// The phase alignment from the calibration window: asked first without results,
// then the last input calibration when no pass ran here, the network scanned
// and routed again and the master level at -25 dB.
TEST_F(BalivorToolsTest, TheWayIntoThePhaseAlignment) {
  OpenWindow();
  ASSERT_FALSE(HasFatalFailure());
  TFormBalivor& w = *Window();
  // The window's input device is handed to the phase dialog as TornevaleInputDevice, which the
  // watch checks.
  w.InputDeviceIndex = 1;
  int opened = 0;
  // Each opening of the phase dialog checks the device, the slider at -50 and that network frames
  // were sent since they were last cleared, then accepts or rejects it.
  const auto watch = [&](bool accept) {
    OnModal([&, accept](QDialog& d) {
      auto* phase = qobject_cast<TQELTornevale*>(&d);
      ASSERT_NE(phase, nullptr);
      ++opened;
      EXPECT_EQ(phase->TornevaleInputDevice, 1u);
      EXPECT_EQ(Slider(), -50);
      EXPECT_FALSE(network->Frames().empty()) << "scanned and routed";
      accept ? d.accept() : d.reject();
    });
  };

  // No results, No: nothing more.
  const int slider = Slider();
  dialogs.answers = {Answer::No};
  w.TornevaleClick();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4120});
  EXPECT_EQ(Slider(), slider);

  // Yes, no pass here and no "Loopback.txt": the message and gain 1.
  dialogs.shown.clear();
  dialogs.answers = {Answer::Yes};
  // The gain is set to 2, to show it falls back to 1 when "Loopback.txt" cannot be read.
  w.Recording().SetGain(2.0f);
  // Frames are cleared, so the watch sees only frames sent for this opening.
  network->ClearFrames();
  watch(true);
  w.TornevaleClick();
  EXPECT_EQ(opened, 1);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].text, QStringLiteral("Error in reading LoopBack.txt"));
  EXPECT_EQ(w.DigitalGain(), 1.0f);
  EXPECT_EQ(w.Memo->toPlainText().split('\n').back(), Str(920));

  // With results: imported first, no question; the gain and level from "Loopback.txt".
  WriteFile((Measurement() / "Loopback.txt").string(), "60\n0\nStudio Card\nCapture\n1.5");
  // A visible panel means there are results, so they are imported without the question and only
  // the import's box is shown.
  w.Panel2->show();
  w.Memo->clear();
  dialogs.shown.clear();
  network->ClearFrames();
  watch(false);
  w.TornevaleClick();
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{9500});
  EXPECT_TRUE(fs::exists(BalivorLevelsFilePath()));
  EXPECT_EQ(w.DigitalGain(), 1.5f);
  EXPECT_EQ(w.Recording().RecordingLevel, 60u);
  EXPECT_FALSE(MemoHas(Str(920)));
}

}  // namespace
