// A router step's handler call and a page's dispatch as the routers and the
// pages write them (PAGE_REFUSE unset: this must compile), and once wrongly,
// one way per PAGE_REFUSE value (each of which must not): the test of this
// file is its compiler.

#include <QWidget>

#include "shell/page_actions.h"
#include "shell/routed_page.h"
#include "shell/router_steps.h"

namespace {

// A cables page as the library above the shell builds it: it takes NewCable.
class CablesPage final : public QWidget, public RoutedPage {
 public:
  QWidget* Window() override { return this; }
#if PAGE_REFUSE != 5
  void Take(ActionTag<PageAction::NewCable>) {}
#endif

 private:
  bool Run(PageAction action) override { return RunPageAction<PageClass::WizardCables>(*this, action); }
};

// A page that left out its dispatch.
class PageWithoutDispatch final : public QWidget, public RoutedPage {
 public:
  QWidget* Window() override { return this; }
};

}  // namespace

// A step of the editor's router on the page it made.
bool NewCableStep([[maybe_unused]] const TypedPage<PageClass::WizardCables>& cables,
                  [[maybe_unused]] RoutedPage& untyped, [[maybe_unused]] PageRefusals& refusals) {
#if !defined(PAGE_REFUSE) || PAGE_REFUSE == 5
  return cables.Run<SetupEditorStep::NewCable, PageAction::NewCable>(refusals);
#elif PAGE_REFUSE == 1  // the page's handler called untyped, past the refusal log
  return untyped.Run(PageAction::NewCable);
#elif PAGE_REFUSE == 2  // an untyped action on a typed page
  return cables.Run(PageAction::NewCable);
#elif PAGE_REFUSE == 3  // an action the page's class does not take
  return cables.Run<SetupEditorStep::NewCable, PageAction::Next>(refusals);
#else
  return refusals.Count() == 0;
#endif
}

RoutedPage* MakePage() {
#if PAGE_REFUSE == 4  // a page type without its dispatch
  return new PageWithoutDispatch;
#else
  return new CablesPage;
#endif
}
