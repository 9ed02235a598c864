/*
 * Drives the main window's three page routers (setup wizard, acoustic wizard and System Setup
 * editor) one step at a time and checks what each step leaves behind: the page shown, the current
 * window, which start windows stay visible, the page handlers run and their order, window
 * positions, and the engine calls some steps make. Placeholder pages stand in where no factory is
 * registered, while RegisterBuilt installs a factory of BuiltDialog pages that record their
 * request and handlers. A FakeSetupEditor replaces the System Setup window so tests set its
 * selection directly. Tests put the windows in a start state with FromTheEditor or
 * FromTheMainWindow and clear earlier pages with DeleteAllPages before routing a step.
 */
#include "shell/page_routers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <gtest/gtest.h>

#include "engine/acoustic_wizard.h"
#include "engine/groups.h"
#include "engine/link.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "shell/channel_strips.h"
#include "shell/level_scale.h"
#include "shell/routed_page.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"
#include "shell/window_placement.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/main_window_access.h"

namespace {

// The window a step is expected to leave current; Unchanged means whatever was current just before
// the step.
enum class Current { Page, Main, Editor, Unchanged };

// Which of the windows made at start are visible after a step.
enum Shown : unsigned { kNone = 0, kMain = 1, kEditor = 2, kVolume = 4 };

// The System Setup editor as the routers read it: a selected cable row and a
// selected loudspeaker row.
class FakeSetupEditor final : public SystemSetupWindow {
 public:
  // These overrides let a test set the editor's selection directly; cableRow starts at -1 and
  // nodeRow empty until a test sets them.
  int SelectedCableRow() const override { return cableRow; }
  QString SelectedNodeRowText() const override { return nodeRow; }
  int cableRow = -1;
  QString nodeRow;
};

// A built page as the library above the shell registers it: it keeps what the
// router asked for and the handlers run on it, taking those of its class.
template <class Base>
class BuiltPage : public Base, public RoutedPage {
 public:
  // Modeless pages delete themselves on close; modal ones keep the attribute off so the router can
  // delete them after their loop returns, as AModalBuiltPageRunsItsLoopAndIsDeletedAfter checks.
  explicit BuiltPage(RoutedPageRequest r) : request(std::move(r)) {
    if (!request.modal) this->setAttribute(Qt::WA_DeleteOnClose);
  }
  QWidget* Window() override { return this; }
  RoutedPageRequest request;
  QStringList handlers;
  std::function<void(const QString&)> onHandler;

 protected:
  // Returns false for an action the page's class does not offer, which the router counts as
  // refused; otherwise records the action's name and calls onHandler, through which a test can
  // route on from inside a handler.
  bool Run(PageAction action) override {
    if (!Offers(request.page, action)) return false;
    handlers << QString::fromLatin1(PageActionName(action));
    if (onHandler) onHandler(handlers.back());
    return true;
  }
};
using BuiltDialog = BuiltPage<QDialog>;

// Registers BuiltDialog for the class; every page it made, in order.
std::vector<QPointer<BuiltDialog>>& RegisterBuilt(PageClass page) {
  // Static because the factory lambda captures nothing and must still reach the list; cleared on
  // each call, so the returned list holds only pages made since this registration, and its
  // QPointers go null as pages are deleted.
  static std::vector<QPointer<BuiltDialog>> made;
  made.clear();
  // Replaces whatever factory the class had, placeholder included; tests restore the placeholder
  // with PlaceholderPage::Register.
  SetPageFactory(page, [](const RoutedPageRequest& r) {
    auto* p = new BuiltDialog(r);
    made.emplace_back(p);
    return p;
  });
  return made;
}
using Router = PlaceholderPage::Router;

// One row of a router table; a row that leaves handlers and shown out expects no handlers and only
// the main window visible.
struct Step {
  unsigned step;
  std::optional<PageClass> page;  // the placeholder shown, if any
  Current current;
  QStringList handlers = {};  // the page's handlers the router ran, in order
  unsigned shown = kMain;     // the start windows visible afterwards
};

class PageRoutersTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Set before CreateWindows so the System Setup window it creates is a FakeSetupEditor;
    // Editor() depends on that for its static_cast.
    SetSystemSetupWindowFactory([] { return new FakeSetupEditor; });
    CreateWindows();
  }
  void TearDown() override {
    ShellTest::TearDown();
    // The factory is cleared only after the base TearDown has run.
    SetSystemSetupWindowFactory({});
  }

  // Valid only because SetUp installed the FakeSetupEditor factory.
  static FakeSetupEditor& Editor() { return *static_cast<FakeSetupEditor*>(FormQELSystemSetup.data()); }
  // A bitmask of the visible start windows; for example the editor and the volume window shown
  // with the main window hidden gives 2 | 4 = 6.
  static unsigned ShownNow() {
    return (FormQELMain->isVisible() ? kMain : kNone) | (FormQELSystemSetup->isVisible() ? kEditor : kNone) |
           (FormQELVolume->isVisible() ? kVolume : kNone);
  }
  // The System Setup editor open as the main window's button leaves it.
  void FromTheEditor() {
    // The main window is shown and made current first, then the editor's OpenEditor step runs, so
    // the editor starts as a click on the main window's button leaves it.
    Main().show();
    Main().SetCurrentForm(&Main());
    Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  }
  // The main window open and current, nothing else.
  void FromTheMainWindow() {
    // Both other start windows are hidden so only the main window is visible and current.
    FormQELSystemSetup->hide();
    FormQELVolume->hide();
    Main().show();
    Main().SetCurrentForm(&Main());
  }

  // Converts the raw step number into the chosen router's step type and calls the matching show
  // method of the main window.
  void Route(Router router, unsigned step) {
    switch (router) {
      case Router::SetupWizard: Main().ShowSetupWizardPage(SetupWizardStep{step}); break;
      case Router::SetupEditor: Main().ShowSetupEditorPage(SetupEditorStep{step}); break;
      case Router::AcousticWizard: Main().ShowAcousticWizardPage(AcousticWizardStep{step}); break;
    }
  }

  // Pages are told apart from the start windows by their "qelPage" property; only visible
  // top-level widgets count.
  static std::vector<QWidget*> VisiblePages() {
    std::vector<QWidget*> pages;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->property("qelPage").toBool()) pages.push_back(w);
    }
    return pages;
  }

  // Each step from the start the table's router is called from: the main
  // window, or the System Setup editor for the editor's router.
  void CheckTable(Router router, const std::vector<Step>& table) {
    // For each row: clear earlier pages, set the start state, note the current window and the
    // update count, route the step, then check the result.
    for (const Step& s : table) {
      // Clearing pages and closed windows first keeps a page left from the row before from being
      // counted as visible.
      DeleteAllPages();
      DeleteClosedWindows();
      if (router == Router::SetupEditor) {
        FromTheEditor();
      } else {
        FromTheMainWindow();
      }
      QWidget* before = Main().CurrentForm();
      // The count must rise by exactly one: the common ending of a step runs once, even when a
      // handler routes on.
      const int updates = Main().LevelWindowUpdates();
      Route(router, s.step);
      const std::string what = "step " + std::to_string(s.step);
      EXPECT_EQ(Main().LevelWindowUpdates(), updates + 1) << what << ": the common ending runs once";
      const std::vector<QWidget*> visible = VisiblePages();
      if (s.page) {
        PlaceholderPage* page = Page(*s.page);
        ASSERT_NE(page, nullptr) << what;
        EXPECT_EQ(page->ClassName().toStdString(), PageClassName(*s.page)) << what;
        EXPECT_EQ(page->Step(), s.step) << what;
        EXPECT_EQ(page->OpenedBy(), router) << what;
        EXPECT_EQ(page->HandlersRun(), s.handlers) << what;
        // The placeholder must be the only visible page, so a step shows no second window.
        EXPECT_EQ(visible, std::vector<QWidget*>{page}) << what;
      } else {
        EXPECT_TRUE(visible.empty()) << what;
      }
      QWidget* expected = nullptr;
      switch (s.current) {
        // Current::Page is only used in rows that name a page.
        case Current::Page: expected = Page(*s.page); break;
        case Current::Main: expected = &Main(); break;
        case Current::Editor: expected = FormQELSystemSetup; break;
        case Current::Unchanged: expected = before; break;
      }
      EXPECT_EQ(Main().CurrentForm(), expected) << what;
      EXPECT_EQ(ShownNow(), s.shown) << what << ": main 1, editor 2, volume 4";
      // A nonzero count would mean the router asked a page for an action its class does not take.
      EXPECT_EQ(Main().RefusedPageCalls(), 0u) << what;
    }
  }
};

