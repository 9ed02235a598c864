// The reference level dialog over the main window on the simulated network:
// the typed level's rounding, OK's stored level and flag, the router step
// that opens it and what closing it restores, and the test signal it sends.

#include <QCheckBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "calibration/spl_calibration.h"
#include "calibration/stereo_eq.h"
#include "engine/link.h"
#include "engine/password.h"
#include "shell/channel_strips.h"
#include "shell/level_scale.h"
#include "shell/manual_opener.h"
#include "shell/up_down.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

constexpr uint32_t kSubKey = 214001;
constexpr uint32_t kFirstMirel = 214051;

class SplCalibrationTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    path = Fixture("demo.qel");
  }
  void TearDown() override {
    PlaceholderPage::Register(PageClass::QELSPLCalibration);
    MainWindowTest::TearDown();
  }

  // The demo setup on its nodes, the dialog's factory registered.
  void OpenDemoOnline() {
    PlaceDemoNodes();
    OpenOnline(path);
    RegisterSplCalibrationPage(Main());
    network->ClearFrames();
  }
  TFormQELSPLCalibration* Dialog() const {
    return qobject_cast<TFormQELSPLCalibration*>(PageVariable(PageClass::QELSPLCalibration).data());
  }
  // Shows the dialog through the setup editor's reference level step and returns it by reference;
  // callers go on to use the dialog's widgets directly.
  TFormQELSPLCalibration& Open() {
    Main().ShowSetupEditorPage(SetupEditorStep::ReferenceLevel);
    TFormQELSPLCalibration* d = Dialog();
    EXPECT_NE(d, nullptr);
    return *d;
  }
  // The test-signal commands as (address, selector, bits).
  std::vector<std::array<int, 3>> TestSignals() const {
    std::vector<std::array<int, 3>> sent;
    for (const SimFrame& f : FramesOf(kCmdTestSignal)) {
      if (f.payload.size() >= 4) sent.push_back({f.address, f.payload[0], f.payload[3]});
    }
    return sent;
  }
  void TypeIntoLevel(const QString& keys) {
    // Each character goes in as a key press with only text and no key code, so the field's own key
    // handling decides what it keeps. For example, "8x4,7" ends up as "84.7".
    for (QChar c : keys) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(Dialog()->EditLevel, &press);
    }
  }
  void PressEnterInLevel() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(Dialog()->EditLevel, &press);
  }

  std::string path;
};

// Positions count half decibels: 84.2 gives 168.4, rounded to 168. Halves round up, so 84.25 gives
// 168.5, then 169. Anything over 100 dB clamps to 200, so 99.9 gives 199.8, then 200. Anything
// below 50 dB clamps to 100, and so does text that does not parse, including "nan", "inf" and an
// overflowing "1e400".
TEST(SplLevelRounding, TypedLevelsRoundToHalfDecibelsWithinTheRange) {
  const struct {
    const char* typed;
    int position;
  } cases[] = {{"84.2", 168}, {"84.25", 169}, {"84.6", 169}, {"84.75", 170}, {"84.74", 169},
               {"120", 200},  {"10", 100},    {"abc", 100},  {"", 100},      {"85", 170},
               {"1.2.3", 100}, {"inf", 100},  {"nan", 100},  {"1e400", 100}, {"99.9", 200}};
  for (const auto& c : cases) EXPECT_EQ(SplPositionFromText(c.typed), c.position) << '"' << c.typed << '"';
}

