#include "shell/page_routers.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QtGlobal>

#include "engine/acoustic_wizard.h"
#include "engine/cabling.h"
#include "engine/groups.h"
#include "engine/node_params.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "engine/templates.h"
#include "shell/control_handlers.h"
#include "shell/level_scale.h"
#include "shell/main_window.h"
#include "shell/system_setup_window.h"
#include "shell/volume_window.h"
#include "shell/window_placement.h"

namespace {

// A window whose frame stands in for one not framed yet: w once it is framed, else the main window (shown
// first, framed long since); w may be just as new as the volume window beside it.
const QWidget* FramedLike(const QWidget& w) { return FrameMargins(w, nullptr).isNull() ? FormQELMain.data() : &w; }

}  // namespace

void PageRouters::PlaceVolumeBeside(const QWidget* w) {
  if (!w || !FormQELVolume) return;
  // Either window may be shown but not framed yet (a hidden volume window is placed again as it is shown).
  const QRect beside = FrameRect(*w, FormQELMain.data());
  const QWidget* volumeLike = FormQELVolume->isVisible() ? FramedLike(*w) : nullptr;
  const QRect volume = FrameRect(*FormQELVolume, volumeLike);
  MoveFrameTo(*FormQELVolume, QPoint(beside.left() - volume.width(), beside.top()), volumeLike);
}

void PageRouters::KeepPairOnScreen(QWidget* w) {
  if (!w || !FormQELVolume) return;
  const QRect window = FrameRect(*w, &main_);
  const QRect pair = FrameRect(*FormQELVolume, FramedLike(*w)).united(window);
  const QPoint shift = ShiftIntoArea(pair, AvailableArea(main_));
  if (shift.isNull()) return;
  MoveFrameTo(*w, window.topLeft() + shift, &main_);
  PlaceVolumeBeside(w);
}

void PageRouters::PlaceAcousticEditor(PageClass page, QWidget& editor) const {
  const auto place = places_.find(page);
  if (place != places_.end()) {
    MoveFrameTo(editor, place->second, &main_);
  } else if (FormQELSystemSetup) {
    PlaceOnWindow(editor, *FormQELSystemSetup);
  }
}

void PageRouters::Remember(PageClass page) {
  if (const QWidget* editor = PageVariable(page); editor && editor->isVisible()) {
    places_[page] = FrameRect(*editor, &main_).topLeft();
  }
}

void PageRouters::PlaceRightOfVolume(QWidget* w) {
  if (!w || !FormQELVolume) return;
  const QRect volume = FormQELVolume->frameGeometry();
  w->move(volume.left() + volume.width(), volume.top());
}

namespace {

// Thrown when a page cannot be made; the router call ends it.
struct PageNotMade {
  PageClass page;
};

}  // namespace

std::function<void()> PageRouters::StepZero(Router router) {
  return [this, router] {
    switch (router) {
      case Router::SetupWizard: main_.ShowSetupWizardPage(0); break;
      case Router::SetupEditor: main_.ShowSetupEditorPage(0); break;
      case Router::AcousticWizard: main_.ShowAcousticWizardPage(0); break;
    }
  };
}