// Step 0 returns to the main window; steps 23 and 24 leave no start window visible, since the main
// window goes out of sight; step 25 shows nothing and leaves the current window as it was.
TEST_F(PageRoutersTest, SetupWizardRouterTable) {
  using P = PageClass;
  CheckTable(Router::SetupWizard,
             {{0, {}, Current::Main},
              {1, P::RapidSystem, Current::Page},
              {2, P::RapidMark, Current::Page, {"ButtonNextClick"}},
              {3, P::WizardConnectionResult, Current::Page},
              {4, P::RapidMark, Current::Page, {"ButtonBackClick"}},
              {5, P::WizardDemo, Current::Page},
              {6, P::WizardIntro, Current::Page},
              {7, P::WizardDemo, Current::Page},
              {8, P::QELLoadList, Current::Page},
              {9, P::WizardIntro, Current::Page},
              {10, P::WizardAES, Current::Page},
              {11, P::WizardCables, Current::Page, {"NewCable"}},
              {12, P::WizardSignal, Current::Page},
              {13, P::WizardCableResult, Current::Page},
              {14, P::WizardCables, Current::Page},
              {15, P::WizardConnections, Current::Page, {"Next"}},
              {16, P::WizardConnectionResult, Current::Page},
              {17, P::WizardConnections, Current::Page, {"Back"}},
              {18, P::WizardGroups, Current::Page},
              {19, P::WizardToAcoustic, Current::Page},
              {20, P::WizardWelcome, Current::Page},
              {21, P::WizardNodes, Current::Page},
              {22, P::WizardSignal, Current::Page},
              {23, P::Balivor, Current::Page, {}, kNone},
              {24, P::WizardToAcoustic, Current::Page, {}, kNone},
              {25, {}, Current::Unchanged}});
}

// Steps 1, 14, 15 and 30 show no page and leave the current window alone; where two handlers are
// listed, as at steps 7 and 10, the order is part of the check.
TEST_F(PageRoutersTest, AcousticWizardRouterTable) {
  using P = PageClass;
  CheckTable(Router::AcousticWizard,
             {{0, {}, Current::Main},
              {1, {}, Current::Unchanged},
              {2, P::AcuLowest, Current::Page},
              {3, P::AcuXO, Current::Page, {"Next"}},
              {4, P::AcuPhase, Current::Page, {"Next"}},
              {5, P::AcuXO, Current::Page, {"Next"}},
              {6, P::AcuResult, Current::Page},
              {7, P::AcuLevel, Current::Page, {"Back", "TestSignal"}},
              {8, P::AcuPlacement, Current::Page, {"Back"}},
              {9, P::AcuLowest, Current::Page, {"TestSignalToggle"}},
              {10, P::AcuLevel, Current::Page, {"TestSignal", "Next"}},
              {11, P::AcuXO, Current::Page, {"Back"}},
              {12, P::AcuPlacement, Current::Page, {"Next"}, kNone},
              {13, P::AcuPhase, Current::Page, {"Back"}},
              {14, {}, Current::Unchanged},
              {15, {}, Current::Unchanged},
              {30, {}, Current::Unchanged}});
}

// Rows start from the editor, so both is the editor and volume window (6) and step 0 shows all
// three (7). Pages opened from the editor keep the editor current while it is hidden, except steps
// 16 and 17; step 19 shows its page but leaves current unchanged. Steps 11 and 21 are modal and
// tested separately.
TEST_F(PageRoutersTest, SetupEditorRouterTable) {
  using P = PageClass;
  const unsigned both = kEditor | kVolume;
  CheckTable(Router::SetupEditor,
             {{0, {}, Current::Main, {}, kMain | both},
              {1, P::WizardConnections, Current::Editor, {}, kNone},
              {2, P::WizardGroups, Current::Editor, {"AddGroupClick"}, kVolume},
              {3, P::QELMonitorSetup, Current::Editor, {}, kVolume},
              {4, P::QELSubwooferSetup, Current::Editor, {}, kVolume},
              {5, P::WizardCables, Current::Editor, {"NewCable"}, kNone},
              {6, P::WizardGroups, Current::Editor, {"BuildGroupTree"}, kVolume},
              {7, P::WizardCables, Current::Editor, {}, kNone},
              {8, {}, Current::Editor, {}, both},
              {9, {}, Current::Editor, {}, both},
              {10, {}, Current::Editor, {}, both},
              {12, {}, Current::Unchanged, {}, both},
              {13, {}, Current::Main, {}, kNone},
              {14, {}, Current::Editor, {}, both},
              {15, {}, Current::Editor, {}, both},
              {16, P::QELSPLCalibration, Current::Page, {}, both},
              {17, P::QELReplace, Current::Page, {}, kNone},
              {18, {}, Current::Editor, {}, both},
              {19, P::QELRealResponse, Current::Unchanged, {}, both},
              {20, {}, Current::Editor, {}, both},
              {22, {}, Current::Unchanged, {}, both}});
}

