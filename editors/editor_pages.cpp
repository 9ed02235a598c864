#include "editors/editor_pages.h"

#include "editors/loudspeaker_editor.h"
#include "shell/main_window.h"
#include "shell/routed_page.h"

void RegisterEditorPages(TFormQELMain& main) {
  SetPageFactory(PageClass::QELMonitorSetup,
                 [&main](const RoutedPageRequest&) -> RoutedPage* { return new TFormQELMonitorSetup(main); });
}
