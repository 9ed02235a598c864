#pragma once
// The cabling pages of the setup wizard as the router shows them.

#include "editors/wizard_format_pages.h"
#include "editors/wizard_summary_pages.h"
#include "engine/state.h"
#include "shell/main_window.h"
#include "shell/window_registry.h"

// The page in the class's page variable, null when there is none (or another class).
template <class Page>
Page* PageOf(PageClass page) {
  return qobject_cast<Page*>(PageVariable(page).data());
}

inline bool IsCurrentPage(const TFormQELMain& main, PageClass page) {
  return PageVariable(page) && main.CurrentForm() == PageVariable(page);
}

// The connection summary as the manual flow (connections page) or the rapid
// flow (marking page) leads to it.
inline TFormWizardConnectionResult* ShowConnectionSummary(TFormQELMain& main, bool rapid) {
  EngineState().rapidSetupFlow = rapid ? 1 : 0;
  main.ShowSetupWizardPage(rapid ? SetupWizardStep::RapidSummary : SetupWizardStep::ConnectionSummary);
  return PageOf<TFormWizardConnectionResult>(PageClass::WizardConnectionResult);
}