TEST_F(PageRoutersTest, EditorStep15OpensTheEditorWhereTheMainWindowStood) {
  // A known volume window width makes the docking positions exact.
  FormQELVolume->resize(140, 320);
  Main().Strips().SoloButton(2)->setChecked(true);
  Main().Strips().MuteButton(5)->setChecked(true);
  Main().show();
  // With the main window at x 150 the 140-wide volume window fits to its left.
  Main().move(150, 200);  // room on the screen for the volume window to its left
  Main().SetCurrentForm(&Main());
  Main().ShowSetupEditorPage(SetupEditorStep::OpenEditor);
  // The editor takes over the main window's position.
  EXPECT_EQ(FormQELSystemSetup->pos(), QPoint(150, 200));
  EXPECT_EQ(ShownNow(), kEditor | kVolume);
  // topRight is the last pixel of the volume frame, so adding one gives the editor's left edge;
  // with the editor at x 150 the volume window ends at x 149.
  EXPECT_EQ(FormQELVolume->frameGeometry().topRight() + QPoint(1, 0), FormQELSystemSetup->frameGeometry().topLeft());
  EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data());
  EXPECT_FALSE(Main().Strips().SoloButton(2)->isChecked()) << "every strip is released first";
  EXPECT_FALSE(Main().Strips().MuteButton(5)->isChecked());
}

// The volume window is shown after the window it serves; the page that is
// current still gets the keyboard (without a window manager nobody else gives it).
TEST_F(PageRoutersTest, TheCurrentPageTakesTheKeyboard) {
  Main().show();
  Main().SetCurrentForm(&Main());
  // Steps 15 and 8 both show the volume window after the editor; each must still leave the editor
  // active, waiting up to 20000 ms.
  for (const unsigned step : {15u, 8u}) {
    SCOPED_TRACE(step);
    Main().ShowSetupEditorPage(SetupEditorStep{step});
    ASSERT_TRUE(FormQELVolume->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == FormQELSystemSetup.data(); }, 20000));
  }
  // Leaving the editor and then routing step 0 must hand the keyboard back to the main window.
  Main().ShowSetupEditorPage(SetupEditorStep::EditorToMain);
  Main().ShowSetupWizardPage(SetupWizardStep::Main);
  EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &Main(); }, 20000));
}

TEST_F(PageRoutersTest, TheEditorsPagesHandItsSelectionToTheEngine) {
  // Four groups, three cables and the second cable row (row 1) selected are the selection the
  // editor's pages hand on.
  SetGroupCount(4);
  EngineState().header.cableCount = 3;
  Editor().cableRow = 1;

  FromTheEditor();
  Main().ShowSetupEditorPage(SetupEditorStep::NodeConnections);
  EXPECT_EQ(EngineState().wizardPaths.ConnectionsPath, 1) << "connections of the selected node";

  FromTheEditor();
  Main().ShowSetupEditorPage(SetupEditorStep::AddGroup);
  EXPECT_TRUE(IsAddGroupWizard());
  // Groups are counted from 0, so with four groups the new one is number 4.
  EXPECT_EQ(GetCurrentGroup(), 4) << "the page adds the group after the last one";

  FromTheEditor();
  Main().ShowSetupEditorPage(SetupEditorStep::NewCable);
  EXPECT_EQ(EngineState().wizardPaths.NewCablePath, 1);
  EXPECT_FALSE(IsEditingExistingCable());
  // With three cables the cursor lands on 3, past the last one.
  EXPECT_EQ(EngineState().cableCursor, 3) << "a new cable after the last one";

  FromTheEditor();
  Main().ShowSetupEditorPage(SetupEditorStep::EditCable);
  EXPECT_TRUE(IsEditingExistingCable());
  EXPECT_EQ(EngineState().wizardPaths.NewCablePath, 0);
  // Selected row 1 becomes cursor 2, since the engine counts rows from 1.
  EXPECT_EQ(EngineState().cableCursor, 2) << "the selected row, counted from 1";
}

TEST_F(PageRoutersTest, TheReportOfTheSelectedRowGetsItsNodeKey) {
  // The key of a node row is the number that ends its text; a heading row such as the offline
  // list's gives 0.
  struct Case {
    QString row;
    int key;
  } cases[] = {{QStringLiteral("Left, Mirel, 214051"), 214051}, {QStringLiteral("Offline Loudspeakers:"), 0}};
  for (const Case& c : cases) {
    FromTheEditor();
    Editor().nodeRow = c.row;
    std::optional<int32_t> key;
    // The report is modal, so the check is queued to run inside its loop and Leave ends it; if the
    // lambda never ran, key stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
      PlaceholderPage* report = Page(PageClass::QELSetupContent);
      ASSERT_NE(report, nullptr);
      key = report->ReportedNode();
      report->Leave();
    });
    Main().ShowSetupEditorPage(SetupEditorStep::NodeReport);
    EXPECT_EQ(key, std::optional<int32_t>(c.key)) << c.row.toStdString();
  }
}