TEST_F(SplCalibrationTest, TheFieldShowsTheRoundedLevelWhenLeft) {
  OpenDemoOnline();
  TFormQELSPLCalibration& d = Open();
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"84.2", "84.0"}, {"84.25", "84.5"}, {"84.6", "84.5"}, {"84.75", "85.0"},
               {"120", "100.0"}, {"10", "50.0"},    {"abc", "50.0"}};
  for (const auto& c : cases) {
    d.EditLevel->setText(QString::fromLatin1(c.typed));
    // Leaving the field rewrites it as position / 2 with one decimal. For example, "84.25" gives
    // position 169, shown as "84.5".
    d.EditLevelExit();
    EXPECT_EQ(d.EditLevel->text().toStdString(), c.shown) << c.typed;
  }
  // The keys: ',' is a decimal point, a letter is dropped, Enter leaves the field.
  d.EditLevel->clear();
  TypeIntoLevel(QStringLiteral("8x4,7"));
  EXPECT_EQ(d.EditLevel->text(), QStringLiteral("84.7"));
  PressEnterInLevel();
  EXPECT_EQ(d.EditLevel->text(), QStringLiteral("84.5"));
  EXPECT_EQ(d.UpDownLevel->Position(), 169);
  // One step up from 169 gives 170, so the field follows the spinner and shows "85.0".
  d.UpDownLevel->Step(1);
  EXPECT_EQ(d.EditLevel->text(), QStringLiteral("85.0"));
  EXPECT_TRUE(Dialog()) << "Enter neither closes nor confirms the dialog";
}

TEST_F(SplCalibrationTest, OkStoresTheLevelAndFlagAndSavesWithoutThePassword) {
  const struct {
    bool enabled;
    std::vector<int32_t> messages;
    uint8_t flag;
  } cases[] = {{false, {4633}, 1}, {true, {}, 0}};
  for (const auto& c : cases) {
    // Each case starts from a fresh main window, so the password, the stored level and the open
    // dialog of the previous case do not carry over.
    Restart();
    path = Fixture("demo.qel");
    OpenDemoOnline();
    // With a password set, saving would normally ask for it; the prompts check below proves that
    // OK saves without asking.
    ASSERT_TRUE(SetPassword("secret"));
    TFormQELSPLCalibration& d = Open();
    d.EditLevel->setText(QStringLiteral("84.25"));
    d.EditLevelExit();
    d.CheckBoxDisable->setChecked(c.enabled);
    dialogs.shown.clear();
    d.ButtonFinish->click();
    EXPECT_EQ(dialogs.Ids(), c.messages) << c.enabled;
    float level = 0;
    // Both values start away from what is expected, so a read that writes nothing cannot pass.
    uint8_t flag = 9;
    GetOrSetReferenceLevel(false, level, flag);
    EXPECT_FLOAT_EQ(level, 84.5f);
    EXPECT_EQ(flag, c.flag);
    EXPECT_FALSE(IsSetupModified()) << "saved";
    EXPECT_TRUE(prompts.captions.empty()) << "without the password question";
    // Deferred deletions run here, so a null Dialog() shows that OK really closed the dialog.
    DeleteClosedWindows();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(Main().CurrentForm(), &Main());
  }
}

TEST_F(SplCalibrationTest, CancelStoresNothing) {
  OpenDemoOnline();
  float before = 0;
  uint8_t flagBefore = 0;
  GetOrSetReferenceLevel(false, before, flagBefore);
  TFormQELSPLCalibration& d = Open();
  d.EditLevel->setText(QStringLiteral("91"));
  d.EditLevelExit();
  // A checked box means flag 0, so setting it to flagBefore != 0 flips it against the stored flag.
  // Cancel must therefore throw away a changed box as well as a changed level.
  d.CheckBoxDisable->setChecked(flagBefore != 0);
  d.ButtonCancel->click();
  float level = 0;
  uint8_t flag = 0;
  GetOrSetReferenceLevel(false, level, flag);
  EXPECT_EQ(level, before);
  EXPECT_EQ(flag, flagBefore);
  EXPECT_FALSE(IsSetupModified());
}

