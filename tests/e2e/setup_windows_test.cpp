// The System Setup editor's windows on a private X server of 1600x1200, as a
// user moves them and types into them: with no window manager, or under
// openbox when the program is given "--openbox" (one window manager a
// process: Qt reads what the manager supports when it connects). Windows are
// dragged by their title bars under openbox and moved as a program moves them
// without a manager; keys are typed by xdotool with the pointer far away.
// Exits 77 (skipped) where Xvfb, xdotool or openbox is not installed.

#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "companion/main_shortcut.h"
#include "editors/loudspeaker_editor.h"
#include "editors/subwoofer_editor.h"
#include "editors/system_setup.h"
#include "editors/wizard_connections.h"
#include "editors/wizard_groups.h"
#include "engine/id_tone.h"
#include "shell/level_window.h"
#include "shell/start_window.h"
#include "shell/volume_window.h"
#include "shell/window_placement.h"
#include "tests/editors/cabling_fixture.h"
#include "tests/editors/system_setup_fixture.h"
#include "tests/shell/look_checks.h"
#include "tests/support/box_answer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tests/support/x_server.h"
#include "tests/support/xdotool.h"
// Last: Xlib's macros clash with the headers above.
#include "tests/support/window_manager.h"

namespace {

bool underOpenbox = false;
std::string display;

QString Number(int n) { return QString::number(n); }

// The pointer moved there at once, as a hand lands it.
void PointerTo(QPoint at) { Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), Number(at.x()), Number(at.y())}); }

void ClickAt(QPoint at) {
  PointerTo(at);
  Xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

void Type(const QString& keys) { Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), keys}); }

void PressKey(const QString& key) { Xdotool({QStringLiteral("key"), key}); }

// Everything on the screen, as the user sees it.
void SaveScreen(const std::string& name) {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  // Painted now, not when the window system's exposures of a window that just moved come in.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) w->repaint();
  }
  QApplication::sync();
  const std::string file = name + (underOpenbox ? "_openbox.png" : "_no_window_manager.png");
  SaveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0), file);
}

QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Framed by openbox (when it runs) and shown there, as Qt knows it: the
// windows place themselves by the frames Qt reports.
bool Settled(const QWidget& w) { return w.isVisible() && (!underOpenbox || w.frameGeometry() != w.geometry()); }

// Framed by openbox as the X server says: Qt keeps the margins it saw last,
// and a reparenting that moves nothing on the screen does not make it look
// again, so a window that places nothing by its frame waits for this one.
bool FramedOnScreen(const QWidget& w) {
  if (!w.isVisible()) return false;
  if (!underOpenbox) return true;
  const std::optional<QMargins> extents = FrameExtents(display, w.winId());
  return extents && !extents->isNull();
}

class SetupWindows : public SystemSetupTest {
 protected:
  void SetUp() override {
    SystemSetupTest::SetUp();
    UseSkin(App());
    OpenInDemo(EditorsSetup());
    // The user opens the editor from the main window as it stands on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main(), kTestWaitMs));
    ASSERT_TRUE(RunEventsUntil([this] { return Settled(Main()); }));
    ShowEditor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormQELSystemSetup.data(), kTestWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormQELVolume.data(), kTestWaitMs));
  }
  void TearDown() override {
    SystemSetupTest::TearDown();
    DropSkin(App());
  }

  // The frame as the window system reports it: the client area and, under openbox, the frame's extents.
  static QRect Frame(const QWidget& w) { return w.frameGeometry(); }

  // The volume window at w's left, tops level, both whole on the screen.
  static bool DockedOnScreen(const QWidget& w) {
    if (!Settled(w) || !Settled(*FormQELVolume)) return false;
    const QRect volume = Frame(*FormQELVolume);
    const QRect frame = Frame(w);
    return volume.right() + 1 == frame.left() && volume.top() == frame.top() && Area().contains(volume.united(frame));
  }
  static std::string Where(const QWidget& w) {
    const QRect v = Frame(*FormQELVolume), f = Frame(w);
    return QStringLiteral("volume %1,%2 %3x%4; window %5,%6 %7x%8")
        .arg(v.x()).arg(v.y()).arg(v.width()).arg(v.height())
        .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
        .toStdString();
  }

  // Moves the window's frame by the offset: dragged by its title bar under
  // openbox, without a window manager as a program moves it.
  static void MoveBy(QWidget& w, QPoint by) {
    // Where the user sees it: mapped, and framed under openbox.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kTestWaitMs));
    ASSERT_TRUE(RunEventsUntil([&w] { return Settled(w); }));
    const QRect frame = Frame(w);
    if (!underOpenbox) {
      const QPoint to = frame.topLeft() + by;
      Xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), Number(w.winId()), Number(to.x()), Number(to.y())});
      return;
    }
    // The title bar's middle: above the client area, clear of the buttons.
    const QPoint grip(frame.left() + frame.width() / 3, (frame.top() + w.geometry().top()) / 2);
    PointerTo(grip);
    Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int step = 1; step <= 8; ++step) PointerTo(grip + by * step / 8);
    Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
  }

  // The node's row selected and "Edit Acoustical Settings" clicked: the editor it opens. The
  // setup is analog, where the button stays disabled for a subwoofer: its editor opens as the
  // button would open it in a digital setup.
  QWidget* OpenAcousticEditor(int32_t key, PageClass page) {
    QTreeWidget* list = SetupEditor().ListViewLS;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      if (list->topLevelItem(row)->text(0).endsWith(QStringLiteral(", ") + QString::number(key))) Select(list, row);
    }
    EXPECT_EQ(GetSelectedNode(), FindNodeByKey(key));
    QPushButton* edit = SetupEditor().ButtonEditAcoustic;
    if (edit->isEnabled()) {
      ClickAt(edit->mapToGlobal(edit->rect().center()));
    } else {
      SetupEditor().EditAcousticSetup();
    }
    EXPECT_TRUE(RunEventsUntil([page] { return PageVariable(page) && PageVariable(page)->isVisible(); }))
        << "no editor opened";
    QWidget* editor = PageVariable(page);
    if (editor) {
      EXPECT_TRUE(RunEventsUntil([editor] { return DockedOnScreen(*editor); })) << Where(*editor);
    }
    return editor;
  }
};

