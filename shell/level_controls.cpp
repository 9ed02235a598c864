/*
 * Wires the level area of the main window and carries out its actions: the slider, the level and
 * preset edits, Mute All, Dim, Bypass, the three presets with their markers on the scale, and the
 * separate level display window. Attach routes each widget signal to a TFormQELMain handler, not
 * to the methods here. PresetOf maps any preset button, marker or edit to its index 0 to 2. Keys
 * typed in the edits come in through TypedField and go on to the window's key handlers.
 * VolumeChange spreads the slider's value to the level edit, the reference label, the change
 * signals and the level window.
 */
#include "shell/level_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "engine/monitoring.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "engine/strings.h"
#include "shell/channel_strips.h"
#include "shell/control_handlers.h"
#include "shell/level_scale.h"
#include "shell/level_window.h"
#include "shell/main_window.h"
#include "shell/typed_field.h"
#include "shell/ui_text.h"
#include "shell/volume_window.h"
#include "shell/window_registry.h"

LevelControls::LevelControls(TFormQELMain& main) : QObject(&main), main_(main) {}

void LevelControls::Attach(const LevelWidgets& controls) {
  controls_ = controls;
  TFormQELMain& m = main_;
  // valueChanged also fires when setValue changes the value, so the preset, wheel, key and drag
  // paths below all reach the window's Volume_Change.
  connect(controls_.Slider_Volume, &QSlider::valueChanged, &m, [&m] { m.Volume_Change(); });
  controls_.Slider_Volume->onWheelNotch = [&m](int direction) {
    if (direction > 0) {
      m.Slider_VolumeMouseWheelUp();
    } else {
      m.Slider_VolumeMouseWheelDown();
    }
  };
  connect(controls_.ButtonMute, &QPushButton::clicked, &m, [&m] { m.Button_Mute_Click(); });
  connect(controls_.ButtonDim, &QPushButton::clicked, &m, [&m] { m.ButtonDimClick(); });
  connect(controls_.ButtonBypass, &QPushButton::clicked, &m, [&m] { m.Bypass(); });
  connect(controls_.bsSkinCheckRadioBox1, &QCheckBox::clicked, &m, [&m] { m.bsSkinCheckRadioBox1Click(); });
  for (int n = 0; n < 3; ++n) {
    QPushButton* button = controls_.PresetButtons[static_cast<size_t>(n)];
    PresetMarker* marker = controls_.PresetMarkers[static_cast<size_t>(n)];
    connect(button, &QPushButton::clicked, &m, [&m, n] { m.ButtonP1Click(n); });
    connect(marker, &QToolButton::clicked, &m, [&m, n] { m.SpeedButtonP1Click(n); });
    // The filter catches mouse presses for the right-click menu and mouse moves for marker drags.
    button->installEventFilter(this);
    marker->installEventFilter(this);
    AttachField(controls_.PresetEdits[static_cast<size_t>(n)]);
  }
  AttachField(controls_.Edit_Volume);
  // Only the action with that object name is bound here.
  for (QAction* action : controls_.PopupMenu_Preset->actions()) {
    if (action->objectName() == QLatin1String("Setpresetvaluetothecurrentlevel1")) {
      connect(action, &QAction::triggered, &m, [&m] { m.Setpresetvaluetothecurrentlevel1Click(); });
    }
  }
  // Markers sit at pixel positions on the scale, so they are placed again whenever its geometry
  // changes.
  controls_.Scale->onGeometryChanged = [&m] { m.PlacePresetMarkers(); };
}

int LevelControls::PresetOf(const QObject* control) const {
  for (int n = 0; n < 3; ++n) {
    const size_t i = static_cast<size_t>(n);
    if (control == controls_.PresetButtons[i] || control == controls_.PresetMarkers[i] || control == controls_.PresetEdits[i]) {
      return n;
    }
  }
  return -1;
}

