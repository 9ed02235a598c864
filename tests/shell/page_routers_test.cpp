#include "shell/page_routers.h"

#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/setup_model.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"
#include "tests/shell/shell_fixture.h"

namespace {

enum class Current { Page, Main, Editor, Unchanged };
using Router = PlaceholderPage::Router;

struct Step {
  unsigned step;
  std::optional<PageClass> page;  // the placeholder shown, if any
  Current current;
  QStringList handlers = {};  // the page's handlers the router ran, in order
};

class PageRoutersTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    CreateWindows();
  }

  void Route(Router router, unsigned step) {
    switch (router) {
      case Router::SetupWizard: Main().ShowSetupWizardPage(step); break;
      case Router::SetupEditor: Main().ShowSetupEditorPage(step); break;
      case Router::AcousticWizard: Main().ShowAcousticWizardPage(step); break;
    }
  }

  static std::vector<QWidget*> VisiblePages() {
    std::vector<QWidget*> pages;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible() && w->property("qelPage").toBool()) pages.push_back(w);
    }
    return pages;
  }

  // Each step from the main window as the current page.
  void CheckTable(Router router, const std::vector<Step>& table) {
    for (const Step& s : table) {
      DeleteAllPages();
      DeleteClosedWindows();
      Main().show();
      Main().CurrentForm = &Main();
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
        EXPECT_EQ(visible, std::vector<QWidget*>{page}) << what;
      } else {
        EXPECT_TRUE(visible.empty()) << what;
      }
      QWidget* expected = nullptr;
      switch (s.current) {
        case Current::Page: expected = Page(*s.page); break;
        case Current::Main: expected = &Main(); break;
        case Current::Editor: expected = FormQELSystemSetup; break;
        case Current::Unchanged: expected = &Main(); break;
      }
      EXPECT_EQ(Main().CurrentForm.data(), expected) << what;
      EXPECT_TRUE(Main().isVisible()) << what << ": a placeholder step leaves the main window as it was";
    }
  }
};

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
              {23, P::Balivor, Current::Page},
              {24, P::WizardToAcoustic, Current::Page},
              {25, {}, Current::Unchanged}});
}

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
              {12, P::AcuPlacement, Current::Page, {"Next"}},
              {13, P::AcuPhase, Current::Page, {"Back"}},
              {14, {}, Current::Unchanged},
              {15, {}, Current::Unchanged},
              {30, {}, Current::Unchanged}});
}

TEST_F(PageRoutersTest, SetupEditorRouterTable) {
  using P = PageClass;
  CheckTable(Router::SetupEditor,
             {{0, {}, Current::Main},
              {1, P::WizardConnections, Current::Editor},
              {2, P::WizardGroups, Current::Editor, {"AddGroupClick"}},
              {3, P::QELMonitorSetup, Current::Editor},
              {4, P::QELSubwooferSetup, Current::Editor},
              {5, P::WizardCables, Current::Editor, {"NewCable"}},
              {6, P::WizardGroups, Current::Editor, {"BuildGroupTree"}},
              {7, P::WizardCables, Current::Editor},
              {8, P::SystemSetupEditor, Current::Editor},
              {9, {}, Current::Editor},
              {10, {}, Current::Editor},
              {12, {}, Current::Unchanged},
              {14, {}, Current::Editor},
              {15, P::SystemSetupEditor, Current::Editor},
              {16, P::QELSPLCalibration, Current::Page},
              {17, P::QELReplace, Current::Page},
              {18, P::SystemSetupEditor, Current::Editor},
              {19, P::QELRealResponse, Current::Unchanged},
              {20, {}, Current::Editor},
              {22, {}, Current::Unchanged}});
}

TEST_F(PageRoutersTest, EditorStep13ReturnsToTheMainWindowAndReleasesEveryStrip) {
  Main().ChannelSoloButtons[3]->setChecked(true);
  Main().ChannelMuteButtons[7]->setChecked(true);
  FormQELSystemSetup->show();
  FormQELVolume->show();
  Main().CurrentForm = FormQELSystemSetup.data();
  Main().ShowSetupEditorPage(13);
  EXPECT_EQ(Main().CurrentForm.data(), &Main());
  EXPECT_FALSE(FormQELSystemSetup->isVisible());
  EXPECT_FALSE(FormQELVolume->isVisible());
  EXPECT_FALSE(Main().ChannelSoloButtons[3]->isChecked());
  EXPECT_FALSE(Main().ChannelMuteButtons[7]->isChecked());
}

