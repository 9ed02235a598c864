#include "shell/page_routers.h"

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
      case Router::SetupWizard: main_.ShowSetupWizardPage(SetupWizardStep::Main); break;
      case Router::SetupEditor: main_.ShowSetupEditorPage(SetupEditorStep::Main); break;
      case Router::AcousticWizard: main_.ShowAcousticWizardPage(AcousticWizardStep::Main); break;
    }
  };
}

RoutedPage& PageRouters::Make(PageClass page, Router router, unsigned step, bool modal, int32_t node) {
  RoutedPage* created = CreateRegisteredPage({page, router, step, StepZero(router), modal, node});
  if (!created) throw PageNotMade{page};
  QWidget* window = created->Window();
  // How DeleteAllPages finds every page.
  window->setProperty("qelPage", true);
  PageVariable(page) = window;
  return *created;
}

void PageRouters::ShowCurrent(QWidget* window) {
  window->show();
  main_.SetCurrentForm(window);
}

std::vector<PageRouters::HandlerStep>& PageRouters::HandlerStepList() {
  static std::vector<HandlerStep> steps;
  return steps;
}

const std::vector<PageRouters::HandlerStep>& PageRouters::HandlerSteps() { return HandlerStepList(); }

void PageRouters::RunModal(QWidget* page) {
  // A modal page is a dialog (CreateRegisteredPage refuses anything else).
  QPointer<QDialog> running = static_cast<QDialog*>(page);
  running->exec();
  delete running.data();
}

void PageRouters::ShowMain() {
  // Shown before it becomes the current page: its show handler reads the page it follows.
  main_.show();
  main_.SetCurrentForm(&main_);
}

void PageRouters::EditorCurrent() { main_.SetCurrentForm(FormQELSystemSetup.data()); }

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
  // Placed before it is first shown too: a window manager would put a window shown without a place of
  // its own where it likes, and that move would come back as a drag of the volume window.
  TFormQELVolume* volume = VolumeWindowMade();
  if (!volume) return;
  if (!volume->isVisible()) PlaceVolumeBeside(w);
  // Placed again once its frame is known: until then it goes by the frame of another window.
  volume->OnFrameChanged([this](QWidget& docked) {
    PlaceVolumeBeside(&docked);
    KeepPairOnScreen(&docked);
  });
  ShowVolume();
  PlaceVolumeBeside(w);
}

template <class Step>
void PageRouters::Route(Step step, void (PageRouters::*run)(Step, uint64_t)) {
  const uint64_t call = ++calls_;
  const QScopedValueRollback<int> nested(depth_, depth_ + 1);
  if (depth_ == 1) worksIn_ = nullptr;
  try {
    (this->*run)(step, call);
  } catch (const PageNotMade& missing) {
    // Every class has its window: only a broken build gets here, and the main window is the way out.
    qCritical("QEL: no window could be made for %s (router step %u)", PageClassName(missing.page),
              static_cast<unsigned>(step));
    ShowMain();
  }
  main_.UpdateLevelWindow();
  if (depth_ == 1) ActivateCurrent();
}

void PageRouters::ActivateCurrent() {
  // Without a window manager a window that is shown gets no keyboard focus of
  // its own: keys reach it only under the pointer, and no control shows its
  // focus mark. The page the user works in asks for it.
  QWidget* current = main_.CurrentForm();
  // The System Setup editor stays the current page, hidden, while the window it opened is worked in.
  if (current && !current->isVisible() && worksIn_) current = worksIn_;
  if (current && current->isWindow() && current->isVisible() && !current->isActiveWindow()) current->activateWindow();
}

void PageRouters::ShowAcousticWizardPage(AcousticWizardStep step) { Route(step, &PageRouters::RunAcousticStep); }

void PageRouters::ShowSetupWizardPage(SetupWizardStep step) { Route(step, &PageRouters::RunSetupWizardStep); }

