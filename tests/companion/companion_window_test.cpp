// The companion's window: start to the tray, registration failures, the
// "Enabled" boxes, labels from the grab table, saving, drops and hotkeys.

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyleFactory>
#include <QUrl>
#include <filesystem>
#include <stdexcept>

#include "companion/companion_settings.h"
#include "tests/companion/companion_fixture.h"
#include "tests/shell/look_checks.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/X.h>
#include <X11/keysym.h>

namespace {

using State = CompanionStates::State;

TEST_F(CompanionWindowTest, StartsInTheTrayHoldingEveryHotkey) {
  Make();
  EXPECT_EQ(form->windowTitle(), "QEL Tessarin  1.0.4");
  // Building the form creates its settings folder; the setup folder is only a path for the file
  // dialog and is not made.
  EXPECT_TRUE(std::filesystem::is_directory(Home() + "/Korvena/QEL Tessarin"));
  EXPECT_FALSE(std::filesystem::exists(Home() + "/Korvena/Ambrevalint Virelan")) << "only the file dialog starts there";
  EXPECT_EQ(form->SetupFolder().toStdString(), Home() + "/Korvena/Ambrevalint Virelan/Setup Files/");
  Start();
  EXPECT_EQ(form->States().Current(), State::InTray);
  EXPECT_FALSE(form->isVisible());
  // Eleven ids are held, the full registration list 1 to 5, 11 to 13 and 18 to 20; id 12, Volume
  // Up, is Shift+Home with the default list indexes.
  EXPECT_EQ(grabber.held.size(), 11u);
  EXPECT_EQ(grabber.held.at(12).keysym, static_cast<uint32_t>(XK_Home));
  EXPECT_EQ(grabber.held.at(12).modifiers, static_cast<uint32_t>(ShiftMask));
  // Opening releases every grab, so the held map is empty.
  form->States().OpenRequested();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(grabber.held.empty());
}

// Here the state is InTray while the window stays visible and only minimised.
TEST_F(CompanionWindowTest, WithoutATrayTheWindowIsMinimisedNeverHidden) {
  Make(true, false);
  Start();
  EXPECT_EQ(form->States().Current(), State::InTray);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->isMinimized());
  EXPECT_EQ(grabber.held.size(), 11u);
}

// No window manager: the minimised window stays on screen, and its buttons are used there.
TEST_F(CompanionWindowTest, AWindowLeftOnScreenAnswersItsButtons) {
  Make(true, false);
  Start();
  ASSERT_EQ(form->States().Current(), State::InTray);
  form->Edit(0)->setText("/a/first.qel");
  answer = CompanionStates::SaveAnswer::Yes;
  // Yes writes the settings and returns to the tray state; the hotkeys are grabbed again, so all
  // eleven are held afterwards.
  form->ButtonSaveClick();
  EXPECT_EQ(LoadCompanionSettings(IniPath()).setups[0], "/a/first.qel") << "Yes writes the settings";
  EXPECT_EQ(form->States().Current(), State::InTray);
  EXPECT_EQ(grabber.held.size(), 11u);

  form->Edit(0)->setText("/a/dropped.qel");
  // The minimise button acts as Cancel: the settings are reloaded from the file, so row 0 shows
  // the saved path again.
  form->ButtonMinimizeClick();
  EXPECT_EQ(form->Edit(0)->text(), "/a/first.qel") << "Cancel drops the edits";
  EXPECT_EQ(form->States().Current(), State::InTray);
  EXPECT_EQ(grabber.held.size(), 11u);
}