TEST_F(PageRoutersTest, PlaceholdersOfTheEditorsPagesLeadBackToTheEditor) {
  // Until those pages are built, leaving one must not strand the editor
  // behind the main window: they come back as the real pages do.
  FormQELVolume->resize(140, 320);
  // Each editor page is left once by its button and once by its close box.
  struct Case {
    unsigned step;
    PageClass page;
  } cases[] = {{1, PageClass::WizardConnections}, {2, PageClass::WizardGroups}, {5, PageClass::WizardCables},
               {6, PageClass::WizardGroups},      {7, PageClass::WizardCables}, {17, PageClass::QELReplace}};
  for (const Case& c : cases) {
    for (bool button : {true, false}) {
      DeleteAllPages();
      FromTheEditor();
      // The editor is moved first and EditorMoved reports the new place, so the volume window is
      // expected to follow it.
      FormQELSystemSetup->move(150, 240);  // the pair whole on the screen
      Main().ShowSetupEditorPage(SetupEditorStep::EditorMoved);  // as the editor's move handler does
      Main().ShowSetupEditorPage(SetupEditorStep{c.step});
      QPointer<PlaceholderPage> page = Page(c.page);
      ASSERT_TRUE(page) << c.step;
      // The editor is hidden while its page is open.
      ASSERT_FALSE(FormQELSystemSetup->isVisible()) << c.step;
      if (button) {
        page->Leave();
      } else {
        page->close();
      }
      const std::string what = std::to_string(c.step) + (button ? " button" : " close box");
      EXPECT_EQ(ShownNow(), kEditor | kVolume) << what << ": not the main window";
      EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data()) << what;
      // The volume window's last pixel is at x 149, right against the editor's new left edge at
      // 150.
      EXPECT_EQ(FormQELVolume->frameGeometry().topRight(), QPoint(149, 240)) << what;
      // Leaving the page clears its page variable.
      EXPECT_FALSE(PageVariable(c.page)) << what;
    }
  }
}

TEST_F(PageRoutersTest, TheGroupsPageStandsRightOfTheVolumeWindow) {
  FormQELVolume->resize(140, 320);
  // Steps 2 and 6 both open the groups page; each must dock right of the volume window and keep it
  // visible.
  for (unsigned step : {2u, 6u}) {
    DeleteAllPages();
    FromTheEditor();
    FormQELVolume->move(100, 50);
    Main().ShowSetupEditorPage(SetupEditorStep{step});
    QWidget* groups = PageVariable(PageClass::WizardGroups);
    ASSERT_NE(groups, nullptr) << step;
    EXPECT_EQ(groups->frameGeometry().topLeft(), FormQELVolume->frameGeometry().topRight() + QPoint(1, 0)) << step;
    EXPECT_TRUE(FormQELVolume->isVisible()) << step;
  }
}

// The acoustic editors open first where the System Setup editor stands, then
// where the user last left one of their class (the Cancel of one editor does
// not move the other); the volume window docks to them and the two are moved
// in where it would leave the screen.
TEST_F(PageRoutersTest, TheAcousticEditorsOpenWhereLeftWithTheVolumeWindowOnTheScreen) {
  // Each case pairs the step that opens an acoustic editor with the step its move handler routes.
  FormQELVolume->resize(140, 320);
  const QRect area = AvailableArea(Main());
  struct Case {
    unsigned open, moved;
    PageClass page;
  } cases[] = {{3, 9, PageClass::QELMonitorSetup}, {4, 10, PageClass::QELSubwooferSetup}};
  // Besides docking, the volume window and the editor together must fit the available screen area.
  const auto open = [&](const Case& c) {
    Main().ShowSetupEditorPage(SetupEditorStep{c.open});
    QWidget* editor = PageVariable(c.page);
    EXPECT_EQ(FormQELVolume->frameGeometry().topRight() + QPoint(1, 0), editor->frameGeometry().topLeft())
        << c.open << ": docked";
    EXPECT_TRUE(area.contains(FormQELVolume->frameGeometry().united(editor->frameGeometry()))) << c.open;
    return editor;
  };
  // The moved step runs before the close so the router records where the editor was left.
  const auto moveAndClose = [&](const Case& c, QWidget* editor, QPoint to) {
    editor->move(to);
    Main().ShowSetupEditorPage(SetupEditorStep{c.moved});  // as the editor's move handler does
    editor->close();
  };
  DeleteAllPages();
  FromTheEditor();
  // The editor at 150,120 leaves room for the volume window at its left.
  FormQELSystemSetup->move(150, 120);  // room for the volume window at its left, for the page at its right
  Main().ShowSetupEditorPage(SetupEditorStep::EditorMoved);
  for (const Case& c : cases) {
    QWidget* editor = open(c);
    // On the first open each editor appears at the System Setup editor's top-left.
    EXPECT_EQ(editor->frameGeometry().topLeft(), FormQELSystemSetup->frameGeometry().topLeft()) << c.open;
    // The x differs by step, 153 for one class and 154 for the other, so a kept position proves it
    // came from its own class.
    moveAndClose(c, editor, QPoint(150 + static_cast<int>(c.open), 140));
  }
  for (const Case& c : cases) {
    QWidget* editor = open(c);
    // On the second open each editor comes back where it was left.
    EXPECT_EQ(editor->frameGeometry().topLeft(), QPoint(150 + static_cast<int>(c.open), 140)) << c.open << ": kept";
    // Left at the screen's corner, it comes back beside the volume window standing there.
    moveAndClose(c, editor, area.topLeft());
    // At the screen's top-left corner there is no room for the volume window to its left, so the
    // pair is moved in and the volume window takes the corner.
    editor = open(c);
    EXPECT_EQ(FormQELVolume->frameGeometry().topLeft(), area.topLeft()) << c.open;
    editor->close();
  }
}

