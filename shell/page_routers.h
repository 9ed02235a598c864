#pragma once
// The three page routers of the main window: the wizard pages and the
// editor's windows never open one another; they hand a step number to a
// router, which creates the next window, shows it and records the current
// page. Step 0 returns to the main window. Every call ends by refreshing the
// level display window; a step outside a router's table does only that.
//
// A page handler the router calls may itself hand a step to a router; the
// step then leaves the current page to that call and does nothing further.

#include <QWidget>
#include <cstdint>

#include "shell/routed_page.h"

class TFormQELMain;

class PageRouters {
 public:
  explicit PageRouters(TFormQELMain& main) : main_(main) {}

  void ShowAcousticWizardPage(unsigned step);
  void ShowSetupWizardPage(unsigned step);
  void ShowSetupEditorPage(unsigned step);

  // The compact volume window to the left of w, tops aligned (nothing without w).
  static void PlaceVolumeBeside(const QWidget* w);

 private:
  using Router = RoutedPage::Router;
  void AcousticStep(unsigned step, uint64_t call);
  void SetupWizardStep(unsigned step, uint64_t call);
  void EditorStep(unsigned step, uint64_t call);

  // A new instance of the page into its variable, not yet shown: made by the
  // class's registered factory, else its placeholder.
  RoutedPage* Create(PageClass page, Router router, unsigned step, bool modal = false);
  // Create, show, and make it the current page.
  RoutedPage* Show(PageClass page, Router router, unsigned step);
  // Runs a page handler; false when it handed a step to a router meanwhile.
  bool Handler(RoutedPage* page, const char* name, uint64_t call);
  // A modal window of the editor: shown, and deleted when its loop returns.
  void RunModal(PageClass page, unsigned step);
  void ShowMain();
  void EditorCurrent();
  // The System Setup editor: until its window is built, the stand-in page
  // shows it; hiding also hides the instance made at start.
  void ShowEditor(unsigned step);
  void HideEditor();

  TFormQELMain& main_;
  uint64_t calls_ = 0;
};