TEST_F(CompanionWindowTest, AFailedRegistrationNamesTheFirstFailureAndReleasesAll) {
  // Ids 12 and 13 fail; every id is still tried in registration order, the message names only the
  // first failure (12, Volume Up), and all grabs are then released.
  grabber.failing = {12, 13};
  Make();
  Start();
  EXPECT_EQ(grabber.tried, (std::vector<int>{1, 2, 3, 4, 5, 11, 12, 13, 18, 19, 20})) << "later ids still tried";
  EXPECT_EQ(form->States().Current(), State::Open);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(grabber.held.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Hotkey definition failed. Some other application may use defined key combination (e.g. "
            "QEL_Rilo_Tessarin).\nClose other application or try to change the Key Modifier.\n[Failed shortcut: "
            "Volume Up]");
}

TEST_F(CompanionWindowTest, OutsideX11NothingIsGrabbedAndOurTextShows) {
  // In this setup no grab is attempted; the window opens and shows the hotkeys-unavailable text.
  Make(false);
  Start();
  EXPECT_EQ(form->States().Current(), State::Open);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(messages, std::vector<QString>{"Global hotkeys need X11; Wayland is not supported."});
}

TEST_F(CompanionWindowTest, AnUncheckedFunctionIsNotGrabbed) {
  // Its conflict would otherwise fail the whole registration.
  WriteIni("[Enabled]\nVolume_Up=0\nSetup_2=0\n");
  // Id 12 would fail, but Volume_Up is unchecked so it is never grabbed, and Setup_2 off removes
  // id 2: 11 minus 2 leaves 9 held, with no message.
  grabber.failing = {12};
  Make();
  Start();
  EXPECT_EQ(form->States().Current(), State::InTray);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(grabber.held.count(12), 0u);
  EXPECT_EQ(grabber.held.count(2), 0u);
  EXPECT_EQ(grabber.held.size(), 9u);
  EXPECT_FALSE(form->EnabledBox(kEnabledVolumeUp)->isChecked());
}

// Each case rewrites the file and builds a new form; held is cleared first so count(3) reflects
// only this form's grab of the third setup key.
TEST_F(CompanionWindowTest, LabelsAgreeWithTheGrab) {
  struct Case {
    const char* ini;
    const char* setupLabel;  // row 3
    const char* modifierLabel;
    uint32_t mask;
    uint32_t setupKey;
  } cases[] = {
      {"", "Shift + F3", "Shift + ", ShiftMask, XK_F3},
      {"[Keys]\nAlt_Key=2\n", "Alt + F3", "Alt + ", Mod1Mask, XK_F3},
      {"[Keys]\nAlt_Key=1\nSel_Key=1\n", "Ctrl + 3", "Ctrl + ", ControlMask, XK_3},
      // Indexes outside their lists: the grab's "any other" rows, and labels to match.
      {"[Keys]\nAlt_Key=9\nSel_Key=9\n", "Shift + Alt + 3", "Shift + Alt + ", ShiftMask | Mod1Mask, XK_3},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    grabber.held.clear();
    Make();
    Start();
    EXPECT_EQ(form->SetupKeyLabelOf(2)->text().toStdString(), c.setupLabel) << c.ini;
    // All six modifier labels show the same text as the mask grabbed.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(form->ModifierLabelOf(i)->text().toStdString(), c.modifierLabel) << c.ini;
    ASSERT_EQ(grabber.held.count(3), 1u) << c.ini;
    EXPECT_EQ(grabber.held.at(3).modifiers, c.mask) << c.ini;
    EXPECT_EQ(grabber.held.at(3).keysym, c.setupKey) << c.ini;
  }
}

TEST_F(CompanionWindowTest, EditsSurviveOnlyThroughSaveSettings) {
  WriteIni("[Form]\nTop=7\n");
  Make();
  Start();
  form->States().OpenRequested();
  form->Edit(0)->setText("/a/first.qel");
  // Item 1 of the first list is the Ctrl modifier; after the Yes save this shows up as ControlMask
  // on id 1 and modifier 1 in the file.
  form->List(0)->setCurrentIndex(1);
  answer = CompanionStates::SaveAnswer::No;
  form->ButtonSaveClick();
  // No reloads from the file, which still holds the defaults: an empty row and list index 0.
  EXPECT_EQ(form->Edit(0)->text(), "") << "No drops the edits";
  EXPECT_EQ(form->List(0)->currentIndex(), 0);

  form->States().OpenRequested();
  form->Edit(0)->setText("/a/first.qel");
  form->List(0)->setCurrentIndex(1);
  answer = CompanionStates::SaveAnswer::Cancel;
  form->ButtonSaveClick();
  EXPECT_EQ(form->States().Current(), State::Open);
  EXPECT_EQ(form->Edit(0)->text(), "/a/first.qel");

  form->close();  // the close box: back to the tray, edits dropped
  EXPECT_EQ(form->States().Current(), State::InTray);
  EXPECT_EQ(form->Edit(0)->text(), "");

  form->States().OpenRequested();
  form->Edit(0)->setText("/a/first.qel");
  form->List(0)->setCurrentIndex(1);
  answer = CompanionStates::SaveAnswer::Yes;
  form->ButtonSaveClick();
  EXPECT_EQ(form->States().Current(), State::InTray);
  EXPECT_EQ(form->Edit(0)->text(), "/a/first.qel");
  EXPECT_EQ(grabber.held.at(1).modifiers, static_cast<uint32_t>(ControlMask)) << "the new keys take effect at once";
  const CompanionSettings saved = LoadCompanionSettings(IniPath());
  EXPECT_EQ(saved.setups[0], "/a/first.qel");
  EXPECT_EQ(saved.keys.modifier, 1);
  // Top=7 came only from the file's [Form], so the save kept that section.
  EXPECT_EQ(saved.top, 7) << "[Form] kept";

  form->States().OpenRequested();
  // The browse click puts this path into row 4's edit; Cancel then reloads the saved settings,
  // whose fifth setup is empty.
  browsed = "/b/chosen.qel";
  form->BrowseClick(4);
  EXPECT_EQ(form->Edit(4)->text(), "/b/chosen.qel");
  form->ButtonMinimizeClick();
  EXPECT_EQ(form->Edit(4)->text(), "") << "Cancel reloads";
}

TEST_F(CompanionWindowTest, AFailedSaveSaysSoInAnErrorBoxThatNamesTheFolder) {
  // A folder where the file should be: no save can replace it, whoever runs the test.
  std::filesystem::create_directories(IniPath());
  Make();
  Start();
  form->States().OpenRequested();
  form->Edit(0)->setText("/a/first.qel");
  answer = CompanionStates::SaveAnswer::Yes;
  form->ButtonSaveClick();
  EXPECT_TRUE(messages.empty()) << "not in the information box";
  ASSERT_EQ(errors.size(), 1u);
  // The error text must open with a sentence naming the settings folder, then a second line
  // starting with a capital letter, and end with a full stop.
  const QString folder = QString::fromStdString(Home() + "/Korvena/QEL Tessarin");
  EXPECT_TRUE(errors[0].startsWith("The settings cannot be saved in the folder " + folder + ".\n")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].back() == '.' && errors[0].section('\n', 1).front().isUpper()) << errors[0].toStdString();
  EXPECT_EQ(form->States().Current(), State::Open) << "the edits stay for another try";
  EXPECT_EQ(form->Edit(0)->text(), "/a/first.qel");
}