TEST_F(PageRoutersTest, SetupWizardStepsMakeTheirEngineCalls) {
  // The demo setup: two cables' worth of channels, groups, a start-up level.
  const std::string bytes = [] {
    // The demo setup is read whole as raw bytes from the fixtures folder.
    std::ifstream in(std::string(QEL_SHELL_FIXTURES) + "/demo.qel", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  auto loadDemo = [&] {
    // The bytes are viewed as unsigned and loaded; the load must report no error.
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    ASSERT_EQ(LoadSetupImage(std::span<const uint8_t>(data, bytes.size()), false), SetupLoadError::None);
  };
  // Group names in index order, for comparing whole lists.
  auto groupNames = [] {
    QStringList names;
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
      std::string name;
      GetGroupNameByIndex(name, g);
      names << QString::fromStdString(name);
    }
    return names;
  };
  // Each case prepares the engine in before, routes the step from the main window, and checks the
  // engine in after.
  struct Case {
    unsigned step;
    std::function<void()> before;
    std::function<void(const std::string& what)> after;
  } cases[] = {
      {1, [&] { loadDemo(); },
       [](const std::string& what) {
         // Step 1 starts the rapid setup flow on an empty layout even though the demo was just
         // loaded.
         EXPECT_TRUE(IsRapidSetupFlow()) << what;
         EXPECT_EQ(GetGroupCount(), 0) << what << ": an empty layout";
         EXPECT_EQ(GetCableCount(), 0) << what;
       }},
      {12, [&] { loadDemo(); ResetSetupLayout(true); SetGroupCount(2); },
       [](const std::string& what) {
         // Step 12 leaves the rapid flow and clears the groups set just before.
         EXPECT_FALSE(IsRapidSetupFlow()) << what;
         EXPECT_EQ(GetGroupCount(), 0) << what;
       }},
      {2, [] {},
       [&](const std::string& what) {
         // Step 2 loads nothing in before, so the three groups and the selected node come from the
         // step itself.
         EXPECT_EQ(groupNames(), (QStringList{"Stereo", "Left", "Right"})) << what;
         EXPECT_EQ(GetSelectedNode(), 1) << what << ": the walk starts before the first node";
       }},
      {4, [] { SetSelectedNode(7); },
       [](const std::string& what) { EXPECT_EQ(GetSelectedNode(), kOfflineSubwooferSlot) << what; }},
      {5, [] { SetMainWindowAvailable(true); },
       [](const std::string& what) { EXPECT_FALSE(IsMainWindowAvailable()) << what; }},
      {6, [] { SetMainWindowAvailable(true); },
       [](const std::string& what) { EXPECT_FALSE(IsMainWindowAvailable()) << what; }},
      {14, [&] { loadDemo(); SetCableCursor(0); },
       [](const std::string& what) {
         // The demo has cables, so this check is not met by an empty setup.
         EXPECT_GT(GetCableCount(), 0) << what;
         // The cursor ends at the cable count, past the last cable, though it started at 0.
         EXPECT_EQ(EngineState().cableCursor, GetCableCount()) << what;
       }},
      {15, [] { SetSelectedNode(9); },
       [](const std::string& what) {
         // Step 15 moves the selected node from 9 to 1 and sets the subwoofer pass to 1.
         EXPECT_EQ(GetSelectedNode(), 1) << what;
         EXPECT_EQ(EngineState().walkSubwooferPass, 1) << what;
       }},
      {17, [] { SetSelectedNode(9); },
       [](const std::string& what) {
         // Step 17 moves the same node 9 to the offline subwoofer slot with pass 0.
         EXPECT_EQ(GetSelectedNode(), kOfflineSubwooferSlot) << what;
         EXPECT_EQ(EngineState().walkSubwooferPass, 0) << what;
       }},
      {18,
       [&] {
         loadDemo();
         // The channel order is zeroed so the 1 and 2 checked afterwards must come from step 18.
         std::fill(std::begin(EngineState().header.channelOrder), std::end(EngineState().header.channelOrder), 0);
       },
       [](const std::string& what) {
         EXPECT_EQ(EngineState().header.channelOrder[0], 1) << what;
         EXPECT_EQ(EngineState().header.channelOrder[1], 2) << what;
       }},
      {19, [] { SetWizardFlowActive(false); },
       [](const std::string& what) { EXPECT_TRUE(IsWizardFlowActive()) << what; }},
      {21, [] { SetOffline(true); },
       [](const std::string& what) { EXPECT_FALSE(IsOffline()) << what << ": the nodes are online"; }},
  };
  for (const Case& c : cases) {
    // Engine state is reset and the windows put back for each case, and pages deleted after, so
    // the cases are independent.
    ResetEngineState();
    FromTheMainWindow();
    c.before();
    Main().ShowSetupWizardPage(SetupWizardStep{c.step});
    c.after("step " + std::to_string(c.step));
    DeleteAllPages();
  }
}

TEST_F(PageRoutersTest, TheAcousticMethodStepsLeaveTheNodesAsTheyAre) {
  // The simulated network records the frames each step sends.
  OpenNetworkInterface();
  // Step 23: every node back to normal, the level kept, the main window out of sight.
  FromTheMainWindow();
  MainControls(Main()).Slider_Volume->setValue(-44);
  SetWizardFlowActive(false);
  // Only frames sent by step 23 are examined.
  network->ClearFrames();
  Main().ShowSetupWizardPage(SetupWizardStep::Calibration);
  bool broadcast = false;
  // At least one node mode command must go to the broadcast address.
  for (const SimFrame& f : network->Frames()) broadcast |= f.command == kCmdNodeMode && f.address == kBroadcastAddress;
  EXPECT_TRUE(broadcast) << "the node modes go to every node";
  // The level set on the slider before the step is kept.
  EXPECT_EQ(Main().KeptLevel().count(), -44);
  EXPECT_EQ(GetSelectedNode(), 1);
  EXPECT_TRUE(IsWizardFlowActive());
  EXPECT_EQ(Main().CurrentForm(), Page(PageClass::Balivor));

  // Step 24: a pressed bypass and Dim are released through their handlers.
  DeleteAllPages();
  FromTheMainWindow();
  // Bypass and Dim are pressed through their handlers so the engine state is set, as the two
  // assertions check, before step 24 must release them.
  MainControls(Main()).ButtonBypass->setEnabled(true);
  MainControls(Main()).ButtonBypass->setChecked(true);
  Main().Bypass();
  MainControls(Main()).ButtonDim->setChecked(true);
  Main().ButtonDimClick();
  ASSERT_EQ(EngineState().bypassOn, 1);
  ASSERT_NE(EngineState().dimOffsetSteps, 0);
  SetWizardFlowActive(false);
  Main().ShowSetupWizardPage(SetupWizardStep::AcousticMethod);
  EXPECT_FALSE(Main().BypassDown());
  EXPECT_FALSE(MainControls(Main()).ButtonDim->isChecked());
  EXPECT_EQ(EngineState().bypassOn, 0);
  EXPECT_EQ(EngineState().dimOffsetSteps, 0);
  EXPECT_TRUE(IsWizardFlowActive());
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm(), Page(PageClass::WizardToAcoustic));
}

// Solo and mute are pressed and the editor made current before step 13.
TEST_F(PageRoutersTest, EditorStep13ReturnsToTheMainWindowAndReleasesEveryStrip) {
  Main().Strips().SoloButton(3)->setChecked(true);
  Main().Strips().MuteButton(7)->setChecked(true);
  FormQELSystemSetup->show();
  FormQELVolume->show();
  Main().SetCurrentForm(FormQELSystemSetup.data());
  Main().ShowSetupEditorPage(SetupEditorStep::EditorToMain);
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_FALSE(FormQELSystemSetup->isVisible());
  EXPECT_FALSE(FormQELVolume->isVisible());
  EXPECT_FALSE(Main().Strips().SoloButton(3)->isChecked());
  EXPECT_FALSE(Main().Strips().MuteButton(7)->isChecked());
}