bool LevelControls::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const int n = PresetOf(watched);
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (n < 0) return false;
      // Every button press is reported, so a right-clicked preset is recorded before the menu
      // opens. Left presses go on to the widget.
      main_.ButtonP1MouseDown(n, mouse->button());
      if (mouse->button() == Qt::RightButton) {
        controls_.PopupMenu_Preset->popup(mouse->globalPosition().toPoint());
        // Consumed, so the right button does nothing more to the control.
        return true;
      }
      return false;
    }
    case QEvent::MouseMove: {
      const int n = PresetOf(watched);
      // Only a move over the marker drags a preset; moves over its button or edit are ignored.
      if (n >= 0 && watched == controls_.PresetMarkers[static_cast<size_t>(n)]) {
        main_.SpeedButtonP2MouseMove(n, *static_cast<QMouseEvent*>(event));
      }
      return false;
    }
    default: return false;
  }
}

void LevelControls::AttachField(QLineEdit* edit) {
  // Shift with a digit belongs to the window's preset rows: the edit takes nothing then.
  TypedField::Attach(
      edit,
      [this, edit](char& key) {
        EditKey(edit, key);
        // The callback returns 1 when the handler has set key to 0, and 0 otherwise.
        return key == 0 ? 1 : 0;
      },
      {.shiftEntersNothing = true});
}

void LevelControls::EditKey(QLineEdit* edit, char& key) {
  if (edit == controls_.Edit_Volume) {
    main_.Edit_VolumeKeyPress(key);
  } else if (const int n = PresetOf(edit); n >= 0) {
    main_.EditP1KeyPress(n, key);
  }
}

void LevelControls::VolumeChange() {
  TFormQELMain& m = main_;
  const int level = controls_.Slider_Volume->value();
  // SliderTag is stored only while the main window is visible and is itself the current form.
  if (m.isVisible() && m.CurrentForm() == &m) SliderTag = level;
  std::string levelText, splText;
  // Recorded only: the next tick sends the level.
  FormatVolumeTexts(LevelStep(level), levelText, splText, false);
  controls_.Edit_Volume->setText(QString::fromStdString(levelText));
  // An SPL text of "-" hides the reference box.
  if (splText != "-") {
    controls_.GroupBoxReference->show();
    controls_.LabelRL->setText(QString::fromStdString(splText) + QLatin1Char(' ') + Str(1284));
  } else {
    controls_.GroupBoxReference->hide();
  }
  emit m.Changes().LevelChanged(level);
  m.UpdateLevelWindow();
}

int LevelControls::Level() const { return controls_.Slider_Volume->value(); }

void LevelControls::SetLevel(int level) {
  LevelSlider& slider = *controls_.Slider_Volume;
  // A level outside the slider's range is clamped to the nearest end, not rejected.
  slider.setValue(std::clamp(level, slider.minimum(), slider.maximum()));
}

void LevelControls::WheelNotch(int direction) {
  // setValue clamps to the range, so a notch at either end leaves the value as it is.
  controls_.Slider_Volume->setValue(controls_.Slider_Volume->value() + direction);
}

void LevelControls::VolumeKey(char& key) {
  TFormQELMain& m = main_;
  const int32_t level = HandleVolumeKey(controls_.Edit_Volume->text().toStdString(), key);
  // A key still nonzero after HandleVolumeKey is left to the edit. Only a taken key (set to 0)
  // applies the text.
  if (key != 0) return;
  // With kNoLevel the slider stays put, but Volume_Change is still called and the text is selected
  // for the next entry.
  if (level != kNoLevel) controls_.Slider_Volume->setValue(level);
  m.Volume_Change();
  controls_.Edit_Volume->selectAll();
}

void LevelControls::PresetKey(int n, char& key) {
  QLineEdit* edit = controls_.PresetEdits[static_cast<size_t>(n)];
  EnterPresetLevel(edit->text().toStdString(), key, n);
  if (key != 0) return;
  main_.PlacePresetMarkers();
  edit->selectAll();
}

void LevelControls::ShowTrayForMute() {
  if (controls_.ButtonMute->isChecked()) {
    main_.Tray().Set(TrayStatus::kImageMuted, Str(623));
  } else {
    main_.Tray().Set(TrayStatus::kImageNormal, Str(624));
  }
}

void LevelControls::ShowMuteAllState() {
  controls_.ButtonMute->setText(Str(controls_.ButtonMute->isChecked() ? 162 : 161));
  ShowTrayForMute();
  main_.Strips().ResendAfterMuteAll();
  emit main_.Changes().MuteAllShown(controls_.ButtonMute->isChecked());
}

