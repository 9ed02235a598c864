#include "calibration/calibration_pages.h"

#include "calibration/balivor.h"
#include "calibration/response_view.h"
#include "shell/main_window.h"
#include "shell/routed_page.h"

void RegisterCalibrationPages(std::function<void()> responseViewClosed) {
  TFormQELRealResponse::SetClosedHook(std::move(responseViewClosed));
  SetPageFactory(PageClass::QELRealResponse,
                 [](const RoutedPageRequest&) -> RoutedPage* { return new TFormQELRealResponse(); });
  SetPageFactory(PageClass::Balivor, [](const RoutedPageRequest&) -> RoutedPage* { return new TFormBalivor(); });
  // The tick has already cleared CurrentForm: the window sees the flag at its next step.
  if (FormQELMain) {
    FormQELMain->Hooks.AbortCalibration = [](bool) {
      if (TFormBalivor* window = OpenCalibrationWindow()) window->CalibrationAborted = 1;
    };
  }
}
