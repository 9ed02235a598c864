#pragma once
// What the page routers need of a page: its window, and the handlers they
// call (Next, Back, ...). The routers live here in the shell, the real pages
// in libraries above it; those libraries register one factory per page class
// at start, and a class without one is a programming error.

#include <QWidget>
#include <cstdint>
#include <functional>

#include <vector>

#include "shell/page_actions.h"
#include "shell/window_registry.h"

class RoutedPage {
 public:
  enum class Router { SetupWizard, SetupEditor, AcousticWizard };

  virtual ~RoutedPage() = default;

  // The page's top-level window; the router shows it and keeps it in the
  // class's page variable. The window owns the page: deleting it ends both.
  virtual QWidget* Window() = 0;
  // Runs the page's handler for the action; it may hand a step to a router.
  // False when the page's class does not take the action (see ActionsOf).
  virtual bool Run(PageAction) { return false; }
};

// What the router asks a factory for.
struct RoutedPageRequest {
  PageClass page;
  RoutedPage::Router router;
  unsigned step;
  std::function<void()> backToMain;  // step 0 of the router that opens it
  bool modal;  // the router runs its loop: the window must then be a QDialog
  int32_t node = 0;  // the address of the node the page edits, 0 for none
};

// A new page, not yet shown, or null when it cannot be made.
using RoutedPageFactory = std::function<RoutedPage*(const RoutedPageRequest&)>;

// Replaces the class's factory; an empty one removes it.
void SetPageFactory(PageClass page, RoutedPageFactory factory);
// The class's factory, empty without one: what a replacement puts back.
RoutedPageFactory PageFactory(PageClass page);
// The registered page for the request, or null without a factory or page.
RoutedPage* CreateRegisteredPage(const RoutedPageRequest& request);
// The page classes no factory is registered for: none once the program's
// window libraries are in.
std::vector<PageClass> PageClassesWithoutFactory();
// Names them and, in a debug build, stops the program: called once the
// factories are registered, so that a missing one shows at start.
void CheckEveryPageClassHasFactory();
