#include "calibration/calibration_pages.h"

#include "calibration/response_view.h"
#include "shell/routed_page.h"

void RegisterCalibrationPages(std::function<void()> responseViewClosed) {
  TFormQELRealResponse::SetClosedHook(std::move(responseViewClosed));
  SetPageFactory(PageClass::QELRealResponse,
                 [](const RoutedPageRequest&) -> RoutedPage* { return new TFormQELRealResponse(); });
}