TEST_F(CompanionWindowTest, WithoutAHomeNoFolderIsMade) {
  // Both an empty HOME and a relative one are refused: the constructor throws a runtime_error
  // mentioning HOME, and no folder is created under that value.
  for (const char* home : {"", "relative/home"}) {
    TForm1::Seams seams;
    seams.home = QString::fromLatin1(home);
    seams.showMessage = [this](const QString& text) { messages.push_back(text); };
    try {
      TForm1 refused(std::move(seams));
      // Reached only if the constructor returned instead of throwing.
      ADD_FAILURE() << "made its folders under '" << home << "'";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("HOME is not set"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(std::string(home) + "/Korvena"));
  }
}

// Each drop test starts with the form built, shown and opened, so the edits are visible at their
// laid-out positions.
class CompanionDropTest : public CompanionWindowTest {
 protected:
  void SetUp() override {
    CompanionWindowTest::SetUp();
    Make();
    form->show();
    form->States().OpenRequested();
  }
  // Maps a point inside row's edit, such as (5, 5), into the form's coordinates, where the drop is
  // sent.
  QPoint EditPoint(int row, int dx, int dy) const {
    return form->Edit(row)->mapTo(form.get(), QPoint(dx, dy));
  }
  void Drop(const QList<QUrl>& urls, QPoint where) {
    QMimeData data;
    data.setUrls(urls);
    // A drop goes to the widget the drag entered, as on a desktop.
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &enter);
    QDropEvent event(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &event);
  }
};