void PageRouters::ShowSetupEditorPage(SetupEditorStep step) { Route(step, &PageRouters::RunEditorStep); }

namespace {

// LowestFromLevel and LevelFromLowest: the new page's test-signal toggle as the page being left has it.
template <PageClass From, PageClass To>
void CarryTestSignal() {
  const TestSignalPage* source = ShownPageOperations<From>();
  TestSignalPage* target = ShownPageOperations<To>();
  if (source && target) target->SetTestSignalOn(source->TestSignalOn());
}

}  // namespace

void PageRouters::RunAcousticStep(AcousticWizardStep s, uint64_t call) {
  constexpr Router r = Router::AcousticWizard;
  const auto step = static_cast<unsigned>(s);
  using A = PageAction;
  using S = AcousticWizardStep;
  switch (s) {
    case S::Main: ShowMain(); break;
    case S::Lowest:
      SelectFirstOrLastNode(1);
      Show<PageClass::AcuLowest>(r, step);
      break;
    case S::CrossoverFromPlacement:
      SelectFirstOrLastNode(1);
      Run<S::CrossoverFromPlacement, A::Next>(Show<PageClass::AcuXO>(r, step), call);
      break;
    case S::PhaseForward:
      SelectFirstOrLastNode(1);
      Run<S::PhaseForward, A::Next>(Show<PageClass::AcuPhase>(r, step), call);
      break;
    case S::CrossoverFromLevel: {
      const auto xo = Create<PageClass::AcuXO>(r, step);
      SelectFirstOrLastNode(1);
      xo.Window()->show();
      main_.SetCurrentForm(xo.Window());
      Run<S::CrossoverFromLevel, A::Next>(xo, call);
      break;
    }
    case S::Result:
      SelectFirstOrLastNode(1);
      Show<PageClass::AcuResult>(r, step);
      SetTestSignalNode(false, true);
      break;
    case S::LevelBackward: {
      const auto level = Create<PageClass::AcuLevel>(r, step);
      const QPointer<QWidget> page = level.Window();
      if (!Run<S::LevelBackward, A::Back>(level, call) || !page) break;
      main_.SetCurrentForm(page);
      if (!Run<S::LevelBackward, A::TestSignal>(level, call) || !page) break;
      page->show();
      break;
    }
    case S::PlacementBackward: {
      EndAcousticWizard();
      const auto placement = Create<PageClass::AcuPlacement>(r, step);
      const QPointer<QWidget> page = placement.Window();
      if (!Run<S::PlacementBackward, A::Back>(placement, call) || !page) break;
      main_.SetCurrentForm(page);
      page->show();
      break;
    }
    case S::LowestFromLevel: {
      const auto lowest = Create<PageClass::AcuLowest>(r, step);
      SetSelectedNode(1);
      main_.SetCurrentForm(lowest.Window());
      lowest.Window()->show();
      CarryTestSignal<PageClass::AcuLevel, PageClass::AcuLowest>();
      Run<S::LowestFromLevel, A::TestSignalToggle>(lowest, call);
      break;
    }
    case S::LevelFromLowest: {
      const auto level = Create<PageClass::AcuLevel>(r, step);
      const QPointer<QWidget> page = level.Window();
      main_.SetCurrentForm(page);
      page->show();
      CarryTestSignal<PageClass::AcuLowest, PageClass::AcuLevel>();
      if (!Run<S::LevelFromLowest, A::TestSignal>(level, call) || !page) break;
      Run<S::LevelFromLowest, A::Next>(level, call);
      break;
    }
    case S::CrossoverBackward:
      SelectFirstOrLastNode(-1);
      Run<S::CrossoverBackward, A::Back>(Show<PageClass::AcuXO>(r, step), call);
      break;
    case S::PhaseBackward:
      SelectFirstOrLastNode(-1);
      Run<S::PhaseBackward, A::Back>(Show<PageClass::AcuPhase>(r, step), call);
      break;
    case S::Start: {
      ResetWizardNode(1);
      SetNodeMode(kBroadcastAddress, false, false, false);
      SetWizardFlowActive(true);
      const auto placement = Show<PageClass::AcuPlacement>(r, step);
      const QPointer<QWidget> page = placement.Window();
      main_.hide();
      // A network of subwoofers only goes on to the crossover page from here.
      if (!Run<S::Start, A::Next>(placement, call) || !page) break;
      if (PlacementPage* first = placement.Operations()) first->SetBackEnabled(false);
      break;
    }
  }
}

