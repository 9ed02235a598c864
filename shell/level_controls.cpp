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

void LevelControls::Attach() {
  TFormQELMain& m = main_;
  connect(m.Slider_Volume, &QSlider::valueChanged, &m, [&m] { m.Volume_Change(); });
  m.Slider_Volume->onWheelNotch = [&m](int direction) {
    if (direction > 0) {
      m.Slider_VolumeMouseWheelUp();
    } else {
      m.Slider_VolumeMouseWheelDown();
    }
  };
  connect(m.ButtonMute, &QPushButton::clicked, &m, [&m] { m.Button_Mute_Click(); });
  connect(m.ButtonDim, &QPushButton::clicked, &m, [&m] { m.ButtonDimClick(); });
  connect(m.ButtonBypass, &QPushButton::clicked, &m, [&m] { m.Bypass(); });
  connect(m.bsSkinCheckRadioBox1, &QCheckBox::clicked, &m, [&m] { m.bsSkinCheckRadioBox1Click(); });
  for (int n = 0; n < 3; ++n) {
    QPushButton* button = m.PresetButtons[static_cast<size_t>(n)];
    PresetMarker* marker = m.PresetMarkers[static_cast<size_t>(n)];
    connect(button, &QPushButton::clicked, &m, [&m, n] { m.ButtonP1Click(n); });
    connect(marker, &QToolButton::clicked, &m, [&m, n] { m.SpeedButtonP1Click(n); });
    button->installEventFilter(this);
    marker->installEventFilter(this);
    AttachField(m.PresetEdits[static_cast<size_t>(n)]);
  }
  AttachField(m.Edit_Volume);
  for (QAction* action : m.PopupMenu_Preset->actions()) {
    if (action->objectName() == QLatin1String("Setpresetvaluetothecurrentlevel1")) {
      connect(action, &QAction::triggered, &m, [&m] { m.Setpresetvaluetothecurrentlevel1Click(); });
    }
  }
  m.Scale->onGeometryChanged = [&m] { m.PlacePresetMarkers(); };
}