void LevelControls::MuteClick() {
  TFormQELMain& m = main_;
  uint8_t state = 0;
  ToggleMute(state);
  if (controls_.ButtonMute->isChecked()) {
    controls_.ButtonMute->setText(Str(162));
  } else {
    controls_.ButtonMute->setText(Str(161));
    // Volume_Change is called only when Mute All comes up.
    m.Volume_Change();
  }
  ShowTrayForMute();
  // The node modes follow Mute All: the strips send every node's state again.
  m.Strips().ResendAfterMuteAll();
  // MuteAllChanged is emitted here, after a click, while ShowMuteAllState emits MuteAllShown.
  emit m.Changes().MuteAllChanged(controls_.ButtonMute->isChecked());
  m.UpdateLevelWindow();
}

void LevelControls::DimClick() { SetDim(controls_.ButtonDim->isChecked(), LevelStep(controls_.Slider_Volume->value())); }

void LevelControls::BypassClick() {
  ToggleBypass();
  const bool down = controls_.ButtonBypass->isChecked();
  controls_.ButtonBypass->setText(Str(down ? 599 : 598));
  emit main_.Changes().BypassChanged(down);
}

void LevelControls::ReleaseMuteAll() {
  if (!controls_.ButtonMute->isChecked()) return;
  // Unchecked first, so Button_Mute_Click sees the button up, as a click would leave it.
  controls_.ButtonMute->setChecked(false);
  main_.Button_Mute_Click();
}

void LevelControls::ReleaseMuteAndDim() {
  ReleaseMuteAll();
  ReleaseDim();
}

void LevelControls::ReleaseBypassAndDim() {
  // A bypass that does not apply (no bass management) stays as it is.
  if (controls_.ButtonBypass->isEnabled() && controls_.ButtonBypass->isChecked()) {
    SetCheckedAndRun(*controls_.ButtonBypass, false, [this] { main_.Bypass(); });
  }
  ReleaseDim();
}

void LevelControls::ReleaseDim() {
  if (!controls_.ButtonDim->isChecked()) return;
  SetCheckedAndRun(*controls_.ButtonDim, false, [this] { main_.ButtonDimClick(); });
}

void LevelControls::ShowBypassAvailable(bool available) {
  controls_.ButtonBypass->setEnabled(available);
  emit main_.Changes().BypassAvailable(available);
}

// Goes through setValue, so a preset's level takes the same change path as a slider move.
void LevelControls::PresetClick(int n) { controls_.Slider_Volume->setValue(GetPresetLevel(n).count()); }

void LevelControls::MarkerClick(int n) {
  // Unlike PresetClick, this first moves the focus to the matching preset button.
  controls_.PresetButtons[static_cast<size_t>(n)]->setFocus(Qt::OtherFocusReason);
  controls_.Slider_Volume->setValue(GetPresetLevel(n).count());
}

void LevelControls::PresetMouseDown(int n, Qt::MouseButton button) {
  // Kept for SetPresetToCurrentLevel, which the popup menu's action reaches.
  if (button == Qt::RightButton) RightClickedPreset = n;
}

void LevelControls::SetPresetToCurrentLevel() {
  SetPresetLevel(RightClickedPreset, LevelStep(controls_.Slider_Volume->value()));
  main_.PlacePresetMarkers();
}

void LevelControls::MarkerDrag(int n, const QMouseEvent& event) {
  // Only a drag with the left button and Shift held moves a preset.
  if (!(event.buttons() & Qt::LeftButton) || !(event.modifiers() & Qt::ShiftModifier)) return;
  const PresetMarker* marker = controls_.PresetMarkers[static_cast<size_t>(n)];
  // The marker's new top keeps the pointer at its middle. For example, with the marker at y 100
  // and the pointer 3 px into it, top = 103 - kHeight / 2.
  const int top = marker->y() + static_cast<int>(event.position().y()) - PresetMarker::kHeight / 2;
  controls_.Slider_Volume->setValue(controls_.Scale->LevelForMarkerTop(top));
  // The value is read back from the slider, so the preset stores the level after clamping.
  SetPresetLevel(n, LevelStep(controls_.Slider_Volume->value()));
  main_.PlacePresetMarkers();
}

