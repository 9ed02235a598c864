#include "calibration/calibration_pages.h"

#include "calibration/balivor.h"
#include "calibration/auto_cancel_mode.h"
#include "calibration/response_view.h"
#include "calibration/stereo_eq.h"
#include "calibration/tornevale.h"
#include "shell/main_window.h"
#include "shell/routed_page.h"

void RegisterCalibrationPages(std::function<void()> responseViewClosed) {
  TFormQELRealResponse::SetClosedHook(std::move(responseViewClosed));
  SetPageFactory(PageClass::QELRealResponse,
                 [](const RoutedPageRequest&) -> RoutedPage* { return new TFormQELRealResponse(); });
  SetPageFactory(PageClass::Balivor, [](const RoutedPageRequest&) -> RoutedPage* { return new TFormBalivor(); });
  // The tick has already cleared CurrentForm: the window sees the flag at its next step.
  if (FormQELMain) {
    FormQELMain->Hooks.AbortCalibration = [](bool nodesVanished) {
      if (TFormBalivor* window = OpenCalibrationWindow()) window->CalibrationAborted = 1;
      // Each dialog ends through its own close path; the caller's exec() then returns and deletes it.
      if (TQELTornevale* d = TQELTornevale::OpenInstance(); d && d->isVisible()) d->close();
      if (!nodesVanished) return;
      if (TFormStereoEq* d = TFormStereoEq::OpenInstance(); d && d->isVisible()) d->Cancel();
      if (TAutoCancelMode* d = TAutoCancelMode::OpenInstance(); d && d->isVisible()) d->ButtonCancelClick();
    };
  }
}
