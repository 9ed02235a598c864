// Every page class the routers show, made by the program's own factories
// (an action of another class does not build: tests/shell/page_refusal.cpp),
// and every router step whose code runs a page handler finds it on the real
// page.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "shell/page_actions.h"
#include "shell/page_routers.h"
#include "shell/routed_page.h"
#include "tests/editors/acoustic_fixture.h"

namespace {

using Router = RoutedPage::Router;

class PageActionsTest : public AcousticPagesTest {
 protected:
  // Relies on the order of the PageClass enumerators: classes from QELMonitorSetup upward belong
  // to the setup editor, those from AcuPlacement upward to the acoustic wizard, and the rest to
  // the setup wizard.
  static Router RouterOf(PageClass page) {
    if (page >= PageClass::QELMonitorSetup) return Router::SetupEditor;
    if (page >= PageClass::AcuPlacement) return Router::AcousticWizard;
    return Router::SetupWizard;
  }
  static bool Modal(PageClass page) { return page == PageClass::QELSetupContent || page == PageClass::PowermateConfig; }
};

TEST_F(PageActionsTest, EveryPageClassIsMadeByItsFactory) {
  OpenAcousticInDemo();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(PageClassesWithoutFactory().empty());
  // Goes through every enumerator below Count, so a newly added class is covered.
  for (int c = 0; c < static_cast<int>(PageClass::Count); ++c) {
    const auto page = static_cast<PageClass>(c);
    const std::string what = PageClassName(page);
    // The spec's remaining fields are 0 and a callback that does nothing; Modal decides the last
    // one.
    RoutedPage* made = CreateRegisteredPage({page, RouterOf(page), 0, [] {}, Modal(page)});
    ASSERT_NE(made, nullptr) << what;
    ASSERT_NE(made->Window(), nullptr) << what;
    // The class name of the window's metaobject has to equal PageClassName, so a factory that
    // builds a different window fails.
    EXPECT_EQ(made->Window()->metaObject()->className(), what) << "the factory made the class's own window";
    delete made->Window();
    DeleteClosedWindows();
  }
}

TEST_F(PageActionsTest, EveryRouterStepThatRunsAPageHandlerFindsItOnTheRealPage) {
  OpenAcousticInDemo();
  ASSERT_FALSE(HasFatalFailure());
  // The steps whose code runs a handler, as the routers list them.
  std::set<std::pair<Router, unsigned>> steps;
  // The set removes duplicate steps and orders them by router and then by step.
  for (const PageRouters::HandlerStep& h : PageRouters::HandlerSteps()) steps.insert({h.router, h.step});
  for (Router router : {Router::SetupWizard, Router::SetupEditor, Router::AcousticWizard}) {
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [router](const auto& s) { return s.first == router; }))
        << "router " << static_cast<int>(router) << " lists its handler steps";
  }
  for (const auto& [router, step] : steps) {
    // Each step begins with no pages, the main window as the current form, and the count of
    // refused calls read beforehand.
    DeleteAllPages();
    DeleteClosedWindows();
    Main().SetCurrentForm(&Main());
    const unsigned refused = Main().RefusedPageCalls();
    switch (router) {
      case Router::SetupWizard: Main().ShowSetupWizardPage(SetupWizardStep{step}); break;
      case Router::SetupEditor: Main().ShowSetupEditorPage(SetupEditorStep{step}); break;
      case Router::AcousticWizard: Main().ShowAcousticWizardPage(AcousticWizardStep{step}); break;
    }
    // An unchanged count means the step's handler was found on the real page.
    EXPECT_EQ(Main().RefusedPageCalls(), refused) << "router " << static_cast<int>(router) << " step " << step;
  }
  DeleteAllPages();
}

}  // namespace