TEST_F(PageRoutersTest, EditorStep8ClearsTheEditorVariablesAlsoOfWindowsNeverOpened) {
  // Opening the loudspeaker editor sets its page variable; the subwoofer editor is never opened.
  Main().ShowSetupEditorPage(SetupEditorStep::LoudspeakerEditor);
  QPointer<QWidget> monitor = PageVariable(PageClass::QELMonitorSetup);
  ASSERT_TRUE(monitor);
  // Hiding leaves the variable set, so only step 8 can clear it.
  monitor->hide();  // the editor went out of sight without closing
  ASSERT_FALSE(PageVariable(PageClass::QELSubwooferSetup));
  // Step 8 must clear both variables, including the one that was never set.
  Main().ShowSetupEditorPage(SetupEditorStep::BackToEditor);
  EXPECT_FALSE(PageVariable(PageClass::QELMonitorSetup));
  EXPECT_FALSE(PageVariable(PageClass::QELSubwooferSetup));
  EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data());
}

// Each case installs a hook that, when the named handler runs on its page, routes to the welcome
// page and closes the routing page; the router must then stop the step.
TEST_F(PageRoutersTest, AHandlerThatRoutesOnKeepsThePageItRoutedTo) {
  struct Case {
    Router router;
    unsigned step;
    PageClass page;
    const char* handler;
  } cases[] = {
      {Router::SetupWizard, 2, PageClass::RapidMark, "ButtonNextClick"},
      {Router::SetupWizard, 4, PageClass::RapidMark, "ButtonBackClick"},
      {Router::SetupWizard, 11, PageClass::WizardCables, "NewCable"},
      {Router::SetupWizard, 15, PageClass::WizardConnections, "Next"},
      {Router::SetupWizard, 17, PageClass::WizardConnections, "Back"},
      {Router::AcousticWizard, 7, PageClass::AcuLevel, "Back"},
      {Router::AcousticWizard, 7, PageClass::AcuLevel, "TestSignal"},
      {Router::AcousticWizard, 8, PageClass::AcuPlacement, "Back"},
      {Router::AcousticWizard, 10, PageClass::AcuLevel, "TestSignal"},
      {Router::SetupEditor, 2, PageClass::WizardGroups, "AddGroupClick"},
      {Router::SetupEditor, 5, PageClass::WizardCables, "NewCable"},
      {Router::SetupEditor, 6, PageClass::WizardGroups, "BuildGroupTree"},
  };
  for (const Case& c : cases) {
    DeleteAllPages();
    Main().SetCurrentForm(&Main());
    QPointer<PlaceholderPage> left;
    // The hook ignores every other page and handler.
    PlaceholderPage::SetHandlerHook([&](PlaceholderPage& page, const QString& handler) {
      if (page.Page() != c.page || handler != QLatin1String(c.handler)) return;
      left = &page;
      Main().ShowSetupWizardPage(SetupWizardStep::Welcome);
      page.CloseRoutedOn();
    });
    Route(c.router, c.step);
    const std::string what = std::string(PageClassName(c.page)) + " " + c.handler;
    ASSERT_TRUE(Page(PageClass::WizardWelcome)) << what;
    EXPECT_EQ(Main().CurrentForm(), Page(PageClass::WizardWelcome)) << what;
    // The page is still alive here because its deletion is deferred.
    ASSERT_TRUE(left) << what << ": deleted only later";
    EXPECT_FALSE(left->isVisible()) << what << ": the page that routed on is not shown again";
    EXPECT_FALSE(PageVariable(c.page)) << what << ": its variable was cleared on close";
    // The handler that routed on must be the last one run on that page.
    EXPECT_EQ(left->HandlersRun().back(), QLatin1String(c.handler)) << what << ": no handler after it";
  }
}

TEST_F(PageRoutersTest, StepZeroShowsTheMainWindowBeforeItBecomesCurrent) {
  // The show handler reopens the setup after a wizard unless the page it
  // follows keeps it (the setup list does): it must still see that page.
  Main().ShowSetupWizardPage(SetupWizardStep::RecentSetups);
  Main().hide();
  SetWizardFlowActive(true);
  // With the wizard flow active, step 0 must show the main window before making it current, so the
  // show handler still sees the setup list and tries no reopen.
  Main().ShowSetupWizardPage(SetupWizardStep::Main);
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm(), &Main());
  EXPECT_TRUE(dialogs.shown.empty()) << "no reopen was tried";
  EXPECT_FALSE(IsWizardFlowActive());
}

TEST_F(PageRoutersTest, PlaceholderButtonAndCloseBoxLeadBackToTheMainWindow) {
  // The welcome page is left once by its button and once by its close box, each time with the main
  // window hidden.
  for (bool button : {true, false}) {
    Main().ShowSetupWizardPage(SetupWizardStep::Welcome);
    QPointer<PlaceholderPage> page = Page(PageClass::WizardWelcome);
    Main().hide();
    if (button) {
      page->Leave();
    } else {
      page->close();
    }
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Main().CurrentForm(), &Main());
    EXPECT_FALSE(PageVariable(PageClass::WizardWelcome));
    // Deferred deletes run here, after which the QPointer must be null.
    DeleteClosedWindows();
    EXPECT_FALSE(page) << "a modeless page deletes itself";
  }
}

TEST_F(PageRoutersTest, ModalEditorStepsDeleteTheirWindowWhenItsLoopReturns) {
  // The report (11) hides the editor and brings it back when its loop returns;
  // the knob settings (21) come from the main window's menu.
  for (auto [step, page] : {std::pair{11u, PageClass::QELSetupContent}, std::pair{21u, PageClass::PowermateConfig}}) {
    if (step == 11) {
      FromTheEditor();
    } else {
      FromTheMainWindow();
    }
    bool wasModal = false;
    unsigned shownDuring = 0;
    // Queued to run inside the modal loop the step starts.
    QTimer::singleShot(0, [&, page = page] {
      // The knob settings window is built; the report still has its placeholder.
      auto* p = qobject_cast<QDialog*>(PageVariable(page).data());
      // Without a page the lambda returns early, leaving wasModal false so the test fails.
      if (!p) return;
      // The router's modal pages are modal and are not set to delete themselves on close.
      wasModal = p->isModal() && !p->testAttribute(Qt::WA_DeleteOnClose);
      shownDuring = ShownNow();
      // A placeholder is left through its own button; a built dialog is rejected.
      if (auto* placeholder = dynamic_cast<PlaceholderPage*>(p)) {
        placeholder->Leave();
      } else {
        p->reject();
      }
    });
    Main().ShowSetupEditorPage(SetupEditorStep{step});
    EXPECT_TRUE(wasModal) << step;
    EXPECT_FALSE(PageVariable(page)) << step << ": deleted by the router";
    if (step == 11) {
      // While the report runs no start window is visible; afterwards the editor and volume window
      // are back.
      EXPECT_EQ(shownDuring, kNone);
      EXPECT_EQ(ShownNow(), kEditor | kVolume);
      EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data());
    } else {
      EXPECT_EQ(shownDuring, kMain);
      EXPECT_EQ(Main().CurrentForm(), &Main()) << step << ": its button went back to the main window";
    }
  }
}