TEST_F(PageRoutersTest, EditorStep8ClearsTheEditorVariablesAlsoOfWindowsNeverOpened) {
  Main().ShowSetupEditorPage(3);
  QPointer<QWidget> monitor = PageVariable(PageClass::QELMonitorSetup);
  ASSERT_TRUE(monitor);
  monitor->hide();  // the editor went out of sight without closing
  ASSERT_FALSE(PageVariable(PageClass::QELSubwooferSetup));
  Main().ShowSetupEditorPage(8);
  EXPECT_FALSE(PageVariable(PageClass::QELMonitorSetup));
  EXPECT_FALSE(PageVariable(PageClass::QELSubwooferSetup));
  EXPECT_EQ(Main().CurrentForm.data(), FormQELSystemSetup.data());
}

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
    Main().CurrentForm = &Main();
    QPointer<PlaceholderPage> left;
    PlaceholderPage::SetHandlerHook([&](PlaceholderPage& page, const QString& handler) {
      if (page.Page() != c.page || handler != QLatin1String(c.handler)) return;
      left = &page;
      Main().ShowSetupWizardPage(20);
      page.CloseRoutedOn();
    });
    Route(c.router, c.step);
    const std::string what = std::string(PageClassName(c.page)) + " " + c.handler;
    ASSERT_TRUE(Page(PageClass::WizardWelcome)) << what;
    EXPECT_EQ(Main().CurrentForm.data(), Page(PageClass::WizardWelcome)) << what;
    ASSERT_TRUE(left) << what << ": deleted only later";
    EXPECT_FALSE(left->isVisible()) << what << ": the page that routed on is not shown again";
    EXPECT_FALSE(PageVariable(c.page)) << what << ": its variable was cleared on close";
    EXPECT_EQ(left->HandlersRun().back(), QLatin1String(c.handler)) << what << ": no handler after it";
  }
}

TEST_F(PageRoutersTest, StepZeroShowsTheMainWindowBeforeItBecomesCurrent) {
  // The show handler reopens the setup after a wizard unless the page it
  // follows keeps it (the setup list does): it must still see that page.
  Main().ShowSetupWizardPage(8);
  Main().hide();
  SetWizardFlowActive(true);
  Main().ShowSetupWizardPage(0);
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().CurrentForm.data(), &Main());
  EXPECT_TRUE(dialogs.shown.empty()) << "no reopen was tried";
  EXPECT_FALSE(IsWizardFlowActive());
}

TEST_F(PageRoutersTest, PlaceholderButtonAndCloseBoxLeadBackToTheMainWindow) {
  for (bool button : {true, false}) {
    Main().ShowSetupWizardPage(20);
    QPointer<PlaceholderPage> page = Page(PageClass::WizardWelcome);
    Main().hide();
    if (button) {
      page->Leave();
    } else {
      page->close();
    }
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Main().CurrentForm.data(), &Main());
    EXPECT_FALSE(PageVariable(PageClass::WizardWelcome));
    DeleteClosedWindows();
    EXPECT_FALSE(page) << "a modeless page deletes itself";
  }
}

TEST_F(PageRoutersTest, ModalEditorStepsDeleteTheirWindowWhenItsLoopReturns) {
  for (auto [step, page] : {std::pair{11u, PageClass::QELSetupContent}, std::pair{21u, PageClass::PowermateConfig}}) {
    Main().CurrentForm = FormQELSystemSetup.data();
    bool wasModal = false;
    QTimer::singleShot(0, [&, page = page] {
      PlaceholderPage* p = Page(page);
      ASSERT_NE(p, nullptr);
      wasModal = p->isModal() && !p->testAttribute(Qt::WA_DeleteOnClose);
      p->Leave();
    });
    Main().ShowSetupEditorPage(step);
    EXPECT_TRUE(wasModal) << step;
    EXPECT_FALSE(PageVariable(page)) << step << ": deleted by the router";
    EXPECT_EQ(Main().CurrentForm.data(), &Main()) << step << ": its button went back to the main window";
  }
}

TEST_F(PageRoutersTest, TheVolumeWindowStandsLeftOfTheWindowItServes) {
  FormQELVolume->resize(140, 320);
  Main().ShowSetupEditorPage(3);
  QWidget* monitor = PageVariable(PageClass::QELMonitorSetup);
  monitor->move(500, 260);
  Main().ShowSetupEditorPage(9);
  EXPECT_EQ(FormQELVolume->frameGeometry().topRight(), QPoint(499, 260));
  Main().ShowSetupEditorPage(10);  // no subwoofer editor: nothing moves
  EXPECT_EQ(FormQELVolume->frameGeometry().topRight(), QPoint(499, 260));
}

}  // namespace