TEST_F(SplCalibrationTest, TheMenuReleasesMuteAndDimAndClosingRestoresTheMainWindow) {
  OpenDemoOnline();
  // Volume, mute, dim and solo are all engaged first, so the checks below can see what opening the
  // dialog from the menu releases and what closing it restores.
  MainControls(Main()).Slider_Volume->setValue(-25);
  MainControls(Main()).ButtonMute->setChecked(true);
  Main().Button_Mute_Click();
  MainControls(Main()).ButtonDim->setChecked(true);
  Main().ButtonDimClick();
  Main().Strips().SoloButton(0)->setChecked(true);
  network->ClearFrames();

  Main().CalibrateSPLlevel1Click();
  TFormQELSPLCalibration* d = Dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(Main().CurrentForm(), d);
  EXPECT_FALSE(Main().isVisible());
  EXPECT_FALSE(Main().MuteAllDown());
  EXPECT_FALSE(MainControls(Main()).ButtonDim->isChecked());
  // The volume of -25 is kept aside while the live level drops to -40; after closing, Level() is
  // -25 again.
  EXPECT_EQ(Main().KeptLevel().count(), -25);
  EXPECT_EQ(Main().Level().count(), -40);
  const std::vector<SimFrame> modes = FramesOf(kCmdNodeMode);
  ASSERT_FALSE(modes.empty());
  bool normalBroadcast = false;
  // Any frame since the clear counts, not only the last one: a broadcast to 0xFF with payload {7}.
  for (const SimFrame& f : modes) normalBroadcast = normalBroadcast || (f.address == 0xFF && f.payload == std::vector<uint8_t>{7});
  EXPECT_TRUE(normalBroadcast) << "every node normal, Mute All released";
  // Only the last test-signal command is checked, the one sent to the first loudspeaker.
  EXPECT_EQ(TestSignals().back(), (std::array<int, 3>{AddressOf(kFirstMirel), 4, 0}))
      << "the first loudspeaker is found, its test signal off";

  d->close();
  DeleteClosedWindows();
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_EQ(Main().Level().count(), -25);
  EXPECT_FALSE(Main().Strips().SoloButton(0)->isChecked()) << "Play All";
}

TEST_F(SplCalibrationTest, FindAndSwitchPlayTheNoiseOnTheNextLoudspeaker) {
  OpenDemoOnline();
  TFormQELSPLCalibration& d = Open();
  const int first = AddressOf(kFirstMirel);
  const int second = AddressOf(kFirstMirel + 1);
  network->ClearFrames();

  // The switch starts at "Off", so one click turns it on and sends exactly one "on" command, to
  // the first loudspeaker.
  d.ButtonSwitch->click();
  EXPECT_EQ(d.ButtonSwitch->text(), QStringLiteral("On"));
  EXPECT_EQ(TestSignals(), (std::vector<std::array<int, 3>>{{first, 4, 3}}));

  network->ClearFrames();
  d.ButtonNextLS->click();
  const std::vector<SimFrame> frames = network->Frames();
  ASSERT_FALSE(frames.empty());
  // The broadcast mode frame must come first, before the "on" command to the newly selected
  // loudspeaker.
  EXPECT_EQ(frames.front().command, kCmdNodeMode);
  EXPECT_EQ(frames.front().address, 0xFF);
  EXPECT_EQ(frames.front().payload, std::vector<uint8_t>{7});
  EXPECT_EQ(GetSelectedNode(), second);
  EXPECT_EQ(TestSignals().back(), (std::array<int, 3>{second, 4, 3})) << "the switch is still on";
  // Every test-signal command since the clear is checked, not just the last one.
  for (const auto& s : TestSignals()) EXPECT_NE(s[0], AddressOf(kSubKey)) << "never the subwoofer";

  network->ClearFrames();
  d.ButtonSwitch->click();
  EXPECT_EQ(d.ButtonSwitch->text(), QStringLiteral("Off"));
  EXPECT_EQ(TestSignals(), (std::vector<std::array<int, 3>>{{second, 4, 0}}));
}