TEST_F(PageRoutersTest, TheVolumeWindowStandsLeftOfTheWindowItServes) {
  FormQELVolume->resize(140, 320);
  Main().ShowSetupEditorPage(SetupEditorStep::LoudspeakerEditor);
  QWidget* monitor = PageVariable(PageClass::QELMonitorSetup);
  // At the screen's right edge: the pair whole on the screen.
  const int x = AvailableArea(Main()).right() + 1 - monitor->frameGeometry().width();
  monitor->move(x, 260);
  Main().ShowSetupEditorPage(SetupEditorStep::LoudspeakerEditorMoved);
  // The volume window docks just left of the moved editor at the same height.
  EXPECT_EQ(FormQELVolume->frameGeometry().topRight(), QPoint(x - 1, 260));
  Main().ShowSetupEditorPage(SetupEditorStep::SubwooferEditorMoved);  // no subwoofer editor: nothing moves
  EXPECT_EQ(FormQELVolume->frameGeometry().topRight(), QPoint(x - 1, 260));
}

TEST_F(PageRoutersTest, AcousticEditorStepsHideAndBringBackTheSystemSetupEditor) {
  // Steps 3 (loudspeaker) and 4 (subwoofer) from the System Setup editor that step 15 showed.
  FormQELVolume->resize(140, 320);
  // Each acoustic editor is tried with a registered factory and with its placeholder.
  const std::pair<unsigned, PageClass> editors[] = {{3, PageClass::QELMonitorSetup}, {4, PageClass::QELSubwooferSetup}};
  for (const auto& [step, page] : editors) {
    for (bool built : {true, false}) {
      DeleteAllPages();
      // The old factory is cleared before RegisterBuilt; for the placeholder case Register then
      // replaces it, so made stays empty.
      SetPageFactory(page, {});
      std::vector<QPointer<BuiltDialog>>& made = RegisterBuilt(page);
      if (!built) PlaceholderPage::Register(page);
      FromTheEditor();

      Main().ShowSetupEditorPage(SetupEditorStep{step});
      const std::string what = std::to_string(step) + (built ? ": registered page" : ": placeholder");
      QWidget* editor = PageVariable(page);
      ASSERT_NE(editor, nullptr) << what;
      if (built) {
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(editor, made[0].data());
      } else {
        EXPECT_TRUE(made.empty());
        EXPECT_NE(Page(page), nullptr);
      }
      EXPECT_TRUE(editor->isVisible()) << what;
      // The editor opens docked right of the volume window while the hidden System Setup editor
      // stays current.
      EXPECT_EQ(FormQELVolume->frameGeometry().topRight() + QPoint(1, 0), editor->frameGeometry().topLeft()) << what;
      EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data()) << what;
      EXPECT_FALSE(FormQELSystemSetup->isVisible()) << what;

      // Closing the acoustic editor: the System Setup editor, with the fader beside it.
      FormQELSystemSetup->move(420, 150);
      editor->hide();
      Main().ShowSetupEditorPage(SetupEditorStep::BackToEditor);
      EXPECT_TRUE(FormQELSystemSetup->isVisible()) << what;
      EXPECT_TRUE(FormQELVolume->isVisible()) << what;
      EXPECT_EQ(FormQELVolume->frameGeometry().topRight(), QPoint(419, 150)) << what;
      EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data()) << what;
      EXPECT_FALSE(PageVariable(page)) << what;
      // The volume window is hidden so the next round starts without it.
      FormQELVolume->hide();
    }
  }
}

TEST_F(PageRoutersTest, ARegisteredFactoryMakesThePageAndTheRouterRunsItsHandlers) {
  using P = PageClass;
  // Steps 3 and 5 of the acoustic wizard reach the page by different ways, as their comments say;
  // the editor cases keep the editor current.
  struct Case {
    Router router;
    unsigned step;
    PageClass page;
    QStringList handlers;
    Current current;
  } cases[] = {
      {Router::AcousticWizard, 3, P::AcuXO, {"Next"}, Current::Page},  // through Show
      {Router::AcousticWizard, 5, P::AcuXO, {"Next"}, Current::Page},  // through Create
      {Router::AcousticWizard, 10, P::AcuLevel, {"TestSignal", "Next"}, Current::Page},
      {Router::SetupEditor, 3, P::QELMonitorSetup, {}, Current::Editor},
      {Router::SetupEditor, 5, P::WizardCables, {"NewCable"}, Current::Editor},
  };
  for (const Case& c : cases) {
    DeleteAllPages();
    Main().SetCurrentForm(&Main());
    std::vector<QPointer<BuiltDialog>>& made = RegisterBuilt(c.page);
    Route(c.router, c.step);
    const std::string what = std::string(PageClassName(c.page)) + " step " + std::to_string(c.step);
    ASSERT_EQ(made.size(), 1u) << what;
    BuiltDialog* page = made[0];
    ASSERT_TRUE(page) << what;
    EXPECT_EQ(PageVariable(c.page).data(), page) << what;
    EXPECT_EQ(page->request.page, c.page) << what;
    EXPECT_EQ(page->request.router, c.router) << what;
    EXPECT_EQ(page->request.step, c.step) << what;
    // Each of these steps asks for a modeless page.
    EXPECT_FALSE(page->request.modal) << what;
    EXPECT_EQ(page->handlers, c.handlers) << what;
    EXPECT_TRUE(page->isVisible()) << what;
    EXPECT_EQ(Main().CurrentForm(), c.current == Current::Page ? page : static_cast<QWidget*>(FormQELSystemSetup))
        << what;

    // Its way back is the router's step 0.
    Main().hide();
    // The request's way back must act as the router's step 0.
    page->request.backToMain();
    EXPECT_TRUE(Main().isVisible()) << what;
    EXPECT_EQ(Main().CurrentForm(), &Main()) << what;

    DeleteAllPages();
    // DeleteAllPages also deleted the built page, which it can only do because the router marked
    // it as a page.
    EXPECT_FALSE(made[0]) << what << ": the router marked it as a page";
    // The placeholder is registered again so later cases and tests are not built pages.
    PlaceholderPage::Register(c.page);
  }
}