void LevelControls::EditExit(QLineEdit* edit) {
  // Leaving an edit acts as Enter pressed in it: the text is applied through the same key path.
  char key = '\r';
  EditKey(edit, key);
}

void LevelControls::PlaceMarkers() {
  // Without a setup there are no presets: an empty block would offer 0 dB, full level.
  // A new setup has its own until it is saved.
  const bool setup = !GetSetupFilePath().empty() || main_.NewSetupMade();
  for (int n = 0; n < 3; ++n) {
    const size_t i = static_cast<size_t>(n);
    PresetMarker* marker = controls_.PresetMarkers[i];
    // Markers are moved even while hidden, so they are already in place once a setup exists.
    marker->move(marker->x(), controls_.Scale->MarkerTopForLevel(GetPresetLevel(n).count()));
    marker->setVisible(setup);
    std::string text = "--";
    if (setup) FormatPresetLevel(n, text);
    controls_.PresetEdits[i]->setText(QString::fromStdString(text));
    controls_.PresetEdits[i]->setEnabled(setup);
    controls_.PresetButtons[i]->setEnabled(setup);
  }
}

QString LevelDisplayText(int position, int minimum, const QString& levelText) {
  // Blanks in front keep the digits where a longer level puts them.
  if (position <= minimum) return QStringLiteral(" -- ");
  // Below -20 the text is shown without padding, at 0 it gets two leading blanks, and every other
  // level gets one.
  if (position < -20) return levelText;
  if (position == 0) return QStringLiteral("  ") + levelText;
  return QLatin1Char(' ') + levelText;
}

void LevelControls::UpdateLevelWindow() {
  TFormQELMain& m = main_;
  // Counted before the early return, so every call is counted, also with no level window.
  ++levelWindowUpdates;
  if (!FormLevel) return;
  const QWidget* current = m.CurrentForm();
  const bool pageOfOurs = current && (current == &m || current == FormQELVolume.data());
  // The level window shows only while the main or the compact volume window is the current form
  // and the level display is chosen.
  if (!pageOfOurs || !controls_.bsSkinCheckRadioBox1->isChecked()) {
    FormLevel->hide();
    return;
  }
  FormLevel->ShowLevel(QString::fromStdString(GetSetupFileBaseName()) + QStringLiteral(".qel"),
                       LevelDisplayText(controls_.Slider_Volume->value(), controls_.Slider_Volume->minimum(), controls_.Edit_Volume->text()),
                       controls_.ButtonMute->isChecked());
  FormLevel->show();
  FormLevel->raise();
  // Only while our application is active: under X11 activating a window
  // on every tick would take the focus from whatever the user works in.
  if (QGuiApplication::applicationState() == Qt::ApplicationActive && QApplication::activeWindow() == FormLevel.data()) {
    // The volume window gets the activation back only when it is both current and visible;
    // otherwise the main window gets it.
    QWidget* back = current == FormQELVolume.data() && FormQELVolume->isVisible() ? static_cast<QWidget*>(FormQELVolume.data())
                                                                                   : static_cast<QWidget*>(&m);
    back->activateWindow();
  }
}

void LevelControls::LevelDisplayClick() {
  // The window is shown or hidden at once, and UpdateLevelWindow then fills it in.
  if (FormLevel) FormLevel->setVisible(controls_.bsSkinCheckRadioBox1->isChecked());
  main_.UpdateLevelWindow();
}

void LevelControls::LevelDisplayClosed() {
  // Without attached widgets there is no check box to clear.
  if (!controls_.bsSkinCheckRadioBox1) return;
  TakeLevelDisplay(false);
}

bool LevelControls::LevelDisplayChosen() const { return controls_.bsSkinCheckRadioBox1->isChecked(); }

void LevelControls::TakeLevelDisplay(bool on) {
  controls_.bsSkinCheckRadioBox1->setChecked(on);
  // The click handler is called by hand, since setChecked does not emit clicked.
  main_.bsSkinCheckRadioBox1Click();
}