// The first opening of the System Setup editor already has the volume window
// level at its left, under openbox as without a window manager.
TEST_F(SetupWindows, TheSystemSetupEditorOpensWithTheVolumeWindowLevelAtItsLeft) {
  EXPECT_TRUE(RunEventsUntil([] { return DockedOnScreen(*FormQELSystemSetup); })) << Where(*FormQELSystemSetup);
  SaveScreen("setup_editor_opened");
}

// Dragged to the left edge, an editor stops where the volume window still
// fits at its left; the volume window dragged far right stops where the
// editor still fits at its right.
TEST_F(SetupWindows, DraggingEitherWindowOfThePairKeepsBothOnTheScreen) {
  QWidget* speaker = OpenAcousticEditor(kHapsuKey, PageClass::QELMonitorSetup);
  ASSERT_NE(speaker, nullptr);
  MoveBy(*speaker, QPoint(-Frame(*speaker).left() - 100, 0));
  EXPECT_TRUE(RunEventsUntil([speaker] { return DockedOnScreen(*speaker) && Frame(*FormQELVolume).left() == Area().left(); }))
      << Where(*speaker);
  SaveScreen("loudspeaker_editor_dragged_left");
  speaker->close();
  ASSERT_TRUE(RunEventsUntil([] { return FormQELSystemSetup->isVisible(); }));

  // Only the user drags the volume window, with a window manager's frame; it moves the window beside it.
  if (underOpenbox) {
    QWidget* sub = OpenAcousticEditor(kSubKey, PageClass::QELSubwooferSetup);
    ASSERT_NE(sub, nullptr);
    MoveBy(*FormQELVolume, QPoint(Area().right() - Frame(*FormQELVolume).left(), 0));
    EXPECT_TRUE(RunEventsUntil([sub] { return DockedOnScreen(*sub) && Frame(*sub).right() == Area().right(); }))
        << Where(*sub);
    SaveScreen("volume_window_dragged_right");
    sub->close();
    ASSERT_TRUE(RunEventsUntil([] { return FormQELSystemSetup->isVisible(); }));
  }

  MoveBy(*FormQELSystemSetup, QPoint(-Frame(*FormQELSystemSetup).left() - 100, 0));
  EXPECT_TRUE(RunEventsUntil([] {
    return DockedOnScreen(*FormQELSystemSetup) && Frame(*FormQELVolume).left() == Area().left();
  })) << Where(*FormQELSystemSetup);
}

