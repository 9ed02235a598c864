/*
 * Gives each subwoofer walk page its title, the acoustic quit rule, and a Back, Next, Cancel row
 * whose first two buttons call the subclass's Back and Next.
 */
#include "editors/acoustic_walk_page.h"

#include "engine/id_tone.h"
#include "shell/control_handlers.h"
#include "shell/ui_text.h"

AcousticWalkPage::AcousticWalkPage(TFormQELMain& main, PageClass page, int32_t titleId)
    : WizardPage(main, page, CloseRule::AskAcoustic) {
  setWindowTitle(Str(titleId));
}

// Fields and lists of the page: their handlers must not reach the dying page.
AcousticWalkPage::~AcousticWalkPage() { DetachControlHandlers(*this); }

void AcousticWalkPage::AddWalkButtons(int32_t backId, int32_t nextId, int32_t cancelId) {
  const int ids[3] = {backId, nextId, cancelId};
  const WalkButtons walk = WizardPage::AddWalkButtons(ids, [this] { Back(); }, [this] { Next(); }, [this] {
    // While the identification tone is on, Cancel does nothing.
    if (!IsIdToneOn()) Cancel();
  });
  ButtonBack = walk.back;
  ButtonNext = walk.next;
  ButtonCancel = walk.cancel;
}
