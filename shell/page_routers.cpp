#include "shell/page_routers.h"

#include <QDialog>

#include "shell/main_window.h"
#include "shell/placeholder_page.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"

void PageRouters::PlaceVolumeBeside(const QWidget* w) {
  if (!w || !FormQELVolume) return;
  const QRect frame = w->frameGeometry();
  FormQELVolume->move(frame.left() - FormQELVolume->frameGeometry().width(), frame.top());
}

RoutedPage* PageRouters::Create(PageClass page, Router router, unsigned step, bool modal) {
  auto back = [this, router] {
    switch (router) {
      case Router::SetupWizard: main_.ShowSetupWizardPage(0); break;
      case Router::SetupEditor: main_.ShowSetupEditorPage(0); break;
      case Router::AcousticWizard: main_.ShowAcousticWizardPage(0); break;
    }
  };
  RoutedPage* created = CreateRegisteredPage({page, router, step, back, modal});
  if (!created) created = new PlaceholderPage(page, router, step, back, modal);
  QWidget* window = created->Window();
  // How DeleteAllPages finds every page, built or not.
  window->setProperty("qelPage", true);
  PageVariable(page) = window;
  return created;
}

RoutedPage* PageRouters::Show(PageClass page, Router router, unsigned step) {
  RoutedPage* p = Create(page, router, step);
  p->Window()->show();
  main_.CurrentForm = p->Window();
  return p;
}

bool PageRouters::Handler(RoutedPage* page, const char* name, uint64_t call) {
  page->RunHandler(name);
  return calls_ == call;
}

void PageRouters::RunModal(PageClass page, unsigned step) {
  // A modal page is a dialog (CreateRegisteredPage refuses anything else).
  QPointer<QDialog> dialog = static_cast<QDialog*>(Create(page, Router::SetupEditor, step, true)->Window());
  dialog->exec();
  delete dialog.data();
}

void PageRouters::ShowMain() {
  // Shown before it becomes the current page: its show handler reads the page it follows.
  main_.show();
  main_.CurrentForm = &main_;
}

void PageRouters::EditorCurrent() { main_.CurrentForm = FormQELSystemSetup.data(); }

void PageRouters::ShowEditor(unsigned step) {
  // The stand-in a loudspeaker editor hid comes back rather than a second one.
  QWidget* standIn = PageVariable(PageClass::SystemSetupEditor);
  if (!standIn) standIn = Create(PageClass::SystemSetupEditor, Router::SetupEditor, step)->Window();
  standIn->show();
}

void PageRouters::HideEditor() {
  if (FormQELSystemSetup) FormQELSystemSetup->hide();
  if (QWidget* standIn = PageVariable(PageClass::SystemSetupEditor)) standIn->hide();
}

void PageRouters::ShowAcousticWizardPage(unsigned step) {
  const uint64_t call = ++calls_;
  AcousticStep(step, call);
  main_.UpdateLevelWindow();
}

void PageRouters::ShowSetupWizardPage(unsigned step) {
  const uint64_t call = ++calls_;
  SetupWizardStep(step, call);
  main_.UpdateLevelWindow();
}

void PageRouters::ShowSetupEditorPage(unsigned step) {
  const uint64_t call = ++calls_;
  EditorStep(step, call);
  main_.UpdateLevelWindow();
}

void PageRouters::AcousticStep(unsigned step, uint64_t call) {
  constexpr Router r = Router::AcousticWizard;
  RoutedPage* p = nullptr;
  switch (step) {
    case 0: ShowMain(); break;
    case 2: Show(PageClass::AcuLowest, r, step); break;
    case 3: Handler(Show(PageClass::AcuXO, r, step), "Next", call); break;
    case 4: Handler(Show(PageClass::AcuPhase, r, step), "Next", call); break;
    case 5:
      p = Create(PageClass::AcuXO, r, step);
      p->Window()->show();
      main_.CurrentForm = p->Window();
      Handler(p, "Next", call);
      break;
    case 6: Show(PageClass::AcuResult, r, step); break;
    case 7:
      p = Create(PageClass::AcuLevel, r, step);
      if (!Handler(p, "Back", call)) break;
      main_.CurrentForm = p->Window();
      if (!Handler(p, "TestSignal", call)) break;
      p->Window()->show();
      break;
    case 8:
      p = Create(PageClass::AcuPlacement, r, step);
      if (!Handler(p, "Back", call)) break;
      main_.CurrentForm = p->Window();
      p->Window()->show();
      break;
    case 9:
      p = Create(PageClass::AcuLowest, r, step);
      main_.CurrentForm = p->Window();
      p->Window()->show();
      Handler(p, "TestSignalToggle", call);
      break;
    case 10:
      p = Create(PageClass::AcuLevel, r, step);
      main_.CurrentForm = p->Window();
      p->Window()->show();
      if (!Handler(p, "TestSignal", call)) break;
      Handler(p, "Next", call);
      break;
    case 11: Handler(Show(PageClass::AcuXO, r, step), "Back", call); break;
    case 12: Handler(Show(PageClass::AcuPlacement, r, step), "Next", call); break;
    case 13: Handler(Show(PageClass::AcuPhase, r, step), "Back", call); break;
    default: break;
  }
}