// The window an editor opens has the keyboard: Tab moves through its
// controls and typed keys reach it with the pointer far away.
TEST_F(SetupWindows, WindowsTheEditorOpensTakeTheKeyboard) {
  for (const auto& [key, page] : {std::pair{kHapsuKey, PageClass::QELMonitorSetup}, std::pair{kSubKey, PageClass::QELSubwooferSetup}}) {
    QWidget* editor = OpenAcousticEditor(key, page);
    ASSERT_NE(editor, nullptr);
    PointerTo({Area().right() - 5, Area().bottom() - 5});
    EXPECT_TRUE(RunEventsUntil([editor] { return XFocus(display) == editor->winId() && editor->isActiveWindow(); }))
        << PageClassName(page) << ": X focus on " << XFocus(display);
    QWidget* before = QApplication::focusWidget();
    PressKey(QStringLiteral("Tab"));
    EXPECT_TRUE(RunEventsUntil([before] { return QApplication::focusWidget() && QApplication::focusWidget() != before; }))
        << PageClassName(page) << ": Tab moved nothing";
    editor->close();
    ASSERT_TRUE(RunEventsUntil([] { return FormQELSystemSetup->isVisible(); }));
  }

  // Group Definition, from the group list's Edit: its name field takes what is typed.
  SetupEditor().ListViewGroup->setCurrentItem(SetupEditor().ListViewGroup->topLevelItem(0));
  QPushButton* edit = SetupEditor().ButtonEditGroup;
  ClickAt(edit->mapToGlobal(edit->rect().center()));
  ASSERT_TRUE(RunEventsUntil([] { return PageVariable(PageClass::WizardGroups) && PageVariable(PageClass::WizardGroups)->isVisible(); }));
  auto* groups = qobject_cast<TFormWizardGroups*>(PageVariable(PageClass::WizardGroups).data());
  ASSERT_NE(groups, nullptr);
  PointerTo({Area().right() - 5, Area().bottom() - 5});
  EXPECT_TRUE(RunEventsUntil([groups] { return XFocus(display) == groups->winId() && groups->Edit_GroupName->hasFocus(); }))
      << "X focus on " << XFocus(display);
  PressKey(QStringLiteral("ctrl+a"));
  Type(QStringLiteral("Drums"));
  EXPECT_TRUE(RunEventsUntil([groups] { return groups->Edit_GroupName->text() == QStringLiteral("Drums"); }))
      << groups->Edit_GroupName->text().toStdString();
  SaveScreen("group_definition_typed");
}

using StartWindow = SystemSetupTest;

// No interface answers the start: the demo-mode question opens centred on the
// screen, over the start window, and has the keyboard: Enter answers it.
TEST_F(StartWindow, TheDemoQuestionOpensCentredWithTheKeyboard) {
  bus->Unplug();
  CreateWindows();
  TFormQELStart& start = BeginStart();
  // Frameless: mapped is all a window manager does to it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&start, kTestWaitMs));
  SetDialogs(nullptr);  // the program's own boxes
  // Where the box stands, framed and with the keyboard; answered once it stands centred.
  QRect box;
  const BoxAnswer answer(
      QStringLiteral("Return"), [&start](QWidget& shown) { return &shown != &start; },
      [&box](QWidget& shown) {
        if (!Settled(shown)) return false;
        box = shown.frameGeometry();
        const QPoint off = box.center() - Area().center();
        if (std::abs(off.x()) > 1 || std::abs(off.y()) > 1) return false;
        SaveScreen("demo_question");
        return true;
      });
  for (int tick = 1; tick <= 5 && start.isVisible(); ++tick) Main().Timer_RaceTimer();
  SetDialogs(&dialogs);
  ASSERT_FALSE(box.isNull()) << "the question never had the keyboard";
  EXPECT_TRUE(answer.Answered()) << "never centred: " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  EXPECT_TRUE(IsOffline());
  Main().EndStartForm();
}

using ConnectionPages = CablingFixture<EditorLookTest>;

// The connections walk as the user goes through it with the keyboard: a name
// typed and Enter. Each node's page has the keyboard at its name, selected,
// and every page of one kind of node stands at one size on the screen.
TEST_F(ConnectionPages, EnterWalksTheNodesWithEachNameSelectedAndEachKindAtOneSize) {
  OpenCablingOnline(Cabling::SingleWire);
  ASSERT_FALSE(HasFatalFailure());
  EngineState().rapidSetupFlow = 0;
  Main().ShowSetupWizardPage(SetupWizardStep::ConnectionsForward);
  auto* page = qobject_cast<TFormWizardConnections*>(PageVariable(PageClass::WizardConnections).data());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page, kTestWaitMs));
  PointerTo({1595, 1195});
  std::map<QString, std::vector<QSize>> sizes;  // by window title: subwoofer or loudspeaker
  int nodes = 0;
  while (PageVariable(PageClass::WizardConnections) == page && page->isVisible()) {
    ASSERT_LT(++nodes, 8);
    for (int t = 0; t < 10 && IsIdToneOn(); ++t) Main().Timer_RaceTimer();
    ASSERT_TRUE(RunEventsUntil([page] { return page->isActiveWindow() && page->EditName->hasFocus(); })) << nodes;
    // The size the window system gave it, once it took it.
    ASSERT_TRUE(RunEventsUntil([page] {
      const QSize asked = page->size();
      QCoreApplication::processEvents();
      return page->size() == asked && page->windowHandle()->size() == asked;
    }));
    sizes[page->windowTitle()].push_back(page->frameGeometry().size());
    EXPECT_EQ(page->EditName->selectedText().toStdString(), page->EditName->text().toStdString()) << nodes;
    if (nodes == 4) SaveScreen("connections_loudspeaker");
    const QString name = QStringLiteral("Node %1").arg(nodes);
    Type(name);
    EXPECT_TRUE(RunEventsUntil([page, name] { return page->EditName->text() == name; }))
        << page->EditName->text().toStdString();
    PressKey(QStringLiteral("Return"));
    ASSERT_TRUE(RunEventsUntil([page, name] { return !page->isVisible() || page->EditName->text() != name; }));
  }
  EXPECT_EQ(nodes, 6);  // two subwoofers, four loudspeakers
  for (const auto& [title, kind] : sizes) {
    for (const QSize& size : kind) {
      EXPECT_EQ(size, kind.front()) << title.toStdString() << ": " << size.width() << "x" << size.height();
    }
  }
}