void PageRouters::RunSetupWizardStep(SetupWizardStep s, uint64_t call) {
  constexpr Router r = Router::SetupWizard;
  const auto step = static_cast<unsigned>(s);
  using A = PageAction;
  using S = SetupWizardStep;
  QWidget* p = nullptr;  // the window of a page no handler runs on
  switch (s) {
    case S::Main: ShowMain(); break;
    case S::RapidPreset:
      ResetSetupLayout(true);
      Show<PageClass::RapidSystem>(r, step);
      break;
    case S::RapidMarkForward:
    case S::RapidMarkBackward:
      if (s == S::RapidMarkForward) {
        TemplateGroupNames names;
        for (size_t i = 0; i < names.size(); ++i) names[i] = LoadStr(1392 + static_cast<int32_t>(i));
        CreateTemplateGroups(names);
      } else {
        ResetNodeWalkToEnd();
      }
      {
        const auto mark = Create<PageClass::RapidMark>(r, step);
        mark.Window()->show();
        const bool stays = s == S::RapidMarkForward ? Run<S::RapidMarkForward, A::ButtonNextClick>(mark, call)
                                                     : Run<S::RapidMarkBackward, A::ButtonBackClick>(mark, call);
        if (stays) main_.SetCurrentForm(mark.Window());
      }
      break;
    case S::RapidSummary: Show<PageClass::WizardConnectionResult>(r, step); break;
    case S::DemoAtFirstRun:
      // From here on, leaving the wizard ends the program: there is no main window to go back to yet.
      SetMainWindowAvailable(false);
      Show<PageClass::WizardDemo>(r, step);
      break;
    case S::IntroAtFirstRun:
      SetMainWindowAvailable(false);
      p = Create<PageClass::WizardIntro>(r, step).Window();
      main_.SetCurrentForm(p);
      p->show();
      break;
    case S::Demo: Show<PageClass::WizardDemo>(r, step); break;
    case S::RecentSetups:
      main_.SetCurrentForm(nullptr);
      p = Create<PageClass::QELLoadList>(r, step).Window();
      main_.SetCurrentForm(p);
      p->show();
      break;
    case S::Intro: Show<PageClass::WizardIntro>(r, step); break;
    case S::Aes: Show<PageClass::WizardAES>(r, step); break;
    case S::CablesForward: {
      const auto cables = Create<PageClass::WizardCables>(r, step);
      main_.SetCurrentForm(cables.Window());
      if (!Run<S::CablesForward, A::NewCable>(cables, call)) break;
      cables.Window()->show();
      break;
    }
    case S::SignalNewLayout:
      p = Create<PageClass::WizardSignal>(r, step).Window();
      ResetSetupLayout(false);
      p->show();
      main_.SetCurrentForm(p);
      break;
    case S::CableSummary: Show<PageClass::WizardCableResult>(r, step); break;
    case S::CablesBackward:
      p = Create<PageClass::WizardCables>(r, step).Window();
      MoveCableCursorToEnd();
      main_.SetCurrentForm(p);
      p->show();
      break;
    case S::ConnectionsForward:
    case S::ConnectionsBackward:
      SelectFirstOrLastNode(s == S::ConnectionsForward ? 1 : -1);
      {
        const auto connections = Create<PageClass::WizardConnections>(r, step);
        connections.Window()->show();
        const bool stays = s == S::ConnectionsForward ? Run<S::ConnectionsForward, A::Next>(connections, call)
                                                       : Run<S::ConnectionsBackward, A::Back>(connections, call);
        if (stays) main_.SetCurrentForm(connections.Window());
      }
      break;
    case S::ConnectionSummary: Show<PageClass::WizardConnectionResult>(r, step); break;
    case S::Groups:
      AssignDefaultChannelNumbers();
      Show<PageClass::WizardGroups>(r, step);
      break;
    case S::AcousticMethodAfterCabling:
      p = Create<PageClass::WizardToAcoustic>(r, step).Window();
      p->show();
      SetWizardFlowActive(true);
      main_.SetCurrentForm(p);
      break;
    case S::Welcome: Show<PageClass::WizardWelcome>(r, step); break;
    case S::Nodes:
      SetOffline(false);
      p = Create<PageClass::WizardNodes>(r, step).Window();
      main_.SetCurrentForm(p);
      p->show();
      break;
    case S::Signal: Show<PageClass::WizardSignal>(r, step); break;
    case S::Calibration: {
      SelectFirstOrLastNode(1);
      SetNodeMode(kBroadcastAddress, false, false, false);
      main_.KeepLevel();
      main_.hide();
      const auto calibration = Create<PageClass::Balivor>(r, step);
      // The capture device the choice page picked (device 0, the default input, without it).
      const InputDeviceChoicePage* choice = ShownPageOperations<PageClass::WizardToAcoustic>();
      if (InputCalibrationPage* input = calibration.Operations()) {
        input->SetInputDevice(choice ? choice->SelectedInputDevice() : 0);
      }
      calibration.Window()->show();
      main_.SetCurrentForm(calibration.Window());
      SetWizardFlowActive(true);
      break;
    }
    case S::AcousticMethod:
      Show<PageClass::WizardToAcoustic>(r, step);
      // The acoustic wizard measures the nodes as they are: no bypass, no dim.
      main_.ReleaseBypassAndDim();
      SetWizardFlowActive(true);
      main_.hide();
      break;
  }
}

