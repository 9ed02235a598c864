/*
 * Connects the knob reader thread to the main window. MainWindowKnobTarget turns each gesture into
 * a call on the window's level, group, Mute All, bypass and preset operations, and MainWindowKnob
 * owns the reader together with its report source and clock. Install registers the knob settings
 * page and an application-wide event filter, so that from then on each show or hide of the main or
 * volume window refreshes the reader's visibility flag. KnobWindowServices forwards the settings
 * files and the reader's start and stop, and the shell's own version runs no wizard.
 */
#include "shell/main_window_knob.h"

#include <QCoreApplication>
#include <QEvent>

#include "engine/clock.h"
#include "shell/key_shortcuts.h"
#include "shell/main_window.h"
#include "shell/per_setup_settings.h"
#include "shell/powermate_config_window.h"
#include "shell/routed_page.h"
#include "shell/volume_window.h"
#include "shell/window_registry.h"

bool MainWindowKnobTarget::ShiftHeld() { return HeldModifierKeys().shift; }
bool MainWindowKnobTarget::CtrlHeld() { return HeldModifierKeys().ctrl; }

void MainWindowKnobTarget::AddLevelSteps(int steps) { main_.StepLevel(steps); }

void MainWindowKnobTarget::StepActiveGroup(int direction) { main_.StepActiveGroup(direction); }

bool MainWindowKnobTarget::MuteAllDown() { return main_.MuteAllDown(); }

void MainWindowKnobTarget::SetMuteAll(bool down) { main_.TakeMuteAll(down, true); }

bool MainWindowKnobTarget::BypassEnabled() { return main_.BypassEnabled(); }

// Runs the bypass button's handler with the opposite of its current state, as a click on it would.
void MainWindowKnobTarget::ToggleBypass() { main_.TakeBypass(!main_.BypassDown(), true); }

int MainWindowKnobTarget::FocusedPreset() { return main_.FocusedPreset(); }

void MainWindowKnobTarget::CallPreset(int preset) {
  main_.FocusLevel(Qt::OtherFocusReason);
  main_.SpeedButtonP1Click(preset);
}

void MainWindowKnobTarget::PauseGui(int ms) { GetEngineClock().SleepMs(static_cast<uint32_t>(ms)); }

MainWindowKnob::MainWindowKnob(TFormQELMain& main, std::atomic<bool>& mainThreadBusy)
    : QObject(&main), main_(main), target_(main), reader_(source_, target_, *this, clock_) {
  reader_.mainThreadBusy = &mainThreadBusy;
  reader_.shiftHeld = [] { return HeldModifierKeys().shift; };
}

MainWindowKnob::~MainWindowKnob() {
  // Stopping joins the thread, so no gesture reaches the main window while it is torn down.
  reader_.Stop();
  // The application object may already be gone at exit; removing the filter is then skipped.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void MainWindowKnob::StartReader() {
  // The filter only reacts to later show and hide events, so the flag is taken here before the
  // thread starts.
  UpdateVisibility();
  reader_.Start();
}

void MainWindowKnob::StopReader() { reader_.Stop(); }

void MainWindowKnob::ReadSettings() {
  const KnobOptions o = ReadCurrentKnobOptions();
  SetKnobOptions(reader_, o.levelDisabled, o.muteDisabled, o.bypassDisabled);
}

void MainWindowKnob::Install() {
  SetPageFactory(PageClass::PowermateConfig, [](const RoutedPageRequest&) -> RoutedPage* {
    // Centred on the main window: its child, in a window of its own.
    auto* page = new TFormPowermateConfig(FormQELMain.data());
    page->setWindowFlag(Qt::Window);
    return page;
  });
  QCoreApplication::instance()->installEventFilter(this);
}

bool MainWindowKnob::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide) return false;
  // qobject_cast, not the volume window's pointer: a window being destroyed
  // hides as a plain QWidget, and casting it down would be undefined.
  if (watched == static_cast<QObject*>(&main_) || qobject_cast<TFormQELVolume*>(watched)) UpdateVisibility();
  return false;
}

void MainWindowKnob::UpdateVisibility() {
  // True while either window is shown: the main window hidden with the volume window open still
  // gives true.
  reader_.windowVisible = main_.isVisible() || (FormQELVolume && FormQELVolume->isVisible());
}

LevelWindowSettings KnobWindowServices::ReadLevelWindowSettings() { return ReadCurrentLevelWindowSettings(); }

void KnobWindowServices::WriteLevelWindowSettings(const LevelWindowSettings& settings) {
  WriteCurrentLevelWindowSettings(settings);
}

namespace {

class WithoutWizard final : public KnobWindowServices {
 public:
  using KnobWindowServices::KnobWindowServices;
  // Empty, as no wizard is built at this layer.
  void RunSetupWizard() override {}
};

}  // namespace

std::unique_ptr<MainWindowServices> MakeShellWindowServices(MainWindowKnob& knob) {
  return std::make_unique<WithoutWizard>(knob);
}
