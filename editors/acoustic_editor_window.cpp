/*
 * Implements the window both acoustic editors share by turning Qt's show, close, move and key
 * events into the editor's FormShow, its once-only close question, the volume window's docking
 * step and F1 help. Setters on the level and distance controls go through RunMarkedSetter with the
 * "Modified Settings" radio and the Apply button as marks. ResponseViewOpen records whether this
 * window drives the response view, and the static helpers reach the visible editors, looking at
 * the subwoofer editor before the monitor editor.
 */
#include "editors/acoustic_editor_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>

#include "editors/acoustic_editor_common.h"
#include "engine/acoustic_editor.h"
#include "shell/main_window.h"
#include "shell/manual_opener.h"
#include "shell/ui_text.h"
#include "shell/window_registry.h"

namespace {

// A page holding some other class, or a hidden editor, counts as no editor.
AcousticEditorWindow* VisibleEditor(PageClass page) {
  auto* editor = qobject_cast<AcousticEditorWindow*>(PageVariable(page).data());
  return editor && editor->isVisible() ? editor : nullptr;
}

// When both are visible, the subwoofer editor is the one returned.
AcousticEditorWindow* VisibleEditor() {
  AcousticEditorWindow* editor = VisibleEditor(PageClass::QELSubwooferSetup);
  return editor ? editor : VisibleEditor(PageClass::QELMonitorSetup);
}

}  // namespace

bool AcousticEditorWindow::CloseVisibleEditorForLostNode(TFormQELMain& main) {
  AcousticEditorWindow* editor = VisibleEditor();
  if (!editor) return false;
  // Marked before close() so that the close question asks nothing and keeps nothing for a node
  // that is gone.
  editor->MarkConnectionLost();
  main.ShowInfoMessage(4609);
  editor->close();
  return true;
}

void AcousticEditorWindow::ResponseViewClosed() {
  // Unlike the lost-node case, every visible editor is cleared, so neither keeps the flag for a
  // view that no longer exists.
  for (PageClass page : {PageClass::QELMonitorSetup, PageClass::QELSubwooferSetup}) {
    if (AcousticEditorWindow* editor = VisibleEditor(page)) editor->ResponseViewOpen = 0;
  }
}

AcousticEditorWindow::AcousticEditorWindow(TFormQELMain& main, SetupEditorStep dockStep, const char* windowClass,
                                           QWidget* parent)
    : QMainWindow(parent), main_(main), dockStep_(dockStep), windowClass_(windowClass) {
  // Mute All re-sent every node's mode: the visible editor (the subwoofer's first) sends its solo again.
  connect(&main_.Changes(), &ChangeNotices::MuteAllChanged, this, [this] {
    // Only one editor sends its solo again, even when both are visible.
    if (VisibleEditor() == this) ButtonSoloClick(false);
  });
}

void AcousticEditorWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Restoring a minimised window is no new show.
  if (!event->spontaneous()) FormShow();
}

void AcousticEditorWindow::closeEvent(QCloseEvent* event) {
  // The question is asked once: closing from inside the close goes through.
  closing_.AskThenClose(*event, [this] { return FormCloseQuery(); }, [this] { FormClose(); });
}

void AcousticEditorWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // moving_ stops the docking step from re-entering this handler if it moves the window again;
  // moves made while hidden are not docked.
  if (moving_ || !isVisible()) return;
  moving_ = true;
  main_.ShowSetupEditorPage(dockStep_);
  moving_ = false;
}

void AcousticEditorWindow::keyPressEvent(QKeyEvent* event) {
  // Keys that OpenHelpOnF1 does not take go on to QMainWindow's own handling.
  if (!OpenHelpOnF1(*event, windowClass_)) QMainWindow::keyPressEvent(event);
}

void AcousticEditorWindow::RunSetter(bool bySender, const std::function<void(bool&, bool&)>& setter) {
  // The marks' handler is ModifiedSettings, so a setter that turns the radio on runs what a click
  // on it would run.
  RunMarkedSetter({RadioBoxModified, ButtonApply, [this] { ModifiedSettings(); }}, bySender, setter);
}

void AcousticEditorWindow::RefreshDistanceTexts() {
  ::RefreshDistanceTexts(*EditDistance, *LabelDelay, {RadioBoxModified, ButtonApply, {}});
}

void AcousticEditorWindow::InputSensitivityChange(bool bySender) {
  // The step is read once, so the setter and the response view get the same level; the field shows
  // the text the setter returns.
  const AcousticLevelStep level(TrackBar_Sensitivity->value());
  RunSetter(bySender, [this, level](bool& modified, bool& apply) {
    Edit_Sensitivity->setText(QText(SetInputSensitivity(level, modified, apply)));
  });
  // This runs whether or not the control ran the setter, so the response view follows every level
  // change.
  UpdateResponseViewLevel(ResponseViewOpen, level);
}

int AcousticEditorWindow::EditDistanceKeyPress(char& key) {
  return EnterDistanceKey(*EditDistance, {RadioBoxModified, ButtonApply, {}}, *LabelDelay, key);
}

TFormQELRealResponse* AcousticEditorWindow::ResponseView() const {
  // The open view may be driven by the other editor, so it is returned only while this window's
  // flag is set.
  return ResponseViewOpen ? OpenResponseView() : nullptr;
}

void AcousticEditorWindow::ShowResponseViewFor(int32_t key) {
  // The slider's current step goes along so that the view opens with the level's offset.
  ShowResponseView(main_, ResponseViewOpen, AcousticLevelStep(TrackBar_Sensitivity->value()), key);
}