// Without a loudspeaker online the selection names the interface's address or
// a node that is gone: the switch sends nothing there.
TEST_F(SplCalibrationTest, SwitchSendsNothingWithoutAnOnlineLoudspeaker) {
  const struct {
    const char* what;
    std::function<void()> open;
  } cases[] = {
      {"demo mode", [&] {
         OpenInDemo(path);
         RegisterSplCalibrationPage(Main());
       }},
      {"loudspeakers vanished", [&] {
         OpenDemoOnline();
         Open();
         // Three consecutive identifiers from kFirstMirel are marked absent, and the poll tick
         // lets the program notice they are gone.
         for (uint32_t i = 0; i < 3; ++i) network->NodeWithIdentifier(kFirstMirel + i)->present = false;
         TickThroughPoll();
       }},
  };
  for (const auto& c : cases) {
    Restart();
    path = Fixture("demo.qel");
    c.open();
    TFormQELSPLCalibration* d = Dialog();
    if (!d) d = &Open();
    network->ClearFrames();
    d->ButtonSwitch->click();
    // On, next, off: the same sequence that sends commands when loudspeakers are online.
    d->ButtonNextLS->click();
    d->ButtonSwitch->click();
    EXPECT_TRUE(TestSignals().empty()) << c.what;
    d->close();
    DeleteClosedWindows();
  }
}

TEST_F(SplCalibrationTest, TheDialogShowsTheStoredLevelAndItsFlag) {
  OpenDemoOnline();
  float level = 79.3f;
  uint8_t flag = 0;
  GetOrSetReferenceLevel(true, level, flag);
  TFormQELSPLCalibration& d = Open();
  // 79.3 dB is 158.6 half decibels, which is cut down to 158 and shown as "79.0" rather than
  // rounded up.
  EXPECT_EQ(d.EditLevel->text(), QStringLiteral("79.0")) << "truncated to the half dB below";
  EXPECT_TRUE(d.CheckBoxDisable->isChecked());
  EXPECT_EQ(d.ButtonSwitch->text(), QStringLiteral("Off"));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Korvena Ambrevalint Virelan - Reference Level Calibration"));
}

// F1 anywhere in the dialog, also in a field, opens the manual at the dialog's page.
TEST_F(SplCalibrationTest, F1OpensTheManualAtTheDialogsPage) {
  // FindProgram finds only "atril", StartDetached records its first argument as the destination,
  // and OpenUrl reports failure, so a fallback to opening a URL records nothing.
  class Viewer final : public ManualLauncher {
   public:
    QString FindProgram(const QString& name) override {
      return name == QStringLiteral("atril") ? QStringLiteral("/usr/bin/atril") : QString();
    }
    bool StartDetached(const QString&, const QStringList& arguments) override {
      destinations.push_back(arguments.front());
      return true;
    }
    bool OpenUrl(const QUrl&) override { return false; }
    std::vector<QString> destinations;
  } viewer;
  SetManualLauncher(&viewer);
  OpenDemoOnline();
  // A minimal PDF header and end marker are enough for the manual file to exist where the program
  // looks for it.
  WriteFile(GetDataFolder() + "Manual.pdf", "%PDF-1.4\n%%EOF\n");
  PairChoices choices;
  // A second dialog is included to show that each dialog sends its own manual destination.
  TFormStereoEq pairs(choices, folder.Path(), 0, 0);
  pairs.show();
  const struct {
    QWidget* target;
    const char* destination;
  } cases[] = {{Open().EditLevel, "--named-dest=65"}, {pairs.ListPairs, "--named-dest=36"}};
  for (const auto& c : cases) {
    viewer.destinations.clear();
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(c.target, &f1);
    // On failure, the text of the last message shown is printed, which gives a clue to why no
    // viewer was started.
    EXPECT_EQ(viewer.destinations, std::vector<QString>{QString::fromLatin1(c.destination)})
        << (dialogs.shown.empty() ? std::string() : dialogs.shown.back().text.toStdString());
  }
  // The launcher is cleared so that later tests do not reach this viewer, which ends with the
  // test.
  SetManualLauncher(nullptr);
}

}  // namespace