RoutedPage* PageRouters::Create(PageClass page, Router router, unsigned step, bool modal, int32_t node) {
  RoutedPage* created = CreateRegisteredPage({page, router, step, StepZero(router), modal, node});
  if (!created) throw PageNotMade{page};
  QWidget* window = created->Window();
  // How DeleteAllPages finds every page.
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

bool PageRouters::Run(RoutedPage* page, PageClass pageClass, PageAction action, uint64_t call) {
  if (!page->Run(action)) {
    ++refused_;
    qCritical("QEL: %s did not take %s", PageClassName(pageClass), PageActionName(action));
  }
  return calls_ == call;
}

QDialog* PageRouters::CreateModal(PageClass page, unsigned step) {
  // A modal page is a dialog (CreateRegisteredPage refuses anything else).
  return static_cast<QDialog*>(Create(page, Router::SetupEditor, step, true)->Window());
}

void PageRouters::RunModal(QDialog* dialog) {
  QPointer<QDialog> running = dialog;
  running->exec();
  delete running.data();
}

void PageRouters::ShowMain() {
  // Shown before it becomes the current page: its show handler reads the page it follows.
  main_.show();
  main_.CurrentForm = &main_;
}

void PageRouters::EditorCurrent() { main_.CurrentForm = FormQELSystemSetup.data(); }

void PageRouters::ShowEditor() {
  if (SystemSetupWindow* editor = SystemSetupEditorMade()) editor->show();
}

void PageRouters::HideEditor() {
  if (FormQELSystemSetup) FormQELSystemSetup->hide();
}

void PageRouters::ShowVolume() {
  if (TFormQELVolume* volume = VolumeWindowMade()) volume->show();
}

void PageRouters::HideVolume() {
  if (FormQELVolume) FormQELVolume->hide();
}

void PageRouters::ShowVolumeBeside(const QWidget* w) {
  ShowVolume();
  PlaceVolumeBeside(w);
}

void PageRouters::Route(unsigned step, void (PageRouters::*run)(unsigned, uint64_t)) {
  const uint64_t call = ++calls_;
  const QScopedValueRollback<int> nested(depth_, depth_ + 1);
  try {
    (this->*run)(step, call);
  } catch (const PageNotMade& missing) {
    // Every class has its window: only a broken build gets here, and the main window is the way out.
    qCritical("QEL: no window could be made for %s (router step %u)", PageClassName(missing.page), step);
    ShowMain();
  }
  main_.UpdateLevelWindow();
  if (depth_ == 1) ActivateCurrent();
}

void PageRouters::ActivateCurrent() {
  // Without a window manager a window that is shown gets no keyboard focus of
  // its own: keys reach it only under the pointer, and no control shows its
  // focus mark. The page the user works in asks for it.
  QWidget* current = main_.CurrentForm.data();
  if (current && current->isWindow() && current->isVisible() && !current->isActiveWindow()) current->activateWindow();
}

void PageRouters::ShowAcousticWizardPage(unsigned step) { Route(step, &PageRouters::AcousticStep); }

void PageRouters::ShowSetupWizardPage(unsigned step) { Route(step, &PageRouters::SetupWizardStep); }

void PageRouters::ShowSetupEditorPage(unsigned step) { Route(step, &PageRouters::EditorStep); }

namespace {

// The test-signal button of the lowest-level page ("TestSignal") or the level
// page ("ButtonON"); steps 9 and 10 carry its state from the page being left.
QAbstractButton* TestSignalButton(PageClass page) {
  QWidget* window = PageVariable(page);
  if (!window) return nullptr;
  return window->findChild<QAbstractButton*>(page == PageClass::AcuLevel ? QStringLiteral("ButtonON")
                                                                         : QStringLiteral("TestSignal"));
}

void CarryTestSignal(PageClass from, PageClass to) {
  QAbstractButton* source = TestSignalButton(from);
  QAbstractButton* target = TestSignalButton(to);
  if (source && target) SetCheckedDetached(*target, source->isChecked());
}

}  // namespace

void PageRouters::AcousticStep(unsigned step, uint64_t call) {
  constexpr Router r = Router::AcousticWizard;
  using A = PageAction;
  switch (step) {
    case 0: ShowMain(); break;
    case 2:
      SelectFirstOrLastNode(1);
      Show(PageClass::AcuLowest, r, step);
      break;
    case 3:
      SelectFirstOrLastNode(1);
      Run<A::Next>(Show<PageClass::AcuXO>(r, step), call);
      break;
    case 4:
      SelectFirstOrLastNode(1);
      Run<A::Next>(Show<PageClass::AcuPhase>(r, step), call);
      break;
    case 5: {
      const auto xo = Create<PageClass::AcuXO>(r, step);
      SelectFirstOrLastNode(1);
      xo.Window()->show();
      main_.CurrentForm = xo.Window();
      Run<A::Next>(xo, call);
      break;
    }
    case 6:
      SelectFirstOrLastNode(1);
      Show(PageClass::AcuResult, r, step);
      SetTestSignalNode(false, true);
      break;
    case 7: {
      const auto level = Create<PageClass::AcuLevel>(r, step);
      const QPointer<QWidget> page = level.Window();
      if (!Run<A::Back>(level, call) || !page) break;
      main_.CurrentForm = page;
      if (!Run<A::TestSignal>(level, call) || !page) break;
      page->show();
      break;
    }
    case 8: {
      EndAcousticWizard();
      const auto placement = Create<PageClass::AcuPlacement>(r, step);
      const QPointer<QWidget> page = placement.Window();
      if (!Run<A::Back>(placement, call) || !page) break;
      main_.CurrentForm = page;
      page->show();
      break;
    }
    case 9: {
      const auto lowest = Create<PageClass::AcuLowest>(r, step);
      SetSelectedNode(1);
      main_.CurrentForm = lowest.Window();
      lowest.Window()->show();
      CarryTestSignal(PageClass::AcuLevel, PageClass::AcuLowest);
      Run<A::TestSignalToggle>(lowest, call);
      break;
    }
    case 10: {
      const auto level = Create<PageClass::AcuLevel>(r, step);
      const QPointer<QWidget> page = level.Window();
      main_.CurrentForm = page;
      page->show();
      CarryTestSignal(PageClass::AcuLowest, PageClass::AcuLevel);
      if (!Run<A::TestSignal>(level, call) || !page) break;
      Run<A::Next>(level, call);
      break;
    }
    case 11:
      SelectFirstOrLastNode(-1);
      Run<A::Back>(Show<PageClass::AcuXO>(r, step), call);
      break;
    case 13:
      SelectFirstOrLastNode(-1);
      Run<A::Back>(Show<PageClass::AcuPhase>(r, step), call);
      break;
    case 12: {
      ResetWizardNode(1);
      SetNodeMode(kBroadcastAddress, false, false, false);
      SetWizardFlowActive(true);
      const auto placement = Show<PageClass::AcuPlacement>(r, step);
      const QPointer<QWidget> page = placement.Window();
      main_.hide();
      // A network of subwoofers only goes on to the crossover page from here.
      if (!Run<A::Next>(placement, call) || !page) break;
      if (auto* back = page->findChild<QAbstractButton*>(QStringLiteral("ButtonBack"))) back->setEnabled(false);
      break;
    }
    default: break;
  }
}

void PageRouters::SetupWizardStep(unsigned step, uint64_t call) {
  constexpr Router r = Router::SetupWizard;
  using A = PageAction;
  RoutedPage* p = nullptr;
  switch (step) {
    case 0: ShowMain(); break;
    case 1:
      ResetSetupLayout(true);
      Show(PageClass::RapidSystem, r, step);
      break;
    case 2:
    case 4:
      if (step == 2) {
        TemplateGroupNames names;
        for (size_t i = 0; i < names.size(); ++i) names[i] = LoadStr(1392 + static_cast<int32_t>(i));
        CreateTemplateGroups(names);
      } else {
        ResetNodeWalkToEnd();
      }
      {
        const auto mark = Create<PageClass::RapidMark>(r, step);
        mark.Window()->show();
        const bool stays = step == 2 ? Run<A::ButtonNextClick>(mark, call) : Run<A::ButtonBackClick>(mark, call);
        if (stays) main_.CurrentForm = mark.Window();
      }
      break;
    case 3: Show(PageClass::WizardConnectionResult, r, step); break;
    case 5:
      // From here on, leaving the wizard ends the program: there is no main window to go back to yet.
      SetMainWindowAvailable(false);
      Show(PageClass::WizardDemo, r, step);
      break;
    case 6:
      SetMainWindowAvailable(false);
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
    case 11: {
      const auto cables = Create<PageClass::WizardCables>(r, step);
      main_.CurrentForm = cables.Window();
      if (!Run<A::NewCable>(cables, call)) break;
      cables.Window()->show();
      break;
    }
    case 12:
      p = Create(PageClass::WizardSignal, r, step);
      ResetSetupLayout(false);
      p->Window()->show();
      main_.CurrentForm = p->Window();
      break;
    case 13: Show(PageClass::WizardCableResult, r, step); break;
    case 14:
      p = Create(PageClass::WizardCables, r, step);
      MoveCableCursorToEnd();
      main_.CurrentForm = p->Window();
      p->Window()->show();
      break;
    case 15:
    case 17:
      SelectFirstOrLastNode(step == 15 ? 1 : -1);
      {
        const auto connections = Create<PageClass::WizardConnections>(r, step);
        connections.Window()->show();
        const bool stays = step == 15 ? Run<A::Next>(connections, call) : Run<A::Back>(connections, call);
        if (stays) main_.CurrentForm = connections.Window();
      }
      break;
    case 16: Show(PageClass::WizardConnectionResult, r, step); break;
    case 18:
      AssignDefaultChannelNumbers();
      Show(PageClass::WizardGroups, r, step);
      break;
    case 19:
      p = Create(PageClass::WizardToAcoustic, r, step);
      p->Window()->show();
      SetWizardFlowActive(true);
      main_.CurrentForm = p->Window();
      break;
    case 20: Show(PageClass::WizardWelcome, r, step); break;
    case 21:
      SetOffline(false);
      p = Create(PageClass::WizardNodes, r, step);
      main_.CurrentForm = p->Window();
      p->Window()->show();
      break;
    case 22: Show(PageClass::WizardSignal, r, step); break;
    case 23:
      SelectFirstOrLastNode(1);
      SetNodeMode(kBroadcastAddress, false, false, false);
      main_.KeepLevel();
      main_.hide();
      p = Create(PageClass::Balivor, r, step);
      // The capture device the choice page picked (device 0, the default input, without it).
      if (QWidget* choice = PageVariable(PageClass::WizardToAcoustic)) {
        p->Window()->setProperty("InputDeviceIndex", choice->property("SelectedInputDevice").toUInt());
      } else {
        p->Window()->setProperty("InputDeviceIndex", 0u);
      }
      p->Window()->show();
      main_.CurrentForm = p->Window();
      SetWizardFlowActive(true);
      break;
    case 24:
      Show(PageClass::WizardToAcoustic, r, step);
      // The acoustic wizard measures the nodes as they are: no bypass, no dim.
      main_.ReleaseBypassAndDim();
      SetWizardFlowActive(true);
      main_.hide();
      break;
    default: break;
  }
}

void PageRouters::EditorStep(unsigned step, uint64_t call) {
  constexpr Router r = Router::SetupEditor;
  using A = PageAction;
  RoutedPage* p = nullptr;
  switch (step) {
    case 0: ShowMain(); break;
    case 1:
      BeginConnectionsWizard();
      HideVolume();
      Create(PageClass::WizardConnections, r, step)->Window()->show();
      EditorCurrent();
      HideEditor();
      break;
    case 2:
    case 6:
      if (step == 2) BeginAddGroupWizard();
      {
        const auto groups = Create<PageClass::WizardGroups>(r, step);
        groups.Window()->show();
        PlaceRightOfVolume(groups.Window());
        KeepPairOnScreen(groups.Window());
        // The page's move handler docks the volume window through step 20: the handler's call is counted from here.
        call = calls_;
        if (step == 2) SetCurrentGroup(GetGroupCount());
        const bool stays = step == 2 ? Run<A::AddGroupClick>(groups, call) : Run<A::BuildGroupTree>(groups, call);
        if (!stays) break;
      }
      EditorCurrent();
      HideEditor();
      break;
    case 3:
    case 4: {
      // The editor edits the selected node.
      const PageClass page = step == 3 ? PageClass::QELMonitorSetup : PageClass::QELSubwooferSetup;
      QWidget* editor = Create(page, r, step, false, GetSelectedNode())->Window();
      PlaceAcousticEditor(page, *editor);
      editor->show();
      PlaceVolumeBeside(editor);
      KeepPairOnScreen(editor);
      EditorCurrent();
      HideEditor();
      break;
    }
    case 5:
    case 7:
      if (step == 5) {
        BeginNewCableWizard();
        SetCableCursor(GetCableCount());
      } else {
        BeginEditCableWizard();
        SetCableCursor((FormQELSystemSetup ? FormQELSystemSetup->SelectedCableRow() : -1) + 1);
      }
      {
        const auto cables = Create<PageClass::WizardCables>(r, step);
        cables.Window()->show();
        if (step == 5 && !Run<A::NewCable>(cables, call)) break;
      }
      EditorCurrent();
      HideEditor();
      HideVolume();
      break;
    case 8:
      ShowEditor();
      ShowVolumeBeside(FormQELSystemSetup);
      EditorCurrent();
      // Also when those editors were never opened.
      PageVariable(PageClass::QELMonitorSetup) = nullptr;
      PageVariable(PageClass::QELSubwooferSetup) = nullptr;
      break;
    case 9:
    case 10: {
      const PageClass page = step == 9 ? PageClass::QELMonitorSetup : PageClass::QELSubwooferSetup;
      Remember(page);
      PlaceVolumeBeside(PageVariable(page));
      EditorCurrent();
      break;
    }
    case 11: {
      HideVolume();
      QDialog* report = CreateModal(PageClass::QELSetupContent, step);
      // The report's mode: the one node of the selected row, not a file.
      const QString row = FormQELSystemSetup ? FormQELSystemSetup->SelectedNodeRowText() : QString();
      report->setProperty("ReportFromFile", 0);
      report->setProperty("ReportNodeKey", ParseNodeKeyFromText(row.toStdString()));
      EditorCurrent();
      HideEditor();
      RunModal(report);
      ShowEditor();
      ShowVolume();
      break;
    }
    case 13:
      main_.CurrentForm = &main_;
      HideEditor();
      HideVolume();
      main_.ResetSoloMuteClick();
      break;
    case 14:
      PlaceVolumeBeside(FormQELSystemSetup);
      EditorCurrent();
      break;
    case 15:
      main_.ResetSoloMuteClick();
      if (SystemSetupWindow* editor = SystemSetupEditorMade()) PlaceOnWindow(*editor, main_);
      ShowEditor();
      main_.hide();
      ShowVolumeBeside(FormQELSystemSetup);
      EditorCurrent();
      // Nudged and docked again: the window manager then repaints it in its place.
      if (FormQELVolume) FormQELVolume->move(FormQELVolume->pos() + QPoint(1, 0));
      PlaceVolumeBeside(FormQELSystemSetup);
      KeepPairOnScreen(FormQELSystemSetup);
      break;
    case 16:
      // The noise is measured as the nodes play normally: no Mute All, no Dim.
      SetNodeMode(kBroadcastAddress, false, false, false);
      main_.ReleaseMuteAndDim();
      main_.KeepLevel();
      p = Create(PageClass::QELSPLCalibration, r, step);
      main_.CurrentForm = p->Window();
      p->Window()->show();
      main_.hide();
      break;
    case 17:
      p = Create(PageClass::QELReplace, r, step);
      // Current before the editor hides: its hide handler asks who is.
      main_.CurrentForm = p->Window();
      p->Window()->show();
      HideEditor();
      HideVolume();
      break;
    case 18:
      EditorCurrent();
      ShowEditor();
      ShowVolume();
      break;
    case 19: Create(PageClass::QELRealResponse, r, step)->Window()->show(); break;
    case 20:
      PlaceVolumeBeside(PageVariable(PageClass::WizardGroups));
      EditorCurrent();
      break;
    case 21: {
      QDialog* knob = CreateModal(PageClass::PowermateConfig, step);
      RunModal(knob);
      main_.LoadPowermateSettings();
      break;
    }
    default: break;
  }
}