TEST_F(PageRoutersTest, OnlyTheRegisteredClassIsBuiltTheOthersKeepTheirPlaceholders) {
  std::vector<QPointer<BuiltDialog>>& made = RegisterBuilt(PageClass::AcuXO);
  // Neither step shows the registered class, so its factory must not be called.
  Main().ShowAcousticWizardPage(AcousticWizardStep::Lowest);
  Main().ShowAcousticWizardPage(AcousticWizardStep::PhaseForward);
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(Page(PageClass::AcuLowest));
  ASSERT_TRUE(Page(PageClass::AcuPhase));
  EXPECT_EQ(Page(PageClass::AcuPhase)->HandlersRun(), QStringList{"Next"});
}

TEST_F(PageRoutersTest, ABuiltPageThatRoutesOnStopsTheStep) {
  // Step 7 runs Back, then TestSignal, then shows the page: a Back that hands
  // a step on leaves the rest to that step.
  std::vector<QPointer<BuiltDialog>>& made = RegisterBuilt(PageClass::AcuLevel);
  // This factory replaces the one RegisterBuilt installed but still adds to its list.
  SetPageFactory(PageClass::AcuLevel, [&made, this](const RoutedPageRequest& r) {
    auto* p = new BuiltDialog(r);
    // The first handler routes on and closes the page, so TestSignal must not run after Back.
    p->onHandler = [this, p](const QString&) {
      Main().ShowSetupWizardPage(SetupWizardStep::Welcome);
      p->close();
    };
    made.emplace_back(p);
    return p;
  });
  Main().ShowAcousticWizardPage(AcousticWizardStep::LevelBackward);
  ASSERT_EQ(made.size(), 1u);
  ASSERT_TRUE(made[0]) << "deleted only later";
  EXPECT_EQ(made[0]->handlers, QStringList{"Back"});
  EXPECT_FALSE(made[0]->isVisible());
  EXPECT_EQ(Main().CurrentForm(), Page(PageClass::WizardWelcome));
}

TEST_F(PageRoutersTest, WithoutAPageTheStepEndsAtTheMainWindow) {
  // Every class has its window in the program; a broken build must still
  // leave a way out, and a modal step must not run a loop it cannot have.
  QPointer<QWidget> refused;
  bool refusedMade = false;
  // Three ways to get no usable page: no factory, a factory returning null, and a modal request
  // answered with a plain widget that has no loop.
  const std::pair<const char*, RoutedPageFactory> factories[] = {
      {"never registered", {}},
      {"no page made", [](const RoutedPageRequest&) -> RoutedPage* { return nullptr; }},
      // The router runs the loop of a modal page, and only a dialog has one.
      {"modal but not a dialog",
       [&](const RoutedPageRequest& r) -> RoutedPage* {
         auto* p = new BuiltPage<QWidget>(r);
         refused = p;
         refusedMade = true;
         return p;
       }},
  };
  for (const auto& [what, factory] : factories) {
    // A modeless editor page, the modal report and an acoustic wizard page, each under every
    // failing factory.
    for (auto [step, page] : {std::pair{4u, PageClass::QELSubwooferSetup}, std::pair{11u, PageClass::QELSetupContent},
                              std::pair{3u, PageClass::AcuXO}}) {
      const bool modal = page == PageClass::QELSetupContent;
      // Only the report is modal, so the plain widget case applies to it alone.
      if (!modal && std::string(what) == "modal but not a dialog") continue;  // a modeless page may be any window
      DeleteAllPages();
      FromTheEditor();
      SetPageFactory(page, factory);
      const int updates = Main().LevelWindowUpdates();
      Route(page == PageClass::AcuXO ? Router::AcousticWizard : Router::SetupEditor, step);
      const std::string where = std::string(what) + ", " + PageClassName(page);
      EXPECT_FALSE(PageVariable(page)) << where;
      EXPECT_TRUE(Main().isVisible()) << where;
      EXPECT_EQ(Main().CurrentForm(), &Main()) << where;
      EXPECT_EQ(Main().LevelWindowUpdates(), updates + 1) << where << ": the common ending still runs";
      // The plain widget that was made and refused must be deleted.
      EXPECT_FALSE(refused) << where << ": a refused page is deleted";
      PlaceholderPage::Register(page);
    }
  }
  // Proves the refusing factory actually ran.
  EXPECT_TRUE(refusedMade);
}

TEST_F(PageRoutersTest, AnActionThePageDoesNotTakeIsCountedAndTheStepGoesOn) {
  // A page whose class lists the action but whose handler table lost it.
  SetPageFactory(PageClass::AcuLevel, [](const RoutedPageRequest& r) -> RoutedPage* {
    struct Forgetful : BuiltDialog {
      using BuiltDialog::BuiltDialog;

     private:
      // TestSignal is refused even though the class lists it; every other action goes to the base
      // Run.
      bool Run(PageAction action) override { return action != PageAction::TestSignal && BuiltDialog::Run(action); }
    };
    return new Forgetful(r);
  });
  Main().ShowAcousticWizardPage(AcousticWizardStep::LevelFromLowest);
  // The single refusal is counted, and the step still runs Next and makes the page current.
  EXPECT_EQ(Main().RefusedPageCalls(), 1u);
  auto* page = dynamic_cast<BuiltDialog*>(PageVariable(PageClass::AcuLevel).data());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->handlers, QStringList{"Next"});
  EXPECT_EQ(Main().CurrentForm(), page);
}

TEST_F(PageRoutersTest, AModalBuiltPageRunsItsLoopAndIsDeletedAfter) {
  std::vector<QPointer<BuiltDialog>>& made = RegisterBuilt(PageClass::PowermateConfig);
  bool wasModal = false;
  // Checked inside the modal loop, then accept() ends it.
  QTimer::singleShot(0, [&] {
    ASSERT_EQ(made.size(), 1u);
    // Both the dialog itself and the request the router made must be modal.
    wasModal = made[0]->isModal() && made[0]->request.modal;
    made[0]->accept();
  });
  Main().ShowSetupEditorPage(SetupEditorStep::KnobSettings);
  EXPECT_TRUE(wasModal);
  ASSERT_EQ(made.size(), 1u);
  // After the loop returns, the router has deleted the page.
  EXPECT_FALSE(made[0]) << "deleted by the router";
}

}  // namespace
