#pragma once
// What the page routers need of a page: its window, and its handlers by
// name (Next, Back, ...). The routers live here in the shell, the real pages
// in libraries above it; such a library registers one factory per page class
// at start, and a class without a factory is shown by its placeholder.

#include <QWidget>
#include <cstdint>
#include <functional>

#include "shell/window_registry.h"

class RoutedPage {
 public:
  enum class Router { SetupWizard, SetupEditor, AcousticWizard };

  virtual ~RoutedPage() = default;

  // The page's top-level window; the router shows it and keeps it in the
  // class's page variable. The window owns the page: deleting it ends both.
  virtual QWidget* Window() = 0;
  // The page's handler of that name; it may hand a step to a router.
  virtual void RunHandler(const char* name) = 0;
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

// A new page, not yet shown, or null when it cannot be made (the router then
// shows the placeholder).
using RoutedPageFactory = std::function<RoutedPage*(const RoutedPageRequest&)>;

// Replaces the class's factory; an empty one removes it.
void SetPageFactory(PageClass page, RoutedPageFactory factory);
// The registered page for the request, or null without a factory or page.
RoutedPage* CreateRegisteredPage(const RoutedPageRequest& request);