int LevelControls::PresetOf(const QObject* control) const {
  for (int n = 0; n < 3; ++n) {
    const size_t i = static_cast<size_t>(n);
    if (control == main_.PresetButtons[i] || control == main_.PresetMarkers[i] || control == main_.PresetEdits[i]) {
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
      main_.ButtonP1MouseDown(n, mouse->button());
      if (mouse->button() == Qt::RightButton) {
        main_.PopupMenu_Preset->popup(mouse->globalPosition().toPoint());
        return true;
      }
      return false;
    }
    case QEvent::MouseMove: {
      const int n = PresetOf(watched);
      if (n >= 0 && watched == main_.PresetMarkers[static_cast<size_t>(n)]) {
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
        return key == 0 ? 1 : 0;
      },
      {.shiftEntersNothing = true});
}

void LevelControls::EditKey(QLineEdit* edit, char& key) {
  if (edit == main_.Edit_Volume) {
    main_.Edit_VolumeKeyPress(key);
  } else if (const int n = PresetOf(edit); n >= 0) {
    main_.EditP1KeyPress(n, key);
  }
}

void LevelControls::VolumeChange() {
  TFormQELMain& m = main_;
  const int level = m.Slider_Volume->value();
  if (m.isVisible() && m.CurrentForm.data() == &m) m.SliderTag = level;
  std::string levelText, splText;
  // Recorded only: the next tick sends the level.
  FormatVolumeTexts(LevelStep(level), levelText, splText, false);
  m.Edit_Volume->setText(QString::fromStdString(levelText));
  if (splText != "-") {
    m.GroupBoxReference->show();
    m.LabelRL->setText(QString::fromStdString(splText) + QLatin1Char(' ') + Str(1284));
  } else {
    m.GroupBoxReference->hide();
  }
  emit m.Changes().LevelChanged(level);
  m.UpdateLevelWindow();
}

int LevelControls::Level() const { return main_.Slider_Volume->value(); }

void LevelControls::SetLevel(int level) {
  LevelSlider& slider = *main_.Slider_Volume;
  slider.setValue(std::clamp(level, slider.minimum(), slider.maximum()));
}

void LevelControls::WheelNotch(int direction) {
  main_.Slider_Volume->setValue(main_.Slider_Volume->value() + direction);
}

void LevelControls::VolumeKey(char& key) {
  TFormQELMain& m = main_;
  const int32_t level = HandleVolumeKey(m.Edit_Volume->text().toStdString(), key);
  if (key != 0) return;
  if (level != kNoLevel) m.Slider_Volume->setValue(level);
  m.Volume_Change();
  m.Edit_Volume->selectAll();
}

void LevelControls::PresetKey(int n, char& key) {
  QLineEdit* edit = main_.PresetEdits[static_cast<size_t>(n)];
  EnterPresetLevel(edit->text().toStdString(), key, n);
  if (key != 0) return;
  main_.PlacePresetMarkers();
  edit->selectAll();
}

void LevelControls::ShowTrayForMute() {
  if (main_.ButtonMute->isChecked()) {
    main_.Tray().Set(TrayStatus::kImageMuted, Str(623));
  } else {
    main_.Tray().Set(TrayStatus::kImageNormal, Str(624));
  }
}

void LevelControls::ShowMuteAllState() {
  main_.ButtonMute->setText(Str(main_.ButtonMute->isChecked() ? 162 : 161));
  ShowTrayForMute();
  main_.Strips().ResendAfterMuteAll();
  emit main_.Changes().MuteAllShown(main_.ButtonMute->isChecked());
}

void LevelControls::MuteClick() {
  TFormQELMain& m = main_;
  uint8_t state = 0;
  ToggleMute(state);
  if (m.ButtonMute->isChecked()) {
    m.ButtonMute->setText(Str(162));
  } else {
    m.ButtonMute->setText(Str(161));
    m.Volume_Change();
  }
  ShowTrayForMute();
  // The node modes follow Mute All: the strips send every node's state again.
  m.Strips().ResendAfterMuteAll();
  emit m.Changes().MuteAllChanged(m.ButtonMute->isChecked());
  m.UpdateLevelWindow();
}

void LevelControls::DimClick() { SetDim(main_.ButtonDim->isChecked(), LevelStep(main_.Slider_Volume->value())); }

void LevelControls::BypassClick() {
  ToggleBypass();
  const bool down = main_.ButtonBypass->isChecked();
  main_.ButtonBypass->setText(Str(down ? 599 : 598));
  emit main_.Changes().BypassChanged(down);
}

void LevelControls::ReleaseMuteAll() {
  if (!main_.ButtonMute->isChecked()) return;
  main_.ButtonMute->setChecked(false);
  main_.Button_Mute_Click();
}

void LevelControls::ReleaseMuteAndDim() {
  ReleaseMuteAll();
  ReleaseDim();
}

void LevelControls::ReleaseBypassAndDim() {
  // A bypass that does not apply (no bass management) stays as it is.
  if (main_.ButtonBypass->isEnabled() && main_.ButtonBypass->isChecked()) {
    SetCheckedAndRun(*main_.ButtonBypass, false, [this] { main_.Bypass(); });
  }
  ReleaseDim();
}

void LevelControls::ReleaseDim() {
  if (!main_.ButtonDim->isChecked()) return;
  SetCheckedAndRun(*main_.ButtonDim, false, [this] { main_.ButtonDimClick(); });
}

void LevelControls::PresetClick(int n) { main_.Slider_Volume->setValue(GetPresetLevel(n).count()); }

void LevelControls::MarkerClick(int n) {
  main_.PresetButtons[static_cast<size_t>(n)]->setFocus(Qt::OtherFocusReason);
  main_.Slider_Volume->setValue(GetPresetLevel(n).count());
}

void LevelControls::PresetMouseDown(int n, Qt::MouseButton button) {
  if (button == Qt::RightButton) main_.RightClickedPreset = n;
}

void LevelControls::SetPresetToCurrentLevel() {
  SetPresetLevel(main_.RightClickedPreset, LevelStep(main_.Slider_Volume->value()));
  main_.PlacePresetMarkers();
}

void LevelControls::MarkerDrag(int n, const QMouseEvent& event) {
  if (!(event.buttons() & Qt::LeftButton) || !(event.modifiers() & Qt::ShiftModifier)) return;
  const PresetMarker* marker = main_.PresetMarkers[static_cast<size_t>(n)];
  const int top = marker->y() + static_cast<int>(event.position().y()) - PresetMarker::kHeight / 2;
  main_.Slider_Volume->setValue(main_.Scale->LevelForMarkerTop(top));
  SetPresetLevel(n, LevelStep(main_.Slider_Volume->value()));
  main_.PlacePresetMarkers();
}

void LevelControls::EditExit(QLineEdit* edit) {
  char key = '\r';
  EditKey(edit, key);
}

void LevelControls::PlaceMarkers() {
  // Without a setup there are no presets: an empty block would offer 0 dB, full level.
  // A new setup has its own until it is saved.
  const bool setup = !GetSetupFilePath().empty() || main_.NewSetupMade;
  for (int n = 0; n < 3; ++n) {
    const size_t i = static_cast<size_t>(n);
    PresetMarker* marker = main_.PresetMarkers[i];
    marker->move(marker->x(), main_.Scale->MarkerTopForLevel(GetPresetLevel(n).count()));
    marker->setVisible(setup);
    std::string text = "--";
    if (setup) FormatPresetLevel(n, text);
    main_.PresetEdits[i]->setText(QString::fromStdString(text));
    main_.PresetEdits[i]->setEnabled(setup);
    main_.PresetButtons[i]->setEnabled(setup);
  }
}

QString LevelDisplayText(int position, int minimum, const QString& levelText) {
  // Blanks in front keep the digits where a longer level puts them.
  if (position <= minimum) return QStringLiteral(" -- ");
  if (position < -20) return levelText;
  if (position == 0) return QStringLiteral("  ") + levelText;
  return QLatin1Char(' ') + levelText;
}

void LevelControls::UpdateLevelWindow() {
  TFormQELMain& m = main_;
  ++m.levelWindowUpdates_;
  if (!FormLevel) return;
  const QWidget* current = m.CurrentForm.data();
  const bool pageOfOurs = current && (current == &m || current == FormQELVolume.data());
  if (!pageOfOurs || !m.bsSkinCheckRadioBox1->isChecked()) {
    FormLevel->hide();
    return;
  }
  FormLevel->ShowLevel(QString::fromStdString(GetSetupFileBaseName()) + QStringLiteral(".qel"),
                       LevelDisplayText(m.Slider_Volume->value(), m.Slider_Volume->minimum(), m.Edit_Volume->text()),
                       m.ButtonMute->isChecked());
  FormLevel->show();
  FormLevel->raise();
  // Only while our application is active: under X11 activating a window
  // on every tick would take the focus from whatever the user works in.
  if (QGuiApplication::applicationState() == Qt::ApplicationActive && QApplication::activeWindow() == FormLevel.data()) {
    QWidget* back = current == FormQELVolume.data() && FormQELVolume->isVisible() ? static_cast<QWidget*>(FormQELVolume.data())
                                                                                   : static_cast<QWidget*>(&m);
    back->activateWindow();
  }
}

void LevelControls::LevelDisplayClick() {
  if (FormLevel) FormLevel->setVisible(main_.bsSkinCheckRadioBox1->isChecked());
  main_.UpdateLevelWindow();
}

void LevelControls::LevelDisplayClosed() {
  if (!main_.bsSkinCheckRadioBox1) return;
  main_.bsSkinCheckRadioBox1->setChecked(false);
  main_.bsSkinCheckRadioBox1Click();
}
