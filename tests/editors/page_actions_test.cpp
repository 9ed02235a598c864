// Every page class the routers show, made by the program's own factories:
// each takes exactly the router's actions listed for its class, and every
// router step that runs a page handler finds it on the real page.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "shell/page_actions.h"
#include "shell/routed_page.h"
#include "tests/editors/acoustic_fixture.h"

namespace {

using Router = RoutedPage::Router;

class PageActionsTest : public AcousticPagesTest {
 protected:
  static Router RouterOf(PageClass page) {
    if (page >= PageClass::QELMonitorSetup) return Router::SetupEditor;
    if (page >= PageClass::AcuPlacement) return Router::AcousticWizard;
    return Router::SetupWizard;
  }
  static bool Modal(PageClass page) { return page == PageClass::QELSetupContent || page == PageClass::PowermateConfig; }
};

TEST_F(PageActionsTest, EveryPageClassIsMadeAndRefusesTheActionsOfOtherClasses) {
  OpenAcousticInDemo();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(PageClassesWithoutFactory().empty());
  for (int c = 0; c < static_cast<int>(PageClass::Count); ++c) {
    const auto page = static_cast<PageClass>(c);
    const std::string what = PageClassName(page);
    RoutedPage* made = CreateRegisteredPage({page, RouterOf(page), 0, [] {}, Modal(page)});
    ASSERT_NE(made, nullptr) << what;
    ASSERT_NE(made->Window(), nullptr) << what;
    EXPECT_EQ(made->Window()->metaObject()->className(), what) << "the factory made the class's own window";
    // A refused action has no effect, so each can be tried on the one page.
    for (int a = 0; a < static_cast<int>(PageAction::Count); ++a) {
      const auto action = static_cast<PageAction>(a);
      if (!Offers(page, action)) {
        EXPECT_FALSE(made->Run(action)) << what << " " << PageActionName(action);
      }
    }
    delete made->Window();
    DeleteClosedWindows();
  }
}

TEST_F(PageActionsTest, EveryRouterStepThatRunsAPageHandlerFindsItOnTheRealPage) {
  OpenAcousticInDemo();
  ASSERT_FALSE(HasFatalFailure());
  // The steps that run handlers, with the actions each takes (Next, Back, ...).
  const std::pair<Router, std::vector<unsigned>> steps[] = {
      {Router::AcousticWizard, {3, 4, 5, 7, 8, 9, 10, 11, 12, 13}},
      {Router::SetupWizard, {2, 4, 11, 15, 17}},
      {Router::SetupEditor, {2, 5, 6}},
  };
  for (const auto& [router, list] : steps) {
    for (unsigned step : list) {
      DeleteAllPages();
      DeleteClosedWindows();
      Main().CurrentForm = &Main();
      const unsigned refused = Main().RefusedPageCalls();
      switch (router) {
        case Router::SetupWizard: Main().ShowSetupWizardPage(step); break;
        case Router::SetupEditor: Main().ShowSetupEditorPage(step); break;
        case Router::AcousticWizard: Main().ShowAcousticWizardPage(step); break;
      }
      EXPECT_EQ(Main().RefusedPageCalls(), refused) << "router " << static_cast<int>(router) << " step " << step;
    }
  }
  DeleteAllPages();
}

}  // namespace
