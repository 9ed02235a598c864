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
#include "shell/page_operations.h"
#include "shell/window_registry.h"

template <PageClass Class>
class TypedPage;

class RoutedPage {
 public:
  enum class Router { SetupWizard, SetupEditor, AcousticWizard };

  virtual ~RoutedPage() = default;

  // The page's top-level window; the router shows it and keeps it in the
  // class's page variable. The window owns the page: deleting it ends both.
  virtual QWidget* Window() = 0;

 private:
  // Only a typed page runs a handler: the call names the class and the action
  // together, and a refusal is logged.
  template <PageClass Class>
  friend class TypedPage;
  // Runs the page's handler for the action (RunPageAction of its class); it
  // may hand a step to a router. False when the page's class does not take
  // the action. Every page type writes its own: a type without it is abstract.
  virtual bool Run(PageAction) = 0;
};

// The handler calls the pages did not take: each is counted and logged.
class PageRefusals {
 public:
  void Refused(PageClass page, PageAction action, unsigned step);
  unsigned Count() const { return count_; }

 private:
  unsigned count_ = 0;
};

// A page the router made, typed by its class: Run takes only the actions of
// that class, Operations offers only what a step asks of that class.
template <PageClass Class>
class TypedPage {
 public:
  TypedPage(RoutedPage& page, unsigned step) : page_(&page), step_(step) {}

  QWidget* Window() const { return page_->Window(); }
  // The step that made it.
  unsigned Step() const { return step_; }
  // Null only for a stand-in page that does not implement them.
  OperationsOf<Class>* Operations() const { return dynamic_cast<OperationsOf<Class>*>(page_); }
  // Runs the page's handler for the action from the step that made the page;
  // a call from another step, or one the page does not take, is refused.
  template <auto Step, PageAction Action>
  bool Run(PageRefusals& refusals) const {
    static_assert(Offers(Class, Action), "the page class does not take this action");
    const bool taken = step_ == static_cast<unsigned>(Step) && page_->Run(Action);
    if (!taken) refusals.Refused(Class, Action, step_);
    return taken;
  }

 private:
  RoutedPage* page_;
  unsigned step_;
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
