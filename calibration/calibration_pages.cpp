#include "calibration/calibration_pages.h"

#include "calibration/balivor.h"
#include "calibration/auto_cancel_mode.h"
#include "calibration/response_view.h"
#include "calibration/stereo_eq.h"
#include "calibration/tornevale.h"
#include "shell/main_window.h"
#include "shell/page_operations.h"
#include "shell/routed_page.h"

namespace {

// A lost interface or node ends the calibration while it is the current page:
// no page is current then, and the window sees the flag at its next step.
void AbortWhenCurrent(TFormQELMain& main, TFormBalivor& window, bool nodesVanished) {
  if (main.CurrentForm() != &window) return;
  main.SetCurrentForm(nullptr);
  window.CalibrationAborted = 1;
  // Each dialog ends through its own close path; the caller's exec() then returns and deletes it.
  if (TQELTornevale* d = TQELTornevale::OpenInstance(); d && d->isVisible()) d->close();
  if (!nodesVanished) return;
  if (TFormStereoEq* d = TFormStereoEq::OpenInstance(); d && d->isVisible()) d->Cancel();
  if (TAutoCancelMode* d = TAutoCancelMode::OpenInstance(); d && d->isVisible()) d->ButtonCancelClick();
}

TFormBalivor* NewCalibrationWindow() {
  auto* window = new TFormBalivor();
  if (TFormQELMain* main = FormQELMain.data()) {
    ChangeNotices& changes = main->Changes();
    QObject::connect(&changes, &ChangeNotices::NodeLost, window, [main, window] { AbortWhenCurrent(*main, *window, true); });
    QObject::connect(&changes, &ChangeNotices::InterfaceLost, window,
                     [main, window] { AbortWhenCurrent(*main, *window, false); });
  }
  return window;
}

}  // namespace

void RegisterCalibrationPages(std::function<void()> responseViewClosed) {
  TFormQELRealResponse::SetClosedHook(std::move(responseViewClosed));
  SetPageFactory(PageClass::QELRealResponse,
                 [](const RoutedPageRequest&) -> RoutedPage* { return new TFormQELRealResponse(); });
  static_assert(OffersOperationsOf<TFormBalivor, PageClass::Balivor>, "the calibration window takes the input device");
  SetPageFactory(PageClass::Balivor, [](const RoutedPageRequest&) -> RoutedPage* { return NewCalibrationWindow(); });
}