void PageRouters::SetupWizardStep(unsigned step, uint64_t call) {
  constexpr Router r = Router::SetupWizard;
  RoutedPage* p = nullptr;
  switch (step) {
    case 0: ShowMain(); break;
    case 1: Show(PageClass::RapidSystem, r, step); break;
    case 2:
    case 4:
      p = Create(PageClass::RapidMark, r, step);
      p->Window()->show();
      if (Handler(p, step == 2 ? "ButtonNextClick" : "ButtonBackClick", call)) main_.CurrentForm = p->Window();
      break;
    case 3: Show(PageClass::WizardConnectionResult, r, step); break;
    case 5: Show(PageClass::WizardDemo, r, step); break;
    case 6:
      p = Create(PageClass::WizardIntro, r, step);
      main_.CurrentForm = p->Window();
      p->Window()->show();
      break;
    case 7: Show(PageClass::WizardDemo, r, step); break;
    case 8:
      main_.CurrentForm = nullptr;
      p = Create(PageClass::QELLoadList, r, step);
      main_.CurrentForm = p->Window();
      p->Window()->show();
      break;
    case 9: Show(PageClass::WizardIntro, r, step); break;
    case 10: Show(PageClass::WizardAES, r, step); break;
    case 11:
      p = Create(PageClass::WizardCables, r, step);
      main_.CurrentForm = p->Window();
      if (!Handler(p, "NewCable", call)) break;
      p->Window()->show();
      break;
    case 12:
      p = Create(PageClass::WizardSignal, r, step);
      p->Window()->show();
      main_.CurrentForm = p->Window();
      break;
    case 13: Show(PageClass::WizardCableResult, r, step); break;
    case 14:
      p = Create(PageClass::WizardCables, r, step);
      main_.CurrentForm = p->Window();
      p->Window()->show();
      break;
    case 15:
    case 17:
      p = Create(PageClass::WizardConnections, r, step);
      p->Window()->show();
      if (Handler(p, step == 15 ? "Next" : "Back", call)) main_.CurrentForm = p->Window();
      break;
    case 16: Show(PageClass::WizardConnectionResult, r, step); break;
    case 18: Show(PageClass::WizardGroups, r, step); break;
    case 19:
      p = Create(PageClass::WizardToAcoustic, r, step);
      p->Window()->show();
      main_.CurrentForm = p->Window();
      break;
    case 20: Show(PageClass::WizardWelcome, r, step); break;
    case 21:
      p = Create(PageClass::WizardNodes, r, step);
      main_.CurrentForm = p->Window();
      p->Window()->show();
      break;
    case 22: Show(PageClass::WizardSignal, r, step); break;
    case 23:
      p = Create(PageClass::Balivor, r, step);
      p->Window()->show();
      main_.CurrentForm = p->Window();
      break;
    case 24: Show(PageClass::WizardToAcoustic, r, step); break;
    default: break;
  }
}

void PageRouters::EditorStep(unsigned step, uint64_t call) {
  constexpr Router r = Router::SetupEditor;
  RoutedPage* p = nullptr;
  switch (step) {
    case 0: ShowMain(); break;
    case 1:
    case 7: {
      const PageClass page = step == 1 ? PageClass::WizardConnections : PageClass::WizardCables;
      Create(page, r, step)->Window()->show();
      EditorCurrent();
      break;
    }
    case 3:
    case 4: {
      // The factory gives the subwoofer editor the selected node before it is shown.
      const PageClass page = step == 3 ? PageClass::QELMonitorSetup : PageClass::QELSubwooferSetup;
      QWidget* editor = Create(page, r, step)->Window();
      editor->show();
      PlaceVolumeBeside(editor);
      EditorCurrent();
      HideEditor();
      break;
    }
    case 2:
    case 5:
    case 6: {
      const PageClass page = step == 5 ? PageClass::WizardCables : PageClass::WizardGroups;
      p = Create(page, r, step);
      p->Window()->show();
      const char* handler = step == 2 ? "AddGroupClick" : step == 5 ? "NewCable" : "BuildGroupTree";
      if (Handler(p, handler, call)) EditorCurrent();
      break;
    }
    case 8:
      ShowEditor(step);
      // Shown first: a hidden window's frame is not yet known.
      if (FormQELVolume) FormQELVolume->show();
      PlaceVolumeBeside(PageVariable(PageClass::SystemSetupEditor));
      EditorCurrent();
      // Also when those editors were never opened.
      PageVariable(PageClass::QELMonitorSetup) = nullptr;
      PageVariable(PageClass::QELSubwooferSetup) = nullptr;
      break;
    case 9:
      PlaceVolumeBeside(PageVariable(PageClass::QELMonitorSetup));
      EditorCurrent();
      break;
    case 10:
      PlaceVolumeBeside(PageVariable(PageClass::QELSubwooferSetup));
      EditorCurrent();
      break;
    case 11:
      EditorCurrent();
      RunModal(PageClass::QELSetupContent, step);
      break;
    case 13:
      main_.CurrentForm = &main_;
      HideEditor();
      if (FormQELVolume) FormQELVolume->hide();
      main_.ResetSoloMuteClick();
      break;
    case 14:
      PlaceVolumeBeside(FormQELSystemSetup);
      EditorCurrent();
      break;
    case 15:
    case 18:
      ShowEditor(step);
      EditorCurrent();
      break;
    case 16: Show(PageClass::QELSPLCalibration, r, step); break;
    case 17: Show(PageClass::QELReplace, r, step); break;
    case 19: Create(PageClass::QELRealResponse, r, step)->Window()->show(); break;
    case 20:
      PlaceVolumeBeside(PageVariable(PageClass::WizardGroups));
      EditorCurrent();
      break;
    case 21:
      RunModal(PageClass::PowermateConfig, step);
      main_.LoadPowermateSettings();
      break;
    default: break;
  }
}
