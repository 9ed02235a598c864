#pragma once
// The three page routers of the main window: the wizard pages and the
// editor's windows never open one another; they hand a step number to a
// router, which creates the next window, shows it and records the current
// page. Step 0 returns to the main window. Every call ends by refreshing the
// level display window; a step outside a router's table does only that.
//
// A page handler the router calls may itself hand a step to a router; the
// step then leaves the current page to that call and does nothing further.
// The handlers are named by step, page class and action together, checked
// against the class's actions when the router is built.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "shell/page_operations.h"
#include "shell/routed_page.h"
#include "shell/router_steps.h"

class QDialog;
class TFormQELMain;

class PageRouters {
 public:
  explicit PageRouters(TFormQELMain& main) : main_(main) {}

  void ShowAcousticWizardPage(AcousticWizardStep step);
  void ShowSetupWizardPage(SetupWizardStep step);
  void ShowSetupEditorPage(SetupEditorStep step);

  // A step of a router that runs a page's handler, and the handler.
  struct HandlerStep {
    RoutedPage::Router router;
    unsigned step;
    PageClass page;
    PageAction action;
  };
  // Every such step of the three routers, as their code names them.
  static const std::vector<HandlerStep>& HandlerSteps();

  // The compact volume window to the left of w, tops aligned (nothing without w).
  static void PlaceVolumeBeside(const QWidget* w);
  // w to the right of the compact volume window, tops aligned.
  static void PlaceRightOfVolume(QWidget* w);
  // Shifts w and the volume window docked to its left so that both lie whole
  // on the main window's screen: every window the volume window docks to opens
  // this way.
  void KeepPairOnScreen(QWidget* w);

  // The handler calls a page did not take: each is also logged.
  unsigned RefusedCalls() const { return refusals_.Count(); }

 private:
  using Router = RoutedPage::Router;
  void RunAcousticStep(AcousticWizardStep step, uint64_t call);
  void RunSetupWizardStep(SetupWizardStep step, uint64_t call);
  void RunEditorStep(SetupEditorStep step, uint64_t call);

  static constexpr Router RouterOf(AcousticWizardStep) { return Router::AcousticWizard; }
  static constexpr Router RouterOf(SetupWizardStep) { return Router::SetupWizard; }
  static constexpr Router RouterOf(SetupEditorStep) { return Router::SetupEditor; }

  static std::vector<HandlerStep>& HandlerStepList();
  // Listed at start for each Run the routers' code holds.
  template <auto Step, PageClass Class, PageAction Action>
  static inline const bool listed_ =
      (HandlerStepList().push_back({RouterOf(Step), static_cast<unsigned>(Step), Class, Action}), true);

  // A new instance of the page into its variable, not yet shown, made by the
  // class's registered factory. Without a page the step ends at the main
  // window (a programming error, also logged); node: the node it edits.
  template <PageClass Class>
  TypedPage<Class> Create(Router router, unsigned step, int32_t node = 0) {
    return {Make(Class, router, step, false, node), step};
  }
  // Step 0 of the router: back to the main window.
  std::function<void()> StepZero(Router router);
  // Create, show, and make it the current page.
  template <PageClass Class>
  TypedPage<Class> Show(Router router, unsigned step) {
    const TypedPage<Class> page = Create<Class>(router, step);
    ShowCurrent(page.Window());
    return page;
  }
  // Runs the page's handler for the action, from the step that made the
  // page; false when it handed a step to a router meanwhile.
  template <auto Step, PageAction Action, PageClass Class>
  bool Run(const TypedPage<Class>& page, uint64_t call) {
    (void)listed_<Step, Class, Action>;
    page.template Run<Step, Action>(refusals_);
    return calls_ == call;
  }
  // One router call: the step, with its common ending.
  template <class Step>
  void Route(Step step, void (PageRouters::*run)(Step, uint64_t));
  // The page that is current after a router call takes the keyboard.
  void ActivateCurrent();
  // A modal window of the editor, not yet shown.
  template <PageClass Class>
  TypedPage<Class> CreateModal(unsigned step) {
    return {Make(Class, Router::SetupEditor, step, true, 0), step};
  }
  // Shows it, and deletes it when its loop returns.
  static void RunModal(QWidget* page);
  // What Create and CreateModal make, untyped: the steps hold typed pages only.
  RoutedPage& Make(PageClass page, Router router, unsigned step, bool modal, int32_t node);
  void ShowCurrent(QWidget* window);
  void ShowMain();
  void EditorCurrent();
  // The System Setup editor and the compact volume window, made on their first showing.
  static void ShowEditor();
  static void HideEditor();
  static void ShowVolume();
  static void HideVolume();
  // Shown, then docked: a hidden window's frame is not yet known.
  void ShowVolumeBeside(const QWidget* w);
  // A new acoustic editor window (not yet shown) where the user last left one
  // of its class, else where the System Setup editor stands; moves of the
  // shown one are remembered through Remember.
  void PlaceAcousticEditor(PageClass page, QWidget& editor) const;
  void Remember(PageClass page);

  TFormQELMain& main_;
  uint64_t calls_ = 0;
  // Router calls under way: a page's handler may call a router from within one.
  int depth_ = 0;
  PageRefusals refusals_;
  // The window a step opened for the user to work in while the current page stays the System Setup editor.
  QPointer<QWidget> worksIn_;
  // Frame top-left corners of the loudspeaker and subwoofer editors, kept
  // from one opening to the next.
  std::map<PageClass, QPoint> places_;
};