// An all-upper ".QEL" is accepted, while a mixed-case ".Qel" is refused with the message below and
// leaves the edit empty.
TEST_F(CompanionDropTest, SetupFilesGoIntoTheEditUnderThePoint) {
  const QString refused = "Not allowed file type (file extension should be *.qel)";
  Drop({QUrl::fromLocalFile("/s/upper.QEL")}, EditPoint(2, 5, 5));
  EXPECT_EQ(form->Edit(2)->text(), "/s/upper.QEL");
  EXPECT_TRUE(messages.empty());

  Drop({QUrl::fromLocalFile("/s/mixed.Qel")}, EditPoint(1, 5, 5));
  EXPECT_EQ(form->Edit(1)->text(), "");
  EXPECT_EQ(messages, std::vector<QString>{refused});

  messages.clear();
  // x = 0 and y = height lie on the edit's border and (2, 2) lies outside every edit; all three
  // drops are ignored without a message.
  Drop({QUrl::fromLocalFile("/s/border.qel")}, EditPoint(1, 0, 5));
  Drop({QUrl::fromLocalFile("/s/border.qel")}, EditPoint(1, 5, form->Edit(1)->height()));
  Drop({QUrl::fromLocalFile("/s/outside.qel")}, QPoint(2, 2));
  EXPECT_EQ(form->Edit(1)->text(), "") << "a border pixel is not inside";
  EXPECT_TRUE(messages.empty()) << "ignored silently";

  // Of four URLs only the local .qel file is taken; the .txt, the http URL and the .exe are each
  // refused with one message.
  Drop({QUrl::fromLocalFile("/s/a.txt"), QUrl::fromLocalFile("/s/b.qel"), QUrl("http://example.com/c.qel"),
        QUrl::fromLocalFile("/s/d.exe")},
       EditPoint(4, 3, 3));
  EXPECT_EQ(form->Edit(4)->text(), "/s/b.qel");
  EXPECT_EQ(messages.size(), 3u) << "once per refused file, the others still handled";
  // The edits themselves do not accept drops; the form handles every drop and picks the row by
  // position.
  for (int row = 0; row < 5; ++row) EXPECT_FALSE(form->Edit(row)->acceptDrops()) << row;
}

class CompanionHotkeyTest : public CompanionWindowTest {};

TEST_F(CompanionHotkeyTest, HotkeysWithoutQelStartItForSetupsOnly) {
  const QString first = MakeSetup("first.qel");
  const QString third = MakeSetup("third.qel");
  WriteIni("[Setups]\nSetup_1=" + first.toStdString() + "\nSetup_3=" + third.toStdString() + "\n");
  Make();
  Start();
  // No socket exists at this path, so QEL is not found: setup ids start QEL with their paths and
  // volume ids are dropped.
  socketPath = QString::fromStdString(Home() + "/no.socket");
  // Ids 6, 14 and 0 are not in the hotkey table and do nothing; only ids 1 and 3 start QEL, with
  // rows 0 and 2.
  for (int id : {1, 3, 11, 12, 13, 18, 19, 20, 6, 14, 0}) grabber.onPressed(id);
  EXPECT_EQ(started, (std::vector<QString>{first, third}));
  EXPECT_TRUE(messages.empty());
  // Row 1 was never set, so its empty path is refused as "File not found []" and nothing more is
  // started.
  grabber.onPressed(2);
  EXPECT_EQ(messages, std::vector<QString>{"File not found []"}) << "an empty row";
  EXPECT_EQ(started.size(), 2u);
}

}  // namespace

namespace {

TEST_F(CompanionWindowTest, LooksAsLaidOut) {
  App().setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  Make();
  form->show();
  form->States().OpenRequested();
  // A few passes of the event loop let the shown window finish its layout before sizes are read.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(form->List(1)->currentText(), "Function Keys ( F1 - F5 )");
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(form->SetupKeyLabelOf(row)->text(), QStringLiteral("Shift + F%1").arg(row + 1));
  }
  for (int box = 0; box < 9; ++box) EXPECT_TRUE(form->EnabledBox(box)->isChecked()) << box;
  // Nothing cut: every label and button has at least the room its text asks for.
  for (QWidget* w : form->findChildren<QWidget*>()) {
    // Only visible labels and buttons are checked; word-wrapped labels are skipped because their
    // text can wrap into less width than the hint.
    if (!w->isVisible() || (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w))) continue;
    if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) continue;
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->metaObject()->className();
    EXPECT_TRUE(form->rect().contains(QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size())));
  }
  SaveScreenshot(form->grab(), "companion_window.png");
}

}  // namespace