void PageRouters::RunEditorStep(SetupEditorStep s, uint64_t call) {
  constexpr Router r = Router::SetupEditor;
  const auto step = static_cast<unsigned>(s);
  using A = PageAction;
  using S = SetupEditorStep;
  QWidget* p = nullptr;  // the window of a page no handler runs on
  switch (s) {
    case S::Main: ShowMain(); break;
    case S::NodeConnections:
      BeginConnectionsWizard();
      HideVolume();
      worksIn_ = Create<PageClass::WizardConnections>(r, step).Window();
      worksIn_->show();
      EditorCurrent();
      HideEditor();
      break;
    case S::AddGroup:
    case S::EditGroup:
      if (s == S::AddGroup) BeginAddGroupWizard();
      {
        const auto groups = Create<PageClass::WizardGroups>(r, step);
        worksIn_ = groups.Window();
        groups.Window()->show();
        PlaceRightOfVolume(groups.Window());
        KeepPairOnScreen(groups.Window());
        // The page's move handler docks the volume window through GroupsMoved: the handler's call is counted from here.
        call = calls_;
        if (s == S::AddGroup) SetCurrentGroup(GetGroupCount());
        const bool stays = s == S::AddGroup ? Run<S::AddGroup, A::AddGroupClick>(groups, call)
                                             : Run<S::EditGroup, A::BuildGroupTree>(groups, call);
        if (!stays) break;
      }
      EditorCurrent();
      HideEditor();
      break;
    case S::LoudspeakerEditor:
    case S::SubwooferEditor: {
      // The editor edits the selected node.
      const PageClass page = s == S::LoudspeakerEditor ? PageClass::QELMonitorSetup : PageClass::QELSubwooferSetup;
      QWidget* editor = s == S::LoudspeakerEditor
                            ? Create<PageClass::QELMonitorSetup>(r, step, GetSelectedNode()).Window()
                            : Create<PageClass::QELSubwooferSetup>(r, step, GetSelectedNode()).Window();
      PlaceAcousticEditor(page, *editor);
      worksIn_ = editor;
      editor->show();
      PlaceVolumeBeside(editor);
      KeepPairOnScreen(editor);
      EditorCurrent();
      HideEditor();
      break;
    }
    case S::NewCable:
    case S::EditCable:
      if (s == S::NewCable) {
        BeginNewCableWizard();
        SetCableCursor(GetCableCount());
      } else {
        BeginEditCableWizard();
        SetCableCursor((FormQELSystemSetup ? FormQELSystemSetup->SelectedCableRow() : -1) + 1);
      }
      {
        const auto cables = Create<PageClass::WizardCables>(r, step);
        worksIn_ = cables.Window();
        cables.Window()->show();
        if (s == S::NewCable && !Run<S::NewCable, A::NewCable>(cables, call)) break;
      }
      EditorCurrent();
      HideEditor();
      HideVolume();
      break;
    case S::BackToEditor:
      ShowEditor();
      ShowVolumeBeside(FormQELSystemSetup);
      EditorCurrent();
      // Also when those editors were never opened.
      PageVariable(PageClass::QELMonitorSetup) = nullptr;
      PageVariable(PageClass::QELSubwooferSetup) = nullptr;
      break;
    case S::LoudspeakerEditorMoved:
    case S::SubwooferEditorMoved: {
      const PageClass page = s == S::LoudspeakerEditorMoved ? PageClass::QELMonitorSetup : PageClass::QELSubwooferSetup;
      PlaceVolumeBeside(PageVariable(page));
      KeepPairOnScreen(PageVariable(page));
      Remember(page);
      EditorCurrent();
      break;
    }
    case S::NodeReport: {
      HideVolume();
      const auto report = CreateModal<PageClass::QELSetupContent>(step);
      const QString row = FormQELSystemSetup ? FormQELSystemSetup->SelectedNodeRowText() : QString();
      if (NodeReportPage* node = report.Operations()) node->ShowNodeReport(ParseNodeKeyFromText(row.toStdString()));
      EditorCurrent();
      HideEditor();
      RunModal(report.Window());
      ShowEditor();
      ShowVolume();
      break;
    }
    case S::EditorToMain:
      main_.SetCurrentForm(&main_);
      HideEditor();
      HideVolume();
      main_.ResetSoloMuteClick();
      break;
    case S::EditorMoved:
      PlaceVolumeBeside(FormQELSystemSetup);
      KeepPairOnScreen(FormQELSystemSetup);
      EditorCurrent();
      break;
    case S::OpenEditor:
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
    case S::ReferenceLevel:
      // The noise is measured as the nodes play normally: no Mute All, no Dim.
      SetNodeMode(kBroadcastAddress, false, false, false);
      main_.ReleaseMuteAndDim();
      main_.KeepLevel();
      p = Create<PageClass::QELSPLCalibration>(r, step).Window();
      main_.SetCurrentForm(p);
      p->show();
      main_.hide();
      break;
    case S::ReplaceNode:
      p = Create<PageClass::QELReplace>(r, step).Window();
      // Current before the editor hides: its hide handler asks who is.
      main_.SetCurrentForm(p);
      p->show();
      HideEditor();
      HideVolume();
      break;
    case S::BackFromReplace:
      EditorCurrent();
      ShowEditor();
      ShowVolume();
      break;
    case S::ResponseView: Create<PageClass::QELRealResponse>(r, step).Window()->show(); break;
    case S::GroupsMoved:
      PlaceVolumeBeside(PageVariable(PageClass::WizardGroups));
      KeepPairOnScreen(PageVariable(PageClass::WizardGroups));
      EditorCurrent();
      break;
    case S::KnobSettings: {
      RunModal(CreateModal<PageClass::PowermateConfig>(step).Window());
      main_.LoadPowermateSettings();
      break;
    }
  }
}