// The companion's window with its settings file in the way of a save: once the
// save's error box is answered by a key, the window has the keyboard again.
TEST(CompanionWindow, HasTheKeyboardAgainAfterItsSaveErrorBox) {
  App();
  TempFolder home;
  // A folder where the file goes: the save cannot put the file in its place.
  std::filesystem::create_directories(home.Path() / "Korvena" / "QEL Tessarin" / "QEL_Tessarin.ini" / "in the way");
  TForm1::Seams seams;
  seams.home = QString::fromStdString(home.Path().string());
  seams.showMessage = [](const QString&) {};
  seams.showError = [](const QString& text) { QMessageBox::critical(nullptr, QStringLiteral("QEL_Tessarin"), text); };
  seams.askSave = [] { return CompanionStates::SaveAnswer::Yes; };
  seams.qel.socketPath = [] { return QString(); };
  seams.qel.startQel = [](const QString&) {};
  seams.qel.showMessage = [](const QString&) {};
  TForm1 form(std::move(seams));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kTestWaitMs));
  ASSERT_TRUE(RunEventsUntil([&form] { return FramedOnScreen(form); }));
  QPushButton* save = nullptr;
  for (QPushButton* b : form.findChildren<QPushButton*>()) {
    if (b->text() == QStringLiteral("Save Settings")) save = b;
  }
  ASSERT_NE(save, nullptr);
  const BoxAnswer answer(QStringLiteral("Return"), [](QWidget& box) {
    if (!qobject_cast<QMessageBox*>(&box)) return false;
    SaveScreen("companion_save_error");
    return true;
  });
  ClickAt(save->mapToGlobal(save->rect().center()));
  ASSERT_TRUE(RunEventsUntil([&answer] { return answer.Answered() && !QApplication::activeModalWidget(); }))
      << "the error box never had the keyboard";
  PointerTo({Area().right() - 5, Area().bottom() - 5});
  EXPECT_TRUE(RunEventsUntil([&form] { return XFocus(display) == form.winId() && form.isActiveWindow(); }))
      << "X focus on " << XFocus(display) << ", the window is " << form.winId();
}


// The level display, one size: its frame has no maximise button (nor a
// minimise one) under openbox, and it shows at its size without a manager.
TEST(LevelDisplay, OffersNoMaximise) {
  App();
  TFormLevel level;
  level.ShowLevel(QStringLiteral("demo.qel"), QStringLiteral("-20.0"), false);
  level.move(Area().center());
  level.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&level, kTestWaitMs));
  ASSERT_TRUE(RunEventsUntil([&level] { return Settled(level); }));
  SaveScreen("level_display");
  EXPECT_EQ(level.size(), QSize(260, 150));
  if (!underOpenbox) return;
  // openbox draws a maximise button on a window of one size though it allows no maximise; the kinds it
  // frames without one allow no minimise either.
  std::vector<std::string> actions;
  ASSERT_TRUE(RunEventsUntil([&] {
    actions = AllowedActions(display, level.winId());
    return std::find(actions.begin(), actions.end(), "_NET_WM_ACTION_MOVE") != actions.end();
  }));
  for (const char* offered : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_MINIMIZE",
                              "_NET_WM_ACTION_RESIZE"}) {
    EXPECT_EQ(std::find(actions.begin(), actions.end(), offered), actions.end()) << offered;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) underOpenbox = underOpenbox || std::strcmp(argv[i], "--openbox") == 0;
  for (const char* program : {"Xvfb", "xdotool", "openbox"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
      std::printf("%s is needed\n", program);
      return 77;
    }
  }
  XServer xserver;
  display = xserver.Start("1600x1200x24");
  if (display.empty()) {
    std::puts("Xvfb gave no display");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  QProcess openbox;
  if (underOpenbox) {
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!openbox.waitForStarted(kTestWaitMs) || !WaitForWindowManager(display)) {
      std::puts("openbox did not start");
      return 1;
    }
  }
  const int result = RUN_ALL_TESTS();
  if (underOpenbox) {
    openbox.terminate();
    openbox.waitForFinished(kTestWaitMs);
  }
  return result;
}
