#include "editors/editor_pages.h"

#include "calibration/calibration_pages.h"
#include "calibration/spl_calibration.h"
#include "editors/acoustic_method_page.h"
#include "editors/acoustic_level_page.h"
#include "editors/acoustic_lowest_page.h"
#include "editors/acoustic_placement_page.h"
#include "editors/acoustic_crossover_page.h"
#include "editors/acoustic_phase_page.h"
#include "editors/acoustic_summary_page.h"
#include "editors/loudspeaker_editor.h"
#include "editors/rapid_pages.h"
#include "editors/recent_setups_page.h"
#include "editors/subwoofer_editor.h"
#include "editors/system_setup.h"
#include "editors/wizard_cables.h"
#include "editors/wizard_connections.h"
#include "editors/wizard_format_pages.h"
#include "editors/wizard_groups.h"
#include "editors/wizard_summary_pages.h"
#include "editors/wizard_start_pages.h"
#include "shell/main_window.h"
#include "shell/main_window_knob.h"
#include "shell/page_operations.h"
#include "shell/replace_window.h"
#include "shell/setup_report.h"
#include "shell/routed_page.h"
#include "shell/system_setup_window.h"
#include "shell/window_registry.h"

#include <memory>

namespace {

// The page type of the class: it takes the router's actions of the class and no others.
template <PageClass Class, class Page>
void Register(TFormQELMain& main) {
  static_assert(TakesActionsOf<Page, Class>, "the page does not take the actions of its class");
  static_assert(OffersOperationsOf<Page, Class>, "the page does not offer what the steps ask of its class");
  SetPageFactory(Class, [&main](const RoutedPageRequest&) -> RoutedPage* { return new Page(main); });
}

// The program's services for the main window: the shell's knob and settings
// files, and the setup wizard this library builds.
class EditorWindowServices final : public KnobWindowServices {
 public:
  using KnobWindowServices::KnobWindowServices;
  void RunSetupWizard() override { TFormQELLoadList::RunWizard(); }
};

}  // namespace

void RegisterEditorPages(TFormQELMain& main) {
  // The report of one node; the router's step sets its mode.
  Register<PageClass::QELSetupContent, TFormQELSetupContent>(main);
  // The replace window takes the editor's selected row (the offline unit).
  SetPageFactory(PageClass::QELReplace, [&main](const RoutedPageRequest&) -> RoutedPage* {
    const SystemSetupWindow* editor = FormQELSystemSetup.data();
    return new TFormQELReplace(main, editor ? editor->SelectedNodeRowText() : QString(),
                               editor ? editor->SelectedNodeRowKind() : 0);
  });
  Register<PageClass::QELMonitorSetup, TFormQELMonitorSetup>(main);
  // The subwoofer editor edits the node the request names.
  SetPageFactory(PageClass::QELSubwooferSetup, [&main](const RoutedPageRequest& request) -> RoutedPage* {
    auto* editor = new TFormQELSubwooferSetup(main);
    editor->SubwooferNodeAddress = request.node;
    return editor;
  });

  // The setup wizard's pages, each made for the main window.
  Register<PageClass::WizardNodes, TFormWizardNodes>(main);
  Register<PageClass::WizardWelcome, TFormWizardWelcome>(main);
  Register<PageClass::QELLoadList, TFormQELLoadList>(main);
  Register<PageClass::WizardDemo, TFormWizardDemo>(main);
  Register<PageClass::WizardIntro, TFormWizardIntro>(main);
  Register<PageClass::WizardSignal, TFormWizardSignal>(main);
  Register<PageClass::WizardAES, TFormWizardAES>(main);
  Register<PageClass::WizardCables, TFormWizardCables>(main);
  Register<PageClass::WizardCableResult, TFormWizardCableResult>(main);
  Register<PageClass::WizardConnectionResult, TFormWizardConnectionResult>(main);
  Register<PageClass::WizardConnections, TFormWizardConnections>(main);
  Register<PageClass::RapidSystem, TFormRapidSystem>(main);
  Register<PageClass::RapidMark, TFormRapidMark>(main);
  Register<PageClass::WizardGroups, TFormWizardGroups>(main);
  Register<PageClass::WizardToAcoustic, TFormWizardToAcoustic>(main);

  // The manual acoustic wizard's loudspeaker pages.
  Register<PageClass::AcuPlacement, TFormAcuPlacement>(main);
  Register<PageClass::AcuLowest, TFormAcuLowest>(main);
  Register<PageClass::AcuLevel, TFormAcuLevel>(main);

  // The manual acoustic wizard's subwoofer pages and its summary.
  Register<PageClass::AcuXO, TFormAcuXO>(main);
  Register<PageClass::AcuPhase, TFormAcuPhase>(main);
  Register<PageClass::AcuResult, TFormAcuResult>(main);

  // New starts the wizard as the recent-setups page does, without a page.
  main.UseServices(std::make_unique<EditorWindowServices>(main.Knob()));

  // A lost edited node concerns the editor while it is current, whichever
  // window stands for it; registering again replaces the connection.
  static QMetaObject::Connection editedNodeLost;
  QObject::disconnect(editedNodeLost);
  editedNodeLost = QObject::connect(&main.Changes(), &ChangeNotices::EditedNodeLost, &main, [&main] {
    if (FormQELSystemSetup && main.CurrentForm() == FormQELSystemSetup.data()) {
      TFormQELSystemSetup::EditedNodeLost(main);
    }
  });
  // The System Setup editor: the one instance its first showing makes.
  SetSystemSetupWindowFactory([&main]() -> SystemSetupWindow* { return new TFormQELSystemSetup(main); });

  // The response view the editors open through step 19; when it closes, the
  // visible editors stop driving it.
  RegisterCalibrationPages([] { AcousticEditorWindow::ResponseViewClosed(); });
  // The reference level dialog of the Setup menu (editor step 16).
  RegisterSplCalibrationPage(main);
}
